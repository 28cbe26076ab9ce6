// vbtext.cpp - placeholder until the text module is complete.
#include "platform/vbtext.h"

#include <cstdlib>
#include <cstdio>

namespace vb {
double Val(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
std::string CStr(double v) { char b[64]; std::snprintf(b, sizeof b, "%.15G", v); return b; }
}  // namespace vb
