// statusword.cpp - decimal digits of the level status word.
#include "fitting/statusword.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "platform/vbtext.h"

namespace fitting {

namespace {

Int16 digitOf(char c) {
    if (c < '0' || c > '9') throw std::invalid_argument("Type mismatch");
    return static_cast<Int16>(c - '0');
}

}  // namespace

// With a point in the text, places are counted from the point: in "12.5" place 1 is the 2 and
// place -1 the 5. Without one they are counted from the right end. The two branches also differ on
// a character that is no digit: the first returns 0, the second throws through digitOf.
Int16 codeDigitAt(const std::string& t, int place) {
    if (t.empty()) return 0;
    std::size_t q = t.find('.');
    if (q != std::string::npos) {
        long pos = static_cast<long>(q) + 1 - place;  // 1-based
        if (pos < 1 || pos > static_cast<long>(t.size())) return 0;
        char c = t[static_cast<std::size_t>(pos - 1)];
        return (c >= '0' && c <= '9') ? static_cast<Int16>(c - '0') : Int16(0);
    }
    if (place < 1 || place > static_cast<int>(t.size())) return 0;
    return digitOf(t[t.size() - static_cast<std::size_t>(place)]);
}

Int16 codeDigitAt(double value, int place) { return codeDigitAt(vb::CStr(value), place); }
Int16 codeDigitAt(std::int32_t value, int place) {
    // Negative numbers go through their text so that the sign counts as a character: for -45,
    // place 2 gives 4, place 3 throws and place 4 gives 0.
    if (value < 0) return codeDigitAt(std::to_string(value), place);
    // The digit `place` places from the right of the decimal text, 0 beyond it.
    if (place < 1) return 0;
    std::int32_t v = value;
    for (int k = 1; k < place; ++k) {
        // Once a single digit is left, the higher places are beyond the number. For 345 and place
        // 2, one division leaves 34 and the result is 4.
        if (v < 10) return 0;
        v /= 10;
    }
    return static_cast<Int16>(v % 10);
}

double setCodeDigit(double value, int place, int digit) {
    std::string t = vb::CStr(value);
    int o = codeDigitAt(t, place);
    int x = place > 0 ? place - 1 : place;
    // The digit is replaced by adding the difference between new and old, scaled to its place:
    // 12.5 with 7 at place 1 adds 5 and gives 17.5.
    double c = (std::abs(digit) % 10 - o) * std::pow(10.0, x);
    if (t.find('.') != std::string::npos || place < 0) return value + c;
    double r = std::nearbyint(c) + std::nearbyint(value);
    if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min())
        throw std::overflow_error("Overflow");
    return r;
}

std::int32_t setCodeDigit(std::int32_t value, int place, int digit) {
    // The cast drops the fraction again, so 5 with digit 7 at place -1 becomes 5.7 and comes back
    // as 5.
    if (place < 0) return static_cast<std::int32_t>(setCodeDigit(static_cast<double>(value), place, digit));
    int o = codeDigitAt(value, place);
    int x = place > 0 ? place - 1 : 0;
    long long c = static_cast<long long>(std::abs(digit) % 10 - o);
    for (int i = 0; i < x; ++i) {
        c *= 10;
        // Tested at each step, so a large place throws long before the 64-bit product could
        // overflow.
        if (c > std::numeric_limits<std::int32_t>::max() || c < std::numeric_limits<std::int32_t>::min())
            throw std::overflow_error("Overflow");
    }
    long long r = c + value;
    if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min())
        throw std::overflow_error("Overflow");
    return static_cast<std::int32_t>(r);
}

Int16 digitSum(double value, int count) {
    if (count < 0) return 0;
    int k = count == 0 ? static_cast<int>(vb::CStr(value).size()) : count;
    // Rounding is done on tenths and the division below then cuts off the last one: 12.96 gives
    // 130 and so 13, but 12.5 gives 125 and so 12.
    double tenfold = vb::roundHalfEven(value * 10.0);
    // The limit applies to the tenfold value, so numbers above about 214,748,364 already throw.
    if (tenfold > std::numeric_limits<std::int32_t>::max() || tenfold < std::numeric_limits<std::int32_t>::min())
        throw std::overflow_error("Overflow");
    long a = static_cast<long>(tenfold) / 10;
    int sum = 0;
    for (int i = 0; i < k; ++i) {
        sum += static_cast<int>(a % 10);
        a /= 10;
    }
    return static_cast<Int16>(sum);
}

Int16 digitSum(const std::string& t, int count) {
    if (!vb::IsNumeric(t) || count < 0) return 0;
    if (count == 0) count = static_cast<int>(t.size());
    return digitSum(vb::Val(t), count);
}

}  // namespace fitting
