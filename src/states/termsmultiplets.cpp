// termsmultiplets.cpp - LS terms from the state-label file, their S and L, and the
// J-multiplets |L - S| <= J <= L + S with their printable labels.
#include "states/termsmultiplets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "core/errors.h"
#include "core/inputchecks.h"
#include "core/prompts.h"
#include "core/logbook.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "states/runfiles.h"
#include "states/statesformat.h"

namespace fs = std::filesystem;

namespace {

// Builds the list of LS terms and their J-multiplets in three steps. readStateLabels fills each
// term's label, seniority and Casimir values from a text file. termSL then derives S and L from
// the label, and listJmultiplets needs both to run J over its range. Parsed files stay in a
// mutex-guarded store that lives as long as the process, so a repeated read can be replayed
// without opening the file. The place of a letter in the string below is its L: F gives 3, and K
// gives 7 because J is left out.
const std::string kLetters = "SPDFGHIKLMNOQ";

std::string upper(std::string s) {
    // toupper is undefined for negative values, so a char above 127 must pass through unsigned
    // char first.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trimBlanks(const std::string& s) {
    auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    auto b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// What a state-label file gave each term (the fields present on its line), kept while the
// file keeps its stamp, so that later runs of the configuration do not read it again. A file
// read with a message (a label refused, too many terms, none) is not kept.
struct LabelLine {
    // An empty optional means the line lacked a usable field; the term then keeps the value it
    // already had.
    std::optional<std::string> label;
    std::optional<Int16> seniority, g2, r7;
};
struct KeptLabels {
    platform::FileStamp stamp;
    // The same bytes parse differently by format code, so the code is part of the match.
    Int16 formatCode = 0;
    // Upper bound of the terms array at the time of the read; a replay requires the same bound, so
    // the kept lines are sure to fit.
    long capacity = 0;
    std::vector<LabelLine> lines;
};
struct LabelFiles {
    // Guards both the map and the counter below.
    std::mutex mutex;
    std::map<std::string, KeptLabels> files;
    long long reads = 0;
};
LabelFiles& labelFiles() {
    static LabelFiles kept;
    return kept;
}
// When the store is full, a new path displaces the entry that sorts first by path, not the oldest
// one.
constexpr std::size_t kMaxLabelFiles = 16;

// Serves fresh and replayed lines alike, so both routes leave the same term records.
void applyLabelLine(const LabelLine& l, termRecord& t) {
    if (l.label) t.label = *l.label;
    if (l.seniority) t.iseniority = *l.seniority;
    if (l.g2) t.icasimirG2 = *l.g2;
    if (l.r7) t.icasimirR7 = *l.r7;
}

}  // namespace

// Counts the calls that the kept labels could not serve, including those where the file then
// proves absent or unreadable.
long long stateLabelFileReads() {
    std::lock_guard<std::mutex> lock(labelFiles().mutex);
    return labelFiles().reads;
}

std::string rmeTablePath(const std::string& shellLetterText, int nElectrons, const std::string& name) {
    return platform::rmePath(shellLetterText + std::to_string(nElectrons) + name);
}

// A run of blanks is one separator, so no empty field arises and leading blanks do not shift the
// numbering, which starts at 1. Tabs are not separators.
void splitTermFields(const std::string& line, StrArray& fields) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : line) {
        if (c == ' ') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    fields.redim(1, static_cast<long>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) fields(static_cast<long>(i) + 1) = parts[i];
}

namespace {

// The eigenvalue of a Casimir operator from the table (code, value) of its labels; a code
// that is not a number or not in the table shows `invalid` + code, sets `complained`, gives 0.
template <std::size_t N>
Int16 casimirValue(const std::string& code, const int (&codes)[N][2], const std::string& invalid, bool& complained) {
    bool numeric = !trimBlanks(code).empty();
    long u = 0;
    try {
        u = statesfmt::integerValue(code);
    } catch (...) {
        numeric = false;
    }
    if (numeric)
        for (const auto& c : codes)
            if (c[0] == u) return static_cast<Int16>(c[1]);
    // Set here but not cleared anywhere in this function, so one flag can gather refusals over all
    // lines of a file.
    complained = true;
    platform::msgBox(invalid + code, platform::Buttons::OK, platform::Icon::Exclamation, "Tessalin");
    return 0;
}

}  // namespace

// The text "20" finds the pair {20, 14} and returns 14; "12" is in no pair, so it shows the
// message and returns 0.
Int16 casimirG2(const std::string& ucode, bool& complained) {
    static const int codes[][2] = {{0, 0},   {10, 6},  {11, 12}, {20, 14}, {21, 21},
                                   {22, 30}, {30, 24}, {31, 32}, {40, 36}};
    return casimirValue(ucode, codes, "Invalid Casimir's operator: ", complained);
}

Int16 casimirR7(const std::string& wcode, bool& complained) {
    static const int codes[][2] = {{0, 0},    {100, 3},  {110, 5},  {111, 6},  {200, 7},
                                   {210, 9},  {211, 10}, {220, 12}, {221, 13}, {222, 15}};
    return casimirValue(wcode, codes, "Invalid Casimir's R7 operator: ", complained);
}

Int16 casimirG2(const std::string& ucode) {
    bool complained = false;
    return casimirG2(ucode, complained);
}

Int16 casimirR7(const std::string& wcode) {
    bool complained = false;
    return casimirR7(wcode, complained);
}

// On success count is the number of terms filled, at least 1. A failure can leave terms partly
// overwritten, because each line is applied as soon as it is parsed.
bool readStateLabels(Int16 formatCode, std::string& path, Int16& count, Array1<termRecord>& terms) {
    count = 0;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        inputDialog("get State labels from file ", path);
    }
    // Taken before the read: if the file changes meanwhile, the entry carries the older stamp and
    // the next run reads again.
    const std::optional<platform::FileStamp> stamp = platform::fileStamp(path);
    LabelFiles& kept = labelFiles();
    if (stamp) {
        std::lock_guard<std::mutex> lock(kept.mutex);
        auto it = kept.files.find(path);
        if (it != kept.files.end() && it->second.stamp == *stamp && it->second.formatCode == formatCode &&
            it->second.capacity == terms.ubound()) {
            for (const LabelLine& l : it->second.lines) applyLabelLine(l, terms(++count));
            return true;
        }
    }
    {
        // The lock is released before reading, so file access and message boxes do not hold up
        // other threads; two threads may read the same file, and the later one replaces the entry.
        std::lock_guard<std::mutex> lock(kept.mutex);
        ++kept.reads;
    }
    // Through the one bounded read: a named pipe or a device in the file's place is refused
    // before it is opened, a file beyond the bound of the folder's tables is not read.
    std::string bytes;
    if (path.empty() || !fs::exists(path, ec) || fs::is_directory(path, ec)) {
        linePRINT("ZERO State LABELS!!!");
        return false;
    }
    if (const std::string problem = core::readInputFile(path, "state-label file", core::kMaxRmeTableBytes, bytes);
        !problem.empty()) {
        platform::msgBox(problem, platform::Buttons::OK, platform::Icon::Exclamation, "Error in initialisation of LS states");
        linePRINT("ZERO State LABELS!!!");
        return false;
    }
    std::istringstream in(bytes);
    bytes.clear();
    bool complained = false;
    std::vector<LabelLine> lines;
    std::string line;
    // Codes below 3 have a heading line, which is dropped.
    if (formatCode < 3) std::getline(in, line);
    bool overflow = false;
    StrArray f;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a line of exactly one blank is skipped. An empty line within the file still counts
        // as a term, which keeps its previous values.
        if (line == " ") continue;
        if (in.eof() && line.empty()) break;  // the end of the last line
        // Tested before count rises, so terms(count) stays in range; a file with exactly as many
        // terms as the array holds still passes.
        if (count >= terms.ubound()) {
            overflow = true;
            break;
        }
        ++count;
        LabelLine l;
        splitTermFields(line, f);
        if (formatCode < 3) {
            if (f.size() >= 1) l.label = fixedText(f(1), 4);
            if (f.size() >= 2) {
                try {
                    // A seniority that is not a number is passed over without a message, and the
                    // line can still be kept.
                    l.seniority = static_cast<Int16>(statesfmt::integerValue(f(2)));
                } catch (...) {
                }
            }
            // Field 4 holds the G2 code and field 3 the R7 code, so a line of three fields sets R7
            // and leaves G2 alone.
            if (f.size() >= 4) l.g2 = casimirG2(f(4), complained);
            if (f.size() >= 3) l.r7 = casimirR7(f(3), complained);
        } else if (f.size() >= 2) {
            l.label = fixedText(f(2), 4);
        }
        applyLabelLine(l, terms(count));
        lines.push_back(std::move(l));
    }
    if (overflow) {
        platform::msgBox("Too many LS terms in " + path + " (at most " + std::to_string(terms.ubound()) + ")",
                         platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in initialisation of LS states");
        return false;
    }
    if (count == 0) {
        linePRINT("ZERO State LABELS!!!");
        return false;
    }
    // Leaving out reads with a refused code makes its message appear again on the next run.
    if (stamp && stamp->settled && !complained) {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.files.size() >= kMaxLabelFiles && !kept.files.count(path)) kept.files.erase(kept.files.begin());
        KeptLabels& k = kept.files[path];
        k.stamp = *stamp;
        k.formatCode = formatCode;
        k.capacity = terms.ubound();
        k.lines = std::move(lines);
    }
    return true;
}

// Blank text gives 0, the same as S; "d" gives 2; an unlisted letter or more than one letter gives
// -1, which termSL treats as an error.
Single orbitalL(const std::string& letter) {
    std::string t;
    for (char c : letter)
        if (c != ' ') t += c;
    if (t.empty()) return 0;
    t = upper(t);
    auto pos = kLetters.find(t.substr(0, 1));
    if (t.size() != 1 || pos == std::string::npos) return -1;
    return static_cast<Single>(pos);
}

// Uses the first two characters of the untrimmed label: "3F" gives S = (3 - 1) / 2 = 1 and L = 3.
// The multiplicity is therefore a single digit.
void termSL(Int16 count, Array1<termRecord>& terms) {
    for (Int16 i = 1; i <= count; ++i) {
        termRecord& t = terms(i);
        std::string lab = t.label;
        double mult = lab.empty() ? 0 : statesfmt::leadingValue(lab.substr(0, 1));
        t.S = static_cast<Single>((mult - 1) / 2);
        Single L = orbitalL(lab.size() > 1 ? lab.substr(1, 1) : std::string());
        if (L < 0) {
            platform::msgBox("UNIDENTIFIED L !!!", platform::Buttons::OK, platform::Icon::Exclamation,
                             "Error in orbital label");
            // Terms before this one already have their S and L; this term's L and the later terms
            // are not set.
            throw ComputationAborted("UNIDENTIFIED L !!!");
        }
        t.L = L;
    }
}

double sqrt2Jplus1(Single x) { return std::sqrt(2.0 * x + 1.0); }

// The multiplets are filled whether or not unit 4 is open; only the listing depends on it. On
// false, nmult equals the array's bound and the entries made so far remain.
bool listJmultiplets(CalcRun& crun, Int16 count, const Array1<termRecord>& terms, Int16& nmult,
                     Array1<multipletRecord>& multiplets) {
    nmult = 0;
    RunFile& f4 = runFile(crun, 4);
    const bool out = f4.isOpen();
    if (out) f4.line("allowed J-states : State no.,Term no.,J, term label");
    const bool oddN = (crun.nelectrons % 2) != 0;
    for (Int16 i = 1; i <= count; ++i) {
        const termRecord& t = terms(i);
        Single S = t.S, L = t.L;
        // S = 1 and L = 3 give J = 2, 3, 4. The 0.01 keeps J = L + S in the loop despite rounding
        // and is far too small to admit another step of 1.
        for (Single J = std::fabs(L - S); J <= L + S + 0.01f; J += 1.0f) {
            if (nmult >= multiplets.ubound()) {
                // Ends a partly filled listing row before giving up.
                if (out && f4.column() > 1) f4.endLine();
                platform::msgBox("Too many J-multiplets (at most " + std::to_string(multiplets.ubound()) + ")",
                                 platform::Buttons::OK, platform::Icon::Exclamation,
                                 "Error in initialisation of LS states");
                return false;
            }
            ++nmult;
            multipletRecord& m = multiplets(nmult);
            m.iterm = i;
            m.J = J;
            std::string lab = trimBlanks(t.label);
            // A label "3F2" becomes "3F(2)". J follows: 4 gives "3F(2)4", while with an odd
            // electron count J = 2.5 is written as lround(5) over 2, "5/2".
            std::string text = lab.substr(0, std::min<std::size_t>(2, lab.size()));
            if (lab.size() > 2) text += "(" + lab.substr(2) + ")";
            if (oddN) text += statesfmt::numberText(static_cast<double>(std::lround(2 * J))) + "/2";
            else text += statesfmt::numberText(static_cast<double>(J));
            m.label = fixedText(text, 10);
            if (out) {
                // Four multiplets share a row, 21 columns apart: number 6 has s = 1 and starts at
                // column 22.
                int s = (nmult - 1) % 4;
                f4.tab(21 * s + 1).print(std::to_string(nmult));
                f4.tab(21 * s + 6).print(std::to_string(i));
                f4.tab(21 * s + 10).print(statesfmt::formatAligned(J, "#0.#"));
                f4.tab(21 * s + 15).print(fixedText(t.label, 4));
                if (s == 3) f4.endLine();
            }
        }
    }
    // A full row was already ended in the loop, so only a partial last row needs it.
    if (out && nmult % 4 != 0) f4.endLine();
    return true;
}
