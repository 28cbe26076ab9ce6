// refractiveindex.h - the host's refractive index for the transition intensities: a fixed
// index or Sellmeier coefficients (wavelength in micrometres), and the reading of the text
// the user commits for it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace intensities {

// The numbers of the last accepted refractive-index text: how many it held (it may be more
// than eight) and the first eight of them, x(1)..x(8).
struct IndexModel {
    int count = 0;
    std::array<double, 9> x{};
    std::string text;   // the accepted text, trimmed
};

// Reads a committed text. Every word must be a number, and a single number (a fixed index)
// must be above 0; then the model takes the numbers and the text and the result is true.
// Otherwise the model stays as it was and `why` says what is wrong.
bool parseIndexText(const std::string& text, IndexModel& model, std::string& why);

// The refractive index at the wavenumber freq (cm^-1, the magnitude of a transition energy):
//  one number            n = x1;
//  an even count         n = sqrt(1 + sum B lambda^2 / (lambda^2 - C)) over the pairs (B, C);
//  an odd count, 3 or 5.. n = sqrt(A + sum ...), A = x1, the pairs after it.
// lambda = 1e4 / freq um. A pole term (|lambda^2 - C| < 1e-6, C != 0), a pair beyond the
// eighth stored number and a square-root argument out of range each add the out-of-range
// line to `messages` (the pole term and the pair are left out; out of range gives 1).
// No numbers, or freq 0, give 1.
double refractiveIndex(const IndexModel& model, double freq, std::vector<std::string>* messages = nullptr);

// "### Error in using Sellmeier Equation ..." for the wavelength lambda (um).
std::string outOfRangeLine(double lambda);

}  // namespace intensities
