// restore.h - a value a test changes that outlives the test (a process-wide setting, a field of
// the session's run or fit): kept as the test found it and put back when the test ends, so
// that no test depends on what another left or on a fixture resetting it.
#pragma once

#include <utility>

namespace testsupport {

template <class T>
class Restore {
public:
    explicit Restore(T& value) : value_(value), saved_(value) {}
    // Keeps the value and sets `now` for the test.
    Restore(T& value, T now) : Restore(value) { value_ = std::move(now); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
    ~Restore() { value_ = saved_; }

private:
    T& value_;
    T saved_;
};

}  // namespace testsupport
