// realcf_output.cpp - state-vector and general-output listings of the calculation program.
#include "calc/realcf_output.h"

#include <cmath>

#include "calc/calc_shared.h"
#include "calc/realcf_format.h"
#include "states/states_shared.h"

using calcfmt::formatAligned;
using calcfmt::formatPattern;
using calcfmt::rtrim;

namespace {

// Components above (strictly) minComponent, five a line, 18 columns each.
void writeVector(RunFile& f, const DMatrix& H, int n, int v, int shown, double e) {
    int m = 0;
    for (int a = 1; a <= n; ++a)
        if (std::fabs(H(a, v)) > minComponent) ++m;
    f.print("Statevector: ");
    calcio::number(f, shown);
    calcio::number(calcio::zone(f), e);
    calcio::number(calcio::zone(f), m).endLine();
    int k = 0;
    for (int a = 1; a <= n; ++a) {
        if (!(std::fabs(H(a, v)) > minComponent)) continue;
        ++k;
        int c = ((k - 1) % 5) * 18;
        f.tab(c + 1).print(formatAligned(H(a, v), "#0.000000"));
        f.tab(c + 12).print(formatAligned(a, "####"));
        if (k % 5 == 0) f.endLine();
    }
    if (m % 5 != 0) f.endLine();
}
}  // namespace

int vectorsListed(const RealCFRun& run, int n) {
    return (run.nlowestvec >= 1 && run.nlowestvec <= n) ? run.nlowestvec : n;
}

void writeMultipletList() {
    RunFile& f = runFile(3);
    calcio::number(f, nJmultiplets).endLine();
    for (int a = 1; a <= nJmultiplets; ++a) {
        f.print(formatAligned(a, " ###  "));
        f.print(formatAligned(Jmultiplets(a).iterm, "###  "));
        f.print(formatAligned(Jmultiplets(a).J, "##0.#   "));
        f.print(fixedText(Jmultiplets(a).label, 10)).endLine();
    }
}

void writeFreeIonVectors(RealCFRun& run, const DMatrix& H, const DArray& E) {
    RunFile& f = runFile(3);
    const int n = nJmultiplets;
    int nv = vectorsListed(run, n);
    calcio::number(f, nv).endLine();
    for (int k = 1; k <= n; ++k)
        if (E(k) < eref) eref = run.refToGround ? E(k) : 0.0;
    for (int v = 1; v <= nv; ++v) writeVector(f, H, n, v, v, E(v));
}

void printFreeIonVectors(RealCFRun& run, const DMatrix& H, const DArray& E) {
    RunFile& f = runFile(4);
    const int n = nJmultiplets;
    f.line("Free-ion Eigen energies and statevectors");
    run.nvecout = static_cast<Int16>(vectorsListed(run, n));
    for (int v = 1; v <= run.nvecout; ++v) {
        f.print("Statevector: ");
        calcio::number(f, v);
        calcio::number(calcio::zone(f), E(v)).print("  ");
        calcio::number(f, v).endLine();
        int k = 0;
        for (int a = 1; a <= n; ++a) {
            if (!(std::fabs(H(a, v)) >= minComponent)) continue;
            ++k;
            int c = ((k - 1) % 3) * 31;
            f.tab(c + 1).print(formatAligned(H(a, v), "#0.000000 "));
            f.tab(c + 12).print(formatPattern(a, "|###"));
            f.tab(c + 17).print(rtrim(Jmultiplets(a).label)).print(">");
            if (k % 3 == 0) f.endLine();
        }
        if (k % 3 != 0) f.endLine();
    }
}

void writeCFvectors(RealCFRun& run, const DMatrix& H, const DArray& E, int n) {
    RunFile& f = runFile(3);
    const int o = nCFstatesStored;
    calcio::number(f, n).endLine();
    if (!iprinthm) {
        f.line("#### State labels: State#,  SL term#,  J-multiplet#,  J value and MJ value  ###");
        for (int b = 1; b <= n; ++b) {
            int c = ((b - 1) % 5) * 25;
            f.tab(c + 1).print(formatPattern(b, "#### "));
            f.tab(c + 6).print(formatPattern(JMbasis(b).iterm, "### "));
            f.tab(c + 10).print(formatPattern(JMbasis(b).imultiplet, "### "));
            f.tab(c + 14).print(formatPattern(JMbasis(b).J, "#0.0 "));
            f.tab(c + 18).print(formatAligned(JMbasis(b).MJ, "##0.0  "));
            if (b % 5 == 0) f.endLine();
        }
        if (n % 5 != 0) f.endLine();
    }
    int nv = vectorsListed(run, n);
    calcio::number(f, nv).endLine();
    for (int v = 1; v <= nv; ++v) writeVector(f, H, n, v, o + v, E(v));
}

void printCFvectors(RealCFRun& run, const DMatrix& H, const DArray& E, int n) {
    RunFile& f = runFile(4);
    const int o = nCFstatesStored;
    f.line("Eigen energies and statevectors");
    run.nvecout = static_cast<Int16>(vectorsListed(run, n));
    for (int v = 1; v <= run.nvecout; ++v) {
        f.print("Statevector: ");
        calcio::number(f, o + v);
        calcio::number(calcio::zone(f), E(v)).print("  ");
        calcio::number(f, v).endLine();
        int k = 0;
        for (int b = 1; b <= n; ++b) {
            if (!(std::fabs(H(b, v)) >= minComponent)) continue;
            ++k;
            int c = ((k - 1) % 3) * 33;
            f.tab(c + 1).print(formatAligned(H(b, v), "#0.000000 "));
            f.tab(c + 12).print(formatPattern(blockMultiplet(b), "|###"));
            f.tab(c + 17).print(rtrim(Jmultiplets(blockMultiplet(b)).label)).print(" ");
            f.print(formatAligned(blockMJ(b), "#0.#")).print(">");
            if (k % 3 == 0) f.endLine();
        }
        if (k % 3 != 0) f.endLine();
    }
}

void printCumulativeStates(RealCFRun& run) {
    RunFile& f = runFile(4);
    const int N = nCFstatesStored;
    eref = N >= 1 && run.refToGround ? levelrecords(1).energy - run.groundShift : -run.groundShift;
    f.line("Cumulative state no. and Energy  (original statevector no.)");
    int R = N / 3 + (N % 3 > 0 ? 1 : 0);
    auto entry = [&](int s, int c) {
        f.tab(c + 1).print(formatPattern(s, "####"));
        f.tab(c + 6).print(formatAligned(levelrecords(s).energy - eref, "######0.0000"));
        f.tab(c + 21).print(formatPattern(levelrecords(s).ivector, "(####)"));
    };
    for (int r = 1; r <= N / 3; ++r) {
        entry(r, 0);
        entry(r + R, 29);
        if (!(N % 3 != 0 && r + 2 * R > N)) {
            entry(r + 2 * R, 58);
            f.endLine();
        }
    }
    if (R > N / 3) {
        entry(R, 0);
        if (2 * R <= N) entry(2 * R, 29);
        f.endLine();
    }
    f.line(std::string(82, '#'));
}
