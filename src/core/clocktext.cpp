// clocktext.cpp - one conversion of a time point to local calendar time and its texts; the
// second is the whole second the moment falls in.
#include "core/clocktext.h"

#include <ctime>

namespace core {

namespace {

std::string localText(WallClock::time_point t, const char* format) {
    const std::time_t secs = WallClock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm local{};
    ::localtime_r(&secs, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

}  // namespace

std::string timeText(WallClock::time_point t) { return localText(t, "%H:%M:%S"); }
std::string dateText(WallClock::time_point t) { return localText(t, "%m-%d-%Y"); }
std::string isoDateText(WallClock::time_point t) { return localText(t, "%Y-%m-%d"); }
std::string isoDateTimeText(WallClock::time_point t) { return localText(t, "%Y-%m-%d %H:%M:%S"); }

}  // namespace core
