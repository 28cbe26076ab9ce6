// kept.h - the one way a command puts back what it worked on: the values it found, kept aside
// when it starts and put back whole when it ends without completing (refused, declined,
// failed, or left by an exception), unless it keeps what it made. The mode of a run
// (states/runmode.h) and a fit command's run, fit set and tables (fitting/fitkept.h) are put
// back this way.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

// How a value found goes back: assigned, unless an overload for its type (found by argument-
// dependent lookup) says more, as a table that the views must show again.
template <class T>
void putBackFound(T& into, T& found) {
    into = std::move(found);
}

// What is kept of a value found: a copy, unless a specialisation for its type keeps less (a
// run keeps its eigenvectors with the run until they are replaced, states/calcrun.h); that
// type is made from the value and goes back through putBackFound(value, kept).
template <class T>
struct FoundOf {
    using type = T;
};

template <class... Ts>
class Kept {
public:
    explicit Kept(Ts&... values) : at_(values...), found_(values...) {}
    ~Kept() {
        // A put back that runs out of memory leaves what it could put back: the guard never
        // ends the program.
        try {
            putBack();
        } catch (...) {
        }
    }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    // The command completed: what it made stays.
    void keep() { kept_ = true; }
    // What was found goes back now (once); the guard has nothing more to do.
    void putBack() {
        if (kept_) return;
        kept_ = true;
        putBackAll(std::index_sequence_for<Ts...>{});
    }
    bool kept() const { return kept_; }
    // The value `I` as found.
    template <std::size_t I>
    const auto& found() const {
        return std::get<I>(found_);
    }

private:
    template <std::size_t... I>
    void putBackAll(std::index_sequence<I...>) {
        (putBackFound(std::get<I>(at_), std::get<I>(found_)), ...);
    }
    std::tuple<Ts&...> at_;
    std::tuple<typename FoundOf<Ts>::type...> found_;
    bool kept_ = false;
};
