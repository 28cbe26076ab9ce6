// calculators.cpp - 3j, 6j, 9j, <l||C(k)||l'> and d(J)(beta) calculators writing to the Log Book.
#include "analysis/calculators.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/boxnumbers.h"
#include "core/angular.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace analysis {

namespace {

// Runs text-entry calculators for angular-momentum coefficients. Each dialog fills a Calculator
// with its texts and word count and hands it, with a lambda, to runCalculator, which owns the
// prompt loop: it splits the entry, turns the leading words into floats through readAngularWord
// and calls the lambda. The lambda computes and writes to the Log Book, or returns false to have
// the same entry offered for correction. An exception while reading or computing leaves the loop
// and ends that calculator with a message box.
const char* kTail = " (separated by a space or a comma or  a blank entry to terminate):";

// words is the least number of words an entry must have and also the number read as angular
// values. firstPrompt serves both the first question and the one after a result, so firstTitle and
// nextTitle tell the two apart; previous and pleaseGive together form the text shown after a
// refused entry.
struct Calculator {
    int words;
    bool allowHalf;
    std::string firstPrompt, firstTitle, previous, pleaseGive, retitle, nextTitle, errorTitle;
};

// Throws instead of letting a value beyond FLT_MAX become infinite; inside a calculator the throw
// reaches the catch in runCalculator.
float singleOf(double v) {
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) throw std::overflow_error("Overflow");
    return static_cast<float>(v);
}

std::string cleaned(const std::string& entry) { return vb::Replace(vb::Replace(entry, ",", " "), ";", " "); }

// The loop common to the calculators: `compute` writes one result for the values read (or
// returns false to ask again, e.g. for a J below 0).
template <class F>
void runCalculator(const Calculator& c, F compute) {
    // A cancelled box and an empty one both become "", so the loop needs a single ending
    // condition.
    std::string entry = platform::inputBox(c.firstPrompt, c.firstTitle, "").value_or("");
    try {
        while (!entry.empty()) {
            bool error = false;
            StrArray w = splitWords(cleaned(entry));
            std::vector<float> v;
            // Surplus words are accepted: they are not read here but stay in w, where
            // rotationMatrixDialog finds its optional third and fourth.
            if (w.size() < c.words) {
                error = true;
            } else {
                for (int i = 1; i <= c.words && !error; ++i) {
                    float x = 0;
                    if (readAngularWord(w(i), c.allowHalf, x) != 0) error = true;
                    v.push_back(x);
                }
            }
            // The short circuit runs compute only when v holds c.words values, which lets the
            // lambdas index x without a check.
            if (!error && !compute(entry, w, v)) error = true;
            if (error) {
                entry = platform::inputBox(c.previous + "\r" + c.pleaseGive, c.retitle, entry).value_or("");
                continue;
            }
            entry = platform::inputBox(c.firstPrompt, c.nextTitle, entry).value_or("");
        }
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation, c.errorTitle);
    }
}

std::string pleaseGive(const char* what) { return std::string("Please give a correct ") + what + kTail; }

// The label brings the opening parenthesis and the entry is echoed as typed, so "3j(" with "1 1 0
// 0 0 0" prints 3j(1 1 0 0 0 0) = and the value.
void resultLine(const std::string& label, const std::string& entry, double value) {
    linePRINT(label + entry + ") = " + vb::CStr(value) + "\r");
}

}  // namespace

// With allowHalf, "7/2" splits into 7 and 2 and gives 3.5, while "7/3" and "7.5/2" return 1. value
// is written only when 0 is returned. allowHalf governs just the spelling with a slash: a decimal
// such as 3.5 takes the first branch either way.
int readAngularWord(const std::string& word, bool allowHalf, float& value) {
    // A number by the rule of number fields: "1e-400" is no value of j or m (nor 0).
    if (const auto v = core::boxNumber(word, std::numeric_limits<double>::max())) {
        value = singleOf(*v);
        return 0;
    }
    if (!allowHalf) return 1;
    std::size_t slash = word.find('/');
    if (slash == std::string::npos || slash == 0) return 1;
    std::string before = word.substr(0, slash), after = word.substr(slash + 1);
    const auto half = core::boxNumber(before, std::numeric_limits<double>::max());
    // The numerator is tested before the denominator, so "x/3" throws where "7/3" merely asks
    // again.
    if (!half) throw std::invalid_argument("Type mismatch: " + word);
    double n = *half;
    if (after != "2" || n != std::floor(n)) return 1;
    value = singleOf(n / 2);
    return 0;
}

void calc3jDialog() {
    Calculator c{6, true,
                 std::string("Give values of j1, j2, j3, m1, m2, m3") + kTail, "Calculation of 3j symbol",
                 "Previous values of j1, j2, j3, m1, m2, m3 are incorrect.", pleaseGive("of values"),
                 "Re-Calculation of 3j symbol", "Another Calculation of 3j symbol", "Error in 3j Calculation"};
    // The lambda returns true whatever the result, so only missing or unreadable words lead to a
    // new question, not a combination that breaks the coupling rules.
    runCalculator(c, [](const std::string& entry, const StrArray&, const std::vector<float>& x) {
        resultLine("3j(", entry, threej(x[0], x[1], x[2], x[3], x[4], x[5]));
        return true;
    });
}

void calc6jDialog() {
    Calculator c{6, true,
                 std::string("Give values of j1, j2, j3, j4, j5, j6") + kTail, "Calculation of 6j symbol",
                 "Previous values of j1, j2, j3, j4, j5, j6 are incorrect.", pleaseGive("set of values"),
                 "Re-Calculation of 6j symbol", "Another Calculation of 6j symbol", "Error in 6j Calculation"};
    runCalculator(c, [](const std::string& entry, const StrArray&, const std::vector<float>& x) {
        resultLine("6j(", entry, sixj(x[0], x[1], x[2], x[3], x[4], x[5]));
        return true;
    });
}

void calc9jDialog() {
    Calculator c{9, true,
                 std::string("Give values of j1, j2, j3, j4, j5, j6, j7, j8, j9") + kTail, "Calculation of 9j symbol",
                 "Previous values of j1, j2, j3, j4, j5, j6, j7, j8, j9 are incorrect.", pleaseGive("set of values"),
                 "Re-Calculation of 9j symbol", "Another Calculation of 9j symbol", "Error in 9j Calculation"};
    runCalculator(c, [](const std::string& entry, const StrArray&, const std::vector<float>& x) {
        resultLine("9j(", entry, ninej(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]));
        return true;
    });
}

void calcRMEckDialog() {
    // The n/2 spelling is refused because the 3j used below has every m equal to 0, which requires
    // integer l, k and l'.
    Calculator c{3, false,
                 std::string("Give values of l, k, l'") + kTail, "Calculation of Reduced Matrix Element <L||C(k)|L'>",
                 "Previous values of l, k, l'  are incorrect.", pleaseGive("set of values"),
                 "Re-Calculation of Reduced Matrix Element <L||C(k)|L'>",
                 "Another Calculation of Reduced Matrix Element <L||C(k)|L'>", "Error in RME <L||C(k)|L'> Calculation"};
    runCalculator(c, [](const std::string& entry, const StrArray&, const std::vector<float>& x) {
        const float l = x[0], k = x[1], lp = x[2];
        // This is (-1)^l sqrt((2l'+1)(2l+1)) times the 3j with zero projections; for l = l' = 3
        // the root is 7.
        double v = phase(l) * std::sqrt((2.0 * lp + 1) * (2.0 * l + 1)) * threej(l, k, lp, 0, 0, 0);
        resultLine("RME <L||C(k)|L'>(", entry, v);
        return true;
    });
}

void rotationMatrixDialog() {
    Calculator c{2, true,
                 std::string("Give values of J and Beta angle in degree for d(J)mm'(Beta)") + kTail,
                 "Calculation of rotation matrix",
                 "Previous values of  J and Beta angle in degree for d(J)mm'(Beta) are incorrect.",
                 pleaseGive("pair of values"), "Re-Calculation of rotation matrix",
                 "Another Calculation of rotation matrix", "Error in generation of Rotation matrix d(J)mm'(beta)"};
    runCalculator(c, [](const std::string&, const StrArray& w, const std::vector<float>& x) {
        const float J = x[0];
        if (J < 0) return false;
        // An absent word counts as 1. The range test comes before CInt so that the result fits
        // Int16. CInt rounds, so 0.4 becomes 0.
        auto intWord = [&](int i) -> Int16 {
            if (w.ubound() < i) return 1;
            if (!vb::IsNumeric(w(i))) throw std::invalid_argument("Type mismatch: " + w(i));
            double v = vb::Val(w(i));
            if (std::fabs(v) > 32767) throw std::overflow_error("Overflow");
            return vb::CInt(v);
        };
        // s is the stride through the rows and columns and its sign the direction; t is a switch,
        // 0 leaving out the m labels.
        const Int16 s = intWord(3), t = intWord(4);
        if (s == 0) return false;   // a step of 0 would list nothing (or never end): ask again
        // The dimension is 2J + 1, so J = 3.5 gives 8; the limit of 160 admits J up to 79.5.
        const int n = static_cast<int>(vb::roundHalfEven(2.0 * J + 1));
        if (n > 160) throw std::out_of_range("Subscript out of range: J = " + w(1));
        // atan(1) / 45 equals pi / 180, so 90 degrees become pi / 2.
        const double beta = x[1] * std::atan(1.0) / 45;
        DMatrix d(0, n, 0, n);
        wignerSmallD(J, beta, d);
        sPRINT("Rotation matrix d(J)mm'(beta) for J = " + w(1) + " and beta = " + w(2) + "\r");
        // One list serves rows and columns, which keeps the table square. For n = 8 a step of 3
        // lists 1, 4, 7 and a step of -3 lists 8, 5, 2.
        std::vector<int> idx;
        if (s > 0)
            for (int i = 1; i <= n; i += s) idx.push_back(i);
        else
            for (int i = n; i >= 1; i += s) idx.push_back(i);
        // An even n means a half-integer J, whose labels print as doubled values over 2: for n =
        // 8, index 1 gives 9 - 2 = 7, shown as 7/2, and index 8 gives -7/2. For n = 5 the labels
        // run from 3 - 1 = 2 down to -2.
        const bool half = phase(static_cast<Single>(n)) > 0;
        // The format puts a blank where a negative number has its sign, so labels of either sign
        // line up.
        auto f = [](int v) { return vb::Format(static_cast<double>(v), " #0;-#0"); };
        const std::string TAB = "\t";
        if (t != 0) {
            if (half) sPRINT("J= " + std::to_string(n - 1) + "/2  " + TAB);
            else sPRINT("J= " + std::to_string((n - 1) / 2) + TAB);
            for (int c2 : idx) {
                if (half) sPRINT(" m'=" + f(n + 1 - 2 * c2) + "/2" + TAB);
                else sPRINT(" m'=" + f((n + 1) / 2 - c2) + " " + TAB);
            }
            linePRINT("");
        }
        for (int r : idx) {
            if (t != 0) {
                if (half) sPRINT("m=" + f(n + 1 - 2 * r) + "/2" + TAB);
                else sPRINT("m=" + f((n + 1) / 2 - r) + TAB);
            }
            for (int c2 : idx) sPRINT(formatField(d(r, c2), "#0.######", 1) + TAB);
            linePRINT("");
        }
        return true;
    });
}

}  // namespace analysis
