// The comparisons: a reference set written here from the generator's tables in the reference layout
// must give no mismatch; the complement relations hold for the generated folder; the energy
// comparison pairs levels by number; the line-end conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "rmecommands/scratch.h"
#include "rmetools/rmemanifest.h"
#include "rmetools/tools/rmecompare.h"
#include "rmetools/tools/rmetoolio.h"

using namespace rmescratch;

namespace {

// Checks the comparison commands against reference data whose agreement is known in advance, so
// that a deviation is there on purpose. writeSets turns the generator's tables for one f^N into
// the own mk/pk listing and a sectioned reference file, with twelve decimals per value. The
// commands read these and log a verdict, which the tests search for in the memory log, because
// compareMkPkRef returns true on a mismatch too. The energy and line-end tests write small text
// files by hand and check the resulting file and the messages shown.
std::string fmt(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.12f", v);
    return b;
}

class Compare : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
        std::filesystem::create_directories(dir.root() + "/RME/crossnewfn");
    }
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    const std::string& text() { return log.book.text(); }

    // The own mk/pk listing from the generated table, and the reference set of f^N.
    void writeSets(int N, double shiftMk = 0.0, int shiftedValues = 0) {
        // shiftMk is added to the first shiftedValues of the six values on each MK,PK line of the
        // reference only; the own listing keeps the table values, so with the defaults both agree
        // digit for digit. Term numbers are 1-based in the tables and matrices, so the terms
        // vector is read at number minus 1.
        const auto terms = rmetest::readTerms(N);
        const long n = static_cast<long>(terms.size());
        std::string listing = "Reduced matrix elements of mk (Hsoo with k=0,2,4) and pk (ci with k=2,4,6) for f" + std::to_string(N) + " shell\r\n";
        std::string ref = "Reference set for f" + std::to_string(N) + "\r\nMK,PK FOR F" + std::to_string(N) + "\r\n";
        for (const auto& [k, v] : readRecords(dir.orig(fN(N, "mesooci.val")), 6)) {
            std::string own = terms[static_cast<std::size_t>(k.first - 1)].label + " " + terms[static_cast<std::size_t>(k.second - 1)].label;
            std::string r = own;
            for (int c = 0; c < 6; ++c) {
                own += " " + fmt(v[static_cast<std::size_t>(c)]);
                r += " " + fmt(v[static_cast<std::size_t>(c)] + (c < shiftedValues ? shiftMk : 0.0));
            }
            listing += own + "\r\n";
            ref += r + "\r\n";
        }
        // The line of zeros closes this section; the later ones close with END.
        ref += "0 0 0 0 0 0 0 0\r\n";
        dir.write(fN(N, "mesooci.txt"), listing);
        // Electrostatic section: F2 F4 F6, alpha, beta, gamma with their averages removed.
        std::vector<DMatrix> F;
        for (const char* t : {"rmf2.val", "rmf4.val", "rmf6.val"}) F.push_back(rmetest::readTable(N, t, terms));
        double avg[6] = {};
        double total = 0;
        for (long i = 1; i <= n; ++i) {
            const auto& t = terms[static_cast<std::size_t>(i - 1)];
            // Each term counts with its number of states, so a 3H weighs 3 * 11 = 33; total ends
            // as the number of states of f^N, 364 for f3.
            const double w = (2 * t.S + 1) * (2 * t.L + 1);
            total += w;
            for (int k = 0; k < 3; ++k) avg[k] += w * F[static_cast<std::size_t>(k)](i, i);
            // The same factor 1/1000 is used where the line is printed below; otherwise the
            // average would not cancel.
            avg[3] += w * t.L * (t.L + 1) / 1000.0;
        }
        // Casimir eigenvalues of G2 (u1 u2) and R7 (w1 w2 w3), Racah 1949.
        auto gU = [](const std::string& u) {
            // The label digits become numbers: u = 20 gives (4 + 10)/12 = 7/6 and u = 11 gives
            // 12/12 = 1.
            const double a = u[0] - '0', b = u[1] - '0';
            return (a * a + a * b + b * b + 5 * a + 4 * b) / 12.0;
        };
        auto gW = [](const std::string& w) {
            // w = 111 gives (6 + 4 + 2)/10 = 1.2 and w = 200 gives 14/10 = 1.4.
            const double a = w[0] - '0', b = w[1] - '0', c = w[2] - '0';
            return (a * (a + 5) + b * (b + 3) + c * (c + 1)) / 10.0;
        };
        for (long i = 1; i <= n; ++i) {
            const auto& t = terms[static_cast<std::size_t>(i - 1)];
            const double w = (2 * t.S + 1) * (2 * t.L + 1);
            avg[4] += w * gU(t.u);
            avg[5] += w * gW(t.w);
        }
        // The twelve parameters are the six of the first diagonal block (F2, F4, F6, alpha, beta,
        // gamma) and the six ti of the second.
        ref += "E-S FOR F" + std::to_string(N) + " PARAMETERS 12\r\n";
        const auto ti = readRecords(dir.orig(fN(N, "meti.val")), 6);
        for (long i = 1; i <= n; ++i) {
            const auto& t = terms[static_cast<std::size_t>(i - 1)];
            ref += t.label;
            for (int k = 0; k < 3; ++k) ref += " " + fmt(F[static_cast<std::size_t>(k)](i, i) - avg[k] / total);
            ref += " " + fmt(t.L * (t.L + 1) / 1000.0 - avg[3] / total) + " " + fmt(gU(t.u) - avg[4] / total) + " " +
                   fmt(gW(t.w) - avg[5] / total) + "\r\n";
        }
        for (long i = 1; i <= n; ++i) {
            ref += terms[static_cast<std::size_t>(i - 1)].label;
            // The ti table may hold no record for a term with itself. Such a term still gets a
            // line, with six zeros, so the block keeps one line per term in term order.
            auto it = ti.find({i, i});
            for (int k = 0; k < 6; ++k) ref += " " + fmt(it == ti.end() ? 0.0 : it->second[static_cast<std::size_t>(k)]);
            ref += "\r\n";
        }
        char code[64];
        for (long i = 1; i <= n; ++i)
            for (long j = i + 1; j <= n; ++j) {
                std::string l;
                for (int k = 0; k < 3; ++k)
                    if (std::fabs(F[static_cast<std::size_t>(k)](i, j)) > 1e-12) {
                        // The code is the parameter number followed by bra and ket in three digits
                        // each: F4 between terms 3 and 17 is 2003017. The padding lets the last
                        // six digits be split into two numbers without a separator.
                        std::snprintf(code, sizeof code, "%d%03ld%03ld", k + 1, i, j);
                        l += " " + fmt(F[static_cast<std::size_t>(k)](i, j)) + " " + code;
                    }
                auto it = ti.find({i, j});
                if (it != ti.end())
                    for (int k = 0; k < 6; ++k)
                        if (it->second[static_cast<std::size_t>(k)] != 0.0) {
                            // The ti values take the numbers 7 to 12, after the six electrostatic
                            // ones; 4 to 6 do not occur here because alpha, beta and gamma are
                            // written on the diagonal only.
                            std::snprintf(code, sizeof code, "%d%03ld%03ld", k + 7, i, j);
                            l += " " + fmt(it->second[static_cast<std::size_t>(k)]) + " " + code;
                        }
                if (!l.empty()) ref += l + "\r\n";
            }
        ref += "END\r\n";
        // U(K) and V(1K) sections: every bra in term order, the kets by label.
        std::vector<DMatrix> U;
        for (const char* t : {"rmu2.val", "rmu4.val", "rmu6.val", "rmv11.val"}) U.push_back(rmetest::readTable(N, t, terms));
        ref += "U(K) REDUCED MATRIX ELEMENTS\r\n";
        // Diagonal pairs are written even when all three values are zero, so each term has at
        // least one line as bra. findBraKetTerms moves the bra on when its label changes and would
        // lose count if a term were left out. The letters are fillers: the values stand as words
        // five, seven and nine of the line.
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= n; ++j)
                if (i == j || U[0](i, j) != 0 || U[1](i, j) != 0 || U[2](i, j) != 0)
                    ref += terms[static_cast<std::size_t>(i - 1)].label + " " + terms[static_cast<std::size_t>(j - 1)].label + " a b " +
                           fmt(U[0](i, j)) + " c " + fmt(U[1](i, j)) + " d " + fmt(U[2](i, j)) + "\r\n";
        ref += "END\r\nV(1K) REDUCED MATRIX ELEMENTS\r\n";
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= n; ++j)
                if (i == j || U[3](i, j) != 0)
                    ref += terms[static_cast<std::size_t>(i - 1)].label + " " + terms[static_cast<std::size_t>(j - 1)].label + " a " +
                           fmt(U[3](i, j)) + "\r\n";
        ref += "END\r\n";
        dir.write("crossnewfn/f" + std::to_string(N) + "cross", ref);
    }
};

TEST_F(Compare, ReferenceSetFromTheGeneratorsTablesHasNoMismatch) {
    for (int N : {3, 4}) {
        writeSets(N);
        EXPECT_TRUE(rmetools::compareMkPkRef(static_cast<Int16>(N)));
        EXPECT_TRUE(rmetools::compareTiRef(static_cast<Int16>(N)));
        EXPECT_TRUE(rmetools::compareFkRef(crun, static_cast<Int16>(N)));
        EXPECT_TRUE(rmetools::compareUkV11Ref(crun, static_cast<Int16>(N)));
    }
    const std::string& t = text();
    // The capital M marks a single failed case; the verdict lines write mismatch in lower case, so
    // this search does not hit them.
    EXPECT_EQ(t.find("Mismatch"), std::string::npos) << t.substr(0, 3000);
    EXPECT_NE(t.find("No mismatch found for MK and PK in Ridevozeza file!!"), std::string::npos);
    EXPECT_NE(t.find("No mismatch found for  ti RME  in Ridevozeza file!!"), std::string::npos);
    EXPECT_NE(t.find("No mismatch found for U(k) and SO in Ridevozeza file!!"), std::string::npos);
    EXPECT_NE(t.find("No mismatch found for 2-particle electrostatic interaction in Ridevozeza file!!"), std::string::npos);
}

// A bound on each value would treat both halves of this test alike, as every offset is 3e-5; only
// the sum separates 3e-5 from 1.8e-4.
TEST_F(Compare, MkPkToleranceIsOnTheSumOfTheSixDifferences) {
    writeSets(3, 3e-5, 1);   // one value off by 3e-5: within the tolerance
    EXPECT_TRUE(rmetools::compareMkPkRef(3));
    EXPECT_NE(text().find("No mismatch found for MK and PK"), std::string::npos);
    log.book.clear();
    writeSets(3, 3e-5, 6);   // six values off by 3e-5 each: 1.8e-4
    EXPECT_TRUE(rmetools::compareMkPkRef(3));
    EXPECT_NE(text().find("Some mismatch found for MK and PK  in Ridevozeza file!!"), std::string::npos);
    EXPECT_NE(text().find("Mismatch found!!"), std::string::npos);
}

TEST_F(Compare, MissingSectionAndShortCountsWriteNoVerdict) {
    dir.write("crossnewfn/f3cross", "title\r\nnothing here\r\n");
    dir.write(fN(3, "mesooci.txt"), "title\r\n");
    EXPECT_TRUE(rmetools::compareMkPkRef(3));
    EXPECT_NE(text().find("No MK and PK found in Ridevozeza file!!"), std::string::npos);
    // In lower case and without its first word, this text is part of both the good and the bad
    // verdict, so neither may appear.
    EXPECT_EQ(text().find("mismatch found"), std::string::npos);
    log.book.clear();
    EXPECT_TRUE(rmetools::compareMkPkRef(2));   // below f3 nothing happens
    EXPECT_TRUE(text().empty());
}

TEST_F(Compare, ReferenceHelpers) {
    // A minus sign glued to the number before it starts a new number, so a blank goes in front of
    // it.
    EXPECT_EQ(rmetools::normaliseReferenceLine("1.5-2.5"), "1.5 -2.5");
    // The labels with something after them are rewritten; the last 2F0, which ends the line,
    // stays.
    EXPECT_EQ(rmetools::normaliseReferenceLine("2F0 2F0 2F0"), "2F10 2F10 2F0");
    long op, bra, ket;
    // Read from the right: 017 is the ket, 003 the bra and what is left, 12, the parameter number.
    // Six digits leave nothing for that number and are refused.
    ASSERT_TRUE(rmetools::decodeElementCode("12003017", op, bra, ket));
    EXPECT_EQ(op, 12);
    EXPECT_EQ(bra, 3);
    EXPECT_EQ(ket, 17);
    EXPECT_FALSE(rmetools::decodeElementCode("123456", op, bra, ket));

    // Bra terms follow the own order, one run of lines each; the ket is found by its label
    // (the last one of equal labels), and an unknown label leaves it where it was.
    const std::vector<std::string> terms{" 3H ", "3F", "1G", "3F"};
    // 3F stands at 2 and 4, so the second row gives ket 4, and 9X in the third leaves it there.
    // The fourth row expects ket 2, not 4: a new bra first puts the ket at its own number. Blanks
    // round a label, as in the first term, do not count.
    struct Line { const char *w1, *w2; long bra, ket; } lines[] = {
        {"3H", "3H", 1, 1}, {"3H", "3F", 1, 4}, {"3H", "9X", 1, 4},
        {"3F", "9X", 2, 2}, {"3F", "1G", 2, 3}, {"1G", "3H", 3, 1},
    };
    bra = ket = 0;
    std::string prev;
    for (const Line& l : lines) {
        rmetools::findBraKetTerms(l.w1, l.w2, prev, terms, bra, ket);
        prev = l.w1;
        EXPECT_EQ(bra, l.bra) << l.w1 << " " << l.w2;
        EXPECT_EQ(ket, l.ket) << l.w1 << " " << l.w2;
    }
}

TEST_F(Compare, ComplementChecksFindNoCaseInTheGeneratedFolder) {
    for (int N = 1; N <= 6; ++N) EXPECT_TRUE(rmetools::checkFkComplement("f", static_cast<Int16>(N)));
    for (int N = 3; N <= 6; ++N) EXPECT_TRUE(rmetools::checkTicComplement("f", static_cast<Int16>(N)));
    const std::string& t = text();
    std::size_t p = 0;
    int zero = 0;
    while ((p = t.find("Total number of mismatch cases = ", p)) != std::string::npos) {
        // 33 is the length of the searched text, which leaves p at the number. The carriage return
        // in the comparison shows that the number ends after the 0.
        p += 33;
        EXPECT_EQ(t.substr(p, 2), "0\r") << t.substr(p - 200, 260);
        ++zero;
    }
    // Six Fk checks log three totals each and four tic checks one each, 22 in all; the count
    // guards against a check that logged nothing.
    EXPECT_EQ(zero, 6 * 3 + 4);
    // A failure shows its description.
    prompts.script.clear();
    EXPECT_FALSE(rmetools::checkTicComplement("f", 1));
    ASSERT_FALSE(prompts.script.shown().empty());
}

TEST_F(Compare, EnergiesArePairedByLevelNumberAfterTheFirstOffset) {
    const std::string own = dir.root() + "/own.eng", ref = dir.root() + "/ref.log";
    {
        std::ofstream f(own, std::ios::binary);
        f << "Free-ion energies of f2   \r\n";
        f << "  No.    Energy     J     label\r\n";
        const double e[] = {0.0, 2150.5, 4300.25, 5000.0};
        for (int i = 0; i < 4; ++i) {
            char b[80];
            std::snprintf(b, sizeof b, "*%4d  %11.2f  %s", i + 1, e[i], "3H4");
            f << b << "\r\n";
        }
        f << "end\r\n";
    }
    {
        std::ofstream f(ref, std::ios::binary);
        f << "reference run\r\n";
        std::string h = "  N   LABEL";
        // Puts EXPERIMENT at column 33 and, with the next padding, THEORY at column 54, counted
        // from 0.
        h.resize(33, ' ');
        h += "EXPERIMENT";
        h.resize(54, ' ');
        f << h << "THEORY\r\n";
        f << "-----\r\n";
        // The first pair gives the offset of 100. Taken off the reference it leaves 0, 2150.5,
        // 4301.25 and 4998.5, so own minus reference is 0, 0, -1 and 1.5. Level 9 has no own
        // counterpart and has to drop out without shifting levels 3 and 4.
        const double t[] = {100.0, 2250.5, 0.0, 4401.25, 5098.5};
        const int lev[] = {1, 2, 9, 3, 4};
        for (int i = 0; i < 5; ++i) {
            char b[120];
            std::snprintf(b, sizeof b, "%-4d%-26s%11.2f    %12.2f", lev[i], "", 0.0, t[i]);
            f << b << "\r\n";
        }
    }
    prompts.script.pushInput("cmp.txt");
    ASSERT_TRUE(rmetools::compareEnergiesRef(own, ref)) << text();
    std::ifstream f(dir.root() + "/ruv/cmp.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    // Two heading lines, then one line per paired level, so lines[2] is level 1 and lines[5] is
    // level 4. The difference starts at column 81 and the mark for more than 1 at column 91.
    ASSERT_EQ(lines.size(), 2u + 4u);   // the last level is compared too
    EXPECT_EQ(lines[2].substr(81, 8), " 0      ");
    EXPECT_EQ(lines[4].substr(81, 2), "-1");   // a difference of exactly 1 carries no mark
    EXPECT_EQ(lines[4].find("**"), std::string::npos);
    EXPECT_EQ(lines[5].substr(81, 3), " 1.");
    EXPECT_EQ(lines[5].substr(91, 2), "**");
    // A name with a folder is refused; an existing output is replaced only after Yes.
    prompts.script.pushInput("../x.txt");
    EXPECT_FALSE(rmetools::compareEnergiesRef(own, ref));
    prompts.script.pushInput("cmp.txt");
    // cmp.txt exists from the first run, so the command asks before replacing it; No makes it
    // return false and log that the file was kept.
    prompts.script.pushAnswer(platform::Answer::No);
    EXPECT_FALSE(rmetools::compareEnergiesRef(own, ref));
    EXPECT_NE(text().find("was kept"), std::string::npos);
}

TEST_F(Compare, AnEnergyFileThatNamesItsRunFirstComparesAsOneWithout) {
    const std::string ref = dir.root() + "/ref.log";
    {
        std::ofstream f(ref, std::ios::binary);
        std::string h = "  N   LABEL";
        h.resize(33, ' ');
        h += "EXPERIMENT";
        h.resize(54, ' ');
        f << "reference run\r\n" << h << "THEORY\r\n-----\r\n";
        for (int i = 0; i < 3; ++i) {
            char b[120];
            // Every reference value is 0.5 above the own one, so after the offset the differences
            // are all zero and only the handling of the extra first line can tell the two outputs
            // apart.
            std::snprintf(b, sizeof b, "%-4d%-26s%11.2f    %12.2f", i + 1, "", 0.0, 1000.0 * i + 0.5);
            f << b << "\r\n";
        }
    }
    std::string compared[2];
    for (int named = 0; named < 2; ++named) {
        const std::string own = dir.root() + "/own" + std::to_string(named) + ".eng";
        {
            std::ofstream f(own, std::ios::binary);
            if (named) f << "Run id: 2026-01-02 03:04:05.000006 UTC, process 42\r\n";
            f << "Free-ion energies of f2   \r\n  No.    Energy     J     label\r\n";
            for (int i = 0; i < 3; ++i) {
                char b[80];
                std::snprintf(b, sizeof b, "*%4d  %11.2f  %s", i + 1, 1000.0 * i, "3H4");
                f << b << "\r\n";
            }
        }
        const std::string out = "cmp" + std::to_string(named) + ".txt";
        prompts.script.pushInput(out);
        ASSERT_TRUE(rmetools::compareEnergiesRef(own, ref)) << text();
        std::ifstream f(dir.root() + "/ruv/" + out, std::ios::binary);
        compared[named].assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(compared[0].find("Free-ion energies of f2"), std::string::npos) << compared[0];
    // The two runs use different input and output names, so equality also requires that no such
    // name is written into the result.
    EXPECT_EQ(compared[1], compared[0]);
}

TEST_F(Compare, LineEndConversionOfCrLfInput) {
    dir.write("crlf.txt", "one  \r\ntwo\r\nthree\r\n");
    ASSERT_TRUE(rmetools::convertLineEnds(dir.rme("crlf.txt"), dir.rme("out.txt")));
    // Binary mode, so that the line ends are compared as written and not translated by the
    // platform.
    std::ifstream f(dir.rme("out.txt"), std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A line that already ends in two blanks gets no more; the others get two.
    EXPECT_EQ(s, "one  \ntwo  \nthree  \n");
    // Mixed: a CR LF line, then an LF-only part; every line is converted.
    dir.write("mixed.txt", "a\r\nb\nc\r\nd\r\n");
    ASSERT_TRUE(rmetools::convertLineEnds(dir.rme("mixed.txt"), dir.rme("out2.txt")));
    std::ifstream g(dir.rme("out2.txt"), std::ios::binary);
    std::string t((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
    // a and d end in two blanks and LF, while b and the c after it end in a lone CR.
    EXPECT_EQ(t, "a  \nb\rc\rd  \n");
}

// The output named as the input used to rewrite the input in place (LF -> CR and an extra
// CR), and a folder as input failed without a word. Both are refused naming the file or the
// folder, and nothing changes.
TEST_F(Compare, LineEndConversionRefusesItsInputAsOutputAndFolders) {
    const std::string text = "a\nb\nc\n";
    dir.write("lf.txt", text);
    const std::string in = dir.rme("lf.txt");
    // A second name for the same file: comparing paths cannot find it, only the identity of the
    // file can.
    fs::create_hard_link(in, dir.rme("linked.txt"));
    fs::create_directories(dir.rme("sub"));
    std::string upper = in;
    upper.replace(upper.size() - 6, 6, "LF.TXT");
    std::string backslashed = in;
    backslashed.replace(backslashed.rfind('/'), 1, "\\");
    struct Case {
        const char* what;
        std::string in, out;
        std::string named;
    };
    const Case cases[] = {
        {"the same name", in, in, "would overwrite the file it is converted from (" + in + ")"},
        {"the same name in capitals", in, upper, "would overwrite the file it is converted from"},
        {"a backslash for the slash", in, backslashed, "would overwrite the file it is converted from"},
        {"a detour through the folder", in, dir.rme("sub/../lf.txt"), "would overwrite the file it is converted from"},
        {"a hard link to the input", in, dir.rme("linked.txt"), "would overwrite the file it is converted from"},
        {"a folder as input", dir.rme("sub"), dir.rme("out.txt"), dir.rme("sub") + " is a folder, not a file"},
        {"a folder as output", in, dir.rme("sub"), dir.rme("sub") + " is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.script.clear();
        EXPECT_FALSE(rmetools::convertLineEnds(c.in, c.out));
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_NE(prompts.script.shown()[0].text.find(c.named), std::string::npos) << prompts.script.shown()[0].text;
        std::ifstream f(in, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), text);
        EXPECT_FALSE(fs::exists(dir.rme("out.txt")));
        EXPECT_TRUE(fs::is_directory(dir.rme("sub")));
    }
    // Another name converts.
    EXPECT_TRUE(rmetools::convertLineEnds(in, dir.rme("out.txt")));
}

// The conversion writes a file of the user's, no table: a folder of the user's gets no manifest
// beside it, a manifest.txt of the user's (empty, or of the user's own words) stays byte for byte
// and the conversion says nothing but that it is done. A table a tool writes into the table
// folder is entered in its manifest as before, and one written into a folder of the user's is not.
TEST_F(Compare, ALineEndConversionEntersNoManifestAndAToolOnlyTheTableFoldersOne) {
    const testsupport::ScratchDir user("userfolder");
    std::ofstream(user / "notes.txt", std::ios::binary) << "a\r\nb\r\n";
    struct Case {
        const char* what;
        // nullopt means no manifest at all, an empty string a file of zero bytes; the first must
        // stay absent, the second must stay empty.
        std::optional<std::string> manifest;  // the user's manifest.txt before, if any
    };
    const Case cases[] = {{"no manifest", std::nullopt}, {"an empty manifest", std::string()},
                          {"a manifest of the user's own", std::string("my list of files\r\nnotes.txt\r\n")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path m = user / rmemanifest::kFileName;
        fs::remove(m);
        if (c.manifest) std::ofstream(m, std::ios::binary) << *c.manifest;
        prompts.script.clear();
        ASSERT_TRUE(rmetools::convertLineEnds((user / "notes.txt").string(), (user / "notes-lf.txt").string()));
        // From the second round on notes-lf.txt exists already, and the conversion has to replace
        // it without asking.
        EXPECT_TRUE(prompts.script.shown().empty());
        EXPECT_EQ(text().find("stopped"), std::string::npos) << text();
        std::ifstream f(user / "notes-lf.txt", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), "a  \nb  \n");
        if (!c.manifest) {
            EXPECT_FALSE(fs::exists(m));
        } else {
            std::ifstream g(m, std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>()), *c.manifest);
        }
    }
    // The conversion into the table folder is no table either.
    dir.write("crlf.txt", "one\r\n");
    ASSERT_TRUE(rmetools::convertLineEnds(dir.rme("crlf.txt"), dir.rme("converted.txt")));
    const auto listed = rmemanifest::read(dir.rme(""));
    if (listed) {
        EXPECT_EQ(listed->count("converted.txt"), 0u);
    }
    // A table of a tool: entered where the program keeps its tables, nowhere else.
    {
        rmetools::TableOut o(dir.rme("tool.val"));
        o.line("a table");
        o.commit();
    }
    EXPECT_EQ(rmemanifest::verify(dir.rme("tool.val")).verdict, rmemanifest::Verdict::Matches);
    // The last round left the user's own manifest here; with it gone, one found after the commit
    // could only come from the tool.
    fs::remove(user / rmemanifest::kFileName);
    {
        rmetools::TableOut o((user / "tool.val").string());
        o.line("a table");
        o.commit();
    }
    EXPECT_FALSE(fs::exists(user / rmemanifest::kFileName));
    EXPECT_TRUE(rmetools::isTableFolder(dir.rme("")));
    EXPECT_FALSE(rmetools::isTableFolder(user.str()));
}

}  // namespace
