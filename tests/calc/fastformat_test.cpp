// The fast number writers of the long listings give the texts of the general pattern
// functions: whole-number patterns over a range of counts, fixed patterns over random values,
// rounding edges (halves of the last decimal, values next to them), signs, zero and the
// values that leave the fast range (exponent form, NaN, infinities).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "calc/realcf_format.h"
#include "calc/textblock.h"
#include "support/scratchdir.h"

using namespace calcfmt;

namespace {

std::string fast(double v, const FixedPattern& p) {
    std::string s;
    appendAligned(s, v, p);
    return s;
}

TEST(FastListingNumbers, FixedPatternsMatchTheGeneralForm) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-12, 8);
    for (const FixedPattern* p : {&kComponent, &kComponentBlank, &kLevelEnergy, &kBasisMJ}) {
        std::vector<double> vs = {0.0,    -0.0,     1.0,      -1.0,    0.5e-6,  -0.5e-6, 0.4999999e-6, 9.9999995,
                                  -9.9999995, 10.0, -10.0, 99.9999996, 999999.99995, -99999.99995, 9999999.99995,
                                  1e15, -1e300, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::denorm_min()};
        for (int i = 0; i < 200000; ++i) vs.push_back(unit(rng) * std::pow(10.0, expo(rng)));
        // Halves of the last decimal and their neighbours.
        const double step = std::pow(10.0, -p->decimals);
        for (int i = 0; i < 20000; ++i) {
            const double h = (std::floor(unit(rng) * 1e6) + 0.5) * step;
            vs.push_back(h);
            vs.push_back(std::nextafter(h, 0.0));
            vs.push_back(std::nextafter(h, 1e300));
        }
        for (double v : vs) ASSERT_EQ(fast(v, *p), formatAligned(v, p->text)) << p->text << " of " << v;
    }
}

TEST(FastListingNumbers, CountPatternsMatchTheGeneralForm) {
    for (const CountPattern* p : {&kCount, &kCountBar, &kCountParen, &kCountBlank, &kCountShortBlank}) {
        for (int i = -50; i <= 40000; ++i) {
            std::string s;
            appendPattern(s, i, *p);
            ASSERT_EQ(s, formatPattern(i, p->text)) << p->text << " of " << i;
        }
        for (double v : {0.5, 1.5, -2.5, 1e9, 123456789.0, 1e12}) {
            std::string s;
            appendPattern(s, v, *p);
            EXPECT_EQ(s, formatPattern(v, p->text)) << p->text << " of " << v;
        }
    }
    for (double v : {-3.0, 0.0, 0.5, 1.0, 7.0, 10.0, 999.0, 1000.0, 9999.0, 10000.0, 123456.0, 2.5, 1e10}) {
        std::string s;
        appendAlignedCount(s, v);
        EXPECT_EQ(s, formatAligned(v, "####")) << v;
    }
    for (int i = 1; i <= 40000; ++i) {
        std::string s;
        appendAlignedCount(s, i);
        ASSERT_EQ(s, formatAligned(i, "####")) << i;
    }
}

// A file in a folder of this process's own: the suite's shuffled copies run the same tests at
// the same time.
static std::string scratchFile(const std::string& name) {
    static const testsupport::ScratchDir dir("block");
    return dir.file(name + ".txt");
}

TEST(FastListingNumbers, PrintedNumbersOfABlockMatchTheGeneralForm) {
    std::vector<double> vs = {-0.0, 0.0, 0.5, 1.0, -1.0, 2.5, 1e9 - 1, 1e9, 123456789.0, 1e12, 1e15, 1e300, -7.0,
                              123.456, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (int i = -50; i <= 40000; ++i) vs.push_back(i);
    for (double v : vs) {
        calcio::TextBlock t(1);
        t.number(v);
        const std::string a = scratchFile("n");
        RunFile f;
        ASSERT_TRUE(f.open(a));
        t.writeTo(f);
        f.close();
        std::ifstream in(a, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(got, calcio::printedNumber(v)) << v;
        std::remove(a.c_str());
    }
}

TEST(FastListingNumbers, TextBlockPlacesItemsAsTheFileDoes) {
    // The same items through the file itself and through a block written in one piece.
    const std::string a = scratchFile("a"), b = scratchFile("b");
    {
        RunFile f;
        ASSERT_TRUE(f.open(a));
        f.print("x");
        f.tab(5).print("abc");
        f.tab(3).print("wrapped");  // column passed: new line
        calcio::zone(f);
        calcio::number(f, -2.5);
        f.tab(40).print(formatAligned(0.25, "#0.000000")).endLine();
        f.print("tail");
        f.close();
    }
    {
        RunFile f;
        ASSERT_TRUE(f.open(b));
        f.print("x");
        calcio::TextBlock t(f);
        t.tab(5).print("abc");
        t.tab(3).print("wrapped");
        t.zone().number(-2.5);
        t.tab(40).aligned(0.25, kComponent).endLine();
        t.writeTo(f);
        f.print("tail");
        EXPECT_EQ(f.column(), 5);
        f.close();
    }
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::string sa((std::istreambuf_iterator<char>(fa)), {}), sb((std::istreambuf_iterator<char>(fb)), {});
    EXPECT_EQ(sa, sb);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

}  // namespace
