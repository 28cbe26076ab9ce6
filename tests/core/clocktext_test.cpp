/*
 * Checks the clock and date texts against one fixed local moment, built from local calendar fields
 * so that the expected strings hold in whatever zone the tests run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "core/clocktext.h"

namespace {

// The moment that is 2026-01-07 09:05:03 on this machine's local clock (whatever its zone),
// plus `millis` within that second.
core::WallClock::time_point localMoment(int millis) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    // A negative flag leaves it to mktime to find out whether daylight saving applies on that
    // date.
    local.tm_isdst = -1;
    return core::WallClock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(millis);
}

TEST(ClockText, TextsOfAFixedMomentWithLeadingZeros) {
    // At 999 ms the second must still read 03: the fraction is cut off, never rounded up to 04.
    for (int millis : {0, 999}) {
        const auto t = localMoment(millis);
        EXPECT_EQ(core::timeText(t), "09:05:03") << millis;
        EXPECT_EQ(core::dateText(t), "01-07-2026") << millis;
        EXPECT_EQ(core::isoDateText(t), "2026-01-07") << millis;
        EXPECT_EQ(core::isoDateTimeText(t), "2026-01-07 09:05:03") << millis;
    }
}

TEST(ClockText, AfternoonOnTheTwentyFourHourClock) {
    const auto t = localMoment(0) + std::chrono::hours(8) + std::chrono::minutes(54) + std::chrono::seconds(56);
    EXPECT_EQ(core::timeText(t), "17:59:59");
    EXPECT_EQ(core::isoDateTimeText(t), "2026-01-07 17:59:59");
}

}  // namespace
