// realcf_options.cpp - the option line of a parameter file (slash-words, exact and
// case-sensitive substring tests; arguments follow their word after a blank).
#include "calc/realcf_options.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "states/calcrun.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_format.h"
#include "core/logbook.h"
#include "input/model/inputshared.h"
#include "input/model/parfile.h"
#include "input/model/ptgroups.h"
#include "rmetools/rmemanifest.h"
#include "states/states_shared.h"

double conjugateZetaShift(double m0, double m2, double m4, double p2, double p4, double p6) {
    return 22 * m0 - 2 * m2 - (10.0 / 11.0) * m4 - (7.0 / 45.0) * p2 - (7.0 / 99.0) * p4 - (25.0 / 1287.0) * p6;
}

namespace {

std::string shiftText(double v) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(4);
    o << (v == 0.0 ? 0.0 : v);
    return o.str();
}
bool has(const std::string& s, const char* w) { return s.find(w) != std::string::npos; }

// The crystallographic groups (1..32) read with a name and both lists of irreducible representations.
int wholePointGroups() {
    int n = 0;
    for (int g = 1; g <= 32 && g <= input::ptGroups.ubound(); ++g) {
        const input::ptGroupRecord& r = input::ptGroups(g);
        if (!r.groupname.empty() && r.nIrreps1 > 0 && r.nIrreps2 > 0) ++n;
    }
    return n;
}
bool wholePointGroupTable() { return wholePointGroups() == 32; }
}  // namespace

int optionArgument(const std::string& optionline, const std::string& word, const std::string& parFile, int line) {
    std::size_t p = optionline.find(word);
    if (p == std::string::npos) throw RunFault("Invalid procedure call: " + word);
    auto w = calcfmt::splitWords(optionline.substr(p));
    if (w.size() < 2) throw RunFault("Type mismatch: " + word + " needs a number");
    // The number is one whole word, as the input window reads it: "/ptgp= 2x" is no group 2.
    const input::ParWhole n = input::readParWhole(w[1], true);
    if (!n.ok) runcheck::refuse(input::parFieldRefusal(parFile, line, word, n.problem));
    return static_cast<int>(n.value);
}

void applyOptionLine(CalcRun& crun, RealCFRun& run) {
    const std::string& o = run.optionline;
    RunFile& out = runFile(crun, 4);
    int N = crun.nelectrons;
    int l = static_cast<int>(crun.shellL);

    // 1. Energy unit (labels only; values are not rescaled).
    if (has(o, "/Eunit=2")) {
        out.line("### Energy unit is meV  ###");
        crun.ieunit = 2;
    } else if (has(o, "/Eunit=3")) {
        out.line("### Energy unit is K  ###");
        crun.ieunit = 3;
    } else if (has(o, "/Eunit=4")) {
        out.line("### Energy unit is mRy  ###");
        crun.ieunit = 4;
    } else {
        crun.ieunit = 1;
    }

    // 2. Tables of the actual or of the conjugate configuration.
    if (!has(o, "/actualshell") && N > 2 * l + 1) {
        crun.nelecRME = static_cast<Int16>(4 * l + 2 - N);
        crun.conjsign = -1.0;
        std::string msg = "Conjugate configuration of " + crun.shellLetter + std::to_string(crun.nelecRME) +
                          " used for reduced matrices & states!";
        linePRINT(msg);
        out.line(msg);
        // The conjugate tables carry no one-body part of the magnetic operators: zeta and the
        // M^k, P^k are then the effective parameters of the conjugate convention, and the exact
        // operator ("/actualshell") gives the same levels with zeta + dz.
        const double dz = conjugateZetaShift(crun.otherfip(10), crun.otherfip(11), crun.otherfip(12), crun.otherfip(13),
                                             crun.otherfip(14), crun.otherfip(15));
        std::string eff = "Conjugate convention: zeta and M^k/P^k are effective parameters; /actualshell gives "
                          "the same levels with zeta + dz, dz = 22 M0 - 2 M2 - 10/11 M4 - 7/45 P2 - 7/99 P4 - "
                          "25/1287 P6 = " + shiftText(dz) + " cm-1";
        linePRINT(eff);
    } else {
        crun.nelecRME = static_cast<Int16>(N);
        crun.conjsign = 1.0;
    }
    run.nelecRMEtext = std::to_string(crun.nelecRME);

    // 3. Cubic crystal field.
    if (has(o, "/cubiccf")) {
        out.line("Cubic Crystal Field assumed!");
        crun.icubiccf = -1;
    } else {
        crun.icubiccf = 0;
    }

    // 4. T2 correction listing (version-1 files).
    run.t2correctionWord = has(o, "/t2correction");
    if (crun.iT2prime != 1 && run.t2correctionWord && run.parFileVersion == 1 && N > 7 && crun.nelecRME > 2 &&
        crun.nelecRME < 12) {
        double T2 = crun.otherfip(4), r = std::sqrt(2.0);
        out.print("T2 = ");
        calcio::number(out, T2).endLine();
        out.line("t2 correction for Slater parameters:");
        out.print("F^2 correction");
        calcio::number(calcio::zone(out), -(225.0 * 11 / 42 / 7 / r) * T2).endLine();
        out.print("F^4 correction");
        calcio::number(calcio::zone(out), -(4.0 * 99 / 7 / 7 / r) * T2).endLine();
        out.print("F^6 correction");
        calcio::number(calcio::zone(out), (5577.0 / 25 / 14 / r) * T2).endLine();
    }

    // 5. Spin-spin switches.
    if (has(o, "/noss")) {
        for (int i = 1; i <= 4; ++i) crun.zissCoef(i) = 0;
        run.ssScale = 0.0;
        out.line("Set spin-spin interaction to zero!!");
    } else {
        run.ssScale = 1.0;
    }
    run.wrongRankSS = has(o, "/wrongrankss");
    if (run.wrongRankSS) out.line("Use wrong rank=1 for spin-spin interaction !!");
    run.opimkpk = has(o, "/opimkpk");

    // 6. Site point group: the current group is set; the input window's table is not rewritten.
    // A file without "/ptgp=" has no group.
    if (has(o, "/ptgp=")) {
        int g = optionArgument(o, "/ptgp=", run.req.parfile, run.optionLineNo);
        if (g < 1 || g > 35) throw RunFault("Subscript out of range: point group " + std::to_string(g));
        if (input::ptGroups.ubound() < 35 || !wholePointGroupTable()) {
            // Read again when what was read is incomplete: the file may have been restored.
            const input::PtGroupReadResult table = input::readPtGroupTable();
            if (g <= 32 && table.isFolder)
                runcheck::refuse("The point-group table " + table.path + " is a folder, not a file, so the irreducible "
                                 "representations of point group " + std::to_string(g) +
                                 " cannot be named. Remove the folder and generate the tables again (or restore the file).");
            if (g <= 32 && !table.damaged.empty() && table.groupsRead >= 32)
                runcheck::refuse("The point-group table " + table.path + " is damaged: " + table.damaged +
                                 ", so the irreducible representations of point group " + std::to_string(g) +
                                 " cannot be named. Generate the tables again (or restore the file).");
            if (g <= 32 && !wholePointGroupTable() && table.fileFound)
                runcheck::refuse("The point-group table " + table.path + " is empty or damaged: it holds " +
                                 std::to_string(table.damaged.empty() ? wholePointGroups() : std::min(table.groupsRead, 32)) +
                                 " of the 32 site point groups" + (table.damaged.empty() ? "" : "; " + table.damaged) +
                                 ", so the irreducible representations of point group " + std::to_string(g) +
                                 " cannot be named. Restore the file.");
            // A table the manifest lists is part of the tables: its loss is a damage, refused
            // as a damaged table is.
            if (g <= 32 && !table.fileFound && rmemanifest::verify(table.path).verdict == rmemanifest::Verdict::Damaged)
                runcheck::refuse("The point-group table " + table.path + " is missing, although the manifest " +
                                 rmemanifest::manifestOf(table.path) + " lists it, so the irreducible representations of "
                                 "point group " + std::to_string(g) +
                                 " cannot be named. Generate the tables again (or restore the file).");
            if (g <= 32 && !table.fileFound)
                linePRINT2("The point-group table " + table.path + " is missing: the irreducible representations of "
                           "point group " + std::to_string(g) + " are not named.");
        }
        Int16 notation = crun.inputs.curPtGroup.irnotation;
        input::setCurrentPtGroup(crun.inputs.curPtGroup, g);
        crun.inputs.curPtGroup.ptGroupNo = static_cast<Int16>(g);
        if (notation >= 1 && notation <= 3) input::applyIrNotation(crun.inputs.curPtGroup, notation);
        else if (notation == 4) crun.inputs.curPtGroup.irnotation = 4;
        if (has(o, "/IRnotation=")) {
            int n = optionArgument(o, "/IRnotation=", run.req.parfile, run.optionLineNo);
            Int16 c = (n > 0 && n < 5) ? static_cast<Int16>(n) : 1;
            if (c <= 3) input::applyIrNotation(crun.inputs.curPtGroup, c);
            crun.inputs.curPtGroup.irnotation = c;
        }
        out.line("Site-symmetry: " + crun.inputs.curPtGroup.groupname);
    } else if (crun.inputs.curPtGroup.ptGroupNo != 0) {
        // No group named: no group, as at a fresh start, whatever file was read before; the
        // same file always labels its levels alike.
        input::setCurrentPtGroup(crun.inputs.curPtGroup, 0);
    }

    // 7. Truncation of the LS basis.
    crun.spinMultMin = 0;
    if (has(o, "/spinmmin=")) {
        crun.spinMultMin = static_cast<Int16>(optionArgument(o, "/spinmmin=", run.req.parfile, run.optionLineNo));
        std::string t = "Apply truncation of LS basis with min spin multiplicity = ";
        out.print(t);
        calcio::number(out, crun.spinMultMin).endLine();
        linePRINT(t + std::to_string(crun.spinMultMin));
    }

    // 8. Correlation crystal field.
    crun.ccfvalues.redim(1, 6);
    if (has(o, "/ccf")) {
        // The file ends after its option line: said as the input window says it.
        if (!run.ccfTagRead) runcheck::refuse(input::parEndsEarly(run.req.parfile, run.optionLineNo, "the correlation tag line"));
        const std::string& line = run.ccfTagLine;
        auto w = calcfmt::splitWords(line);
        std::string type = w.empty() ? "" : w[0];
        // The ratios of ranks 2, 4 and 6 of a known type: numbers, as the input window reads them.
        if (type == "ck" || type == "dk" || type == "g(K)10A" || type == "g(K)10B") {
            if (const std::string problem = input::parLineProblem(line, input::kCcfTagLineForm); !problem.empty())
                runcheck::refuse(input::parFieldRefusal(run.req.parfile, run.ccfTagLineNo, "the ratios of " + type, problem));
            for (std::size_t k = 1; k < w.size() && k <= 3; ++k) {
                const input::ParValue v = input::readParValue(w[k]);
                if (!v.ok)
                    runcheck::refuse(input::parFieldRefusal(run.req.parfile, run.ccfTagLineNo,
                                                            "the ratio of rank " + std::to_string(2 * k) + " of " + type, v.problem));
                crun.ccfvalues(static_cast<long>(2 * k)) = v.value;
            }
        }
        out.print("Include CCF parameters " + type);
        calcio::number(calcio::zone(out), crun.ccfvalues(2));
        calcio::number(calcio::zone(out), crun.ccfvalues(4));
        calcio::number(calcio::zone(out), crun.ccfvalues(6)).endLine();
        crun.inputs.useSCCF = crun.inputs.useLCCF = crun.inputs.useOCCF = 0;
        if (type == "ck") { crun.inputs.useSCCF = -1; crun.iccftype = 1; }
        else if (type == "dk") { crun.inputs.useLCCF = -1; crun.iccftype = 2; }
        else if (type == "g(K)10A") { crun.inputs.useOCCF = -1; crun.iccftype = 3; }
        else if (type == "g(K)10B") { crun.inputs.useOCCF = -1; crun.iccftype = 4; }
    } else {
        crun.inputs.useSCCF = crun.inputs.useLCCF = crun.inputs.useOCCF = 0;
    }
    // 9.
    crun.inputs.useCCF = (crun.inputs.useSCCF || crun.inputs.useLCCF || crun.inputs.useOCCF) ? -1 : 0;
    crun.iccf = crun.inputs.useCCF;
}
