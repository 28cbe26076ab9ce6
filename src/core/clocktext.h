// clocktext.h - the texts of a moment in local time that headers, Log Book lines and saved
// tables carry: time of day "hh:mm:ss", dates "MM-dd-yyyy" and "yyyy-MM-dd" (24-hour clock).
#pragma once

#include <chrono>
#include <string>

namespace core {

using WallClock = std::chrono::system_clock;

// "14:05:09": Log Book lines, run-file headers, status lines.
std::string timeText(WallClock::time_point t = WallClock::now());
// "12-16-2026": run-file headers and the Log Book lines of the calculation and the RME tools.
std::string dateText(WallClock::time_point t = WallClock::now());
// "2026-12-16": saved tables and workbooks, the fitting runs' lines.
std::string isoDateText(WallClock::time_point t = WallClock::now());
// "2026-12-16 14:05:09": the fitting window's status lines.
std::string isoDateTimeText(WallClock::time_point t = WallClock::now());

}  // namespace core
