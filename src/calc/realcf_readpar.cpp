// realcf_readpar.cpp - the parameter-file reader of the real-Hamiltonian program.
// Free-ion rows and operator slots are indexed by slot whatever the file's line order.
#include "calc/realcf_readpar.h"

#include <cmath>
#include <limits>

#include "states/calcrun.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_options.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "input/model/parfile.h"
#include "input/model/parread.h"
#include "input/model/splitlineitems.h"
#include "core/product.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/cfnormalise.h"
#include "states/states_shared.h"

using calcfmt::formatAligned;
using calcfmt::splitWords;

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A whole-number field (a count, a code) after its "=": refused, naming the line, the field and
// the word, when it is not one number; whether it is whole and in range is the caller's check.
void checkWholeField(const RealCFRun& run, int line, const std::string& text, const std::string& field) {
    const std::size_t eq = text.find('=');
    const core::NumberField n = core::readNumberField(eq == std::string::npos ? text : text.substr(eq + 1),
                                                      std::numeric_limits<double>::max());
    if (!n.ok) runcheck::refuse(input::parFieldRefusal(run.req.parfile, line, field, n.problem));
}

// The electrostatic code of its line: one whole number from 0 to 32767, or the file is refused
// naming the line, the field and the word.
int electrostaticCode(const RealCFRun& run, const input::ParLine& line) {
    const std::string word = vb::Trim(input::parNumberText(line.text));
    checkWholeField(run, line.no, line.text, "electrostatic form code");
    const core::NumberField n = core::readNumberField(word, std::numeric_limits<double>::max());
    const std::string problem = n.value != std::floor(n.value)       ? core::quotedWord(word) + " is not a whole number"
                                : n.value < 0 || n.value > 32767 ? core::quotedWord(word) + " lies outside 0 to 32767"
                                                                 : std::string();
    if (!problem.empty()) runcheck::refuse(input::parFieldRefusal(run.req.parfile, line.no, "electrostatic form code", problem));
    return static_cast<int>(n.value);
}

bool contains(const std::string& s, const std::string& w) { return s.find(w) != std::string::npos; }

// The count line `countLine` declares `declared` other free-ion parameters, but the line
// `line` (number `lineNo`, 0 for the end of the file) shows that `held` lines of them follow.
std::string freeIonCountMismatch(int countLine, int declared, int held, int lineNo, const std::string& line) {
    std::string where = lineNo == 0 ? std::string("the file ends")
                                    : "line " + std::to_string(lineNo) + " ('" + core::shownExcerpt(line.substr(std::min(line.size(), line.find_first_not_of(" 	"))), 60) + "')";
    std::string text = "Line " + std::to_string(countLine) + " declares " + std::to_string(declared) +
                       " other free-ion parameters, but ";
    if (held < declared)
        text += "only " + std::to_string(held) + " lines of them follow: " + where + " is none of them.";
    else
        text += "more lines of them follow: " + where + " is one more.";
    return text + " The count and the lines must agree.";
}

[[noreturn]] void refuse(const std::string& text, const std::string& title, platform::Icon icon) {
    platform::msgBox(text, platform::Buttons::OK, icon, title);
    throw RunEnded(text);
}

}  // namespace

int otherFreeIonSlot(const std::string& n) {
    static const char* const names[15] = {"ALPHA", "BETA", "GAMMA", "T2", "T3", "T4", "T6", "T7",
                                          "T8",    "M0",   "M2",    "M4", "P2", "P4", "P6"};
    if (n == "\xCE\x91" || n == "\xCE\xB1" || n == "\xE1") return 1;  // Greek alpha (UTF-8, Latin-1 fallback)
    if (n == "\xCE\x92" || n == "\xCE\xB2" || n == "\xE2") return 2;
    if (n == "\xCE\x93" || n == "\xCE\xB3" || n == "\xE3") return 3;
    if (n == "T2'") return 4;
    for (int i = 0; i < 15; ++i)
        if (n == names[i]) return i + 1;
    return 0;
}

void computeMagneticCoefficients(CalcRun& crun, double M0, double M2, double M4) {
    // Judd, Crosswhite & Crosswhite 1968, the z_i decomposition of H_ss, H_soo and H_ci.
    double P2 = crun.otherfip(13), P4 = crun.otherfip(14), P6 = crun.otherfip(15);
    double p2 = P2 / 225.0, p4 = P4 / 1089.0, p6 = 25.0 * P6 / 184041.0;
    crun.zissCoef(0) = 0;
    crun.zissCoef(1) = (4.0 / 165.0) * (55 * M0 - 44 * M2 - 50 * M4);
    crun.zissCoef(2) = (1.0 / 770.0) * (66 * M2 - 175 * M4);
    crun.zissCoef(3) = (8.0 / 77.0) * (143 * M2 - 175 * M4);
    crun.zissCoef(4) = -(3.0 / 22.0) * (286 * M2 + 175 * M4);
    double A = M0 + (8.0 / 21.0) * M2 - (5.0 / 33.0) * M4;
    double B = 33 * M0 + 148 * M2 + (1805.0 / 11.0) * M4;
    double C = 5 * p2 + 6 * p4 - 91 * p6;
    double D = 35 * p2 + 77 * p4 + 143 * p6;
    crun.zisooCoef(5) = (7.0 / 15.0) * A;             crun.ziciCoef(5) = (11.0 / 30.0) * C;
    crun.zisooCoef(6) = -(1.0 / 9.0) * B;             crun.ziciCoef(6) = -(55.0 / 6.0) * C;
    crun.zisooCoef(7) = (49.0 / 30.0) * A;            crun.ziciCoef(7) = (11.0 / 60.0) * C;
    crun.zisooCoef(8) = -(7.0 / 18.0) * B;            crun.ziciCoef(8) = -(55.0 / 12.0) * C;
    crun.zisooCoef(9) = (1.0 / 40.0) * (-627 * M0 + 29 * M2 + (145.0 / 11.0) * M4);
    crun.ziciCoef(9) = (21.0 / 80.0) * D;
    crun.zisooCoef(10) = (1.0 / 24.0) * (33 * M0 - 296 * M2 + (1805.0 / 11.0) * M4);
    crun.ziciCoef(10) = (55.0 / 16.0) * (19 * p2 - 50 * p4 + 91 * p6);
    crun.zisooCoef(11) = (1.0 / 16.0) * (429 * M0 - (1455.0 / 11.0) * M4);
    crun.ziciCoef(11) = (2145.0 / 32.0) * (3 * p2 - 2 * p4 - 21 * p6);
    crun.zisooCoef(12) = -(17.0 / 40.0) * M0 - (1.0 / 40.0) * M2 - (1.0 / 88.0) * M4;
    crun.ziciCoef(12) = (7.0 / 80.0) * D;
    crun.zisooCoef(13) = -33 * M0 + 3 * M2 + (15.0 / 11.0) * M4;
    crun.ziciCoef(13) = (3.0 / 2.0) * D;
    crun.zisooCoef(14) = 0;
    crun.ziciCoef(14) = (133.0 / 4.0) * p2 + (1463.0 / 20.0) * p4 + (2717.0 / 20.0) * p6;
}

void resetParameterSet(CalcRun& crun) {
    crun.parvalues.redim(1, 100);
    crun.parerrors.redim(1, 100);
    crun.freeIonParams.redim(1, 25);
    crun.otherfip.redim(1, 25);
    crun.otherfipnames.redim(1, 25);
    crun.otherfipslot.redim(1, 25);
    for (long i = 1; i <= 25; ++i) crun.otherfipnames(i) = "     ";
    crun.zissCoef.redim(0, 14);
    crun.zisooCoef.redim(0, 14);
    crun.ziciCoef.redim(0, 14);
    crun.ccfvalues.redim(1, 6);
    crun.ncfterms = 0;
    crun.ncfmatterms = 0;
    crun.nminorFIP = 0;
    crun.nmajorFIP = 5;
    crun.nFIP = crun.nmajorFIP + kOtherFreeIonParams;
    crun.nPar = crun.nFIP;
    crun.iT2prime = 0;
    for (long i = crun.CFparams.lbound(); i <= crun.CFparams.ubound(); ++i) crun.CFparams(i) = ruvRecord{};
    for (long i = crun.CFterms.lbound(); i <= crun.CFterms.ubound(); ++i) crun.CFterms(i) = ruvRecord{};
    crun.systemtitle.clear();
    crun.refsource.clear();
}

void readCalcParameterFile(CalcRun& crun, RealCFRun& run) {
    calcio::InputFile& f = run.par;
    RunFile& out = runFile(crun, 4);
    resetParameterSet(crun);
    // The one reader of the file, passing over blank lines before a field line; what the
    // calculation does with the set beyond the input window: the electrostatic code modulo 10,
    // the electron count of the shell, a fold of at least 1, at most 25 other free-ion lines
    // matched by name, the conventions converted to Wybourne's, the rows of the blocks.
    const input::ParFileRead p = input::readParameterLines(f.text(), run.req.parfile, input::ParBlankLines::PassedOver);
    // Where the reading stopped, the calculation stops, in the words of both readers or its own.
    auto reached = [&](input::ParPart part, int index = 0, bool ownCountCheckFollows = false) {
        if (!p.stoppedAt(part, index) || (ownCountCheckFollows && p.stop == input::ParStop::CountUnusable)) return;
        switch (p.stop) {
            case input::ParStop::Refused: runcheck::refuse(p.refusal);
            case input::ParStop::Ended:
                if (!p.refusal.empty()) runcheck::refuse(p.refusal);
                throw RunFault("Input past end of file");
            case input::ParStop::ShortRow:
                throw RunFault("Subscript out of range: correlation line '" + core::shownExcerpt(p.stopLine.raw, 60) + "'");
            default: throw RunFault("Invalid count in line " + std::to_string(p.stopLine.no));
        }
    };

    // 1. Header (version 2) or title (version 1).
    reached(input::ParPart::Header);
    run.parFileVersion = static_cast<Int16>(p.version);
    if (p.version == 2 && product::isDshellHeader(p.header.text))
        refuse("The input parameters are appropriate only for a d-shell ion instead of a f-shell ion "
               "for this Orvalin package.  Abort calculation!",
               "Wrong set of input parameters", platform::Icon::Critical);
    reached(input::ParPart::Ion);
    crun.systemtitle = p.ion.text;
    // 2. Reference.
    reached(input::ParPart::Reference);
    crun.refsource = p.reference.text;
    out.print(crun.systemtitle);
    calcio::zone(out).line(crun.refsource);

    // 3. Major free-ion parameters.
    if (crun.shellL == 3) crun.nmajorFIP = 5;
    out.print("no. of free ion parameters = ");
    calcio::number(out, crun.nmajorFIP).endLine();

    // 4. Electrostatic form; the form is the code modulo 10 (here and in the refresh).
    reached(input::ParPart::EsType);
    std::string rec = p.esType.text;
    crun.islatertype = static_cast<Int16>(electrostaticCode(run, p.esType));
    switch (crun.islatertype % 10) {
        case 0: out.line("Racah parameters (in E^k form) and spin-orbit zeta"); break;
        case 1: out.line("Slater parameters (in Fk form) and spin-orbit zeta"); break;
        case 2: out.line("Slater parameters (in F^k form) and spin-orbit zeta"); break;
        default:
            refuse("Incorrect Slater paramter type!! " +
                       input::parFieldRefusal(run.req.parfile, p.esType.no, "electrostatic form code",
                                              core::quotedWord(vb::Trim(input::parNumberText(rec))) + " gives the form " +
                                                  std::to_string(crun.islatertype % 10) +
                                                  ", and the form (the code modulo 10) is 0, 1 or 2"),
                   "Error in Main", platform::Icon::Exclamation);
    }

    // 5. The five major values (with their uncertainties where the line names the parameter).
    for (int d = 1; d <= crun.nmajorFIP; ++d) {
        reached(input::ParPart::Major, d - 1);
        const input::ParFreeIonLine& l = p.major[d - 1];
        run.majorNames.push_back(l.name.empty() ? l.line.words[1] : l.name);
        crun.freeIonParams(d) = l.value.value;
        if (!l.name.empty()) crun.parerrors(d) = l.value.uncertainty;
        out.line(l.line.text);
    }
    if (run.parFileVersion == 1) crun.freeIonParams(1) = 0;

    // 6. Electrons.
    reached(input::ParPart::Electrons);
    rec = p.electrons.text;
    const int electronLine = p.electrons.no;
    const std::string& electronText = p.electrons.raw;
    checkWholeField(run, electronLine, rec, "number of electrons");
    crun.nelectrons = static_cast<Int16>(runcheck::wholeCountOf(rec, "number of electrons", -32768, 32767, run.req.parfile, electronLine));
    out.print("no. of " + crun.shellLetter + " shell electron = ");
    calcio::number(out, crun.nelectrons).endLine();
    int lmax = static_cast<int>(4 * crun.shellL + 1);
    if (crun.nelectrons < 1 || crun.nelectrons > lmax)
        refuse("wrong no. of e- !!! Line " + std::to_string(electronLine) + " of " + run.req.parfile + " ('" +
                   core::shownExcerpt(electronText) + "') gives " + std::to_string(crun.nelectrons) + " electrons; the " +
                   crun.shellLetter + " shell takes 1 to " + std::to_string(lmax) + ".",
               "Tessalin", platform::Icon::Exclamation);

    // 7. Fold and count of other free-ion parameters.
    reached(input::ParPart::Fold);
    rec = p.fold.text;
    checkWholeField(run, p.fold.no, rec, "fold of the rotational site-symmetry");
    crun.foldSym = static_cast<Int16>(runcheck::wholeCountOf(rec, "fold of the rotational site-symmetry", -32768, 32767, run.req.parfile, p.fold.no));
    out.print("no. of fold for rotational site-symmetry = ");
    calcio::number(out, crun.foldSym).endLine();
    if (crun.foldSym < 1)
        refuse("The fold of the rotational site-symmetry must be at least 1 (found " +
                   std::to_string(crun.foldSym) + ").",
               "Error in input parameters", platform::Icon::Exclamation);
    reached(input::ParPart::MinorCount, 0, true);
    rec = p.minorCount.text;
    const int fipCountLine = p.minorCount.no;
    checkWholeField(run, fipCountLine, rec, "number of other free-ion parameters");
    int d = runcheck::wholeCountOf(rec, "number of other free-ion parameters", 0, 25, run.req.parfile, fipCountLine);
    reached(input::ParPart::MinorCount);
    out.print("no. of other free-ion parameters = ");
    calcio::number(out, d).endLine();
    crun.nminorFIP = static_cast<Int16>(d);

    // 8. Other free-ion parameters, by slot.
    double m0 = 0, m2 = 0, m4 = 0;
    for (int dd = 1; dd <= d; ++dd) {
        // The end of the file where a line belongs: said as the input window says it.
        if (p.stoppedAt(input::ParPart::Minor, dd - 1) && p.stop == input::ParStop::Ended)
            runcheck::refuse(p.refusal.empty() ? freeIonCountMismatch(fipCountLine, d, dd - 1, 0, "") : p.refusal);
        const bool stopped = p.stoppedAt(input::ParPart::Minor, dd - 1);
        const input::ParLine& l = stopped ? p.stopLine : p.minor[dd - 1].line;
        const std::string& line = l.raw;
        auto w = splitWords(line);
        // A line of the value alone gives the parameter at its place (Alpha, Beta, ... P6), as
        // the input window reads it and writes the empty rows it fills.
        if (w.size() == 1 && !stopped && dd <= kOtherFreeIonParams && line.find('=') == std::string::npos)
            w.insert(w.begin(), vb::Trim(input::minorPositionName(dd)));
        // A line of the next section (a count "... = n"): the count promised more lines than follow.
        if (line.find('=') != std::string::npos && (w.empty() || otherFreeIonSlot(upper(w[0])) == 0))
            runcheck::refuse(freeIonCountMismatch(fipCountLine, d, dd - 1, l.no, line));
        // The line holds its form; the name comes before the value.
        if (!stopped || p.refusedWord) {
            if (w.size() < 2) throw RunFault("Subscript out of range: other free-ion parameter line '" + core::shownExcerpt(line, 60) + "'");
            if (otherFreeIonSlot(upper(w[0])) == 0)
                refuse("Invalid Other Free-ion Parameter name: " + core::shownExcerpt(w[0]), "Tessalin", platform::Icon::Exclamation);
        }
        reached(input::ParPart::Minor, dd - 1);
        std::string name = upper(w[0]);
        int slot = otherFreeIonSlot(name);
        std::string nm = w[0].substr(0, 5);
        nm.resize(5, ' ');
        crun.otherfipnames(slot) = nm;
        crun.otherfipslot(dd) = static_cast<Int16>(slot);
        // M2, M4 may be given as multiples of M0 ("0.56M0"), P4, P6 as multiples of P2.
        const input::ParValue& v = p.minor[dd - 1].value;
        crun.parerrors(crun.nmajorFIP + slot) = v.uncertainty;
        const double value = v.multiple ? v.value * crun.otherfip(slot <= 12 ? 10 : 13) : v.value;
        if (name == "T2") crun.iT2prime = 0;
        if (name == "T2'") crun.iT2prime = 1;
        crun.otherfip(slot) = value;
        if (slot == 10) m0 = value;
        if (slot == 11) m2 = value;
        if (slot == 12) m4 = value;
        out.print(crun.otherfipnames(slot));
        calcio::zone(out).line(formatAligned(crun.otherfip(slot), "#######0.#####"));
    }
    // 9. All 15 slots always exist: nFIP counts every free-ion row.
    crun.nFIP = static_cast<Int16>(crun.nmajorFIP + kOtherFreeIonParams);
    // 10. Magnetic coefficient tables.
    if (d > 0) computeMagneticCoefficients(crun, m0, m2, m4);
    // Parameter values by row (the rows the fit works on).
    for (int i = 1; i <= crun.nmajorFIP; ++i) crun.parvalues(i) = crun.freeIonParams(i);
    for (int s = 1; s <= kOtherFreeIonParams; ++s) crun.parvalues(crun.nmajorFIP + s) = crun.otherfip(s);

    // 11. Provisional configuration of the tables.
    crun.nelecRME = static_cast<Int16>(4 * crun.shellL + 2 - crun.nelectrons);
    crun.conjsign = -1.0;
    run.nelecRMEtext = std::to_string(crun.nelecRME);

    // 12. Early end: an empty crystal-field list and an empty option line.
    run.earlyEnd = !p.cfCount.read();
    if (run.earlyEnd) {
        run.optionline.clear();
        applyOptionLine(crun, run);
        crun.nPar = crun.nFIP;
        crun.lastOptionLine = run.optionline;
        crun.lastParFileVersion = run.parFileVersion;
        return;
    }

    // 13. Crystal-field count and normalisation.
    rec = p.cfCount.text;
    const int countLine = p.cfCount.no;
    // One more free-ion line where the count should be: the count promised fewer than follow.
    if (const auto w = splitWords(rec); !w.empty() && otherFreeIonSlot(upper(w[0])) != 0)
        runcheck::refuse(freeIonCountMismatch(fipCountLine, d, d + 1, countLine, rec));
    run.ncfpnorm = 0;
    checkWholeField(run, countLine, rec, "number of crystal field parameters");
    int m = runcheck::wholeCountOf(rec, "number of crystal field parameters", 0, 32767, run.req.parfile, countLine);
    reached(input::ParPart::CfCount);
    if (contains(rec, "=") && run.parFileVersion == 2) {
        if (contains(rec, "unit operators")) run.ncfpnorm = 2;
        if (contains(rec, "Stevens")) run.ncfpnorm = 1;
    }
    run.ncfLinesAnnounced = static_cast<Int16>(m);
    out.print("no. of crystal field parameters = ");
    calcio::number(out, m).endLine();

    // 14. Crystal-field lines.
    crun.ncfterms = 0;
    int i = 0;
    for (int j = 1; j <= m; ++j) {
        reached(input::ParPart::Cf, j - 1);
        const input::ParRowLine& row = p.cf[j - 1];
        const std::string& kw = row.kWord();
        const std::string& qw = row.qWord();
        auto [k, q] = runcheck::checkCFRow(run.req.parfile, row.line.no, kw, qw, 0.0, 0.0, 1);
        if (q < 0) continue;  // the -q partner is implied by the +q line
        std::string bname = "B" + std::to_string(k) + std::to_string(q);
        const double reValue = row.re.value;
        const double imValue = row.im.value;
        // A row the MJ blocks of the fold cannot hold is refused (its value decides).
        runcheck::checkCFRow(run.req.parfile, row.line.no, kw, qw, reValue, q == 0 ? 0.0 : imValue, crun.foldSym);
        ++i;
        if (i > kMaxCFParams || crun.ncfterms + 2 > kMaxCFParams + 1)
            throw RunFault("Subscript out of range: more than 28 crystal-field parameters");
        ruvRecord& pr = crun.CFparams(i);
        pr = ruvRecord{};
        pr.k = static_cast<Int16>(k);
        pr.q = static_cast<Int16>(q);
        pr.re = reValue;
        int t = ++crun.ncfterms;
        ruvRecord& tr = crun.CFterms(t);
        tr = ruvRecord{};
        tr.k = pr.k;
        tr.q = pr.q;
        tr.re = pr.re;
        tr.ipar = static_cast<Int16>(i);
        crun.parerrors(crun.nFIP + t) = row.re.uncertainty;
        int ti = 0;
        pr.im = 0;
        if (row.hasIm) {
            double im = imValue;
            if (im != 0.0 && q == 0) {
                linePRINT("The imaginary part of " + bname + " is rejected: a q = 0 parameter is real");
            } else if (im != 0.0) {
                if (crun.ncfterms + 1 > kMaxCFParams)
                    throw RunFault("Subscript out of range: more than 28 crystal-field terms");
                pr.im = im;
                ti = ++crun.ncfterms;
                ruvRecord& ti_r = crun.CFterms(ti);
                ti_r = ruvRecord{};
                ti_r.k = pr.k;
                ti_r.q = pr.q;
                ti_r.im = im;
                ti_r.iimag = -1;
                ti_r.ipar = static_cast<Int16>(i);
                crun.parerrors(crun.nFIP + ti) = row.im.uncertainty;
            }
        }
        pr.iimag = ti ? -1 : 0;
        convertRUV(crun, run.ncfpnorm, pr);
        convertRUV(crun, run.ncfpnorm, crun.CFterms(t));
        if (ti) convertRUV(crun, run.ncfpnorm, crun.CFterms(ti));
        out.print("B");
        calcio::number(out, k);
        calcio::number(out, q);
        out.tab(8).print(formatAligned(pr.re, "######0.######"));
        out.tab(24).print("+i ").print(formatAligned(pr.im, "######0.######")).endLine();
    }
    crun.ncfmatterms = static_cast<Int16>(i);

    // 15. Option line (more rows than the count: the option line would be one of them).
    reached(input::ParPart::Option);
    run.optionline = p.option.read() ? p.option.text : std::string();
    if (p.option.read()) run.optionLineNo = p.option.no;
    run.ccfTagRead = p.tag.read();
    run.ccfTagLine = p.tag.raw;
    run.ccfTagLineNo = p.tag.no;
    applyOptionLine(crun, run);
    reached(input::ParPart::Tag);

    // 16. Correlation crystal field: each line maps to the terms of its own parameter line.
    if (crun.inputs.useCCF && (p.ccfCount.read() || p.stoppedAt(input::ParPart::CcfCount))) {
        reached(input::ParPart::CcfCount, 0, true);
        rec = p.ccfCount.text;
        checkWholeField(run, p.ccfCount.no, rec, "number of correlation crystal field parameters");
        int n = runcheck::wholeCountOf(rec, "number of correlation crystal field parameters", 0, 32767, run.req.parfile,
                                       p.ccfCount.no);
        reached(input::ParPart::CcfCount);
        out.print("no. of correlation crystal field parameters = ");
        calcio::number(out, n).endLine();
        int ip = 1;
        for (int j = 1; j <= n; ++j) {
            reached(input::ParPart::Ccf, j - 1);
            const input::ParRowLine& row = p.ccf[j - 1];
            auto [kk, qq] = runcheck::checkCFRow(run.req.parfile, row.line.no, row.kWord(), row.qWord(), 0.0, 0.0, 1);
            // The lines follow the order of the stored parameter lines; a line that does not
            // belong to the next parameter is passed over.
            int match = 0;
            if (ip <= crun.ncfmatterms && crun.CFparams(ip).k == kk && crun.CFparams(ip).q == qq && crun.CFparams(ip).q >= 0)
                match = ip;
            if (match == 0) continue;
            ip = match + 1;
            ruvRecord& pr = crun.CFparams(match);
            pr.ccfre = row.re.value;
            pr.ccfim = row.im.value;
            for (int t = 1; t <= crun.ncfterms; ++t) {
                if (crun.CFterms(t).ipar != match) continue;
                if (crun.CFterms(t).iimag) {
                    crun.CFterms(t).ccfim = pr.ccfim;
                    crun.parvalues(crun.nFIP + crun.ncfterms + t) = pr.ccfim;
                    crun.parerrors(crun.nFIP + crun.ncfterms + t) = row.im.uncertainty;
                } else {
                    crun.CFterms(t).ccfre = pr.ccfre;
                    crun.parvalues(crun.nFIP + crun.ncfterms + t) = pr.ccfre;
                    crun.parerrors(crun.nFIP + crun.ncfterms + t) = row.re.uncertainty;
                }
            }
            out.print("B");
            calcio::number(out, pr.k);
            calcio::number(out, pr.q);
            out.tab(8).print(row.line.words[2]);
            if (row.hasIm) out.tab(24).print("+i ").print(row.line.words[3]);
            out.endLine();
        }
    }
    // Parameter rows of the crystal field.
    for (int t = 1; t <= crun.ncfterms; ++t) crun.parvalues(crun.nFIP + t) = crun.CFterms(t).iimag ? crun.CFterms(t).im : crun.CFterms(t).re;
    crun.nPar = static_cast<Int16>(crun.nFIP + crun.ncfterms * (crun.inputs.useCCF ? 2 : 1));
    crun.lastOptionLine = run.optionline;
    crun.lastParFileVersion = run.parFileVersion;
    f.close();
}
