// errors.h - the failures a computation reports to the operation that started it.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

// A computation stopped: the user declined to go on, or its input was unusable.
// The operation that started it reports the message and ends; the program goes on.
class ComputationAborted : public std::runtime_error {
public:
    explicit ComputationAborted(const std::string& what) : std::runtime_error(what) {}
};

// The words a message or a Log Book line shows for a failure. The program's own failures carry
// their message; those of the standard library name only its internals ("std::bad_alloc",
// "vector::_M_realloc_insert", "basic_string::_M_create"), so they are said in words instead.
inline std::string failureText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "There is not enough memory to go on: the step was stopped.";
    if (dynamic_cast<const std::length_error*>(&e))
        return "A table would grow larger than the program can hold: the step was stopped.";
    const std::string text = e.what();
    for (const char* internal : {"std::", "basic_string", "vector::", "bitset::", "stoi", "stol", "stod", "stof"})
        if (text.rfind(internal, 0) == 0) return "A fault inside the program stopped the step.";
    if (text.empty() || text.find("::_M_") != std::string::npos) return "A fault inside the program stopped the step.";
    return text;
}
