// realcf_format.cpp - digit patterns, aligned numbers and word reading of the listings.
#include "calc/realcf_format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "calc/realcf_errors.h"

namespace calcfmt {

namespace {

bool isPlaceholder(char c) { return c == '#' || c == '0' || c == '.'; }

// Value rounded half away from zero to `dec` decimals, as text with exactly dec decimals.
std::string fixedDigits(double a, int dec) {
    double scale = std::pow(10.0, dec);
    double r = std::round(a * scale) / scale;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", dec, r);
    return buf;
}

std::string formatExponent(double v, const std::string& pattern) {
    // mantissa pattern before 'E', exponent part after it ("E+0", "E-0#", "E+00").
    std::size_t e = pattern.find_first_of("Ee");
    std::string mp = pattern.substr(0, e);
    std::string ep = pattern.substr(e + 1);
    bool alwaysSign = !ep.empty() && ep[0] == '+';
    std::string edig = ep.empty() ? "" : ep.substr(1);
    int minExpDigits = 0;
    for (char c : edig) if (c == '0') ++minExpDigits;
    std::size_t dot = mp.find('.');
    int fracAll = dot == std::string::npos ? 0 : static_cast<int>(mp.size() - dot - 1);
    int fracReq = 0;
    if (dot != std::string::npos)
        for (std::size_t i = dot + 1; i < mp.size(); ++i) if (mp[i] == '0') ++fracReq;
    double a = std::fabs(v);
    int ex = 0;
    if (a > 0) {
        ex = static_cast<int>(std::floor(std::log10(a)));
        double m = a / std::pow(10.0, ex);
        double mr = std::round(m * std::pow(10.0, fracAll)) / std::pow(10.0, fracAll);
        if (mr >= 10.0) { ++ex; }
    }
    double m = a > 0 ? a / std::pow(10.0, ex) : 0.0;
    std::string ms = fixedDigits(m, fracAll);
    if (fracAll > fracReq) {
        std::size_t d = ms.find('.');
        std::size_t keep = d + 1 + fracReq;
        while (ms.size() > keep && ms.back() == '0') ms.pop_back();
    }
    std::string es = std::to_string(std::abs(ex));
    while (static_cast<int>(es.size()) < minExpDigits) es = "0" + es;
    std::string sign = ex < 0 ? "-" : (alwaysSign ? "+" : "");
    return (v < 0 ? "-" : "") + ms + std::string(1, pattern[e]) + sign + es;
}

}  // namespace

std::string formatPattern(double v, const std::string& pattern) {
    if (pattern.find_first_of("Ee") != std::string::npos &&
        pattern.find_first_of("#0") < pattern.find_first_of("Ee"))
        return formatExponent(v, pattern);
    std::size_t first = 0;
    while (first < pattern.size() && !isPlaceholder(pattern[first])) ++first;
    if (first == pattern.size()) return pattern;
    std::size_t last = first;
    while (last < pattern.size() && isPlaceholder(pattern[last])) ++last;
    std::string prefix = pattern.substr(0, first);
    std::string body = pattern.substr(first, last - first);
    std::string suffix = pattern.substr(last);
    std::size_t dot = body.find('.');
    std::string ip = dot == std::string::npos ? body : body.substr(0, dot);
    std::string fp = dot == std::string::npos ? "" : body.substr(dot + 1);
    int fracAll = static_cast<int>(fp.size());
    int fracReq = 0;
    for (char c : fp) if (c == '0') ++fracReq;
    int intReq = 0;
    for (char c : ip) if (c == '0') ++intReq;
    std::string digits = fixedDigits(std::fabs(v), fracAll);
    std::size_t d = digits.find('.');
    std::string ipart = d == std::string::npos ? digits : digits.substr(0, d);
    std::string fpart = d == std::string::npos ? "" : digits.substr(d + 1);
    while (static_cast<int>(fpart.size()) > fracReq && !fpart.empty() && fpart.back() == '0') fpart.pop_back();
    if (ipart == "0" && intReq == 0) ipart.clear();
    while (static_cast<int>(ipart.size()) < intReq) ipart = "0" + ipart;
    bool nonzero = false;
    for (char c : ipart + fpart) if (c != '0') nonzero = true;
    std::string s = ipart;
    if (dot != std::string::npos) s += "." + fpart;
    if (v < 0 && nonzero) s = "-" + s;
    return prefix + s + suffix;
}

static std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

static std::string alignedImpl(double v, const std::string& pattern, const std::string& efmt, bool eRange) {
    if (eRange) {
        double a = std::fabs(v);
        if (a != 0.0 && (a < 0.001 || a > 10000)) return formatPattern(v, efmt);
    }
    std::string s = formatPattern(v, pattern);
    long pf = static_cast<long>(pattern.find('.') == std::string::npos ? 0 : pattern.find('.') + 1);
    long df = static_cast<long>(pattern.size()) - pf + 1;
    long ps = static_cast<long>(s.find('.') == std::string::npos ? 0 : s.find('.') + 1);
    long ds = static_cast<long>(s.size()) - ps + 1;
    if (ps > pf) return formatPattern(v, efmt);
    std::string t = s;
    if (ds == 1 && !t.empty() && t.back() == '.') t.back() = ' ';
    if (df - ds > 0 && ds >= 1) t += std::string(static_cast<std::size_t>(df - ds), ' ');
    if (t.size() < pattern.size())
        t = std::string(pattern.size() - t.size(), ' ') + t;
    else
        t = v >= 0 ? " " + rtrim(t) : rtrim(t);
    double shown = leadingNumber(t);
    if (shown != 0.0 && std::fabs(shown) < std::pow(10.0, -(df + 3))) return formatPattern(v, efmt);
    return t;
}

std::string formatAligned(double v, const std::string& pattern) {
    return alignedImpl(v, pattern, "0.###E+0", false);
}

std::string formatAlignedE(double v, const std::string& pattern) {
    return alignedImpl(v, pattern, "0.0000E-0#", true);
}

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> w;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!cur.empty()) w.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) w.push_back(cur);
    return w;
}

static std::size_t numberEnd(const std::string& s, std::size_t& start) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return std::string::npos;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t ed = 0;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++ed;
        if (ed > 0) i = j;
    }
    return i;
}

bool startsWithNumber(const std::string& s) {
    std::size_t st;
    return numberEnd(s, st) != std::string::npos;
}

double leadingNumber(const std::string& s) {
    std::size_t st;
    std::size_t e = numberEnd(s, st);
    if (e == std::string::npos) return 0.0;
    std::string t = s.substr(st, e - st);
    for (char& c : t) if (c == 'd' || c == 'D') c = 'E';
    return std::strtod(t.c_str(), nullptr);
}

double uncertaintyOf(const std::string& s) {
    std::string t = s;
    std::size_t close = t.find(')');
    if (close != std::string::npos && close >= 1) t = t.substr(0, close);
    std::size_t open = t.find('(');
    if (open != std::string::npos && open >= 1 && open + 1 < t.size()) return leadingNumber(t.substr(open + 1));
    return 0.0;
}

int roundInt16(double v) {
    double r = std::nearbyint(v);
    if (!(r >= -32768 && r <= 32767)) throw RunFault("Overflow");
    return static_cast<int>(r);
}

}  // namespace calcfmt
