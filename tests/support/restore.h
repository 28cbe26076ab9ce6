// restore.h - a value a test changes that outlives the test (a process-wide setting, a field of
// the session's run or fit): kept as the test found it and put back when the test ends, so
// that no test depends on what another left or on a fixture resetting it.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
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

// A process-wide setting that the program reads and writes through functions (a hook, a
// limit, a count of threads): its value as found kept, and set again when the test ends.
template <class T>
class RestoreSetting {
public:
    RestoreSetting(const std::function<T()>& get, std::function<void(T)> set) : set_(std::move(set)), saved_(get()) {}
    RestoreSetting(const RestoreSetting&) = delete;
    RestoreSetting& operator=(const RestoreSetting&) = delete;
    ~RestoreSetting() { set_(std::move(saved_)); }

private:
    std::function<void(T)> set_;
    T saved_;
};

// An environment variable as found (set to a text, or not set), put back when the test ends;
// `now` sets it for the test.
class RestoreEnv {
public:
    explicit RestoreEnv(std::string name) : name_(std::move(name)) {
        if (const char* v = std::getenv(name_.c_str())) saved_ = v;
    }
    RestoreEnv(std::string name, const std::string& now) : RestoreEnv(std::move(name)) {
        ::setenv(name_.c_str(), now.c_str(), 1);
    }
    RestoreEnv(const RestoreEnv&) = delete;
    RestoreEnv& operator=(const RestoreEnv&) = delete;
    ~RestoreEnv() {
        if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace testsupport
