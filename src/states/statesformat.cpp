// statesformat.cpp - number texts of the states listings and tables.
#include "states/statesformat.h"

#include "core/textformat.h"
#include "platform/vbtext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace statesfmt {

namespace {

std::string exponentForm(double v) {
    // "0.###E+0": one leading digit, up to three decimals (trailing zeros dropped),
    // exponent with its sign and at least one digit.
    if (v == 0) return "0E+0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3E", v);
    std::string s(buf);
    auto e = s.find('E');
    std::string mant = s.substr(0, e);
    int ex = std::atoi(s.c_str() + e + 1);
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
    return mant + "E" + (ex < 0 ? "-" : "+") + std::to_string(std::abs(ex));
}

}  // namespace

std::string formatPattern(double v, const std::string& pattern) {
    if (pattern.find('E') != std::string::npos || pattern.find('e') != std::string::npos)
        return exponentForm(v);
    auto dot = pattern.find('.');
    int decimals = 0;
    int minInt = 0;
    std::string intPart = dot == std::string::npos ? pattern : pattern.substr(0, dot);
    for (char c : intPart)
        if (c == '0') ++minInt;
    if (dot != std::string::npos)
        for (std::size_t i = dot + 1; i < pattern.size(); ++i)
            if (pattern[i] == '0' || pattern[i] == '#') ++decimals;
    int fixedDecimals = 0;  // '0' decimals are always written, '#' only when non-zero
    if (dot != std::string::npos)
        for (std::size_t i = dot + 1; i < pattern.size(); ++i)
            if (pattern[i] == '0') ++fixedDecimals;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
    std::string digits(buf);
    bool neg = std::signbit(v) && v != 0;
    std::string ip = digits, fp;
    auto d = digits.find('.');
    if (d != std::string::npos) {
        ip = digits.substr(0, d);
        fp = digits.substr(d + 1);
    }
    while (static_cast<int>(fp.size()) > fixedDecimals && !fp.empty() && fp.back() == '0') fp.pop_back();
    if (ip == "0" && minInt == 0) ip.clear();
    while (static_cast<int>(ip.size()) < minInt) ip = "0" + ip;
    std::string s = ip;
    if (dot != std::string::npos) s += "." + fp;
    if (neg) s = "-" + s;
    return s;
}

std::string formatAligned(double v, const std::string& pattern) { return ::formatAligned(vb::NumText(v), pattern); }

std::string numberText(double v) { return vb::CStr(v); }

std::string numberText(float v) { return vb::CStr(v); }

std::string printedNumber(double v) { return vb::displayNumber(v); }

std::string printedNumber(float v) { return vb::displayNumber(v); }

long integerValue(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) throw std::invalid_argument("Type mismatch");
    std::size_t b = s.find_last_not_of(' ');
    std::string t = s.substr(a, b - a + 1);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') throw std::invalid_argument("Type mismatch");
    return std::lround(v);
}

double leadingValue(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return 0;
    // Digits with at most one "." and an optional sign; stops at the first other character.
    std::string t;
    std::size_t i = a;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) t += s[i++];
    bool dot = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') t += c;
        else if (c == '.' && !dot) { dot = true; t += c; }
        else break;
    }
    return std::strtod(t.c_str(), nullptr);
}

}  // namespace statesfmt
