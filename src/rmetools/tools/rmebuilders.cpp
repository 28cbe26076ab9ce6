// rmebuilders.cpp - the builders: each table of f^N from the RUV table of f^N and, for two- and
// three-particle operators, the same table of f^(N-1) (Racah 1943; Judd 1963, eqs. 7.12 ff.).
#include "rmetools/tools/rmebuilders.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "core/angular.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "rmetools/complementcfp.h"
#include "rmetools/magneticcombinations.h"
#include "rmetools/onetwobodybuilder.h"
#include "rmetools/rmetablefiles.h"
#include "rmetools/tools/rmetoolio.h"
#include "states/termsmultiplets.h"

namespace rmetools {

namespace {

constexpr const char* kTitle = "Tessalin";
// The counting read of a coefficient table holds a matrix of this many terms each way.
constexpr long kMaxTableTerms = 120;

inline double s2p1(double x) { return std::sqrt(2.0 * x + 1.0); }
// An even exponent gives 1 and an odd one -1. Comparing the remainder with 0 keeps this right for
// negative exponents too, where C++ yields -1 for an odd number: sign(-3) is -1 and sign(-2) is 1.
inline double sign(long e) { return (e % 2 == 0) ? 1.0 : -1.0; }
// Rounds to the nearest integer instead of truncating. Term numbers read from tables as doubles,
// and phase exponents summed from half-integers, may lie a hair below their integer, and a cast
// would then give the number before it.
inline long iround(double x) { return std::lround(x); }

std::string num(long v) { return std::to_string(v); }

// A plain input box of the interactive builders; nullopt on Cancel.
std::optional<std::string> plainAsk(const std::string& prompt) { return platform::inputBox(prompt, kTitle, ""); }

// Cached 6j symbols of the recursions, keyed by their doubled arguments.
class SixjCache {
public:
    // The arguments are doubled so that half-integers become whole, 0.5 giving 1 and 3 giving 6,
    // and are then packed as six base-64 digits of one key. With a = 3 and b = 2 the first two
    // digits combine to 6 * 64 + 4 = 388. Keys are distinct only while each doubled argument lies
    // in 0..63, that is for momenta from 0 to 31.5. The six digits take 36 bits, so they fit a
    // long long.
    double operator()(Single a, Single b, Single c, Single d, Single e, Single f) {
        auto k = [](Single x) { return static_cast<long long>(std::lround(2.0 * x)); };
        const long long key = ((((k(a) * 64 + k(b)) * 64 + k(c)) * 64 + k(d)) * 64 + k(e)) * 64 + k(f);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        const double v = sixj(a, b, c, d, e, f);
        cache_.emplace(key, v);
        return v;
    }

private:
    // The cache lives as long as its object. Each recursion makes its own, so nothing is carried
    // from one table to the next.
    std::map<long long, double> cache_;
};

// Non-zero coefficients of one daughter: (parent, c).
std::vector<std::vector<std::pair<long, double>>> nonzeroRows(const DMatrix& C, long nd, long np) {
    // One row more than there are daughters, so that rows are addressed by the 1-based term
    // numbers of the tables; row 0 stays empty.
    std::vector<std::vector<std::pair<long, double>>> r(static_cast<std::size_t>(nd + 1));
    for (long i = 1; i <= nd; ++i)
        for (long p = 1; p <= np; ++p)
            if (C(i, p) != 0.0) r[static_cast<std::size_t>(i)].push_back({p, C(i, p)});
    return r;
}

}  // namespace

// ---------------------------------------------------------------- coefficient tables
double zissToMk(int q, int kcol) { return rme::zissToMk(q, kcol); }
double zicToMk(int op, int kcol) { return rme::zicToMk(op, kcol); }
double zicToPk(int op, int kcol) { return rme::zicToPk(op, kcol); }

// Turns the eight values of one matrix element in w into six in o: o[0..2] are the mk and o[3..5]
// the pk, each a sum over the eight operators weighted by a fixed coefficient. w must hold at
// least eight values and may not overlap o, which is cleared before w is read.
void zicToMkPk(const double* w, double* o) {
    for (int i = 0; i < 6; ++i) o[i] = 0.0;
    // The operator number passed to the coefficient functions counts from 1, while w and the
    // column number count from 0.
    for (int op = 1; op <= 8; ++op) {
        const double b = w[op - 1];
        for (int k = 0; k < 3; ++k) o[k] += zicToMk(op, k) * b;
        // The divisors 225, 1089 and 184041/25 of the three pk are the same numbers that
        // racahTraces uses as D2, D4 and D6, there as multipliers.
        o[3] += zicToPk(op, 0) * b / 225.0;
        o[4] += zicToPk(op, 1) * b / 1089.0;
        o[5] += zicToPk(op, 2) * b * 25.0 / 184041.0;
    }
    // Contributions that should cancel leave rounding residue; below 1e-9 it is set to an exact 0
    // so that the listing shows a clean zero.
    for (int i = 0; i < 6; ++i)
        if (std::fabs(o[i]) < 1e-9) o[i] = 0.0;
}

// ---------------------------------------------------------------- fractional parentage above half filling
bool makeRUV(Int16 mode) {
    // Used only as the heading of the error report when a build stops.
    const std::string title =
        "Build Coeffs. of Fractional Parentage for N>half-filled shell as based on those of N<=half-filled shell configuration!!";
    std::string letter;
    Single l = 3;
    for (;;) {
        // Shell and count.
        auto a = plainAsk("Select orbital quantum notation (s,p,d,f,g,h ...)>");
        // Cancel ends the command, and so does a blank answer: the question asked again would
        // take the same default answer for ever.
        if (!a || vb::Trim(*a).empty()) return true;
        letter = vb::Trim(*a);
        l = orbitalL(letter);
        if (l < 0 || letter.empty()) {
            platform::msgBox("UNIDENTIFIED L !!!", platform::Buttons::OK, platform::Icon::Exclamation, "Error in orbital label");
            continue;
        }
        // The inner loop keeps the shell and repeats only for another electron count. A break from
        // it, as after a wrong count, leads back to the shell question.
        bool again = true;
        while (again) {
            again = false;
            auto b = plainAsk("give no. of electron >");
            if (!b) return true;
            const Int16 N = countEntry(*b);
            // A shell of orbital momentum l holds 2(2l+1) electrons: 14 for f, 10 for d.
            const int nmax = static_cast<int>(2 * (2 * l + 1));
            if (N < 1 || N > nmax) {
                platform::msgBox("Wrong no. of e- !!!", platform::Buttons::OK, platform::Icon::Exclamation, kTitle);
                break;
            }
            // For the f shell this turns away counts up to 7; only 8 to 14 go on.
            if (N <= 2 * l + 1) {
                platform::msgBox("Coeffs. of Fractional Parentage for less than half-filled shell already exist  !!!",
                                 platform::Buttons::OK, platform::Icon::Exclamation, kTitle);
                break;
            }
            // The number of holes. For f9 it is 5: the daughters of f9 carry the terms of f5, and
            // their parents in f8 those of f6, which is Nc + 1. So the table of f6, whose own
            // parents lie in f5, holds the needed coefficients with the two roles exchanged.
            const Int16 Nc = static_cast<Int16>(4 * l + 2 - N);
            linePRINT(" Build Coeffs. of Fractional Parentage for N= " + num(N) +
                      ">half-filled shell as based on those of N<=half-filled shell configuration f" + num(Nc));
            try {
                Int16 np = 0, nd = 0;
                // In this build the "parents" of f^N are the terms of the configuration with Nc +
                // 1 electrons, and the daughters those with Nc, the reverse of their roles in the
                // source table.
                Array1<termRecord> pt = readTerms(letter, Nc + 1, np);
                Array1<termRecord> dt = readTerms(letter, Nc, nd);
                const std::string src = askSource("Input RUV from file ", tablePath(letter, Nc + 1, "RUV.VAL"), true);
                const std::string out = askOutput("Store RUV into file ", tablePath(letter, N, "RUV.VAL"), true);
                // The source, its matrix and the complement's, and the coefficients written.
                BuildSize size{"the fractional parentage of " + letter + num(N), nd, np, 3};
                addTable(size, src);
                // Refused before the source is read and the matrices are allocated, so an
                // oversized build stops without having taken the memory.
                refuseBeyondMemory(size);
                std::string header = readHeaderField(src);
                const std::string from = num(Nc + 1), to = num(N);
                // Only the first occurrence of the source's electron count in the header is
                // replaced, as 6 by 9 when f9 is built from f6. A header that does not contain the
                // number is kept unchanged.
                const auto pos = header.find(from);
                if (pos != std::string::npos) header.replace(pos, from.size(), to);
                const std::vector<double> v = readTableNumbers(src, 3);
                if (v.size() % 3 != 0) throw ToolStopped("incomplete record at the end of " + src);
                // Rows follow the first column of the source, its own daughters, which serve as
                // parents of f^N; columns follow the second. A pair listed twice keeps its last
                // value, and both numbers are checked against the term lists before they are used
                // as indices.
                DMatrix S(np, nd);
                for (std::size_t r = 0; r + 2 < v.size(); r += 3) {
                    const long i = iround(v[r]), j = iround(v[r + 1]);
                    if (i < 1 || i > np) throw ToolStopped("term number " + num(i) + " out of range in " + src);
                    if (j < 1 || j > nd) throw ToolStopped("term number " + num(j) + " out of range in " + src);
                    S(i, j) = v[r + 2];
                }
                // The term arrays count from 1 and these vectors from 0, so term i lands at
                // position i - 1. The order must be kept, since the rows and columns of S refer to
                // it.
                std::vector<rme::ComplementTerm> P, D;
                for (Int16 i = 1; i <= np; ++i) P.push_back({pt(i).S, pt(i).L, pt(i).iseniority});
                for (Int16 j = 1; j <= nd; ++j) D.push_back({dt(j).S, dt(j).L, dt(j).iseniority});
                const DMatrix A = rme::complementCFP(mode, N, l, P, D, S);
                // The result comes indexed by parent and then daughter, whereas the table is
                // written with one row for each daughter. The copy transposes it and shifts both
                // indices to start at 0.
                std::vector<std::vector<double>> c(static_cast<std::size_t>(nd), std::vector<double>(static_cast<std::size_t>(np)));
                for (long j = 1; j <= nd; ++j)
                    for (long i = 1; i <= np; ++i) c[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = A(i, j);
                // The writer returns an empty text on success and otherwise the reason for the
                // failure, which is thrown so that it reaches the same report as the other stops.
                // The table is entered only after it was written.
                if (const std::string why = rme::writeCFPTable(out, header, c, 1e-10); !why.empty()) throw ToolStopped(why);
                enterWrittenTable(out);
            } catch (const ToolStopped& e) {
                reportStop("Build of fractional parentage", title, e.what());
                return false;
            }
            // Answer 2 asks for another count in the same shell and 1 leaves the inner loop for
            // the shell question; any other answer ends the command as a success.
            auto ch = plainAsk("Choose 1) another configuration, 2) Another no. of electron, 3)stop >");
            if (!ch) return true;
            const Int16 choice = countEntry(*ch);
            if (choice == 2) again = true;
            else if (choice != 1) return true;
        }
    }
}

// ---------------------------------------------------------------- one- and two-body tables
namespace {

// The configuration kept between rank questions. d and p hold the daughter and parent terms
// counted from 0, while the rows and columns of c are counted from 1, so term i is d[i - 1].
struct UkConfig {
    std::string letter;
    Single l = 3;
    Int16 N = 0;
    std::vector<rme::BuilderTerm> d, p;
    DMatrix c;
};

// The traces of Racah's e0..e3 (f shell) written to the Log Book.
void racahTraces(const UkConfig& cf) {
    const long n = static_cast<long>(cf.d.size());
    DMatrix f[3];
    for (int kk = 0; kk < 3; ++kk) {
        // The three passes give the ranks 2, 4 and 6. Each needs its own U(k) first, from which
        // f(k) is then formed.
        const Int16 k = static_cast<Int16>(2 * (kk + 1));
        DMatrix U, F;
        linePRINT("Calculation started at " + core::timeText());
        rme::computeUk(k, cf.N, cf.l, cf.d, cf.p, cf.c, U);
        linePRINT("Construct the Coulomb reduced matrix f(" + num(k) + ")");
        rme::computeFk(k, cf.N, cf.l, cf.d, U, F);
        f[kk].redim(n, n);
        // Only the upper triangle of F is read and copied to both halves, because the sums below
        // run over full matrices and need e(i, j) as well as e(j, i).
        for (long i = 1; i <= n; ++i)
            for (long j = i; j <= n; ++j) f[kk](i, j) = f[kk](j, i) = F(i, j);
    }
    const double D2 = 225, D4 = 1089, D6 = 184041.0 / 25.0;
    DMatrix e[4];
    for (auto& m : e) m.redim(n, n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            // The number of electron pairs, which stands on the diagonal only: 1 for f2, 3 for f3.
            // Off the diagonal e1 therefore gets no share of e0 and comes from the three Coulomb
            // matrices alone.
            const double e0 = (i == j) ? cf.N * (cf.N - 1) / 2.0 : 0.0;
            const double a = D2 * f[0](i, j), b = D4 * f[1](i, j), g = D6 * f[2](i, j);
            e[0](i, j) = e0;
            e[1](i, j) = (54.0 / 91.0) * e0 + (11 * a + 6 * b + g) / 462.0;
            e[2](i, j) = (1573 * a - 780 * b + 35 * g) / 462.0;
            e[3](i, j) = (121 * a + 24 * b - 7 * g) / 462.0;
        }
    // Each term counts its (2L + 1)(2S + 1) magnetic substates. For f2 the terms 3P, 3F, 3H, 1S,
    // 1D, 1G and 1I give 9 + 21 + 33 + 1 + 5 + 9 + 13 = 91, the number of ways to put 2 electrons
    // into 14 places, so the printed sum checks the term list.
    long states = 0;
    for (long i = 1; i <= n; ++i)
        states += iround((2 * cf.d[i - 1].L + 1) * (2 * cf.d[i - 1].S + 1));
    double P[4][4] = {};
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            // These operators are scalars and do not connect different S or L, so such pairs are
            // left out of the trace.
            if (cf.d[i - 1].S != cf.d[j - 1].S || cf.d[i - 1].L != cf.d[j - 1].L) continue;
            // A scalar operator has the same element in each of the (2L + 1)(2S + 1) substates of
            // a term, so one element per term pair, weighted by that number, gives the trace over
            // the whole configuration.
            const double w = (2.0 * cf.d[i - 1].L + 1) * (2.0 * cf.d[i - 1].S + 1);
            for (int m = 0; m < 4; ++m)
                for (int k = 0; k < 4; ++k) P[m][k] += w * e[k](i, j) * e[m](j, i);
        }
    linePRINT("No. of electron = " + num(cf.N));
    linePRINT("No. of states = " + num(states));
    for (int k = 0; k < 4; ++k) linePRINT("Trace^2 for e" + num(k) + " = " + plainNumber(P[k][k]));
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < 4; ++k)
            linePRINT("Trace of operaotr product between e" + num(m) + " and e" + num(k) + " = " + plainNumber(P[m][k]));
}

}  // namespace

// Runs as a dialogue: configuration, rank, table, then a choice of what to change. Modes 1 to 4
// would write a table for one rank, while mode 5 asks for no rank and only logs traces. Cancel at
// a plain question ends it with true; false is returned only when a step threw ToolStopped.
bool buildUkRME(Int16 mode) {
    const std::string title = "Build Uk or V1k RME";
    linePRINT(std::string(70, '*'));
    linePRINT(" Evaluation of Reduced Matrix U(k),  V(1k) and UK(LCCF) elements in LS term basis");
    linePRINT(" from Coeffs. of Fractional Parentage");
    linePRINT(" and Coulomb Reduced Matrix f(k) elements in LS term basis from U(k)");
    linePRINT(" (only for the lower triangle of the matrix).");
    linePRINT(std::string(70, '*'));
    UkConfig cf;
    // Cleared only once the terms and coefficients are loaded. Asking for another rank leaves it
    // false and so reuses them without reading the files again.
    bool needConfig = true;
    try {
        for (;;) {
            if (needConfig) {
                // Configuration step.
                for (;;) {
                    auto a = plainAsk("Select orbital quantum notation (s,p,d,f,g,h ...)>");
                    if (!a || vb::Trim(*a).empty()) return true;  // as Cancel (see makeRUV)
                    cf.letter = vb::Trim(*a);
                    cf.l = orbitalL(cf.letter);
                    if (cf.l < 0 || cf.letter.empty()) {
                        platform::msgBox("UNIDENTIFIED L !!!", platform::Buttons::OK, platform::Icon::Exclamation,
                                         "Error in orbital label");
                        continue;
                    }
                    // Checked while the shell is still being asked for, so the user can name
                    // another one. racahTraces in particular has its ranks and numerical factors
                    // fixed for l = 3.
                    if ((mode == 4 || mode == 5) && cf.l != 3) {
                        platform::msgBox("This operator is defined for the f shell only", platform::Buttons::OK,
                                         platform::Icon::Exclamation, title);
                        continue;
                    }
                    auto b = plainAsk("give no. of electron >");
                    if (!b) return true;
                    cf.N = countEntry(*b);
                    if (cf.N < 1 || cf.N > 2 * (2 * cf.l + 1)) {
                        platform::msgBox("Wrong no. of e- !!!", platform::Buttons::OK, platform::Icon::Exclamation, kTitle);
                        continue;
                    }
                    break;
                }
                Int16 n = 0, np = 0;
                Array1<termRecord> dt = readTerms(cf.letter, cf.N, n);
                Array1<termRecord> pt = readTerms(cf.letter, cf.N - 1, np);
                // The same UkConfig serves one configuration after another; without clearing, the
                // new terms would be appended after the old ones and no longer match the
                // coefficient table.
                cf.d.clear();
                cf.p.clear();
                for (Int16 i = 1; i <= n; ++i) cf.d.push_back({dt(i).S, dt(i).L});
                for (Int16 i = 1; i <= np; ++i) cf.p.push_back({pt(i).S, pt(i).L});
                const std::string ruv = askSource("Input RUV from file ", tablePath(cf.letter, cf.N, "RUV.VAL"), true);
                // The coefficients, U(k) and f(k) of a rank, and the traces' f(k) and e(k) matrices.
                BuildSize size{"the tables of " + cf.letter + num(cf.N), n, np, 10};
                addTable(size, ruv);
                refuseBeyondMemory(size);
                // The reader takes the two counts by reference and may change them, so it is given
                // copies. The term lists in cf keep their own sizes.
                long nd = n, npp = np;
                readCFPtable(ruv, cf.c, nd, npp);
                needConfig = false;
            }
            // Rank step.
            if (mode == 5) {
                racahTraces(cf);
            } else {
                Int16 rank = 0;
                for (;;) {
                    auto r = plainAsk(mode == 4 ? "Give the Rank K of UK(LCCF) Operator >" : "Give the Rank k of Operator >");
                    if (!r) return true;
                    rank = countEntry(*r);
                    // A one-electron operator between two orbitals of momentum l can have no rank
                    // above 2l, which is 6 for the f shell. The UK(LCCF) mode is not held to this
                    // limit and needs only a rank of at least 1.
                    if (mode != 4 && (rank < 0 || rank > 2 * cf.l)) {
                        platform::msgBox("invalid Rank k  !!!", platform::Buttons::OK, platform::Icon::Exclamation, kTitle);
                        continue;
                    }
                    if (mode == 4 && rank < 1) {
                        if (vb::Trim(*r).empty()) return true;  // as Cancel: a blank is never a rank here
                        platform::msgBox("invalid Rank k  !!!", platform::Buttons::OK, platform::Icon::Exclamation, kTitle);
                        continue;
                    }
                    break;
                }
                linePRINT("Calculation started at " + core::timeText());
                if (mode == 3) linePRINT("Construct the Coulomb reduced matrix f(" + num(rank) + ")");
                // The table is computed before the output name is asked for; the name offered
                // depends on both mode and rank, so successive ranks get their own default as far
                // as builderTableName tells them apart.
                const DMatrix t = rme::buildUkRMEtable(mode, rank, cf.N, cf.l, cf.d, cf.p, cf.c);
                const std::string out =
                    askOutput("Store up the Reduced matrix element to file ",
                              tablePath(cf.letter, cf.N, rme::builderTableName(mode, rank)), true);
                if (const std::string why = rme::writeBuilderTable(out, cf.letter, cf.N, mode, rank, t); !why.empty())
                    throw ToolStopped(why);
                enterWrittenTable(out);
            }
            // Choice step.
            auto ch = plainAsk("Choose 1) another configuration, 2) another rank, 3)stop >");
            if (!ch) return true;
            const Int16 choice = countEntry(*ch);
            // Answer 1 loads a new configuration, 2 goes round again with the loaded one, and any
            // other answer ends the command.
            if (choice == 1) needConfig = true;
            else if (choice != 2) return true;
        }
    } catch (const ToolStopped& e) {
        reportStop("Build of reduced matrix elements", title, e.what());
        return false;
    }
}

// ---------------------------------------------------------------- three-particle tables
namespace {

// What distinguishes the two three-particle builds. The table name serves both for the source of
// f^(N-1) and for the result of f^N; first, last and error get the electron count appended and so
// end in the shell letter.
struct ThreeBodyTexts {
    const char* table;
    const char* askSource;
    const char* askStore;
    const char* first;
    const char* last;
    const char* error;
};

// Obtains the elements of f^N by summing those of f^(N-1) over the parents of both terms: T(j,k) =
// N/(N-3) times the sum of c(j,m) c(k,h) B(m,h). The operators are scalars, so no 6j symbol or
// phase enters.
bool buildThreeBody(Int16 N, const ThreeBodyTexts& tx) {
    // The recursion starts at f4 from the table of f3, the smallest configuration with a triple of
    // electrons. At N = 3 the factor N/(N-3) would divide by zero. Returning true lets a caller
    // treat these counts as nothing to do.
    if (N <= 3) return true;
    const std::string title = tx.error + num(N);
    try {
        Int16 nterms = 0;
        Array1<termRecord> terms = readTerms("f", N, nterms);
        const std::string ruv = askSource("GIVE FILE NAME FOR RUV from ", tablePath("f", N, "ruv.val"));
        // The coefficients are read into a matrix of the largest term count, the parent tables
        // into six.
        const std::string src = askSource(tx.askSource, tablePath("f", N - 1, tx.table));
        // The parent count is not known until the coefficient table is read, so the estimate takes
        // the largest one. The seven matrices are the coefficients and the six operators.
        BuildSize size{"the table " + std::string(tx.table) + " of f" + num(N), nterms, kMaxTableTerms, 7};
        addTable(size, ruv);
        addTable(size, src);
        refuseBeyondMemory(size);
        DMatrix C;
        // Both counts are set by the reader from the table itself. The parent matrices and range
        // checks below depend on np, so the coefficients must be read before the source table.
        long nd = 0, np = 0;
        readCFPtable(ruv, C, nd, np);
        // Labels are looked up by daughter number further down, so a table with more daughters
        // than labels would index past their end.
        if (nd > nterms) throw ToolStopped("daughter term number " + num(nd) + " beyond the state labels of f" + num(N));
        const std::vector<double> v = readTableNumbers(src, 8);
        // A record is two term numbers and six operator values; a total that is not a multiple of
        // 8 means the last record is cut short.
        if (v.size() % 8 != 0) throw ToolStopped("incomplete record at the end of " + src);
        std::vector<DMatrix> B(6);
        for (auto& b : B) b.redim(np, np);
        for (std::size_t r = 0; r + 7 < v.size(); r += 8) {
            const long i = iround(v[r]), j = iround(v[r + 1]);
            if (i < 1 || i > np) throw ToolStopped("term number " + num(i) + " out of range in " + src);
            if (j < 1 || j > np) throw ToolStopped("term number " + num(j) + " out of range in " + src);
            // The matrices are symmetric without a phase, so a pair listed once in the source
            // fills both halves.
            for (int t = 0; t < 6; ++t) B[static_cast<std::size_t>(t)](i, j) = B[static_cast<std::size_t>(t)](j, i) = v[r + 2 + t];
        }
        const std::string out = askOutput(tx.askStore, tablePath("f", N, tx.table));
        linePRINT(tx.first + num(N));
        statusPRINT(tx.first + num(N));
        const auto rows = nonzeroRows(C, nd, np);
        std::vector<rme::MultiValueRecord> recs;
        // Taking one electron away leaves a given triple whole in N - 3 of N cases, so the parent
        // sum holds only that share of the result and is scaled back up: by 4 for f4, by 2.5 for
        // f5, by 1.75 for f7.
        const double factor = static_cast<double>(N) / static_cast<double>(N - 3);
        for (long j = 1; j <= nd; ++j)
            for (long k = j; k <= nd; ++k) {
                // Terms are combined only if their labels agree in the first two characters, as
                // 2F1 and 2F2 would; the rest of the label merely numbers terms of equal S and L,
                // which these operators may connect.
                if (terms(j).label.substr(0, 2) != terms(k).label.substr(0, 2)) continue;
                double T[6] = {};
                for (const auto& [m, cm] : rows[static_cast<std::size_t>(j)])
                    for (const auto& [h, ch] : rows[static_cast<std::size_t>(k)])
                        for (int t = 0; t < 6; ++t) T[t] += B[static_cast<std::size_t>(t)](m, h) * ch * cm;
                double s = 0.0;
                for (double x : T) s += std::fabs(x);
                // Written as a negated comparison, this drops a sum that is not a number as well
                // as one that is too small. The test is made on the values before scaling.
                if (!(s > 1e-11)) continue;
                rme::MultiValueRecord rec;
                rec.i = j;
                rec.j = k;
                // A record is kept when its six values together pass the threshold, so single ones
                // may still be rounding residue; those become 0 and the others get the factor.
                for (double x : T) rec.values.push_back(std::fabs(x) > 1e-11 ? x * factor : 0.0);
                recs.push_back(rec);
            }
        if (const std::string why =
                rme::writeThreeBodyTable(out, "Reduced matrix elements of three-particle operators for f" + num(N) + " shell", recs);
            !why.empty())
            throw ToolStopped(why);
        enterWrittenTable(out);
        linePRINT(tx.last + num(N));
        return true;
    } catch (const ToolStopped& e) {
        reportStop("Build of three-particle operators", title, e.what());
        return false;
    }
}

}  // namespace

bool buildTiRME(Int16 N) {
    static const ThreeBodyTexts tx{"meti.val", "GIVE FILE NAME FOR RME of ti from ", "GIVE FILE NAME FOR storing RME of ti from ",
                                   "Starting building reduced matrix elements of the 3-particle operators (ordinary) for f",
                                   "Finished building reduced matrix elements of the 3-particle operators  ti (ordinary)  for f",
                                   "Error in building reduced matrix elements of the 3-particle operators ti (ordinary)  for f"};
    // The tic build below runs through the same recursion; the two differ only in table name and
    // texts.
    return buildThreeBody(N, tx);
}

bool buildTicRME(Int16 N) {
    static const ThreeBodyTexts tx{"rmtic.val", "GIVE FILE NAME FOR RME of tic from ", "GIVE FILE NAME FOR storing RME of tic from ",
                                   "Starting building reduced matrix elements of the3-particle operators (tic) for f",
                                   "Finished building reduced matrix elements of the 3-particle operators (tic)  for f",
                                   "Error in building reduced matrix elements of the 3-particle operators (tic)  for f"};
    return buildThreeBody(N, tx);
}

// ---------------------------------------------------------------- orthogonal CCF tables
bool validOCCFName(const std::string& name, std::string& why) {
    if (name.size() < 4 || name[0] != 'g' || name[1] != '(') {
        why = "the name must begin with g(";
        return false;
    }
    for (char c : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '.' || c == '_' ||
                        c == '+' || c == '-';
        if (!ok) {
            why = std::string("the character \"") + c + "\" may not stand in an operator name";
            return false;
        }
    }
    return true;
}

namespace {

// The daughter terms of f^N, the parent terms of f^(N-1) and the fractional-parentage table
// that links them, as the two-body recursions need them.
struct Parentage {
    // nd and np come from the term lists and also bound the loops over C, whose rows are daughters
    // and whose columns are parents.
    Int16 nd = 0, np = 0;
    Array1<termRecord> daughters, parents;
    DMatrix C;
};

// The source table of f^(N-1) the build carries (asked for by `askText` when missing) is named in
// `source`. `size` names the build and its matrices; the term counts and both tables are entered
// in it, and the build is refused before a table is read when it would need more memory than it
// may take.
Parentage readParentage(Int16 N, BuildSize& size, const std::string& askText, const std::string& sourcePath,
                        std::string& source) {
    Parentage p;
    p.daughters = readTerms("f", N, p.nd);
    p.parents = readTerms("f", N - 1, p.np);
    const std::string ruv = askSource("GIVE FILE NAME FOR RUV from ", tablePath("f", N, "ruv.val"));
    source = askSource(askText, sourcePath);
    // The caller creates size with zero counts because they are known only now; they must be set
    // before refuseBeyondMemory judges the build.
    size.terms = p.nd;
    size.parents = p.np;
    addTable(size, ruv);
    addTable(size, source);
    refuseBeyondMemory(size);
    // The reader wants long references, and the counts it hands back are dropped: the term lists
    // decide the sizes the builders use.
    long nd = p.nd, np = p.np;
    readCFPtable(ruv, p.C, nd, np);
    return p;
}

}  // namespace

// Builds an operator of orbital rank K that leaves the spin alone. Each element of f^N is a sum
// over parent pairs of two coefficients, a phase, one 6j symbol and the parent element, multiplied
// by the square roots of 2L + 1 for both terms and by N/(N-2).
bool buildOCCFRME(Int16 N, const std::string& name, Int16 K) {
    // At N = 2 the factor N/(N-2) would divide by zero, and f2 is where a two-particle operator
    // starts; the first table built is that of f3.
    if (N <= 2) return true;
    std::string why;
    if (!validOCCFName(name, why)) {
        reportStop("Build of the OCCF operator " + name, "Error in the operator name!", why);
        return false;
    }
    linePRINT("Starting building reduced matrix elements of the OCCF operator " + name + " for f" + num(N));
    statusPRINT("Building the OCCF operator " + name + " for f" + num(N));
    try {
        // The coefficients and the parent operator's matrix.
        BuildSize size{"the OCCF operator " + name + " for f" + num(N), 0, 0, 2};
        std::string src;
        Parentage par = readParentage(N, size, "GIVE FILE NAME FOR ME of the OCCF operator " + name + " from ",
                                      tablePath("f", N - 1, name + ".val"), src);
        const Int16 nd = par.nd, np = par.np;
        const Array1<termRecord>& dt = par.daughters;
        const Array1<termRecord>& pt = par.parents;
        const DMatrix& C = par.C;
        const std::vector<double> v = readTableNumbers(src, 3);
        if (v.size() % 3 != 0) throw ToolStopped("incomplete record at the end of " + src);
        DMatrix B(np, np);
        for (std::size_t r = 0; r + 2 < v.size(); r += 3) {
            const long i = iround(v[r]), j = iround(v[r + 1]);
            if (i < 1 || i > np || j < 1 || j > np) continue;   // records beyond the parents are not stored
            // Stored in the given direction only and not mirrored, unlike in the other builders. A
            // parent table must therefore list (i, j) and (j, i) separately, and the loops below
            // likewise write both.
            B(i, j) = v[r + 2];
        }
        const std::string out = askOutput("GIVE FILE NAME FOR storing ME of the OCCF operator " + name + " from ",
                                          tablePath("f", N, name + ".val"));
        const auto rows = nonzeroRows(C, nd, np);
        SixjCache six;
        const Single KK = static_cast<Single>(K), l = 3.0f;
        TableOut o(out);
        o.line("f" + num(N) + " RME for orthogonal CCF operator " + name);
        // A given pair survives the removal of one electron in N - 2 of N cases, which this factor
        // makes up for: 3 for f3, 2 for f4.
        const double factor = static_cast<double>(N) / static_cast<double>(N - 2);
        for (long i = 1; i <= nd; ++i)
            for (long j = 1; j <= nd; ++j) {
                // Spins are multiples of 0.5, so a difference below 0.1 means equal.
                if (!(std::fabs(dt(i).S - dt(j).S) < 0.1f)) continue;
                double T = 0.0;
                for (const auto& [m, cm] : rows[static_cast<std::size_t>(i)])
                    for (const auto& [n, cn] : rows[static_cast<std::size_t>(j)]) {
                        const double b = B(m, n);
                        // Skipped before the 6j symbol is looked up, as most of the work lies
                        // there when the parent matrix is sparse.
                        if (b == 0.0) continue;
                        // The exponent is a sum of whole orbital momenta. With parent L = 3, l =
                        // 3, right-hand L = 2 and K = 2 it is 10 and the sign is 1.
                        const double ph = sign(iround(pt(m).L + l + dt(j).L + KK));
                        T += ph * six(dt(i).L, KK, dt(j).L, pt(n).L, l, pt(m).L) * b * cn * cm;
                    }
                T = s2p1(dt(i).L) * T * s2p1(dt(j).L);
                // The threshold applies before the factor N/(N-2) is multiplied in on output.
                if (!(std::fabs(T) > 1e-13)) continue;
                std::string line = num(i);
                nextZone(line);
                line += rme::termField(j) + "  " + rme::numberField(T * factor);
                o.line(line);
            }
        // The last step of the build, so a stop thrown while elements are computed or lines formed
        // never reaches the commit.
        o.commit();
    } catch (const ToolStopped& e) {
        reportStop("Build of the OCCF operator " + name, "Build of the OCCF operator " + name + " for f" + num(N), e.what());
        return false;
    }
    linePRINT("Finished building reduced matrix elements of the OCCF operator " + name + " for f" + num(N));
    return true;
}

// ---------------------------------------------------------------- two-body magnetic zi tables
namespace {

// Describes one family of zi tables for buildZ. limit follows the rank with a little slack for
// floats: 2.01 for rank 2, 1.1 for rank 1. When listName is set, values must be 5 or 8, since it
// selects the conversion to mk or to mk and pk; when it is null, the other list texts are not
// used.
struct ZTexts {
    int rank;            // spin and orbital rank
    int values;          // operators per record
    float limit;         // |S_i - S_j|, |L_i - L_j| below this are computed
    double sumThreshold, valueThreshold;
    const char* table;
    const char* askSource;
    const char* askStore;
    const char* header;  // + N + " shell"
    const char* first;
    const char* last;
    // listing (spin-spin mess.txt, mesooci.txt) or none
    const char* listName;
    const char* askList;
    const char* listHeader;
};

// The parentage recursion of a two-body double tensor of ranks (r r), all operators at once:
// z(i,j) = [Si][Sj][Li][Lj] sum c(i,p) c(j,q) (-1)^(Sp+Lp+1/2+3+Sj+Lj) {Si r Sj; Sq 1/2 Sp} {Li r Lj; Lq 3 Lp} zp(p,q).
std::vector<DMatrix> recurseZ(const Array1<termRecord>& dt, long nd, const Array1<termRecord>& pt, long np, const DMatrix& C,
                              const std::vector<DMatrix>& zp, int r, float limit) {
    const std::size_t nv = zp.size();
    std::vector<DMatrix> z(nv);
    for (auto& m : z) m.redim(nd, nd);
    const auto rows = nonzeroRows(C, nd, np);
    SixjCache six;
    const Single R = static_cast<Single>(r);
    std::vector<double> acc(nv);
    for (long i = 1; i <= nd; ++i)
        for (long j = 1; j <= nd; ++j) {
            // A tensor of rank r cannot connect terms whose S or L differ by more than r, so these
            // elements stay at the zero left by the setup of z.
            if (!(std::fabs(dt(i).S - dt(j).S) < limit) || !(std::fabs(dt(i).L - dt(j).L) < limit)) continue;
            std::fill(acc.begin(), acc.end(), 0.0);
            for (const auto& [p, cp] : rows[static_cast<std::size_t>(i)])
                for (const auto& [q, cq] : rows[static_cast<std::size_t>(j)]) {
                    // The spin symbol is tried first; when it vanishes, the orbital one need not
                    // be looked up.
                    const double a = six(dt(i).S, R, dt(j).S, pt(q).S, 0.5f, pt(p).S);
                    if (a == 0.0) continue;
                    const double b = six(dt(i).L, R, dt(j).L, pt(q).L, 3.0f, pt(p).L);
                    if (b == 0.0) continue;
                    // The half-integers in the exponent pair up to a whole number. Sp = 1, Lp = 5,
                    // Sj = 1.5 and Lj = 6 give 1 + 5 + 0.5 + 3 + 1.5 + 6 = 17, so the sign is -1.
                    const double f = cp * cq * sign(iround(pt(p).S + pt(p).L + 0.5 + 3 + dt(j).S + dt(j).L)) * a * b;
                    // The coefficients, phase and 6j symbols do not depend on the operator, so one
                    // weight f serves the whole set.
                    for (std::size_t k = 0; k < nv; ++k) acc[k] += f * zp[k](p, q);
                }
            const double g = s2p1(dt(i).S) * s2p1(dt(j).S) * s2p1(dt(i).L) * s2p1(dt(j).L);
            for (std::size_t k = 0; k < nv; ++k) z[k](i, j) = g * acc[k];
        }
    return z;
}

// Reads the parent table, unfolds it to full matrices, runs recurseZ, and writes the upper
// triangle scaled by N/(N-2), with a converted listing beside it if tx names one. For N up to 2 it
// does nothing and returns true.
bool buildZ(Int16 N, const ZTexts& tx, const char* tool) {
    if (N <= 2) return true;
    linePRINT(tx.first + num(N));
    statusPRINT(tx.first + num(N));
    try {
        // The coefficients, and the parent and daughter matrices of every operator.
        BuildSize size{"the table " + std::string(tx.table) + " of f" + num(N), 0, 0, 1 + 2 * tx.values};
        std::string src;
        Parentage par = readParentage(N, size, tx.askSource, tablePath("f", N - 1, tx.table), src);
        const Int16 nd = par.nd, np = par.np;
        const Array1<termRecord>& dt = par.daughters;
        const Array1<termRecord>& pt = par.parents;
        const DMatrix& C = par.C;
        const std::vector<double> v = readTableNumbers(src, static_cast<int>(2 + tx.values));
        // Two term numbers and the operator values: 7 numbers for 5 operators, 10 for 8, 12 for
        // 10.
        const std::size_t rec = 2 + static_cast<std::size_t>(tx.values);
        if (v.size() % rec != 0) throw ToolStopped("incomplete record at the end of " + src);
        std::vector<DMatrix> zp(static_cast<std::size_t>(tx.values));
        for (auto& m : zp) m.redim(np, np);
        for (std::size_t r = 0; r + rec - 1 < v.size(); r += rec) {
            const long a = iround(v[r]), b = iround(v[r + 1]);
            if (a < 1 || a > np) throw ToolStopped("term number " + num(a) + " out of range in " + src);
            if (b < 1 || b > np) throw ToolStopped("term number " + num(b) + " out of range in " + src);
            // Sign of the transposed element. 4F (L = 3) and 4G (L = 4) give the exponent 4 - 3 -
            // 1.5 + 1.5 = 1, so the mirrored value changes sign. On the diagonal the exponent is 0
            // and the second store repeats the first.
            const double ph = sign(iround(pt(b).L - pt(a).L - pt(b).S + pt(a).S));
            for (int k = 0; k < tx.values; ++k) {
                zp[static_cast<std::size_t>(k)](a, b) = v[r + 2 + static_cast<std::size_t>(k)];
                zp[static_cast<std::size_t>(k)](b, a) = ph * v[r + 2 + static_cast<std::size_t>(k)];
            }
        }
        // The output names are asked for before the recursion, so no question is left waiting
        // behind the long calculation.
        const std::string out = askOutput(tx.askStore, tablePath("f", N, tx.table));
        std::string list;
        if (tx.listName) list = askOutput(tx.askList, tablePath("f", N, tx.listName));
        const std::vector<DMatrix> z = recurseZ(dt, nd, pt, np, C, zp, tx.rank, tx.limit);
        TableOut o(out);
        // Holds a writer only when a listing is wanted; its presence is what the loop and the
        // final commit test.
        std::optional<TableOut> lo;
        o.line(tx.header + num(N) + " shell");
        if (tx.listName) {
            lo.emplace(list);
            lo->line(tx.listHeader + num(N) + " shell");
        }
        const double factor = static_cast<double>(N) / static_cast<double>(N - 2);
        std::vector<double> b(static_cast<std::size_t>(tx.values));
        for (long i = 1; i <= nd; ++i)
            for (long j = i; j <= nd; ++j) {
                double s = 0.0;
                for (int k = 0; k < tx.values; ++k) s += std::fabs(z[static_cast<std::size_t>(k)](i, j));
                // The sum threshold decides whether the pair gets a record at all, the value
                // threshold below which of its numbers are written as 0. Both look at the values
                // before scaling.
                if (!(s > tx.sumThreshold)) continue;
                std::string line = num(i);
                nextZone(line);
                line += rme::termField(j);
                for (int k = 0; k < tx.values; ++k) {
                    const double a = z[static_cast<std::size_t>(k)](i, j);
                    // b keeps the scaled and cleaned numbers because the listing is converted from
                    // them, so it agrees with the table line just written.
                    b[static_cast<std::size_t>(k)] = std::fabs(a) > tx.valueThreshold ? factor * a : 0.0;
                    line += "  " + rme::numberField(b[static_cast<std::size_t>(k)]);
                }
                o.line(line);
                if (!lo) continue;
                std::vector<double> m;
                // Five values are the spin-spin set and give three mk; otherwise the eight values
                // of the zi and zc set give three mk and three pk.
                if (tx.values == 5) {
                    for (int kc = 0; kc < 3; ++kc) {
                        double x = 0.0;
                        for (int q = 0; q < 5; ++q) x += b[static_cast<std::size_t>(q)] * zissToMk(q, kc);
                        m.push_back(x);
                    }
                } else {
                    double o6[6];
                    zicToMkPk(b.data(), o6);
                    m.assign(o6, o6 + 6);
                }
                // The listing names its terms by label, while the table line above uses term
                // numbers.
                std::string ll = dt(i).label;
                nextZone(ll);
                ll += dt(j).label;
                for (double x : m) {
                    nextZone(ll);
                    ll += rme::numberField(x);
                }
                lo->line(ll);
            }
        // Both files are handed over in one call after the last line of each, so neither is
        // committed while the other is still being written.
        if (lo) commitAll({&o, &*lo});
        else o.commit();
    } catch (const ToolStopped& e) {
        reportStop(tool, std::string(tool) + " for f" + num(N), e.what());
        return false;
    }
    linePRINT(tx.last + num(N));
    return true;
}

}  // namespace

bool buildZissRME(Int16 N) {
    // Rank 2 in spin and orbit with five operators, so terms up to two units apart in S and L are
    // computed, and the mk listing goes to mess.txt.
    static const ZTexts tx{2, 5, 2.01f, 1e-9, 1e-9, "rmziss.val", "GIVE FILE NAME FOR ME of zi (spin-spin) from ",
                           "GIVE FILE NAME FOR storing ME of zi (Hss) from ", "Reduced matrix elements of zi (Hss) for f",
                           "Starting building reduced matrix elements of the zi  operator (i=0..4 Hss) of f",
                           "Finished building reduced matrix elements of the zi  operator (i=0..4 Hss) and mk operator for Hss of f",
                           "mess.txt", "GIVE FILE NAME FOR storing ME of mk (Hss) from ", "Reduced matrix elements of mk (Hss) for f"};
    return buildZ(N, tx, "Build of the spin-spin zi operators");
}

bool buildZiRME(Int16 N) {
    // Ten operators of rank 1 and no listing: the null list name keeps buildZ away from the
    // conversion, which expects eight values.
    static const ZTexts tx{1, 10, 1.1f, 1e-13, 1e-14, "rmzi.val", "GIVE FILE NAME FOR ME of zi (i=5..14) from ",
                           "GIVE FILE NAME FOR storing ME of zi (i=5..14) from ",
                           "Reduced matrix elements of zi (i=5..14) (Hsoo and Hci) for f",
                           "Starting building reduced matrix elements of the zi  (i=5..14) operators (Hsoo and Hci) for f",
                           "Finished building reduced matrix elements of the zi (i=5..14) operators (Hsoo and Hci)  for f",
                           nullptr, nullptr, nullptr};
    return buildZ(N, tx, "Build of the zi (i=5..14) operators");
}

bool buildZicRME(Int16 N) {
    // Rank 1 with eight operators, the number zicToMkPk reads, so the listing mesooci.txt gets six
    // columns after the two labels.
    static const ZTexts tx{1, 8, 1.1f, 1e-12, 1e-13, "rmzic.val", "GIVE FILE NAME FOR ME of zi and zc from ",
                           "GIVE FILE NAME FOR storing ME of zi and zc from ",
                           "Reduced matrix elements of zi and zc (Hsoo and Hci)for f",
                           "Starting building reduced matrix elements of the zi and zc operator (Hsoo and Hci)  for f",
                           "Finished building reduced matrix elements of the zi and zc operator (Hsoo and Hci)  for f",
                           "mesooci.txt", "GIVE FILE NAME FOR storing ME of mk and pk from ",
                           "Reduced matrix elements of mk (Hsoo with k=0,2,4) and pk (ci with k=2,4,6) for f"};
    return buildZ(N, tx, "Build of the zi and zc operators");
}

}  // namespace rmetools
