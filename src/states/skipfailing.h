// skipfailing.h - runs one step of the level bookkeeping (degeneracy, irreps, Kramers
// partners); a step that fails is skipped and the next one goes on, as the listing does.
#pragma once

#include <exception>

namespace states {

template <class F>
void skipFailing(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace states
