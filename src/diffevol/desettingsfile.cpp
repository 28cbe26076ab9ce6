// desettingsfile.cpp - strategy presets and the settings file.
#include "diffevol/desettingsfile.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/linetails.h"
#include "core/textfiles.h"
#include "core/textformat.h"
#include "platform/vbtext.h"

namespace diffevol {

const core::NumberBox kErrBox{"ERR", "ERR", {core::kSingleMax}};
const core::NumberBox kMaxIterationBox{"Max Iteration", "generations", {2147483647.0, true}};
const core::NumberBox kLambdaBox{"Lambda", "Lambda", {core::kSingleMax}};
const core::NumberBox kCrBox{"CR", "CR", {core::kSingleMax}};
const core::NumberBox kFBox{"F", "F", {core::kSingleMax}};
const core::NumberBox kSdBox{"SD", "SD", {core::kSingleMax}};
const core::NumberBox kNpBox{"NP", "NP", {32767.0}};

const std::array<const char*, 12> kStrategies = {
    "** Select pre-defined settings **", "New run - current settings", "New run - trial run",
    "New run - refinement",              "New run - guess solution",   "New run - ultimate solution",
    "** Select Re-run settings **",      "Re-run - current settings",  "Re-run - another trial",
    "Re-run - refinement",               "Re-run - new guess",         "Re-run - ultimate solution"};

namespace {

std::string num(double v) { return vb::CStr(v); }

struct Preset {
    const char* err;
    const char* maxIter;
    const char* lambda;
    bool accelerated;
    int slider;  // -1 leaves the slider, -2 the new-guess rule
    const char* cr;
    const char* f;
    int sd;      // 1: the value in `sdValue`; 2: SD + 0.2
    const char* sdValue;
    bool automatch, nls;
};

bool presetOf(int index, Preset& p) {
    switch (index) {
        case 2: p = {"0.01", "1", "0.6", false, -1, "0.9", "0.4", 1, "1", true, true}; return true;
        case 3: p = {"0.001", "50", "0.9", true, 10, "0.95", "0.9", 1, "0.05", false, false}; return true;
        case 4: p = {"0.01", "20", "0.5", false, 80, "0.95", "0.5", 1, "1", true, true}; return true;
        case 5: p = {"0.001", "1000", "0.8", true, -1, "0.95", "0.7", 1, "1", true, false}; return true;
        case 8: p = {"0.01", "1", "0.6", false, -1, "0.9", "0.4", 2, "", true, true}; return true;
        case 9: p = {"0.001", "50", "0.9", true, 10, "0.95", "0.8", 1, "0.05", false, false}; return true;
        case 10: p = {"0.01", "20", "0.5", false, -2, "0.95", "0.6", 2, "", true, true}; return true;
        case 11: p = {"0.001", "1000", "0.5", true, -1, "0.95", "0.4", 1, "1", true, false}; return true;
        default: return false;
    }
}

// A control line: the value up to a comma (what follows it is a comment), blanks around it
// removed. A comma between digits ("1,5", a decimal comma or a digit group) belongs to the value,
// which is then no number.
std::string valueOf(const std::string& line) {
    const auto c = line.find(',');
    if (c != std::string::npos && c + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[c + 1])))
        return vb::Trim(line);
    return vb::Trim(c == std::string::npos ? line : line.substr(0, c));
}

std::optional<bool> boolOf(const std::string& v) {
    const std::string u = vb::UCase(v);
    if (u == "TRUE" || u == "#TRUE#") return true;
    if (u == "FALSE" || u == "#FALSE#") return false;
    if (const core::NumberField n = core::readNumberField(v); n.ok) return n.value != 0;
    return std::nullopt;
}

// A values cell as the file writes it: a blank before a number that is not negative; an empty
// cell as the empty mark, so that the cells after it keep their places.
std::string cellText(const std::string& t) {
    if (vb::Trim(t).empty()) return std::string(kEmptyCell) + "    ";
    if (!vb::IsNumeric(t)) return t + "    ";
    const double v = vb::Val(t);
    return (v < 0 ? "" : " ") + vb::CStr(v) + "    ";
}

}  // namespace

std::optional<std::uint32_t> seedOf(const std::string& text, bool& ok) {
    ok = true;
    const std::string t = vb::Trim(text);
    if (t.empty()) return std::nullopt;
    if (t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos) {
        ok = false;
        return std::nullopt;
    }
    const unsigned long long v = std::stoull(t);
    if (v > 4294967295ull) {
        ok = false;
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

PresetResult applyStrategy(DEControls& c, int index) {
    PresetResult r;
    if (index == 0) { r.message = "Please select a strategy to run!"; return r; }
    if (index == 6) { r.message = "Please select a strategy to re-run!"; return r; }
    if (index == 1 || index == 7) return r;
    Preset p;
    if (!presetOf(index, p)) { r.message = "Incorrect selection of strategy to run!"; return r; }
    c.err = p.err;
    c.maxIterations = p.maxIter;
    c.lambda = p.lambda;
    c.accelerated = p.accelerated;
    int slider = c.slider;
    if (p.slider >= 0) slider = p.slider;
    else if (p.slider == -2) slider = c.slider > 80 ? 100 : c.slider + 20;
    r.sliderMoved = slider != c.slider;
    c.slider = slider;
    c.cr = p.cr;
    c.f = p.f;
    c.normalInit = true;
    if (p.sd == 2) c.sd = num(vb::Val(c.sd) + 0.2);
    else c.sd = p.sdValue;
    c.automatch = p.automatch;
    c.nls = p.nls;
    return r;
}

std::string settingsText(const DEControls& c, int nfitpar, const std::vector<DEGridRow>& rows, std::string* error) {
    if (nfitpar <= 0) {
        if (error) *error = "There is no free parameter: the settings need NP per free parameter.";
        return {};
    }
    std::ostringstream o;
    o << c.err << "\r\n" << c.maxIterations << "\r\n" << c.lambda << "\r\n" << (c.accelerated ? "True" : "False")
      << "\r\n" << c.cr << "\r\n" << c.f << "\r\n" << (c.normalInit ? 1 : 0) << "\r\n" << c.sd << "\r\n"
      << num(vb::Val(c.np) / nfitpar) << "\r\n" << (c.automatch ? 1 : 0) << "\r\n" << (c.nls ? 1 : 0) << "\r\n";
    o << kSeedLine << (vb::Trim(c.seed).empty() ? std::string() : " " + vb::Trim(c.seed)) << "\r\n";
    for (const DEGridRow& r : rows) {
        o << r.name << "\r\n";
        for (const std::string& cell : r.cells) o << cellText(cell);
        o << "\r\n";
    }
    return o.str();
}

bool readSettingsFile(const std::string& path, std::string& text, std::string& error) {
    std::string bytes;
    if (std::string problem = core::readInputFile(path, "settings file", kMaxSettingsFileBytes, bytes); !problem.empty()) {
        error = problem + ".";
        return false;
    }
    text = std::move(bytes);
    return true;
}

std::optional<DESettingsFile> parseSettings(const std::string& text, int nfitpar, std::string* error) {
    if (const std::string problem = core::textFileProblem(text); !problem.empty()) {
        if (error) *error = problem;
        return std::nullopt;
    }
    // Blank lines at the end are no rows.
    const std::vector<std::string> lines = core::textLines(core::plainText(text));
    static const char* names[11] = {"ERR", "Max Iteration", "Lambda", "accelerated scheme", "CR", "F",
                                    "normal distribution", "SD", "NP per free parameter", "auto match", "NLS fit"};
    auto fail = [&](int line, const std::string& why) -> std::optional<DESettingsFile> {
        if (error) *error = "Line " + std::to_string(line) + " (" + names[line - 1] + ") " + why;
        return std::nullopt;
    };
    DESettingsFile f;
    DEControls& c = f.controls;
    for (int i = 1; i <= 11; ++i) {
        if (static_cast<int>(lines.size()) < i) return fail(i, "is missing.");
        const std::string v = valueOf(lines[i - 1]);
        switch (i) {
            case 4:
            case 7:
            case 10:
            case 11: {
                const auto b = boolOf(v);
                if (!b) return fail(i, "is not True, False or a number: \"" + v + "\".");
                if (i == 4) c.accelerated = *b;
                else if (i == 7) c.normalInit = *b;
                else if (i == 10) c.automatch = *b;
                else c.nls = *b;
                break;
            }
            case 9: {
                // The population is NP per free parameter times their number: kept to what a run can hold.
                const core::NumberField n = core::readNumberField(v, 1e6);
                if (!n.ok) return fail(i, n.problem + ".");
                c.np = std::to_string(vb::CLng(n.value * nfitpar));
                break;
            }
            default: {
                if (v.empty()) return fail(i, "is empty.");
                // Each line by the kind of its box (Max Iteration counts generations: a whole
                // number a run's counter holds).
                const core::NumberBox& box = i == 1 ? kErrBox : i == 2 ? kMaxIterationBox : i == 3 ? kLambdaBox
                                           : i == 5 ? kCrBox : i == 6 ? kFBox : kSdBox;
                const core::NumberField n = core::readBoxWord(v, box.kind());
                if (!n.ok) return fail(i, n.problem + ".");
                // The text judged is the control's text: one number, which the run reads as this value.
                (i == 1 ? c.err : i == 2 ? c.maxIterations : i == 3 ? c.lambda : i == 5 ? c.cr : i == 6 ? c.f : c.sd) = v;
            }
        }
    }
    // The seed line (files written before it had none: their rows start here).
    std::size_t first = 11;
    if (lines.size() > 11 && vb::UCase(vb::Trim(lines[11])).rfind(vb::UCase(kSeedLine), 0) == 0) {
        const std::string v = vb::Trim(vb::Trim(lines[11]).substr(std::string(kSeedLine).size()));
        bool ok = true;
        seedOf(v, ok);
        if (!ok) {
            if (error) *error = "Line 12 (seed) " + core::quotedWord(v) + " is not a whole number from 0 to 4294967295.";
            return std::nullopt;
        }
        c.seed = v;
        first = 12;
    }
    for (std::size_t i = first; i < lines.size(); i += 2) {
        if (vb::Trim(lines[i]).empty() && i + 1 >= lines.size()) break;  // a closing empty line
        if (i + 1 >= lines.size()) {
            if (error)
                *error = "Line " + std::to_string(i + 2) + " (the values of row \"" + lines[i] + "\") is missing.";
            return std::nullopt;
        }
        // A row is its name line and its values line: a blank line where a name belongs parts a
        // values line from the rest of a number split across its end ("64", a blank line, "0"),
        // which would be read as the values of a row without a name.
        if (core::isBlankLine(lines[i])) {
            if (error)
                *error = "Line " + std::to_string(i + 1) + " (the name of a row) is blank, where the name of " +
                         (i >= first + 2 ? "the row after \"" + core::shownExcerpt(lines[i - 2]) + "\"" : std::string("the first row")) +
                         " belongs: a blank line parts no rows, and the line after it is no row's values.";
            return std::nullopt;
        }
        DEGridRow r;
        r.name = lines[i];
        // A row's values: `[Initial] [Lower] [Upper] [Fitted]`, an empty cell written as the
        // empty mark "--" (files of older versions wrote nothing for it, so that their words fill
        // the first cells). A word more (a value split by a blank or a tab, "1 000") refuses the
        // file.
        if (const core::LineWords lw = core::readLineWords(lines[i + 1], kValuesLineForm); !lw.ok) {
            if (error)
                *error = "Line " + std::to_string(i + 2) + " (the values of row \"" + core::shownExcerpt(lines[i]) +
                         "\"): " + lw.problem + ".";
            return std::nullopt;
        }
        const StrArray words = splitLine(lines[i + 1]);
        int k = 0;
        for (long w = words.lbound(); w <= words.ubound() && k < 4; ++w) {
            if (words(w).empty()) continue;
            if (words(w) == kEmptyCell) {
                r.cells[k++].clear();
                continue;
            }
            if (const core::NumberField n = core::readNumberField(words(w), core::kSingleMax); !n.ok) {
                if (error)
                    *error = "Line " + std::to_string(i + 2) + " (the values of row \"" + core::shownExcerpt(lines[i]) +
                             "\"): " + n.problem + ".";
                return std::nullopt;
            }
            r.cells[k++] = words(w);
        }
        f.rows.push_back(r);
    }
    return f;
}

std::vector<std::string> fillMatchingRows(std::vector<DEGridRow>& grid, const std::vector<DEGridRow>& read) {
    std::vector<std::string> unmatched;
    for (const DEGridRow& r : read) {
        bool found = false;
        for (DEGridRow& g : grid)
            if (vb::Trim(g.name) == vb::Trim(r.name)) {
                for (int k = 0; k < 4; ++k)
                    if (!r.cells[k].empty()) g.cells[k] = r.cells[k];
                found = true;
            }
        if (!found) unmatched.push_back(r.name);
    }
    return unmatched;
}

}  // namespace diffevol
