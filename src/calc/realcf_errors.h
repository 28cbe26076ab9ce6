// realcf_errors.h - how a step of the calculation program fails: a refusal or user's end
// (the message was shown; the run ends with a failure status) or a fault (Retry/Cancel box).
#pragma once

#include <stdexcept>
#include <string>

#include "core/errors.h"

// The run was refused or ended by the user; the message has been shown already.
class RunEnded : public ComputationAborted {
public:
    explicit RunEnded(const std::string& what) : ComputationAborted(what) {}
};

// A fault inside a step of the run (bad item, index out of range, ...): the general error
// box "Error in real CF main program" offers Retry and Cancel.
class RunFault : public std::runtime_error {
public:
    explicit RunFault(const std::string& what) : std::runtime_error(what) {}
};

