// errors.h - the failures a computation reports to the operation that started it.
#pragma once

#include <stdexcept>
#include <string>

// A computation stopped: the user declined to go on, or its input was unusable.
// The operation that started it reports the message and ends; the program goes on.
class ComputationAborted : public std::runtime_error {
public:
    explicit ComputationAborted(const std::string& what) : std::runtime_error(what) {}
};
