// refractiveindex.cpp - fixed index and Sellmeier sums.
#include "properties/intensities/refractiveindex.h"

#include <cmath>

#include "core/inputchecks.h"
#include "core/textformat.h"
#include "platform/vbtext.h"

namespace intensities {

namespace {
// Turns a committed text into an IndexModel and evaluates that model at a wavenumber.
// parseIndexText fills a local model and hands it over once every check has passed, so a refused
// text leaves the caller's model unchanged. refractiveIndex reads just count and x, and sends its
// out-of-range cases through outOfRangeLine when the caller passes a message list.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
}  // namespace

std::string outOfRangeLine(double lambda) {
    return "### Error in using Sellmeier Equation to calculate Refractive Index. \\nWavelength = " +
           formatField(lambda, "###0.00", 0) + "\xCE\xBCm is out of range!!";
}

bool parseIndexText(const std::string& text, IndexModel& model, std::string& why) {
    const std::string t = trim(text);
    if (t.empty()) {
        why = "No refractive index was given.";
        return false;
    }
    const StrArray words = splitWords(t);
    IndexModel next;
    next.count = static_cast<int>(words.size());
    for (int i = 1; i <= next.count; ++i) {
        const std::string& w = words(i);
        // Each coefficient by the rule of number fields (1e-400 is refused, not taken as 0).
        const core::NumberField n = core::readNumberField(w);
        if (!n.ok) {
            why = n.problem.find(" is not a number") != std::string::npos ? "\"" + w + "\" is not a number." : n.problem + ".";
            return false;
        }
        // Words past the eighth are still checked and counted but not stored, so count can exceed
        // the filled part of x; refractiveIndex must test for that before reading a pair.
        if (i <= 8) next.x[static_cast<std::size_t>(i)] = n.value;
    }
    if (next.count == 1 && !(next.x[1] > 0.0)) {
        why = "A refractive index must be above 0.";
        return false;
    }
    next.text = t;
    model = next;
    return true;
}

double refractiveIndex(const IndexModel& model, double freq, std::vector<std::string>* messages) {
    if (model.count <= 0 || freq == 0.0) return 1.0;
    const int m = model.count;
    if (m == 1) return model.x[1];
    auto say = [messages](double lambda) {
        if (messages) messages->push_back(outOfRangeLine(lambda));
    };
    // With an odd count x1 is the constant and the pairs start at x2; with an even count they
    // start at x1. Count 3 gives the pair (x2, x3), count 4 gives (x1, x2) and (x3, x4).
    const int c = m % 2;
    const double lambda = freq > 0.0 ? 1e4 / freq : 1.0;
    const double l2 = lambda * lambda;
    double s = 0.0;
    for (int i = c + 1; i <= m; i += 2) {
        // Count 9 makes the last pair (x8, x9): x8 is stored but x9 is not, so the whole pair is
        // left out and reported.
        if (i + 1 > 8 || i + 1 > m) {   // the pair's second number was not stored
            say(lambda);
            continue;
        }
        const double B = model.x[static_cast<std::size_t>(i)], C = model.x[static_cast<std::size_t>(i + 1)];
        // Example: the pair (1, 0.01) at 10000 cm^-1 has lambda = 1 and adds 1 / 0.99 = 1.0101, so
        // n = sqrt(2.0101) = 1.418. A term too close to its pole is skipped to avoid a near-zero
        // divisor.
        if (std::fabs(l2 - C) >= 1e-6) s += l2 * B / (l2 - C);
        else if (C != 0.0) say(lambda);
    }
    if (c == 1) {
        const double a = s + model.x[1];
        if (a > 0.0) return std::sqrt(a);
    } else if (s > -1.0) {
        return std::sqrt(1.0 + s);
    }
    say(lambda);
    return 1.0;
}

}  // namespace intensities
