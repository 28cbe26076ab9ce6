// molcas_logs.cpp - the MOLCAS converter's slots, log readers (RASSCF and RASSI), energy
// matrix, root wavefunctions, combined output, the chain and the window's small commands.
#include <cmath>
#include <stdexcept>

#include "converters/molcas.h"
#include "converters/textlines.h"
#include "core/errors.h"
#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/linetails.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace converters {

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::msgBox;

namespace {
const std::string kCRLF = "\r\n";
// Also a marker for later stages: generatemcEnergymatrix finds the rows by a line holding "Root#"
// and "Energy", so a change to those words must be made in both places.
const std::string kRootHeader = "Root#   Energy/Hartree  Energy Diff/eV  Energy Diff/cm^-1";

// A box text without carriage returns gets one for each line feed.
void normaliseBox(std::string& text) {
    // One carriage return anywhere leaves the text untouched. Otherwise characters are swapped one
    // for one, so the length and the positions in the text stay the same.
    if (text.find('\r') != std::string::npos) return;
    for (char& c : text)
        if (c == '\n') c = '\r';
}
bool contains(const std::string& s, const std::string& f) { return s.find(f) != std::string::npos; }
std::string num(long v) { return std::to_string(v); }
bool missing(const std::string& text) {
    msgBox(text, Buttons::OK, Icon::Critical, "Missing information");
    return false;
}
// Only Yes lets the caller go on; No and Cancel both count as a refusal.
bool mismatch(const std::string& text) {
    return msgBox(text, Buttons::YesNoCancel, Icon::None, "File type mismatch") == Answer::Yes;
}
// f() with a fault naming line li (from 0) of the log.
template <class F>
auto onLogLine(std::size_t li, F f) -> decltype(f()) {
    try {
        return f();
    } catch (const NumberFieldError& e) {
        throw NumberFieldError(e.problem, li + 1, e.field);
    } catch (const std::exception& e) {
        // Other faults become a runtime_error, which step() answers with a question to the user
        // instead of an outright refusal.
        throw std::runtime_error("Line " + std::to_string(li + 1) + " of the log: " + e.what());
    }
}
Int16 int16(double v) {
    // The test comes before the rounding and is the same on both sides, so 32767.4 and -32768 both
    // count as overflow.
    if (std::fabs(v) > 32767) throw std::overflow_error("Overflow");
    return vb::CInt(v);
}
// The line (from 1) of the 0-based position `pos` of a text whose lines end in CR, LF or CR LF.
std::size_t lineOfPosition(const std::string& text, std::size_t pos) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos && i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    return line;
}
// The number a log field holds, or NumberFieldError naming the field; `whole` asks for a
// count from 0 to 32767.
double logNumber(const std::string& word, const std::string& field, bool whole = false) {
    // The limit of 32767 for counts lets callers cast one result straight to Int16. A sum of
    // several counts can still exceed it and goes through int16().
    const core::NumberField f = core::readNumberField(word, whole ? 32767 : core::kSingleMax);
    if (!f.ok) throw NumberFieldError(f.problem, 0, field);
    if (whole && (f.value < 0 || f.value != std::floor(f.value)))
        throw NumberFieldError(core::quotedWord(vb::Trim(word)) + " is not a whole count from 0 to 32767", 0, field);
    return f.value;
}
}  // namespace

MolcasSession::MolcasSession() {
    initoutputslots();
    // The counts are those the boxes show from the start, not 0 until a box is edited.
    OSroot_Change();
    OStotalNorbits_Change();
}

// Runs one stage of work. The result says whether f finished, but the readers here test `stop`: it
// stays false when a stage failed and the user chose to go on. Once it is true, later steps given
// the same flag do nothing.
bool MolcasSession::step(const std::function<void()>& f, bool& stop) {
    if (stop) return false;
    try {
        f();
        return true;
    } catch (const NumberFieldError& e) {
        // No question: a log with a field that holds no number is refused as a whole.
        const std::string why = core::numberFieldRefusal(inputTag.empty() ? std::string("the log") : inputTag,
                                                         static_cast<long long>(e.line),
                                                         e.field.empty() ? "a number field" : e.field, e.problem);
        // An empty tag names no slot, so the next storeoutputslot leaves the slots as they were.
        stop = true;
        outputTag.clear();
        // The log reader puts the window back before it says why; other stages say it at once.
        if (readingLog_) refusal_ = why;
        else msgBox(why + ". The output was not changed.", Buttons::OK, Icon::Critical, "Error");
        return false;
    } catch (const std::exception& e) {
        // Agreeing to continue skips only the rest of f; a loop around the step goes on with its
        // next item.
        if (!askStillContinue(failureText(e), "Error")) {
            stop = true;
            outputTag.clear();   // a stopped stage's partial text never reaches a slot
        }
        return false;
    }
}

// ------------------------------------------------------------------ slots

void MolcasSession::initoutputslots() {
    for (auto& s : outputslots) s.clear();
    inputText.clear();
    outputText.clear();
    // The flags are cleared with the texts, because a set flag says that its slot holds something
    // to show.
    reshowEnabled.fill(false);
    cfpEnabled = false;
}

// Puts the text on show into the slot its tag names. Stages call it first, so that edits made to
// the text on show survive its replacement, and again at the end for their own result. Tag "0"
// goes to slot 1 and tag "4" to slot 5.
void MolcasSession::storeoutputslot() {
    if (!vb::IsNumeric(outputTag)) return;
    const double v = vb::Val(outputTag);
    // A tag such as "7" or "2.5" is ignored, which also keeps the index below within slots 1 to 5.
    if (v < 0 || v > 4 || v != std::floor(v)) return;
    outputslots[static_cast<std::size_t>(v) + 1] = outputText;
}

// The reverse of storeoutputslot: slot 3 comes back with tag "2". The text on show is replaced
// without being stored, so a caller that wants to keep edits stores them first.
void MolcasSession::reshow(int slot) {
    if (slot < 1 || slot > 5) return;
    outputText = outputslots[static_cast<std::size_t>(slot)];
    outputTag = num(slot - 1);
}

void MolcasSession::saveProposal(const std::string& fext, std::string& fileName, std::string& title) const {
    const std::size_t dot = inputTag.rfind('.');
    const std::string base = dot == std::string::npos ? std::string() : inputTag.substr(0, dot);
    fileName = dot == std::string::npos ? std::string() : base + fext;
    // For other extensions the title stays as the caller passed it.
    if (fext != ".dat") return;
    static const char* shortNames[] = {"energy.dat", "Ematrix.dat", "Root.dat", "MO.dat", "Combined.dat"};
    static const char* suffixes[] = {"_energy.dat", "_Ematrix.dat", "_Root.dat", "_MO.dat", "_Combined.dat"};
    static const char* titles[] = {"Save Molcas output energies", "Save Molcas output energy matrix",
                                   "Save Molcas output root coeffs matrix",
                                   "Save Molcas output molecular orbitals matrix",
                                   "Save Molcas combined output for extraction of CFPs"};
    // The tag picks one entry from the three tables, which must keep the same order. With input
    // "run.log" and tag "1" the name is "run_Ematrix.dat"; with an input that has no dot it is
    // "Ematrix.dat". A tag outside 0 to 4 keeps the plain base name.
    for (int s = 0; s < 5; ++s)
        if (outputTag == num(s)) {
            fileName = dot == std::string::npos ? shortNames[s] : base + suffixes[s];
            title = titles[s];
        }
}

// ------------------------------------------------------------------ loading and RASSCF

void MolcasSession::setLog(const std::string& text, const std::string& path) {
    // The text must be in place before its line ends are normalised. The trimmed path serves later
    // as the name of the log in refusals and as the base of proposed file names.
    inputText = text;
    normaliseBox(inputText);
    caption = "Molcas - " + path;
    inputTag = vb::Trim(path);
}

// Reads the log as one unit around readLog(). The slot is stored before the snapshot is taken, so
// edits to the shown output are kept even when the reading is refused and undone.
void MolcasSession::getmclog() {
    storeoutputslot();
    // A refused field leaves the window as the reading found it.
    const MolcasSession before = *this;
    refusal_.clear();
    // While this is set, step() leaves its reason in refusal_ instead of showing it, so that the
    // box appears only after the state has been put back.
    readingLog_ = true;
    readLog();
    readingLog_ = false;
    if (refusal_.empty()) return;
    // The message is built before the restore, because assigning the snapshot also overwrites
    // refusal_.
    const std::string message = refusal_ + ". Nothing of the log was taken.";
    *this = before;
    // The reading may already have announced new counts through this callback, so the restored
    // ones are announced too.
    if (changed) changed();
    msgBox(message, Buttons::OK, Icon::Critical, "Error");
}

void MolcasSession::readLog() {
    // The positions below count from 1, with 0 for not found, and refer to this copy.
    const std::string log = inputText;
    if (!contains(log.substr(0, 5000), "MOLCAS") &&
        !mismatch("This is not the usual Molcas output log file! Please check! Still proceed?"))
        return;
    // RASSCF takes precedence: a log holding both markers is read as RASSCF. With neither marker,
    // a Yes from the user also leads on to the RASSCF reading.
    if (!contains(log, "    &RASSCF")) {
        if (contains(log, "    &RASSI")) {
            getmcRASSIlog();
            return;
        }
        if (!mismatch("This is not a proper Molcas RASSCF or RASSI output log file! Please check! Still proceed?"))
            return;
    }
    // Set before the searches below, so the type stays even when one of them gives up;
    // mnufunctioncfp_Click decides by it whether to run the next stages.
    logtype = "RASSCF";
    const long posE = vb::InStr(log, "Final state energ");
    if (posE == 0) {
        missing("No Final state energy found for this log file!");
        return;
    }
    const long posC = vb::InStr(log, "Cartesian coordinates");
    if (posC == 0) {
        missing("No atom/ion labels found for this log file!");
        return;
    }
    // The head is a prefix of the log, so an index into it is also an index into the log; the line
    // numbers reported for the Ras2 counts rely on this.
    const std::string head = vb::Left(log, posC);
    if (!contains(head, "Input file")) {
        missing("No input file information found for this log file!");
        return;
    }
    bool stop = false;
    // Roots and shells from "Ras2": "=" may follow, the count may stand on the next line, and
    // the counts of several symmetries are summed.
    step([&] {
        const long p = vb::InStr(head, "Ras2");
        if (p == 0) return;
        // p counts from 1 and the index from 0, so p + 3 is the first character after the four of
        // "Ras2".
        std::size_t i = static_cast<std::size_t>(p) + 3;
        auto blanks = [&] {
            while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
        };
        blanks();
        if (i < head.size() && head[i] == '=') {
            ++i;
            blanks();
        }
        if (i < head.size() && (head[i] == '\r' || head[i] == '\n')) {
            // A CR LF pair is stepped over as one line end; otherwise the search for the end of
            // the line below would stop at once on the line feed and find no counts.
            if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') ++i;
            ++i;
            blanks();
        }
        std::size_t e = head.find_first_of("\r\n", i);
        StrArray w;
        splitWords(head.substr(i, e == std::string::npos ? std::string::npos : e - i), w);
        // The counts of the symmetries, each a whole number, summed.
        double n = 0;
        for (long k = 1; k <= w.ubound(); ++k)
            n += onLogLine(lineOfPosition(log, i) - 1, [&] { return logNumber(w(k), "the Ras2 count", true); });
        if (w.ubound() < 1) return;
        // The sum is kept as a double, so it cannot wrap before this range check.
        mcNroots = int16(n);
        const int d = ndorbits, f = nforbits, nn = mcNroots;
        sOrbit = false;
        // The shells are inferred from the number of roots alone. With 5 d and 7 f orbitals, 5
        // gives d, 6 d and s, 7 f, 8 to 11 f and s, 12 d and f, and 13 or more d, f and s. Below 5
        // no shell is set.
        if (d <= nn && nn < f) {
            dOrbit = true;
            fOrbit = false;
            sOrbit = nn >= d + 1;
        } else if (f <= nn && nn < f + d) {
            dOrbit = false;
            fOrbit = true;
            sOrbit = nn >= f + 1;
        } else if (nn >= f + d) {
            dOrbit = fOrbit = true;
            sOrbit = nn >= f + d + 1;
        } else {
            dOrbit = fOrbit = false;
        }
        // The orbital count follows from the shells, not from the roots: 9 roots select f and s,
        // which makes 8 orbitals.
        mcNorbits = static_cast<Int16>((sOrbit ? 1 : 0) + (dOrbit ? 5 : 0) + (fOrbit ? 7 : 0));
        OStotalNorbits = num(mcNorbits);
        OSroot = num(mcNroots);
        if (changed) changed();
    }, stop);
    if (stop) return;
    step([&] {
        // Without this check the length passed to Mid below would be negative.
        if (posE < posC)
            throw std::invalid_argument("Invalid procedure call: the final energies stand before the coordinates");
        const std::string coords = vb::Mid(log, posC, posE - posC);
        const long i = vb::InStr(coords, " 1 ");
        // Only a hit near the start of the section is taken for the first atom's row; a " 1 "
        // further on may belong to something else, and then the label and number stay as they
        // were.
        if (i >= 1 && i <= 600) {
            StrArray w;
            splitWords(vb::Mid(coords, i, 30), w);
            if (w.ubound() >= 2) {
                OSLabel = w(2);
                OSNumber = w(1);
            }
        }
    }, stop);
    if (stop) return;
    // The tail begins at the final energies, so orbital headings printed earlier in the log are
    // not found.
    const std::string tail = vb::Mid(log, posE);
    outputText = kRootHeader;
    double E0 = 0;
    const long qpos = vb::InStr(2, tail, "MOLECULAR ORBITALS FOR SYMMETRY");
    // This covers a missing heading too, since 0 - 1 is below 10. Without a usable region the
    // output holds just the header line.
    if (qpos - 1 > 10) {
        const std::string region = vb::Left(tail, qpos - 1);
        long p = 0;
        for (int i = 0; i <= mcNroots && !stop;) {
            ++i;
            // p moves on before the step runs, so a root whose step fails is not met again if the
            // user continues.
            p = vb::InStr(p + 1, region, "RASSCF root number ");
            if (p == 0) break;
            step([&] {
                // The root's line from its words "RASSCF root number" to its end: the form below,
                // so that an energy split by a blank ("-11545 00054676") or followed by a word
                // is refused, not cut to its first part.
                // The whole line and its line end, however long the line is: a word cut at a
                // fixed width would be read as its first digits.
                const std::size_t ends = region.find_first_of("\r\n", static_cast<std::size_t>(p - 1));
                // The two extra characters bring in the line end, CR LF included, which the check
                // for a split energy needs; the line's own text is then cut out without it.
                const std::string from =
                    vb::Mid(region, p, static_cast<long>((ends == std::string::npos ? region.size() : ends) - static_cast<std::size_t>(p - 1)) + 2);
                const std::string text = from.substr(0, from.find_first_of("\r\n"));
                // Two positions counted from 1 are joined into one counted from 0: with posE 1001
                // and p 51 the root line starts at index 1050 of the log.
                const std::size_t at = static_cast<std::size_t>(posE) + static_cast<std::size_t>(p) - 2;
                const std::size_t li = lineOfPosition(log, at) - 1;
                const core::LineWords w = core::readLineWords(text, "RASSCF root number n Total energy: E");
                if (!w.ok) throw NumberFieldError(w.problem, li + 1, "the root line");
                // The line after a root line is the next root line or no continuation of this one:
                // a line that begins with a number and holds no word of the root line's form is
                // the rest of an energy split across the line end.
                // Blank lines between the two parts change nothing.
                if (const std::size_t end = from.find_first_of("\r\n"); end != std::string::npos) {
                    const std::string_view rest = std::string_view(region).substr(static_cast<std::size_t>(p) - 1);
                    if (const core::LineTail t = core::tailAfterLineEnd(rest, end, {"RASSCF root number"}); t.found)
                        throw NumberFieldError(core::quotedWord(t.word) +
                                                   " stands on a line of its own after a root line (a root line holds " +
                                                   "RASSCF root number n Total energy: E)",
                                               li + 2 + t.line, "the root line");
                }
                // These words count from 0, unlike those of splitWords: in the form above, word 3
                // is the root number and word 6 the energy.
                const std::string e = w[6];
                const double E = onLogLine(li, [&] { return logNumber(e, "the energy of root " + w[3]); });
                // The energy is copied as the log wrote it, so its digits do not pass through a
                // double.
                std::string line = padField(w[3], 8, 0) + padField(e, 18, 6);
                // The first root read is the zero point, not the lowest, so a later root with a
                // lower energy gets negative differences. An energy of exactly 0 would leave the
                // zero point to be set by the next root.
                if (E0 == 0) E0 = E;
                // Hartree to eV and to cm^-1: a difference of 0.001 is printed as 0.02721139 and
                // 219.4746.
                line += formatAligned((E - E0) * 27.21138602, "##0.00000000") + "  " +
                        formatAligned((E - E0) * 219474.63137, "######0.0000");
                // The row is added last, so a root that fails leaves no partial row behind.
                outputText += kCRLF + line;
            }, stop);
        }
    }
    if (stop) return;
    // The open-shell orbitals: occupations below 2 in the orbital list.
    step([&] {
        // Three nested searches, each starting from the one before, cut out the list between the
        // first heading and the entropy line. If a marker is missing, MOindices keeps its earlier
        // value.
        const long m = vb::InStr(tail, "MOLECULAR ORBITALS ");
        if (m == 0) return;
        const long c = vb::InStr(m, tail, " COEFFICIENTS");
        if (c == 0) return;
        const long v = vb::InStr(c, tail, "Von Neumann Entropy");
        if (v <= c) return;
        const std::string block = vb::Trim(vb::Mid(tail, c, v - c));
        // j is the orbital index looked for next. n starts at 1 and rises with each open orbital,
        // so the loop ends after mcNroots of them or when p reaches 0.
        int n = 1, j = 1;
        long p = 1;
        std::string list;
        while (n <= mcNroots && p > 0) {
            // The index must have two blanks on both sides, so looking for 1 does not stop at 12.
            p = vb::InStr(p + 1, block, "  " + num(j) + "  ");
            std::string t = p > 0 ? vb::Trim(vb::Mid(block, p, 40)) : " ";
            if (p <= 0) p = 0;
            if (t.size() > 3) {
                StrArray w;
                splitWords(t, w);
                if (w.ubound() >= 3 && w.ubound() <= 5 && vb::IsNumeric(w(1)) && vb::IsNumeric(w(2)) &&
                    vb::IsNumeric(w(3))) {
                    const double idx = vb::Val(w(1));
                    if (idx == j && idx < 10000 && vb::Val(w(3)) < 2) {
                        list += " " + w(1);
                        ++n;
                    }
                    // A hit that is not the row of orbital j leaves j alone, and the search goes
                    // on from the next character for the same index. A full row still moves j on,
                    // without entering the list.
                    if (idx == j) ++j;
                }
            }
        }
        if (list.size() > 1) MOindices = vb::Trim(list);
    }, stop);
    if (stop) return;
    // The tag must be set before the store, since it selects the slot.
    outputTag = "0";
    reshowEnabled[1] = true;
    storeoutputslot();
}

// ------------------------------------------------------------------ RASSI

void MolcasSession::getmcRASSIlog() {
    // Reads the log top to bottom with one line index, li, shared by the helpers below. The
    // sections must therefore come in the order they are sought: multiplicity, RAS2, energies,
    // then the angular momentum matrix.
    storeoutputslot();
    outputText = "#" + inputTag;
    normaliseBox(inputText);
    const std::vector<std::string> lines = splitTextLines(inputText);
    std::size_t li = 0;
    auto at = [&](std::size_t i) -> const std::string& {
        // Static because a reference to it is returned; it lets a caller ask for a line past the
        // end.
        static const std::string empty;
        return i < lines.size() ? lines[i] : empty;
    };
    // Recognition within the first 1001 lines, then the module's own line.
    auto findWithin = [&](const std::string& what) {
        for (std::size_t n = 0; li < lines.size() && n <= 1000; ++n, ++li)
            if (contains(lines[li], what)) return true;
        // After a failed search li is put back on a real line, so the reading can still go on if
        // the user answers Yes.
        if (li >= lines.size()) li = lines.empty() ? 0 : lines.size() - 1;
        return false;
    };
    auto abandon = [&] { outputTag.clear(); };
    if (!findWithin("MOLCAS") && !mismatch("This is not the usual Molcas output log file! Please check! Still proceed?")) {
        abandon();
        return;
    }
    if (!findWithin("     &RASSI") &&
        !mismatch("This is not a valid Molcas RASSI output log file! Please check! Still proceed?")) {
        abandon();
        return;
    }
    logtype = "RASSI";
    auto seek = [&](const std::function<bool(const std::string&)>& pred) {
        // The search starts on the line after the current one, so a line already used is not
        // matched twice. On failure li ends past the last line.
        for (++li; li < lines.size(); ++li)
            if (pred(lines[li])) return true;
        return false;
    };
    if (!seek([](const std::string& s) { return contains(s, "SPIN MULTIPLICITY:"); })) {
        abandon();
        missing("No SPIN MULTIPLICITY information found for this log file!");
        return;
    }
    bool stop = false;
    step([&] {
        // The first word after the label.
        const StrArray w = splitWords(vb::Mid(vb::LTrim(at(li)), 20));
        spinmultiplicity = static_cast<Int16>(
            onLogLine(li, [&] { return logNumber(w.ubound() >= 1 ? w(1) : std::string(), "the spin multiplicity", true); }));
        outputText += (outputText.size() > 1 ? kCRLF : "") + "#SPIN MULTIPLICITY = " + num(spinmultiplicity);
    }, stop);
    if (stop) return;
    Int16 ras2 = 0;
    if (seek([](const std::string& s) { return contains(s, "   RAS2   "); })) {
        step([&] {
            StrArray w;
            splitWords(at(li), w);
            if (w.ubound() < 2) return;
            const double n = onLogLine(li, [&] { return logNumber(w(2), "the RAS2 count", true); });
            if (n > 0) ras2 = static_cast<Int16>(n);
        }, stop);
        if (stop) return;
    }
    // A RAS2 count of 0, or a line with fewer than two words, leaves the root count already held
    // in force; the reading gives up only when that is not positive either.
    if (ras2 <= 0 && mcNroots <= 0) {
        abandon();
        missing("No Ras2 information found Or mcNroots <= 0 in this log file!");
        return;
    }
    if (ras2 > 0) mcNroots = ras2;
    if (!seek([](const std::string& s) { return contains(s, "SPIN-FREE ENERGIES:"); })) {
        abandon();
        missing("No SPIN-FREE ENERGIES found in this log file!");
        return;
    }
    // Every state the table prints (not only the Ras2 count): the effective Hamiltonian of a
    // term may take any number of them.
    std::vector<double> energies;
    std::vector<std::string> stateLines;
    for (++li; li < lines.size() && !stop; ++li) {
        const std::string& s = lines[li];
        if (contains(s, "Electric-") || contains(s, "PROPERTY: ANGMOM")) break;
        // The table must number its states 1, 2, 3 and so on: k is the next number expected, and a
        // line with another first word is passed over.
        const int k = static_cast<int>(energies.size()) + 1;
        if (!contains(s, " " + num(k) + " ")) continue;
        StrArray w;
        splitWords(vb::Trim(s), w);
        if (w.ubound() < 4 || vb::Val(w(1)) != k) continue;
        step([&] {
            const double e = onLogLine(li, [&] {
                // The fields in Hartree and eV are read only to be checked, as their text is
                // copied to the output; the cm^-1 value is the one kept.
                logNumber(w(2), "the energy in Hartree of state " + w(1));
                logNumber(w(3), "the energy difference in eV of state " + w(1));
                return logNumber(w(4), "the energy difference in cm^-1 of state " + w(1));
            });
            energies.push_back(e);
            stateLines.push_back(padField(w(1), 8, 0) + padField(w(2), 16, 0) + padField(w(3), 16, 0) +
                                 padField(formatAligned(e, "######0.0000"), 16, 0));
        }, stop);
    }
    if (stop) return;
    // The matrix of the states' angular momentum is sized by the states the log lists and is read
    // from the log: a log too short to list its n x n elements (each a digit and a blank at least)
    // cannot hold it, and is given no room for it.
    std::uintmax_t logBytes = 0;
    // One is added per line for its line end.
    for (const std::string& l : lines) logBytes += l.size() + 1;
    const double listed = static_cast<double>(energies.size());
    // 100 states need a log of at least 20000 bytes. Working in doubles keeps the square from
    // overflowing, and the limit of 32767 makes the cast to Int16 below valid.
    if (listed > 32767 || 2.0 * listed * listed > static_cast<double>(logBytes)) {
        abandon();
        msgBox("The SPIN-FREE ENERGIES table of this log file lists " + num(static_cast<long>(energies.size())) +
                   " states, but the log (" + platform::byteSizeText(logBytes) + ") is too short to hold the " +
                   num(static_cast<long>(energies.size())) + " x " + num(static_cast<long>(energies.size())) +
                   " elements of their ANGMOM matrix. Nothing of the log was taken.",
               Buttons::OK, Icon::Critical, "Missing information");
        return;
    }
    const Int16 nStates = static_cast<Int16>(energies.size());
    if (nStates == 0) {
        abandon();
        missing("No spin-free state found in the SPIN-FREE ENERGIES table of this log file!");
        return;
    }
    rootenergies.redim(0, nStates);
    for (int k = 1; k <= nStates; ++k) rootenergies(k) = energies[static_cast<std::size_t>(k - 1)];
    // For a RASSI log this holds the number of spin-free states, not of shell orbitals; the matrix
    // and the loops over it are sized by it.
    mcNorbits = nStates;
    if (mcNroots > nStates) mcNroots = nStates;
    angmomMatrix.redim(0, mcNorbits, 0, mcNorbits);
    OStotalNorbits = num(mcNorbits);
    OSroot = num(mcNroots);
    if (changed) changed();
    outputText += kCRLF + "#Number of spin-free states = " + num(mcNroots) + " " + kCRLF + kRootHeader;
    for (Int16 k = 1; k <= mcNroots; ++k) outputText += kCRLF + stateLines[static_cast<std::size_t>(k - 1)];
    // The energy table may have ended on the ANGMOM heading itself. As seek() starts one line
    // further on, stepping back lets it see that heading.
    --li;
    // The 3 is the component number, which stands for the z direction.
    if (!seek([](const std::string& s) { return contains(s, "PROPERTY: ANGMOM ") && contains(s, " 3"); })) {
        abandon();
        missing("PROPERTY: ANGMOM for z-direction not found in this log file!");
        return;
    }
    long first = 0, last = 0;
    // The matrix is printed in blocks of columns, and `last` is the highest column covered so far.
    // Each pass finds a STATE heading and then reads the rows below it.
    while (last < mcNorbits && !stop) {
        if (!seek([](const std::string& s) { return contains(s, " STATE   "); })) break;
        logwords = splitWords(vb::Trim(at(li)));
        if (logwords.ubound() >= 2 && logwords(1) == "STATE") {
            // A heading "STATE 5 6 7 8" gives first 5 and last 8.
            first = vb::CLng(std::trunc(vb::Val(logwords(2))));
            last = static_cast<long>(vb::CLng(vb::Val(logwords(logwords.ubound()))));
        }
        const long before = last;
        int j = 1;
        while (j <= mcNorbits && li + 1 < lines.size() && !stop) {
            const std::string& s = lines[++li];
            if (!contains(s, " " + num(j) + "   ")) continue;
            StrArray w;
            splitWords(vb::Trim(s), w);
            // A row needs as many words as its heading: the row number in place of STATE, and one
            // element per column.
            if (vb::Val(w(1)) == j && w.ubound() >= logwords.ubound())
                step([&] {
                    // Word 2 belongs to column `first`, hence c - 2: under a heading starting at
                    // 5, the words 2 to 5 of row 3 go to columns 5 to 8.
                    for (long c = 2; c <= w.ubound(); ++c)
                        angmomMatrix(j, first + c - 2) =
                            onLogLine(li, [&] { return logNumber(w(c), "an element of the ANGMOM matrix"); });
                }, stop);
            ++j;
        }
        if (li + 1 >= lines.size() && before == last && last < mcNorbits) break;
    }
    if (stop) return;
    outputTag = "0";
    reshowEnabled[1] = true;
    storeoutputslot();
}

// ------------------------------------------------------------------ energy matrix

void MolcasSession::generatemcEnergymatrix() {
    // Energies are kept as text by root number, with entry 0 unused. The size does not follow a
    // negative orbital count below zero.
    std::vector<std::string> energy(static_cast<std::size_t>(std::max<int>(mcNorbits, 0)) + 1);
    storeoutputslot();
    normaliseBox(outputText);
    const std::vector<std::string> lines = splitTextLines(outputText);
    std::size_t li = 0;
    // Two layouts are accepted: rows that start at once with "1", or rows after a header line,
    // where li is moved on to the first line below it.
    if (lines.empty() || vb::Left(lines[0], 1) != "1") {
        bool found = false;
        for (; li < lines.size(); ++li)
            if (contains(lines[li], "Root#")) {
                found = contains(lines[li], "Energy");
                ++li;
                break;
            }
        if (!found) {
            msgBox("There are no energies in the output box below! Please generate them from the Molcas log file or "
                   "paste onto it with the first line including 'Root#   Energy'",
                   Buttons::OK, Icon::Critical, "File type mismatch");
            return;
        }
    }
    bool stop = false;
    const int rows = std::min<int>(mcNorbits, mcNroots);
    // Root and line advance together, so root i has to stand on the i-th line of the table; a line
    // without that number is skipped and the root stays without an energy.
    for (int i = 1; i <= rows && li < lines.size() && !stop; ++i, ++li) {
        const std::string& s = lines[li];
        if (!contains(s, num(i))) continue;
        step([&] {
            StrArray w;
            splitWords(s, w);
            if (vb::CInt(vb::Val(w(1))) != i) return;
            for (long k : {2L, 4L})
                if (w.ubound() >= k && !core::numberOutOfRange(w(k), core::kSingleMax).empty())
                    throw std::out_of_range("The energy " + core::numberOutOfRange(w(k), core::kSingleMax));
            // With four words or more the fourth, the cm^-1 column of the full table, is taken as
            // it stands. With two or three the second is divided by unitFactor.
            if (w.ubound() >= 4) energy.at(static_cast<std::size_t>(i)) = w(4);
            else if (w.ubound() >= 2)
                energy.at(static_cast<std::size_t>(i)) = vb::CStr(vb::Val(w(2)) / unitFactor);
        }, stop);
    }
    if (stop) return;
    outputTag = "1";
    outputText.clear();
    auto cell = [&](std::size_t e) {
        double v = e < energy.size() ? vb::Val(energy[e]) : 0;
        return padField(formatAligned(v, "######0.######"), 20, 0);
    };
    // Writes a square block with the energies on the diagonal and 0.0 elsewhere. The offset picks
    // the energies: with both shells and 7 f orbitals, the d block starts at root 8.
    auto block = [&](int count, int offset) {
        for (int r = 1; r <= count; ++r) {
            std::string line;
            for (int c = 1; c <= count; ++c)
                line += c == r ? cell(static_cast<std::size_t>(offset + r)) : padField("      0.0", 20, 0);
            outputText += line + kCRLF;
        }
    };
    if (fOrbit) block(nforbits, 0);
    if (dOrbit) block(ndorbits, fOrbit ? nforbits : 0);
    reshowEnabled[2] = true;
    storeoutputslot();
}

// ------------------------------------------------------------------ root wavefunctions

void MolcasSession::getmcRootwf() {
    storeoutputslot();
    bool stop = false;
    if (logtype == "RASSI") {
        // If the matrix is already on show, it is read back from the text first, so that edits
        // made there reach angmomMatrix before the text is written anew.
        if (contains(outputText, "#Angular Momentum matrix")) {
            normaliseBox(outputText);
            const std::vector<std::string> lines = splitTextLines(outputText);
            FieldCursor c(lines);
            std::string l;
            while (c.line(l) && !stop)
                if (contains(l, "#Angular Momentum matrix"))
                    for (int r = 1; r <= mcNorbits && !stop; ++r)
                        for (int k = 1; k <= mcNorbits && !stop; ++k)
                            step([&] { angmomMatrix(r, k) = c.number(); }, stop);
            if (stop) return;
        }
        std::string text = "#Angular Momentum matrix for spin-free states in z-direction";
        step([&] {
            for (int r = 1; r <= mcNorbits; ++r) {
                text += kCRLF;
                for (int k = 1; k <= mcNorbits; ++k) {
                    text += padField(formatAligned(angmomMatrix(r, k), "#0.00000000"), 14, 0);
                    // Rows break after ten columns but not after the last: 12 states give a line
                    // of ten and a line of two, while 10 states give a single line.
                    if (k % 10 == 0 && k < mcNorbits) text += kCRLF;
                }
            }
        }, stop);
        if (stop) return;
        // Each row ends with its line break (the last one too).
        outputText = text + kCRLF;
        reshowEnabled[3] = true;
        outputTag = "2";
        storeoutputslot();
        return;
    }
    // The counts size the table below, and a negative one cast to size_t would ask for an enormous
    // amount of memory.
    if (mcNroots < 1 || mcNorbits < 1) {
        msgBox("The numbers of roots and orbitals must be at least 1 (now " + num(mcNroots) + " and " + num(mcNorbits) +
                   ").",
               Buttons::OK, Icon::Critical, "Error");
        return;
    }
    std::vector<std::vector<std::string>> coef(static_cast<std::size_t>(mcNroots) + 1,
                                               std::vector<std::string>(static_cast<std::size_t>(mcNorbits) + 1));
    normaliseBox(inputText);
    const std::vector<std::string> lines = splitTextLines(inputText);
    bool molcas = false;
    for (std::size_t i = 0; i < lines.size() && i < 21; ++i)
        if (contains(lines[i], "MOLCAS")) molcas = true;
    if (!molcas && !mismatch("This is not the usual Molcas output log file! Please check! Still proceed?")) return;
    int b = 0;
    // The b-th heading with "conf/sym" and "Coeff" fills column b. The search stops after
    // mcNorbits headings.
    for (std::size_t li = 0; li < lines.size() && b < mcNorbits; ++li) {
        if (!(contains(lines[li], "conf/sym") && contains(lines[li], "Coeff"))) continue;
        ++b;
        for (int n = 1; n <= mcNroots && li + 1 < lines.size(); ++n) {
            StrArray w;
            splitWords(lines[++li], w);
            // The n-th line after the heading counts for root n only if it also begins with n; the
            // coefficient is its third word.
            if (w.ubound() >= 3 && vb::IsNumeric(w(1)) && vb::Val(w(1)) == n) {
                const core::NumberField c = core::readNumberField(w(3));
                if (!c.ok) {
                    msgBox(core::numberFieldRefusal(inputTag.empty() ? std::string("the log") : inputTag,
                                                    static_cast<long long>(li + 1), "the coefficient of root " + num(n),
                                                    c.problem) +
                               ". The output was not changed.",
                           Buttons::OK, Icon::Critical, "Error");
                    // The tag and the text are still untouched here, because both are set only
                    // after the whole log has been read.
                    return;
                }
                coef[static_cast<std::size_t>(n)][static_cast<std::size_t>(b)] = w(3);
            }
        }
    }
    outputTag = "2";
    std::string text = "% root";
    for (int k = 1; k <= mcNorbits; ++k) {
        // Pads so that column number k starts at character 10k - 1: "% root" gets two blanks and
        // the 1 is the ninth character, the 2 the nineteenth. The lower limit of 0 keeps an
        // overlong text from giving a negative count.
        text += std::string(static_cast<std::size_t>(std::max<long>(0, 10L * k - 2 - static_cast<long>(text.size()))), ' ');
        text += num(k);
    }
    for (int n = 1; n <= mcNroots; ++n) {
        std::string row = " ";
        for (int k = 1; k <= mcNorbits; ++k) {
            row += std::string(static_cast<std::size_t>(std::max<long>(0, 10L * k - 5 - static_cast<long>(row.size()))), ' ');
            row += formatAligned(vb::Val(coef[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)]), "#0.00000#");
        }
        text += kCRLF + row;
    }
    outputText = text;
    reshowEnabled[3] = true;
    storeoutputslot();
}

// ------------------------------------------------------------------ combined output

void MolcasSession::combinemcoutput() {
    // Joins slots 1, 3 and 4; the energy matrix in slot 2 is neither needed nor included.
    storeoutputslot();
    outputText = "### Molcas combined output for extraction of crystal field parameters ###" + kCRLF;
    struct Piece {
        int slot;
        const char* message;
        const char* title;
    } pieces[] = {{1, "You need to get basic info and energies from a Molcas log file!", "No energies"},
                  {3, "You need to extract wavefunctions from a Molcas log file!", "No wavefunctions"},
                  {4, "You need to extract Molecular Orbitals from a Molcas log file!", "No Molecular Orbitals"}};
    for (const Piece& p : pieces) {
        const std::string& s = outputslots[static_cast<std::size_t>(p.slot)];
        // Fewer than 10 characters counts as an empty slot. The tag is cleared because the output
        // already holds a partial text that must not be stored.
        if (s.size() < 10) {
            outputTag.clear();
            msgBox(p.message, Buttons::OK, Icon::Critical, p.title);
            return;
        }
        outputText += s + kCRLF;
    }
    outputTag = "4";
    reshowEnabled[5] = true;
    cfpEnabled = true;
    storeoutputslot();
}

// ------------------------------------------------------------------ the chain and small commands

void MolcasSession::mnufunctioncfp_Click(CalcRun& crun) {
    // The stages run only when no combined text exists. They depend on each other in this order,
    // as combinemcoutput reads the slots that the earlier stages fill.
    if (outputslots[5].size() < 10) {
        getmclog();
        if (logtype == "RASSCF" || logtype == "RASSI") {
            getmcRootwf();
            getMOmatrix();
            combinemcoutput();
        }
        if (outputslots[5].size() < 10) return;   // a stage stopped: nothing to extract from
    }
    if (logtype == "RASSI") {
        // A RASSI log goes straight on with choice 4, which the question below does not offer.
        extractmcRUV(crun, 4);
    } else if (logtype == "RASSCF") {
        auto a = platform::inputBox("Choose (1) for both d and f shells, (2) for f shell only, or (3) for d shell only\r\n"
                                    "crystal field parameters to be extracted",
                                    "Extraction of CFPs", "1");
        const auto n = core::boxNumber(a);
        if (!n) return;
        // A half is rounded to the even neighbour before the range test: 2.5 counts as 2, while
        // 0.5 becomes 0 and 3.5 becomes 4, and both are turned down.
        const double v = vb::roundHalfEven(*n);
        if (v >= 1 && v <= 3) extractmcRUV(crun, static_cast<Int16>(v));
    }
}

void MolcasSession::recountOrbits() {
    // The same weights as in the log reader, so both must change together. Call this after the
    // shell flags have been set.
    mcNorbits = static_cast<Int16>((dOrbit ? 5 : 0) + (fOrbit ? 7 : 0) + (sOrbit ? 1 : 0));
    OStotalNorbits = num(mcNorbits);
}

void MolcasSession::setShell(char letter) {
    std::string* value = &fshellpqn;
    std::string prompt, title;
    if (letter == 'f') {
        prompt = "Give the Principal Quantum Number for the incomplete f shell orbital (usually 4 for lanthanide and 5 "
                 "for actinide)";
        title = "Choice of f-shell orbital";
    } else if (letter == 'd') {
        value = &dshellpqn;
        prompt = "Give the Principal Quantum Number for the incomplete d shell orbital (usually 4 for lanthanide and "
                 "3/4/5 for transition metals)";
        // Any letter other than f or d is handled as the s shell.
        title = "Choice of d-shell orbital";
    } else {
        value = &sshellpqn;
        prompt = "Give the Principal Quantum Number for the incomplete s shell orbital (usually 6 for lanthanide and 7 "
                 "for actinide)";
        title = "Choice of s-shell orbital";
    }
    auto a = platform::inputBox(prompt + "\r\n[blank or * for any]", title, *value);
    // A box that returns nothing is treated like a blank reply, so it clears the stored number.
    const std::string t = a ? *a : std::string();
    if (t.empty() || t == "*") {
        *value = t;
        return;
    }
    const auto n = core::boxNumber(t);
    if (!n) return;
    const double v = vb::roundHalfEven(*n);
    // Anything else leaves the stored number as it was: 4.5 is rounded to 4 and taken, 9.5 becomes
    // 10 and is ignored.
    if (v >= 1 && v <= 9) *value = num(static_cast<long>(v));
}

void MolcasSession::OSroot_Change() {
    // Text that is not a number, or is too large for 16 bits, keeps the last valid count, so the
    // box can be edited halfway without harm to it.
    if (vb::IsNumeric(OSroot) && std::fabs(vb::Val(OSroot)) <= 32767) mcNroots = vb::CInt(vb::Val(OSroot));
}

void MolcasSession::OStotalNorbits_Change() {
    // Unlike the root count, there is no test for a number first: the count follows whatever Val
    // reads from the text.
    const double v = vb::Val(OStotalNorbits);
    if (std::fabs(v) <= 32767) mcNorbits = vb::CInt(v);
}

}  // namespace converters
