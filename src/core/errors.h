// errors.h - the failures a computation reports to the operation that started it.
#pragma once

#include <cctype>
#include <new>
#include <stdexcept>
#include <string>

// A computation stopped: the user declined to go on, or its input was unusable.
// The operation that started it reports the message and ends; the program goes on.
class ComputationAborted : public std::runtime_error {
public:
    explicit ComputationAborted(const std::string& what) : std::runtime_error(what) {}
};

// An eigen-solver whose iteration did not converge for eigenvalue # `eigenvalue`: nothing it
// returned is a result. The operation that called it says which matrix it was.
class EigenvaluesNotConverged : public ComputationAborted {
public:
    explicit EigenvaluesNotConverged(long eigenvalue)
        : ComputationAborted("Eigenvalue error - no convergence after 30 iterations for eigenvalue # " +
                             std::to_string(eigenvalue)),
          eigenvalue(eigenvalue) {}
    long eigenvalue;
};

// The words a message or a Log Book line shows for a failure. The program's own failures carry
// their message; those of the standard library name only its internals ("std::bad_alloc",
// "vector::_M_realloc_insert", "basic_string::_M_create"), so they are said in words instead.
inline std::string failureText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "There is not enough memory to go on: the step was stopped.";
    if (dynamic_cast<const std::length_error*>(&e))
        return "A table would grow larger than the program can hold: the step was stopped.";
    const std::string text = e.what();
    // The library's texts begin with the name of what failed inside it ("vector::_M_range_check",
    // "basic_ios::clear") or are that name alone ("stoi").
    std::size_t name = 0;
    while (name < text.size() && (std::isalnum(static_cast<unsigned char>(text[name])) || text[name] == '_')) ++name;
    const bool namesInternals = text.empty() || (name > 0 && text.compare(name, 2, "::") == 0) ||
                                text.find("::_M_") != std::string::npos;
    static const char* const kNames[] = {"stoi", "stol", "stoll", "stoul", "stoull", "stof", "stod", "stold",
                                         "bad_function_call", "bad_weak_ptr"};
    for (const char* n : kNames)
        if (text == n) return "A fault inside the program stopped the step.";
    if (namesInternals) return "A fault inside the program stopped the step.";
    return text;
}
