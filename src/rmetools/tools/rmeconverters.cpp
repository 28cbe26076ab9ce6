// rmeconverters.cpp - zi -> mk/pk conversions and the orthogonality traces over all states of f^N.
#include "rmetools/tools/rmeconverters.h"

#include <cmath>
#include <optional>

#include "core/angular.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "platform/vbtext.h"
#include "rmetools/rmetablefiles.h"
#include "rmetools/tools/rmebuilders.h"
#include "rmetools/tools/rmetoolio.h"
#include "states/statesformat.h"

namespace rmetools {

namespace {

// The remainder is compared with 0, not 1, because C++ gives -1 for a negative odd number: e = -3
// gives -1.0 as it must, and e = -4 gives 1.0.
inline double sign(long e) { return (e % 2 == 0) ? 1.0 : -1.0; }
std::string num(long v) { return std::to_string(v); }

std::string trimmed(const std::string& s) { return vb::Trim(s); }

// Pads but never cuts: text already w or longer comes back unchanged, so callers that need a fixed
// width add their own substr.
std::string padRight(std::string s, std::size_t w) {
    if (s.size() < w) s.append(w - s.size(), ' ');
    return s;
}

// The listing of the multiplets as the state lists print it: four to a line.
void writeMultipletListing(TableOut& o, const Array1<termRecord>& terms, const std::vector<multipletRecord>& m) {
    o.line("allowed J-states : State no.,Term no.,J, term label");
    std::string line;
    for (std::size_t a = 0; a < m.size(); ++a) {
        // Each entry owns a column 21 characters wide, with its number at offset 0, the term
        // number at 5, J at 9 and the label at 14. Entry 6 has a = 5, so s = 1 and its column
        // starts at 21.
        const std::size_t s = a % 4, base = 21 * s;
        line = padRight(line, base);
        line += std::to_string(a + 1);
        line = padRight(line, base + 5);
        line += std::to_string(m[a].iterm);
        line = padRight(line, base + 9);
        line += formatAligned(m[a].J, "#0.#");
        line = padRight(line, base + 14);
        // Padding and cutting to 4 fixes the end of the entry at offset 18, which leaves three
        // blanks before the next column.
        line += padRight(terms(m[a].iterm).label, 4).substr(0, 4);
        if (s == 3) {
            o.line(line);
            line.clear();
        }
    }
    // The loop prints full rows of four; a list whose length is no multiple of four still has its
    // last row in hand here.
    if (!line.empty()) o.line(line);
}

// Head of an orthogonality report: time, date and title, then the multiplets between two rules.
void writeOrthogonalityHead(TableOut& o, const std::string& title, const Array1<termRecord>& terms,
                            const std::vector<multipletRecord>& m) {
    std::string head = core::timeText();
    nextZone(head);
    head += core::dateText();
    nextZone(head);
    head += title;
    o.line(head);
    o.line(std::string(53, '*'));
    writeMultipletListing(o, terms, m);
    o.line(std::string(53, '*'));
}

// Reads records of `values` numbers after two term numbers; calls f(i, j, w) per record.
template <class F>
void forRecords(const std::string& path, int values, Int16 nterms, F f) {
    // The table comes back as one flat list, so record r is found by stepping. With 5 values a
    // record takes 7 numbers: the second starts at v[7] and its values at v[9].
    const std::vector<double> v = readTableNumbers(path, 2 + values);
    const std::size_t rec = 2 + static_cast<std::size_t>(values);
    if (v.size() % rec != 0) throw ToolStopped("incomplete record at the end of " + path);
    for (std::size_t r = 0; r + rec - 1 < v.size(); r += rec) {
        const long i = std::lround(v[r]), j = std::lround(v[r + 1]);
        // Term numbers index the n by n matrices of the callers directly, so both are checked
        // before f sees them. Records ahead of a bad one have already been handled by then; the
        // callers write to temporaries, which the exception discards.
        if (i < 1 || i > nterms) throw ToolStopped("term number " + num(i) + " out of range in " + path);
        if (j < 1 || j > nterms) throw ToolStopped("term number " + num(j) + " out of range in " + path);
        // The pointer goes into v and is good during the call alone; f has to copy what it wants
        // to keep.
        f(i, j, &v[r + 2]);
    }
}

// Phase (-1)^(L_i - L_j + S_i - S_j) that turns element (i, j) into element (j, i), so that a
// table needs one of the two. Swapping i and j negates the exponent and leaves the sign as it is,
// and i = j gives +1. For L = 3, S = 1 against L = 1, S = 0 the exponent is 3 and the phase -1.
double recordPhase(const Array1<termRecord>& t, long i, long j) {
    return sign(std::lround(t(i).L - t(j).L + t(i).S - t(j).S));
}

// Builds a record of a value table: two term numbers, then n values, each starting at the next
// print zone. The labelled listing of the same record comes from labelLine.
std::string zoned(long i, long j, const double* vals, int n) {
    std::string line = num(i);
    nextZone(line);
    line += rme::termField(j);
    for (int k = 0; k < n; ++k) {
        nextZone(line);
        line += rme::numberField(vals[k]);
    }
    return line;
}

std::string labelLine(const Array1<termRecord>& t, long i, long j, const double* vals, int n) {
    std::string line = t(i).label;
    nextZone(line);
    line += t(j).label;
    nextZone(line);
    line.append(14, ' ');   // the zone after the labels stays empty: the values start at column 43
    for (int k = 0; k < n; ++k) {
        // The 14 blanks above have already placed the first value, so the move to the next zone
        // starts with the second.
        if (k > 0) nextZone(line);
        line += picture6(vals[k]);
    }
    return line;
}

// One report line for a pair of operators a and b, used for the traces and for the correlation
// coefficients alike.
std::string traceLine(const std::string& a, const std::string& b, double t) {
    return a + "  " + b + "  = " + plainNumber(t);
}

}  // namespace

// The position in the returned list is the multiplet index that angularMatrix and operatorTrace
// work with, so all three must be given the same list. Terms 1..count must carry their L and S
// already.
std::vector<multipletRecord> multipletsOf(const Array1<termRecord>& terms, Int16 count, Int16 N) {
    std::vector<multipletRecord> m;
    const bool odd = (N % 2) != 0;
    for (Int16 i = 1; i <= count; ++i) {
        const termRecord& t = terms(i);
        // J runs from |L - S| to L + S in steps of 1; the 0.01 keeps the last step in should the
        // sum come out a trace too low. L = 6, S = 1.5 gives 4.5, 5.5, 6.5 and 7.5.
        for (Single J = std::fabs(t.L - t.S); J <= t.L + t.S + 0.01f; J += 1.0f) {
            multipletRecord r;
            r.iterm = i;
            r.J = J;
            const std::string lab = trimmed(t.label);
            // The first two characters stay as they are and whatever follows goes into brackets:
            // label "2H2" with J = 4.5 and odd N becomes "2H(2)9/2", then filled up to 10
            // characters.
            std::string text = lab.substr(0, std::min<std::size_t>(2, lab.size()));
            if (lab.size() > 2) text += "(" + lab.substr(2) + ")";
            if (odd) text += std::to_string(std::lround(2 * J)) + "/2";
            else text += std::to_string(std::lround(J));
            r.label = padRight(text, 10).substr(0, 10);
            m.push_back(r);
        }
    }
    return m;
}

DMatrix angularMatrix(const Array1<termRecord>& t, const std::vector<multipletRecord>& m, int r) {
    const long n = static_cast<long>(m.size());
    DMatrix g(n, n);
    for (long a = 1; a <= n; ++a)
        for (long b = 1; b <= n; ++b) {
            const multipletRecord& A = m[static_cast<std::size_t>(a - 1)];
            const multipletRecord& B = m[static_cast<std::size_t>(b - 1)];
            // Exact comparison works here because the J values are whole or half numbers reached
            // in steps of 1, which Single holds exactly. Pairs of different J are left at zero,
            // and operatorTrace uses that zero to pass over them.
            if (A.J != B.J) continue;
            const termRecord& ta = t(A.iterm);
            const termRecord& tb = t(B.iterm);
            // S_b and J_a are both whole or both half numbers for a given N, so the exponent is a
            // whole number: S_b = 1.5, L_a = 6, J = 4.5 gives 12 and the sign +1.
            g(a, b) = sign(std::lround(tb.S + ta.L + A.J)) * sixj(tb.S, tb.L, A.J, ta.L, ta.S, static_cast<Single>(r));
        }
    return g;
}

// P and Q are indexed by term number, gP and gQ by multiplet position, and iterm links the two. Q
// is read with its terms swapped, so both triangles of the matrices must be filled beforehand.
// Exchanging the two operators gives the same sum, since J_a = J_b wherever a factor is not zero;
// the reports therefore list each pair once.
double operatorTrace(const std::vector<multipletRecord>& m, const DMatrix& P, const DMatrix& gP, const DMatrix& Q,
                     const DMatrix& gQ) {
    const long n = static_cast<long>(m.size());
    double s = 0.0;
    for (long a = 1; a <= n; ++a)
        for (long b = 1; b <= n; ++b) {
            const double ga = gP(a, b);
            // Most of the saving comes here: multiplets of different J, and those the 6j symbol
            // rules out, are left before the term matrices are looked up.
            if (ga == 0.0) continue;
            const long ta = m[static_cast<std::size_t>(a - 1)].iterm, tb = m[static_cast<std::size_t>(b - 1)].iterm;
            s += static_cast<double>(static_cast<Single>(2 * m[static_cast<std::size_t>(a - 1)].J + 1)) * P(ta, tb) * ga *
                 Q(tb, ta) * gQ(b, a);
        }
    return s;
}

// ---------------------------------------------------------------- spin-spin zi -> mk
bool convertZissToMk(Int16 N) {
    // With fewer than two electrons there is no pair to interact, so the call counts as done and
    // neither reads nor writes a file.
    if (N <= 1) return true;
    const char* tool = "Conversion of the spin-spin zi operators";
    const std::string finished =
        "Finished building reduced matrix elements of the zi operator (i=0..4 Hss) and mk operator for Hss and check orthogonality for f" +
        num(N);
    try {
        Int16 n = 0;
        // A missing or empty label file throws here, before the user is asked for any file name.
        Array1<termRecord> t = readTerms("f", N, n);
        linePRINT("Starting converting reduced matrix elements of the zi  operator (i=0..4 Hss) into mk operator of Hss and check orthogonality for f" +
                  num(N));
        linePRINT(core::dateText() + "  " + core::timeText());
        const std::string in = askInput("GIVE FILE NAME FOR getting ME of zi (Hss) from ", tablePath("f", N, "rmziss.val"));
        const std::string outT = askOutput("GIVE FILE NAME FOR storing ME of mk (Hss) into ", tablePath("f", N, "mess.val"));
        const std::string outL = askOutput("GIVE FILE NAME FOR storing z1..z4 (Hss) into ", tablePath("f", N, "rmz1-4.txt"));
        std::vector<DMatrix> Z(5), M(3);
        for (auto& z : Z) z.redim(n, n);
        for (auto& z : M) z.redim(n, n);
        // Both tables are written to temporaries. A stop while reading the input unwinds them and
        // leaves earlier tables of these names as they were.
        TableOut ot(outT), ol(outL);
        ot.line("Reduced matrix elements of mk/T22 operator (Hss) for f" + num(N) + " shell");
        ol.line("Reduced matrix elements of z1..z4 operators (Hss) for f" + num(N) + " shell");
        forRecords(in, 5, n, [&](long i, long j, const double* w) {
            const double ph = recordPhase(t, i, j);
            // The zi values are stored before the size test below, so the zi traces also see
            // records whose mk values are too small to be written.
            for (int q = 0; q < 5; ++q) {
                Z[static_cast<std::size_t>(q)](i, j) = w[q];
                if (i != j) Z[static_cast<std::size_t>(q)](j, i) = ph * w[q];
            }
            double m[3] = {};
            // Each mk is a linear combination of the five zi values, m[k] = sum over q of w[q] *
            // zissToMk(q, k).
            for (int k = 0; k < 3; ++k)
                for (int q = 0; q < 5; ++q) m[k] += w[q] * zissToMk(q, k);
            // The limit applies to the sum of squares, so a record is dropped when its mk values
            // together are below about 1e-7: three values of 1e-8 give 3e-16 and go. Written as a
            // negated ">", the test also drops a record with NaN.
            if (!(m[1] * m[1] + m[0] * m[0] + m[2] * m[2] > 1e-14)) return;
            for (int k = 0; k < 3; ++k) {
                M[static_cast<std::size_t>(k)](i, j) = m[k];
                // No test for i = j is needed: the phase is +1 there and the same value is stored
                // again.
                M[static_cast<std::size_t>(k)](j, i) = ph * m[k];
            }
            ot.line(zoned(i, j, m, 3));
            // Starting at w + 1 leaves out z0, since this listing covers z1 to z4.
            ol.line(labelLine(t, i, j, w + 1, 4));
        });
        // The tables are put in place before the orthogonality report is begun. A stop in the
        // report makes the function return false, yet the new tables stay.
        commitAll({&ot, &ol});
        linePRINT("Check orthogonality of zi (0..4)");
        // The report has a fixed name in the table folder and is replaced on each run without a
        // question, unlike the two tables.
        const std::string rep = folderFile("checkorth-f" + num(N) + ".txt");
        linePRINT("General output to " + rep);
        const std::vector<multipletRecord> mult = multipletsOf(t, n, N);
        TableOut orp(rep);
        writeOrthogonalityHead(orp, "Check orthogonality of zi (0..4) for f" + num(N), t, mult);
        // Spin-spin operators are of rank 2 in spin and in orbit, hence r = 2; the
        // spin-other-orbit and pk operators further down take r = 1.
        const DMatrix g = angularMatrix(t, mult, 2);
        for (int a = 0; a < 5; ++a)
            for (int b = a; b < 5; ++b)
                orp.line(traceLine(num(a), num(b), operatorTrace(mult, Z[static_cast<std::size_t>(a)], g, Z[static_cast<std::size_t>(b)], g)));
        orp.line("Check orthogonality of mk (k=0,2,4)");
        for (int a = 0; a < 3; ++a)
            for (int b = a; b < 3; ++b)
                orp.line(traceLine(num(2 * a), num(2 * b), operatorTrace(mult, M[static_cast<std::size_t>(a)], g, M[static_cast<std::size_t>(b)], g)));
        std::string end = core::dateText();
        nextZone(end);
        end += core::timeText();
        nextZone(end);
        end += finished;
        orp.line(end);
        orp.commit();
    } catch (const ToolStopped& e) {
        reportStop(tool, std::string(tool) + " for f" + num(N), e.what());
        return false;
    }
    linePRINT(finished);
    linePRINT(core::dateText() + "  " + core::timeText());
    return true;
}

// ---------------------------------------------------------------- zi and zc -> mk and pk
bool convertZicToMkPk(Int16 N) {
    if (N <= 1) return true;
    const char* tool = "Conversion of the zi and zc operators";
    linePRINT("Starting converting reduced matrix elements of the zi and zc operator (Hsoo and Hci)  for f" + num(N));
    try {
        Int16 n = 0;
        Array1<termRecord> t = readTerms("f", N, n);
        const std::string in = askInput("GIVE FILE NAME FOR getting ME of zi and zc from ", tablePath("f", N, "rmzic.val"));
        const std::string outT = askOutput("GIVE FILE NAME FOR storing ME of mk and pk from ", tablePath("f", N, "mesooci.val"));
        const std::string outL =
            askOutput("GIVE FILE NAME FOR storing orthogonality check of z5..11 c into ", tablePath("f", N, "rmz5-11c.txt"));
        // X takes the eight input operators z5..z11 and zc. Y takes the three mk alone: the pk are
        // written to the table, but no trace in this report uses them.
        std::vector<DMatrix> X(8), Y(3);
        for (auto& z : X) z.redim(n, n);
        for (auto& z : Y) z.redim(n, n);
        TableOut ot(outT), ol(outL);
        ot.line("Reduced matrix elements of mk (Hsoo with k=0,2,4) and pk (ci with k=2,4,6) for f" + num(N) + " shell");
        ol.line("orthogonality check of z5..11 c for f" + num(N) + " shell");
        forRecords(in, 8, n, [&](long i, long j, const double* w) {
            const double ph = recordPhase(t, i, j);
            for (int k = 0; k < 8; ++k) {
                X[static_cast<std::size_t>(k)](i, j) = w[k];
                if (i != j) X[static_cast<std::size_t>(k)](j, i) = ph * w[k];
            }
            // zicToMkPk turns the eight values into six, m[0..2] being mk for k = 0, 2, 4 and
            // m[3..5] being pk for k = 2, 4, 6, the order the heading of the table gives.
            double m[6];
            zicToMkPk(w, m);
            double s = 0.0;
            for (double x : m) s += x * x;
            // The test takes all six values together, so a record whose mk vanish is still written
            // when one of its pk does not.
            if (!(s > 1e-14)) return;
            for (int k = 0; k < 3; ++k) {
                Y[static_cast<std::size_t>(k)](i, j) = m[k];
                Y[static_cast<std::size_t>(k)](j, i) = ph * m[k];
            }
            ot.line(zoned(i, j, m, 6));
            ol.line(labelLine(t, i, j, w, 8));
        });
        commitAll({&ot, &ol});
        linePRINT("Check orthogonality of zi (5...11 c)");
        const std::string rep = folderFile("checkorthz5-zc-f" + num(N) + ".txt");
        linePRINT("General output to " + rep);
        const std::vector<multipletRecord> mult = multipletsOf(t, n, N);
        TableOut orp(rep);
        writeOrthogonalityHead(orp, "Check orthogonality of zi (5...11 c) for f" + num(N), t, mult);
        const DMatrix g = angularMatrix(t, mult, 1);
        for (int a = 0; a < 8; ++a)
            for (int b = a; b < 8; ++b)
                orp.line(traceLine(num(a + 1), num(b + 1), operatorTrace(mult, X[static_cast<std::size_t>(a)], g, X[static_cast<std::size_t>(b)], g)));
        orp.line("Check orthogonality of mk (k=0,2,4)");
        for (int a = 0; a < 3; ++a)
            for (int b = a; b < 3; ++b)
                orp.line(traceLine(num(2 * a), num(2 * b), operatorTrace(mult, Y[static_cast<std::size_t>(a)], g, Y[static_cast<std::size_t>(b)], g)));
        std::string end = core::dateText();
        nextZone(end);
        end += core::timeText();
        nextZone(end);
        end += "Finished building reduced matrix elements of the zi operator (5...11 c) and mk operator for Hsoo/el-so  and check orthogonality for f" + num(N);
        orp.line(end);
        orp.commit();
    } catch (const ToolStopped& e) {
        reportStop(tool, std::string(tool) + " for f" + num(N), e.what());
        return false;
    }
    linePRINT("Finished building reduced matrix elements of the zi operator (5...11 c) and mk operator for Hsoo/el-so and check orthogonality for f" + num(N));
    linePRINT(core::dateText() + "  " + core::timeText());
    return true;
}

// ---------------------------------------------------------------- joint check
bool checkOrthoZiMkPk(Int16 N) {
    if (N <= 1) return true;
    const char* tool = "Orthogonality check of zi, mk and pk";
    linePRINT("Starting: check orthogonality relation of matrix elements of the zi (i=0..11) and zc operator (Hss, Hsoo and Hci) and build matrix elements of mssk, msook,and  pk for f" +
              num(N));
    try {
        Int16 n = 0;
        Array1<termRecord> t = readTerms("f", N, n);
        const std::string inSS = askInput("GIVE FILE NAME FOR getting ME of zi (Hss) from ", tablePath("f", N, "rmziss.val"));
        const std::string inC =
            askInput("GIVE FILE NAME FOR getting ME of zi and zc (Hsoo and Hci) from ", tablePath("f", N, "rmzic.val"));
        const std::string outT =
            askOutput("GIVE FILE NAME FOR storing ME of mssk, msook and pk  into ", tablePath("f", N, "memkpk.val"));
        const std::string outL = askOutput("GIVE FILE NAME FOR storing state labels and ME of mssk, msook and pk  into ",
                                           tablePath("f", N, "memkpk.txt"));
        const std::string outR = askOutput("GIVE FILE NAME FOR storing orthogonality check of z0..11 c into ",
                                           tablePath("f", N, "rmzic-orthcheck.txt"));
        // Z is indexed 0..4 for the spin-spin zi and 5..12 for z5..z11 and zc. R is used from 1:
        // mssk in 1..3, msook in 4..6, pk in 7..9. The rank choice, the labels and the output
        // columns further down depend on this layout.
        std::vector<DMatrix> Z(13), R(10);
        for (auto& z : Z) z.redim(n, n);
        for (auto& z : R) z.redim(n, n);
        forRecords(inSS, 5, n, [&](long i, long j, const double* w) {
            const double ph = recordPhase(t, i, j);
            for (int q = 0; q < 5; ++q) {
                Z[static_cast<std::size_t>(q)](i, j) = w[q];
                if (i != j) Z[static_cast<std::size_t>(q)](j, i) = ph * w[q];
            }
            double s[3] = {};
            for (int k = 0; k < 3; ++k)
                for (int q = 0; q < 5; ++q) s[k] += w[q] * zissToMk(q, k);
            if (!(s[1] * s[1] + s[0] * s[0] + s[2] * s[2] > 1e-14)) return;
            for (int k = 0; k < 3; ++k) {
                // The offset of 1 leaves R[0] unused, so that the indices match the count from 1
                // in the output loops.
                R[static_cast<std::size_t>(k + 1)](i, j) = s[k];
                if (i != j) R[static_cast<std::size_t>(k + 1)](j, i) = ph * s[k];
            }
        });
        forRecords(inC, 8, n, [&](long i, long j, const double* w) {
            const double ph = recordPhase(t, i, j);
            for (int k = 0; k < 8; ++k) {
                Z[static_cast<std::size_t>(5 + k)](i, j) = w[k];
                if (i != j) Z[static_cast<std::size_t>(5 + k)](j, i) = ph * w[k];
            }
            double m[6];
            zicToMkPk(w, m);
            double s = 0.0;
            for (double x : m) s += x * x;
            if (!(s > 1e-14)) return;
            for (int k = 0; k < 6; ++k) {
                // An offset of 4 puts the six values behind the three spin-spin ones, m[0] in R[4]
                // and m[5] in R[9].
                R[static_cast<std::size_t>(k + 4)](i, j) = m[k];
                if (i != j) R[static_cast<std::size_t>(k + 4)](j, i) = ph * m[k];
            }
        });
        linePRINT("Check orthogonality of zi (0...11 c)");
        const std::vector<multipletRecord> mult = multipletsOf(t, n, N);
        const long m = static_cast<long>(mult.size());
        // Both ranks are computed once for all traces. The lambdas gOf and gZ choose between them
        // by operator index, each following its own layout, R or Z.
        const DMatrix g1 = angularMatrix(t, mult, 1), g2 = angularMatrix(t, mult, 2);
        // The outputs are opened after both inputs have been read in full, so a faulty input table
        // stops the check before any temporary exists.
        TableOut ot(outT), ol(outL), orp(outR);
        const std::string header = "State labels, J and  matrix elements of mssk (k=0,2,4),  msook (k=0,2,4) and pk (k=2,4,6) for f" +
                                   num(N) + " shell";
        ot.line(header);
        ol.line(header);
        orp.line("orthogonality check of z0..11 c for f" + num(N) + " shell");
        orp.line(std::string(53, '*'));
        std::string st = "Starting at ";
        nextZone(st);
        st += core::timeText();
        nextZone(st);
        st += core::dateText();
        orp.line(st);
        orp.line(std::string(53, '*'));
        writeMultipletListing(orp, t, mult);
        auto gOf = [&](int k) -> const DMatrix& { return k <= 3 ? g2 : g1; };
        auto writePair = [&](long a, long b) {
            const multipletRecord& A = mult[static_cast<std::size_t>(a - 1)];
            const multipletRecord& B = mult[static_cast<std::size_t>(b - 1)];
            double W[10] = {};
            double sigma = 0.0;
            for (int k = 1; k <= 9; ++k) {
                // These files hold elements between J-multiplets, the reduced element of the two
                // terms times the angular factor, whereas the converters write the reduced
                // elements themselves.
                W[k] = R[static_cast<std::size_t>(k)](A.iterm, B.iterm) * gOf(k)(a, b);
                sigma += std::fabs(W[k]);
            }
            // Pairs whose nine values all vanish get no line in either file; the two files thus
            // keep the same pairs in the same order.
            if (!(sigma > 1e-12)) return;
            std::string v = formatAligned(A.iterm, "### ") + formatAligned(B.iterm, "#### ") + formatAligned(A.J, "##0.# ");
            std::string x = A.label + "   " + B.label + " " + formatAligned(A.J, "##0.# ");
            for (int k = 1; k <= 9; ++k) {
                v += " " + rme::numberField(W[k]);
                x += formatAligned(W[k], "####0.000000 ");
            }
            ot.line(v);
            ol.line(x);
        };
        // The diagonal elements of all multiplets come first, as a block of their own, and the
        // off-diagonal ones follow.
        for (long a = 1; a <= m; ++a) writePair(a, a);
        for (long a = 1; a <= m; ++a)
            for (long b = a; b <= m; ++b)
                if (mult[static_cast<std::size_t>(a - 1)].J == mult[static_cast<std::size_t>(b - 1)].J &&
                    mult[static_cast<std::size_t>(a - 1)].iterm < mult[static_cast<std::size_t>(b - 1)].iterm)
                    writePair(a, b);
        auto gZ = [&](int p) -> const DMatrix& { return p <= 4 ? g2 : g1; };
        // Thirteen operators give 13 * 14 / 2 = 91 lines. A pair of one rank 2 and one rank 1
        // operator takes a different angular matrix on each side.
        for (int p1 = 0; p1 <= 12; ++p1)
            for (int p2 = p1; p2 <= 12; ++p2)
                orp.line(traceLine(num(p1), num(p2),
                                   operatorTrace(mult, Z[static_cast<std::size_t>(p1)], gZ(p1), Z[static_cast<std::size_t>(p2)], gZ(p2))));
        // Turns the R index into an operator name with its k: 3 gives "mss4", 4 gives "msoo0" and
        // 9 gives "p6".
        auto label = [](int k) {
            return k <= 3 ? "mss" + num(2 * (k - 1)) : k <= 6 ? "msoo" + num(2 * (k - 4)) : "p" + num(2 * (k - 6));
        };
        double O[10][10] = {};
        orp.line("Check orthogonality between mssk (k=0,2,4), msook (k=0,2,4) and k (k=2,4,6)");
        for (int a = 1; a <= 9; ++a)
            for (int b = a; b <= 9; ++b) {
                // Stored both ways round and kept, because the correlation coefficients below need
                // the diagonal entries of all operators.
                O[a][b] = O[b][a] =
                    operatorTrace(mult, R[static_cast<std::size_t>(a)], gOf(a), R[static_cast<std::size_t>(b)], gOf(b));
                orp.line(traceLine(label(a), label(b), O[a][b]));
            }
        orp.line("");
        orp.line("Correlation coeffs. between mssk (k=0,2,4), msook (k=0,2,4) and k (k=2,4,6)");
        for (int a = 1; a <= 9; ++a)
            for (int b = a; b <= 9; ++b) {
                // An operator with no elements for this N has norm 0 and would make the division
                // meaningless, so the line says so instead.
                if (O[a][a] == 0.0 || O[b][b] == 0.0) orp.line(label(a) + "  " + label(b) + "  = zero norm");
                else orp.line(traceLine(label(a), label(b), O[a][b] / std::sqrt(O[a][a]) / std::sqrt(O[b][b])));
            }
        std::string end = core::dateText();
        nextZone(end);
        end += core::timeText();
        nextZone(end);
        end += "Finished building reduced matrix elements of the zi operator (0...11 c) and mk operator for Hss, Hsoo/el-so  and check orthogonality for f" +
               num(N);
        orp.line(end);
        // The two tables and the report are committed together once everything is computed, so a
        // stop up to this point leaves all three targets untouched.
        commitAll({&ot, &ol, &orp});
    } catch (const ToolStopped& e) {
        reportStop(tool, std::string(tool) + " for f" + num(N), e.what());
        return false;
    }
    linePRINT("Finished building reduced matrix elements of the zi operator (0...11 c) and mk operator for Hss,  Hsoo/el-so and check orthogonality for f" +
              num(N));
    linePRINT(core::dateText() + "  " + core::timeText());
    return true;
}

}  // namespace rmetools
