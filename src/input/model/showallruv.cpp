// showallruv.cpp - every crystal-field parameter of a table with its symmetry partners
// (B k,-q = (-1)^q Bkq*; cubic relations of Lea, Leask & Wolf 1962, Wybourne normalisation).
#include "input/model/showallruv.h"

#include <cmath>

#include "core/angular.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "platform/vbtext.h"

namespace input {

namespace {
// Builds a listing of table rows together with the parameters symmetry derives from them.
// showAllRuvText sends a row down one of three paths: a non-zero q normally gets its conjugate
// partner, a cubic row of k 4 or more gets fixed multiples made by scaled, and what remains is
// printed alone.
std::string scaled(const std::string& re, double f) { return scaleValueErr(re, f, 3, "###0.###", "##.###"); }
}  // namespace

std::string showAllRuvText(const TextTable& t, const std::string& ionText, bool complexMode, bool cubicMode,
                           int group, int fold) {
    std::string block = "All Crystal Field Parameters for " + ionText;
    auto add = [&](const std::string& s) { block += "\r" + s; };
    const bool tGroup = group == 3 || group == 5;
    // A group number from 0 to 5 counts as cubic even with cubicMode off, so tGroup always implies
    // cubic.
    const bool cubic = cubicMode || (group >= 0 && group <= 5);
    // Row 0 is passed over; a table with no further row gives the title alone.
    for (std::size_t i = 1; i < t.size(); ++i) {
        std::string ks = vb::Trim(cellAt(t, i, 1)), qs = vb::Trim(cellAt(t, i, 2));
        int k = static_cast<int>(vb::Val(ks)), q = static_cast<int>(vb::Val(qs));
        const std::string& re = cellAt(t, i, 3);
        const std::string& im = cellAt(t, i, 4);
        bool showIm = complexMode && vb::Val(im) != 0;
        std::string head = "B" + ks + " " + qs + " = ";
        // In groups 3 and 5 a q of 2 goes on to the cubic branch, since B6 2 also fixes B6 6 and
        // B6-6.
        if (q != 0 && !(q == 2 && tGroup && cubic)) {
            add(head + padField(re, 15, 7) + (showIm ? "+i " + padField(im, 15, 7) : ""));
            // The phase times the conjugate flips one part only: the imaginary for even q, the
            // real for odd q. For q = 3, 2 + 5i becomes -2 + 5i.
            bool even = phase(static_cast<Single>(q)) > 0;
            std::string re2 = even ? re : negateText(re);
            std::string im2 = even ? negateText(im) : im;
            add("B" + ks + formatField(-q, "##", 1) + " = " + padField(re2, 15, 7) +
                (showIm ? "+i " + padField(im2, 15, 7) : ""));
        } else if (cubic && k >= 4) {
            if (fold == 3) {
                if (k == 4) {
                    // The factor is about 1.195: a B4 0 of 7 gives 8.367 at q = 3, and the odd q
                    // reverses the sign at q = -3.
                    double f = std::sqrt(10.0 / 7);
                    add("B4 0 = " + re);
                    add("B4 3 = " + scaled(re, f));
                    add("B4-3 = " + scaled(re, -f));
                } else if (k == 6) {
                    double f1 = std::sqrt(35.0 / 6) / 4, f2 = std::sqrt(77.0 / 3) / 8;
                    add("B6 0 = " + re);
                    add("B6 3 = " + scaled(re, -f1));
                    add("B6-3 = " + scaled(re, f1));
                    add("B6 6 = " + scaled(re, f2));
                    add("B6-6 = " + scaled(re, f2));
                }
            } else {
                if (k == 4) {
                    double f = std::sqrt(5.0 / 14);
                    add("B4 0 = " + re);
                    add("B4 4 = " + scaled(re, f));
                    add("B4-4 = " + scaled(re, f));
                } else if (k == 6 && q == 2 && tGroup) {
                    double f = -std::sqrt(5.0 / 11);
                    add("B6 2 = " + re);
                    add("B6-2 = " + re);
                    add("B6 6 = " + scaled(re, f));
                    add("B6-6 = " + scaled(re, f));
                } else if (k == 6) {
                    double f = -std::sqrt(7.0 / 2);
                    add("B6 0 = " + re);
                    add("B6 4 = " + scaled(re, f));
                    add("B6-4 = " + scaled(re, f));
                }
            }
        } else {
            add(head + padField(re, 15, 7));
        }
    }
    return block;
}

}  // namespace input
