// statesformat.cpp - number texts of the states listings and tables.
#include "states/statesformat.h"

#include "core/textformat.h"
#include "platform/vbtext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

namespace {

constexpr std::uint64_t kPow10[] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull};

}  // namespace

// The general path takes the value to 15 significant digits (correctly rounded), rounds
// those half away from zero to the pattern's decimals and writes "-" (for any negative
// value, also one shown as zero), the integer digits (at least `zeros`), the point and the
// decimals. Aligned, a text short of the point's column is padded on the left; one that
// reaches it exactly, or has no point, gains a leading blank unless it reads as a negative
// number. A text past the point's column goes to the exponent form.
void appendAligned(std::string& out, double v, const AlignedPattern& p) {
    const double a = std::fabs(v);
    const int d = p.decimals;
    if (!(a < 1e13) || d == 0 || d > 6 || p.zeros < 0 || p.zeros > 1) {  // also NaN and infinities
        out += formatAligned(v, p.text);
        return;
    }
    const int dd = d < 0 ? 0 : d;
    std::uint64_t n = 0;  // the shown value times 10^dd
    if (a != 0.0) {
        // d.dddddddddddddde[+-]x: the 15 significant digits and the decimal exponent.
        char buf[48];
        const char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14).ptr;
        std::uint64_t m = static_cast<std::uint64_t>(buf[0] - '0');
        for (int i = 2; i < 16; ++i) m = m * 10 + static_cast<std::uint64_t>(buf[i] - '0');
        int e = 0;
        for (const char* c = buf + 18; c < end; ++c) e = e * 10 + (*c - '0');
        if (buf[17] == '-') e = -e;
        const int sh = e - 14 + dd;  // value = m 10^(sh - dd)
        if (sh >= 0) {
            n = m * kPow10[sh];  // sh <= dd - 2 below 1e13
        } else if (sh >= -15) {
            const std::uint64_t q = kPow10[-sh];
            n = m / q + (m % q >= q / 2 ? 1 : 0);
        }
    }
    const bool minus = std::signbit(v) && v != 0.0;
    const std::uint64_t ip = n / kPow10[dd];
    char digits[24];
    int ilen = 0;
    if (ip != 0) ilen = static_cast<int>(std::to_chars(digits, digits + sizeof digits, ip).ptr - digits);
    else if (p.zeros == 1) digits[ilen++] = '0';
    if (ilen == 0) {  // no integer digit at all
        out += formatAligned(v, p.text);
        return;
    }
    const bool leadingBlank = !(minus && n != 0);
    if (d > 0) {
        const int ps = (minus ? 1 : 0) + ilen + 1, pp = p.hashes + p.zeros + 1;
        if (ps > pp) {
            out += formatAligned(v, p.text);
            return;
        }
        if (ps < pp) out.append(static_cast<std::size_t>(pp - ps), ' ');
        else if (leadingBlank) out += ' ';
    } else if (leadingBlank) {
        out += ' ';
    }
    if (minus) out += '-';
    out.append(digits, static_cast<std::size_t>(ilen));
    if (d > 0) {
        out += '.';
        char fd[24];
        const std::uint64_t fp = n % kPow10[dd];
        const int flen = static_cast<int>(std::to_chars(fd, fd + sizeof fd, fp).ptr - fd);
        out.append(static_cast<std::size_t>(dd - flen), '0');
        out.append(fd, static_cast<std::size_t>(flen));
    }
}

}  // namespace statesfmt
