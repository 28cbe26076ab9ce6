// parfile.cpp - reader and writer of the parameter file (.par): every line is a field
// (quotes dropped, a comma ends it); items cut by splitlineitems; CR LF line ends.
#include "input/model/parfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/inputchecks.h"
#include "core/product.h"
#include "core/textfiles.h"
#include "input/model/splitlineitems.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace input {

const std::array<const char*, 5> kCcfTypeTexts = {"CCF Type", "SCCF", "LCCF", "OCCF-g(K)10A",
                                                  "OCCF-g(K)10B"};

namespace {

const char* kDshellRefusal =
    "The input parameters are appropriate only for a d-shell ion instead of a f-shell ion for this "
    "Orvalin package.  Abort input of parameters!";

struct ReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ReadStopped {};  // refusal or cancel: no error box
struct CountMismatch {   // a count the rows do not match (the text names both)
    std::string text;
};
struct FieldRefused {    // a field that holds no number (the text names file, line, field, word)
    std::string text;
};
struct EndedEarly {      // the file ends where `what` belongs
    std::string what;
};

class LineReader {
public:
    explicit LineReader(const std::string& text) {
        std::string line;
        std::istringstream in(text);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(line);
        }
    }
    bool eof() const { return pos_ >= lines_.size(); }
    // The next line as a field, not consumed ("" at the end).
    std::string peekField() const { return eof() ? std::string() : readField(lines_[pos_]); }
    // The number (from 1) of the line read last.
    int lastLine() const { return static_cast<int>(pos_); }
    // The text of the line read last.
    std::string lastLineText() const { return pos_ == 0 ? std::string() : lines_[pos_ - 1]; }
    // The next line as a field.
    std::string field() { return readField(raw()); }
    // The next whole line.
    std::string raw() {
        if (eof()) {
            if (!next_.empty()) throw EndedEarly{next_};
            throw ReadFailure("Input past end of file");
        }
        next_.clear();
        return lines_[pos_++];
    }
    // Names what the next line holds, for the refusal of a file that ends before it.
    LineReader& want(const std::string& what) {
        next_ = what;
        return *this;
    }

private:
    std::vector<std::string> lines_;
    std::size_t pos_ = 0;
    std::string next_;
};

// The text after the first "=" (the whole text when there is none).
std::string afterEquals(const std::string& s) {
    std::size_t p = s.find('=');
    return p == std::string::npos ? s : s.substr(p + 1);
}

std::vector<std::string> items(const std::string& line) {
    std::vector<std::string> it = splitlineitems(line);
    if (it.empty()) throw ReadFailure("Invalid procedure call or argument (empty line)");
    return it;
}

const std::string& item(const std::vector<std::string>& it, std::size_t i) {
    if (i >= it.size()) throw ReadFailure("Subscript out of range");
    return it[i];
}

// Item 2 of the option line from the word's first character on.
const std::string& optionItem(const std::string& opt, const std::string& word, std::vector<std::string>& it) {
    it = splitlineitems(opt.substr(opt.find(word)));
    return item(it, 1);
}

// A line of numbers is read whole, without its outer blanks: a comma inside a number ("1,5")
// is no end of the field that drops the rest of the line, but a word that is not a number.
std::string valueLine(const std::string& raw) {
    const std::size_t i = raw.find_first_not_of(" \t");
    if (i == std::string::npos) return "";
    if (raw[i] == '"') return readField(raw);
    return raw.substr(i, raw.find_last_not_of(" \t") + 1 - i);
}

bool has(const std::string& s, const char* w) { return s.find(w) != std::string::npos; }


}  // namespace

ParValue readParValue(const std::string& word, const char* ratioOf) {
    ParValue r;
    std::string w = vb::Trim(word);
    // A multiple of another parameter: the factor before the parameter's name.
    if (ratioOf && w.size() > std::strlen(ratioOf)) {
        std::string tail = w.substr(w.size() - std::strlen(ratioOf));
        for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (tail == ratioOf) {
            w.resize(w.size() - std::strlen(ratioOf));
            r.multiple = true;
        }
    }
    // The uncertainty in parentheses that closes the word.
    std::string number = w, inside;
    const std::size_t open = w.find('(');
    if (open != std::string::npos && open >= 1 && w.back() == ')') {
        number = w.substr(0, open);
        inside = w.substr(open + 1, w.size() - open - 2);
    }
    const core::NumberField n = core::readNumberField(number, core::kParameterBound);
    bool insideOk = true;
    if (n.ok && number != w) {
        insideOk = !inside.empty() && inside.find_first_not_of("0123456789.") == std::string::npos;
        const core::NumberField u = insideOk ? core::readNumberField(inside, core::kParameterBound) : core::NumberField{};
        insideOk = u.ok;
        r.uncertainty = u.value;
    }
    // A word that is not a number is named whole (the part judged may be only the number
    // before "(" or before the name of the parameter it multiplies).
    const std::string whole = vb::Trim(word);
    const std::string notANumber = core::quotedWord(whole) + " is not a number";
    if (!n.ok) {
        r.problem = number == whole || n.problem.find(" is not a number") == std::string::npos ? n.problem : notANumber;
        r.multiple = false;
        return r;
    }
    if (!insideOk) {
        r.problem = notANumber;
        r.multiple = false;
        return r;
    }
    r.ok = true;
    r.value = n.value;
    return r;
}

const char* parRatioBase(const std::string& name) {
    std::string n = vb::Trim(name);
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == "M2" || n == "M4") return "M0";
    if (n == "P4" || n == "P6") return "P2";
    return nullptr;
}

ParWhole readParWhole(const std::string& field, bool rounded) {
    ParWhole r;
    const core::NumberField n = core::readNumberField(field, 1e300);
    if (!n.ok) {
        r.problem = n.problem;
        return r;
    }
    const std::string quoted = core::quotedWord(vb::Trim(field));
    if (!rounded && n.value != std::floor(n.value)) {
        r.problem = quoted + " is not a whole number";
        return r;
    }
    const std::optional<long long> v = core::wholeNumberWithin(n.value, -32768, 32767);
    if (!v) {
        r.problem = quoted + " lies outside -32768 to 32767";
        return r;
    }
    r.ok = true;
    r.value = *v;
    return r;
}

std::string parEndsEarly(const std::string& file, int lastLine, const std::string& what) {
    std::string name = std::filesystem::path(file).filename().string();
    if (name.empty()) name = file.empty() ? std::string("The parameter file") : file;
    return (lastLine <= 0 ? name + " holds nothing but blank lines" : name + " ends after line " + std::to_string(lastLine)) + ", where " +
           what + " belongs: it holds no whole parameter set, and nothing of it was taken.";
}

std::string parLineProblem(const std::string& line, const char* form) {
    const core::LineWords w = core::readLineWords(line, form);
    return w.ok ? std::string() : w.problem;
}

std::string parFieldRefusal(const std::string& file, long long line, const std::string& field,
                            const std::string& problem) {
    return core::numberFieldRefusal(file, line, field, problem);
}

IonLine splitIonLine(const std::string& line) {
    IonLine r;
    const std::size_t brace = line.find('{');
    if (brace == std::string::npos) {
        r.ion = vb::RTrim(line);
        return r;
    }
    r.ion = vb::RTrim(line.substr(0, brace));
    const std::size_t close = line.find('}', brace + 1);
    r.features = line.substr(brace + 1, close == std::string::npos ? std::string::npos : close - brace - 1);
    if (close != std::string::npos) r.rest = line.substr(close + 1);
    r.featuresRead = !r.features.empty();
    return r;
}

bool isCfRowLine(const std::string& line) {
    const std::vector<std::string> w = splitBlankWords(line);
    // Begins like a number: a malformed k or q is the row's own fault, not the count's.
    return w.size() >= 2 && std::string("0123456789+-.").find(w[0][0]) != std::string::npos;
}

std::string cfCountMismatch(int countLine, int declared, int held) {
    return "Line " + std::to_string(countLine) + " declares " + std::to_string(declared) +
           " crystal-field parameters, but " + (held < declared ? "only " : "") + std::to_string(held) +
           " crystal-field rows follow it. The count and the rows must agree.";
}

std::string removeBlanks(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

std::string countText(long n) {
    return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
}

std::string labelledLine(const std::string& label, const std::string& value) {
    std::size_t n = label.size();
    std::size_t col = 14 * (n / 14 + 1);
    return label + std::string(col - n, ' ') + value;
}

std::string minorSaveDefault(int row) {
    switch (row) {
        case 11: return "0.56M0";
        case 12: return "0.38M0";
        case 14: return " 0.75P2";
        case 15: return "0.5P2";
        default: return row >= 1 && row <= 15 ? "0" : "";
    }
}

std::string minorPositionName(int row) {
    static const char* names[] = {"", "Alpha ", "Beta ", "Gamma ", "T2 ", "T3 ", "T4 ", "T6 ", "T7 ", "T8 ",
                                  "M0 ", "M2 ", "M4 ", "P2 ", "P4 ", "P6 "};
    return row >= 1 && row <= 15 ? names[row] : "";
}

std::string majorLabelDefault(int esType, int j) {
    static const char* labels[3][4] = {{"E^0 ", "E^1 ", "E^2 ", "E^3 "},
                                       {"Eav ", "F2 ", "F4 ", "F6 "},
                                       {"Eav ", "F^2 ", "F^4 ", "F^6 "}};
    if (j == 4) return "Spin-orbit";
    if (j < 0 || j > 3) return "";
    return labels[esType >= 0 && esType <= 2 ? esType : 2][j];
}

ParReadResult readParameterText(const std::string& bytes, ParameterSet& ps, const std::string& file) {
    ParReadResult res;
    // Not a text (control bytes, nothing at all): refused as a whole, naming the line.
    if (const std::string problem = core::textFileProblem(bytes); !problem.empty()) {
        res.status = ParReadStatus::Failed;
        res.error = "The parameter file cannot be read. " + problem;
        return res;
    }
    LineReader rd(core::plainText(bytes));
    // A field of the line read last that holds no number refuses the file, in the words of
    // the calculation's reader.
    auto refuseField = [&](const std::string& field, const std::string& problem) {
        throw FieldRefused{parFieldRefusal(file, rd.lastLine(), field, problem)};
    };
    auto whole = [&](const std::string& text, const std::string& field, bool rounded = false) {
        const ParWhole w = readParWhole(text, rounded);
        if (!w.ok) refuseField(field, w.problem);
        return static_cast<Int16>(w.value);
    };
    auto value = [&](const std::string& text, const std::string& field, const char* ratioOf = nullptr) {
        const ParValue v = readParValue(text, ratioOf);
        if (!v.ok) refuseField(field, v.problem);
    };
    // The line read last holds the words of its form before any of them is judged.
    auto form = [&](const std::string& line, const char* lineForm, const std::string& field) {
        if (const std::string problem = parLineProblem(line, lineForm); !problem.empty()) refuseField(field, problem);
    };
    try {
        // Version and product.
        std::string first = rd.want("the header").field();
        std::string ionLine;
        if (product::isVersion2Header(first)) {
            ps.version = 2;
            if (product::isDshellHeader(first)) {
                platform::msgBox(kDshellRefusal, platform::Buttons::OK, platform::Icon::Critical,
                                 "Wrong set of input parameters");
                res.status = ParReadStatus::Refused;
                return res;
            }
            ionLine = rd.want("the ion line").field();
        } else {
            ps.version = 1;
            ionLine = first;
        }
        // Ion line and reference.
        const IonLine ion = splitIonLine(ionLine);
        ps.ionText = ion.ion;
        ps.featuresRead = ion.featuresRead;
        ps.features = ion.features;
        ps.ionLineRest = ion.rest;
        ps.reference = rd.want("the reference").field();
        // Electrostatic type.
        Int16 type = whole(afterEquals(valueLine(rd.want("the electrostatic type").raw())), "electrostatic form code");
        if (type < 0 || type > 2) throw ReadFailure("Invalid electrostatic parameter type " + std::to_string(type));
        ps.esType = type;
        // Major free-ion lines: "[name] value"; other free-ion lines the same; crystal-field and
        // correlation lines "k q re [im]"; the correlation tag line "tag [ratio2] [ratio4]
        // [ratio6]". A word more refuses the file (the forms are stated in parfile.h).
        for (int j = 0; j < 5; ++j) {
            const std::string line = valueLine(rd.want("free-ion parameter " + std::to_string(j + 1)).raw());
            std::vector<std::string> it = items(line);
            form(line, kFreeIonLineForm, it.size() >= 2 ? vb::Trim(it[0]) : "free-ion parameter " + std::to_string(j + 1));
            ps.majorLabelRead[j] = it.size() >= 2;
            if (it.size() >= 2) {
                ps.majorLabels[j] = it[0];
                ps.majorValues[j] = it[1];
            } else {
                ps.majorValues[j] = it[0];
            }
            value(ps.majorValues[j], it.size() >= 2 ? vb::Trim(it[0]) : "free-ion parameter " + std::to_string(j + 1));
        }
        if (ps.version == 1) ps.majorValues[0] = "0";
        // Electron count and fold. The writer's label ends in a blank before the fold,
        // which is no part of the fold's text (so the text does not grow at every save).
        ps.electronsText = afterEquals(valueLine(rd.want("the number of electrons").raw()));
        whole(ps.electronsText, "number of electrons");
        ps.foldText = vb::LTrim(afterEquals(valueLine(rd.want("the fold of the rotational site-symmetry").raw())));
        whole(ps.foldText, "fold of the rotational site-symmetry");
        // Other free-ion parameters.
        Int16 d = whole(afterEquals(valueLine(rd.want("the number of other free-ion parameters").raw())),
                        "number of other free-ion parameters");
        if (d < 0) throw ReadFailure("Invalid count of other free-ion parameters");
        ps.minorNames.assign(d, "");
        ps.minorValues.assign(d, "");
        for (int i = 0; i < d; ++i) {
            const std::string line = valueLine(rd.raw());
            std::vector<std::string> it = items(line);
            if (it.size() >= 2) {
                ps.minorNames[i] = it[0];
                ps.minorValues[i] = it[1];
            } else {
                ps.minorValues[i] = it[0];
            }
            const std::string name = vb::Trim(it.size() >= 2 ? it[0] : minorPositionName(i + 1));
            form(line, kFreeIonLineForm, name.empty() ? "other free-ion parameter " + std::to_string(i + 1) : name);
            value(ps.minorValues[i], name.empty() ? "other free-ion parameter " + std::to_string(i + 1) : name,
                  parRatioBase(name));
        }
        // Crystal-field parameters.
        std::string countLine = valueLine(rd.raw());
        const int countLineNo = rd.lastLine();
        Int16 m = whole(afterEquals(countLine), "number of crystal field parameters");
        if (m < 0) throw ReadFailure("Invalid count of crystal field parameters");
        if (ps.version == 2)
            ps.convention = has(countLine, "unit operator") ? 2 : has(countLine, "Stevens") ? 1 : 0;
        else
            ps.convention = 0;
        ps.cf.assign(m, {});
        ps.complexCF = false;
        for (int j = 0; j < m; ++j) {
            if (!isCfRowLine(rd.peekField())) throw CountMismatch{cfCountMismatch(countLineNo, m, j)};
            const std::string line = valueLine(rd.raw());
            std::vector<std::string> it = items(line);
            CfRowText& r = ps.cf[j];
            r.k = item(it, 0);
            r.q = item(it, 1);
            const std::string bname = "B" + vb::Trim(r.k) + vb::Trim(r.q);
            form(line, kCfLineForm, bname);
            whole(r.k, "the rank k of " + bname);
            whole(r.q, "the component q of " + bname);
            r.re = item(it, 2);
            value(r.re, bname);
            if (it.size() >= 4) {
                r.im = it[3];
                r.hasIm = true;
                ps.complexCF = true;
                value(r.im, bname + " (imaginary part)");
            }
        }
        // More rows than the count: the option line would be one of them.
        if (isCfRowLine(rd.peekField())) {
            int held = m;
            while (isCfRowLine(rd.peekField())) {
                rd.field();
                ++held;
            }
            throw CountMismatch{cfCountMismatch(countLineNo, m, held)};
        }
        // Option line.
        if (rd.eof()) return res;
        std::string opt = valueLine(rd.raw());
        ps.hasOptionLine = true;
        ps.opimkpk = has(opt, "/opimkpk");
        ps.wrongrankss = has(opt, "/wrongrankss");
        ps.noss = has(opt, "/noss");
        ps.usezic = has(opt, "/usezic");
        ps.eunit = 1;
        if (has(opt, "/Eunit=2")) ps.eunit = 2;
        if (has(opt, "/Eunit=3")) ps.eunit = 3;
        if (has(opt, "/Eunit=4")) ps.eunit = 4;
        ps.actualshell = has(opt, "/actualshell");
        ps.t2correction = has(opt, "/t2correction");
        ps.olderNotations.clear();
        if (has(opt, "/mnuIRkoster")) ps.olderNotations.push_back(2);
        if (has(opt, "/mnuIRmuliken")) ps.olderNotations.push_back(1);
        if (has(opt, "/mnuIRuser")) ps.olderNotations.push_back(3);
        if (has(opt, "/mnuIRcqn")) ps.olderNotations.push_back(4);
        ps.irnotation = 0;
        std::vector<std::string> optItems;
        if (has(opt, "/IRnotation=")) {
            Int16 n = whole(optionItem(opt, "/IRnotation=", optItems), "/IRnotation=", true);
            ps.irnotation = (n >= 1 && n <= 4) ? n : 1;
        }
        ps.cubiccf = has(opt, "/cubiccf");
        ps.ptgp = -1;
        if (has(opt, "/ptgp=")) {
            Int16 g = whole(optionItem(opt, "/ptgp=", optItems), "/ptgp=", true);
            if (g < 0 || g > 34) throw ReadFailure("Invalid point group number " + std::to_string(g));
            ps.ptgp = g;
        }
        ps.spinmmin = -1;
        if (has(opt, "/spinmmin=")) ps.spinmmin = whole(optionItem(opt, "/spinmmin=", optItems), "/spinmmin=", true);
        // Correlation crystal field.
        ps.ccfType = 0;
        ps.ccfWordPresent = has(opt, "/ccf");
        ps.sccfText.clear();
        ps.ccf.clear();
        if (!ps.ccfWordPresent) return res;
        std::string tag = rd.raw();
        std::vector<std::string> words = splitBlankWords(tag);
        std::string w1 = words.empty() ? "" : words[0];
        if (w1 == "ck") ps.ccfType = 1;
        else if (w1 == "dk") ps.ccfType = 2;
        else if (w1 == "g(K)10A") ps.ccfType = 3;
        else if (w1 == "g(K)10B") ps.ccfType = 4;
        if (ps.ccfType > 0) {
            std::size_t p = tag.find(w1);
            ps.sccfText = vb::LTrim(tag.substr(0, p) + tag.substr(p + w1.size()));
            // The ratios of ranks 2, 4 and 6: numbers, as the calculation reads them.
            form(tag, kCcfTagLineForm, "the ratios of " + w1);
            for (std::size_t k = 1; k < words.size() && k <= 3; ++k)
                value(words[k], "the ratio of rank " + std::to_string(2 * k) + " of " + w1);
        } else {
            ps.sccfText = vb::LTrim(tag);
            return res;
        }
        if (rd.eof()) return res;
        Int16 n = whole(afterEquals(valueLine(rd.raw())), "number of correlation crystal field parameters");
        if (n != m) {
            platform::Answer a = platform::msgBox(
                "No. of CCF parameters = " + std::to_string(n) +
                    " and not equal to the no. of CF parameters. Continue?",
                platform::Buttons::OKCancel, platform::Icon::None, "Input CCF data file error");
            if (a != platform::Answer::OK || n > m) throw ReadStopped{};
        }
        for (int l = 0; l < n; ++l) {
            const std::string line = rd.raw();
            std::vector<std::string> it = items(line);
            CcfRowText r;
            r.k = item(it, 0);
            r.q = item(it, 1);
            const std::string cname = "correlation parameter B" + vb::Trim(r.k) + vb::Trim(r.q);
            form(line, kCfLineForm, cname);
            whole(r.k, "the rank k of " + cname);
            whole(r.q, "the component q of " + cname);
            r.re = item(it, 2);
            value(r.re, cname);
            if (it.size() >= 4) {
                r.im = it[3];
                r.hasIm = true;
                value(r.im, cname + " (imaginary part)");
            }
            if (vb::Val(r.k) != vb::Val(ps.cf[l].k) || vb::Val(r.q) != vb::Val(ps.cf[l].q)) {
                platform::Answer a = platform::msgBox(
                    "Incompatible k q = " + r.k + " " + r.q + " for  the row " + std::to_string(l + 1) +
                        ". Continue?",
                    platform::Buttons::OKCancel, platform::Icon::None, "Input CCF data file error");
                if (a != platform::Answer::OK) throw ReadStopped{};
            }
            ps.ccf.push_back(r);
        }
    } catch (const ReadFailure& e) {
        res.status = ParReadStatus::Failed;
        res.error = rd.lastLine() == 0 ? std::string(e.what())
                                       : "Line " + std::to_string(rd.lastLine()) + " of the parameter file (\"" +
                                             core::shownExcerpt(rd.lastLineText()) + "\"): " + e.what();
    } catch (const CountMismatch& e) {
        res.status = ParReadStatus::Failed;
        res.error = e.text;
    } catch (const FieldRefused& e) {
        res.status = ParReadStatus::Failed;
        res.error = e.text;
    } catch (const EndedEarly& e) {
        res.status = ParReadStatus::Failed;
        res.error = parEndsEarly(file, rd.lastLine(), e.what);
    } catch (const ReadStopped&) {
        res.status = ParReadStatus::Cancelled;
    }
    return res;
}

ParReadResult readParameterFile(const std::string& path, ParameterSet& out) {
    try {
        std::string bytes;
        const core::BoundedFile read = core::readFileWithin(path, core::kMaxParameterFileBytes, bytes);
        if (read.result != core::BoundedRead::Read)
            return {ParReadStatus::Failed, core::parameterFileReadProblem(read, path)};
        return readParameterText(bytes, out, path);
    } catch (const std::bad_alloc&) {
        return {ParReadStatus::Failed, "There is not enough memory to read the parameter file " + core::shownPath(path) + "."};
    }
}

std::string checkWritable(const ParameterSet& ps) {
    std::string msg;
    auto add = [&](const std::string& s) { msg += (msg.empty() ? "" : "\n") + s; };
    if (ps.ionText.find('"') != std::string::npos) add("The ion text must not contain a double quote (\").");
    if (ps.features.find('"') != std::string::npos) add("The system features must not contain a double quote (\").");
    if (ps.ionLineRest.find('"') != std::string::npos)
        add("The ion line after the system features must not contain a double quote (\").");
    if (ps.reference.find('"') != std::string::npos) add("The reference must not contain a double quote (\").");
    if (ps.ionText.find('{') != std::string::npos || ps.features.find('{') != std::string::npos ||
        ps.features.find('}') != std::string::npos)
        add("The ion text and the system features must not contain curly brackets {}.");
    auto comma = [&](const std::string& where, const std::string& s) {
        if (s.find(',') != std::string::npos)
            add(where + " holds a comma (\"" + s + "\"): use \".\" as the decimal point.");
    };
    for (int j = 0; j < 7; ++j) {
        const std::string& v = j < 5 ? ps.majorValues[j] : (j == 5 ? ps.electronsText : ps.foldText);
        comma(j < 5 ? "Free-ion parameter " + vb::Trim(ps.majorLabels[j]) : j == 5 ? "The electron count" : "The fold",
              v);
    }
    for (std::size_t i = 0; i < ps.minorValues.size(); ++i)
        comma("Other free-ion parameter " + vb::Trim(i < ps.minorNames.size() ? ps.minorNames[i] : ""),
              ps.minorNames[i] + ps.minorValues[i]);
    for (std::size_t i = 0; i < ps.cf.size(); ++i) {
        const CfRowText& r = ps.cf[i];
        comma("Crystal field entry #" + std::to_string(i + 1), r.k + r.q + r.re + r.im);
    }
    for (std::size_t i = 0; i < ps.ccf.size(); ++i)
        comma("Correlation crystal field entry #" + std::to_string(i + 1), ps.ccf[i].re + ps.ccf[i].im);
    comma("The CCF ratios", ps.sccfText);
    return msg;
}

std::string writeParameterText(const ParameterSet& ps) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    line("\"" + product::parFileHeader() + "\"");
    line("\"" + ps.ionText + " {" + ps.features + "}" + ps.ionLineRest + "\"");
    line("\"" + ps.reference + "\"");
    line("Electrostatic interaction parameters  type = " + countText(ps.esType));
    for (int j = 0; j < 5; ++j) line(labelledLine(ps.majorLabels[j], removeBlanks(ps.majorValues[j])));
    line("No. of f-shell Electrons: N =" + ps.electronsText);
    line("Fold of Symmetry: n = " + ps.foldText);
    std::size_t d = ps.minorValues.size();
    line("No. of other free-ion parameters = " + countText(static_cast<long>(d)));
    // A value's own blanks (a remark after it, a blank kept by the item split) are no part
    // of it: written trimmed, the text stays the same from save to save.
    for (std::size_t i = 0; i < d; ++i) line(labelledLine(ps.minorNames[i], vb::Trim(ps.minorValues[i])));
    const char* conv = ps.convention == 2   ? "No. of crystal field parameters in unit operators convention = "
                       : ps.convention == 1 ? "No. of crystal field parameters in Stevens' convention = "
                                            : "No. of crystal field parameters in Wybourne's convention = ";
    line(conv + countText(static_cast<long>(ps.cf.size())));
    for (const CfRowText& r : ps.cf) {
        std::string s = removeBlanks(r.k) + "  " + removeBlanks(r.q) + "  " + removeBlanks(r.re);
        if (ps.complexCF) s += "  " + removeBlanks(r.im);
        line(s);
    }
    std::string opt;
    if (ps.opimkpk) opt += "/opimkpk";
    if (ps.noss) opt += "/noss";
    if (ps.wrongrankss) opt += "/wrongrankss";
    if (ps.t2correction) opt += "/t2correction";
    if (ps.usezic) opt += "/usezic";
    if (ps.actualshell) opt += "/actualshell";
    if (ps.irnotation > 0) opt += "/IRnotation= " + std::to_string(ps.irnotation) + " ";
    if (ps.eunit > 1) opt += "/Eunit=" + std::to_string(ps.eunit) + " ";
    if (ps.cubiccf) opt += "/cubiccf ";
    opt += "/ptgp= " + std::to_string(ps.ptgp < 0 ? 0 : ps.ptgp) + " ";
    if (ps.spinmmin >= 0) opt += "/spinmmin= " + std::to_string(ps.spinmmin) + " ";
    static const char* typeWords[] = {"", "/sccf", "/lccf", "/occf-g(K)10A", "/occf-g(K)10B"};
    static const char* tags[] = {"", "ck ", "dk ", "g(K)10A ", "g(K)10B "};
    if (ps.ccfType >= 1 && ps.ccfType <= 4) {
        opt += std::string("/ccf") + typeWords[ps.ccfType];
        line(opt);
        line(labelledLine(tags[ps.ccfType], ps.sccfText));
        line(std::string("No. of ") + kCcfTypeTexts[ps.ccfType] + " parameters = " +
             countText(static_cast<long>(ps.cf.size())));
        for (std::size_t i = 0; i < ps.cf.size(); ++i) {
            CcfRowText r = i < ps.ccf.size() ? ps.ccf[i] : CcfRowText{};
            // A row the file did not give (a tag line without rows) is written as 0, which
            // the reader takes back: every row it reads has its value.
            auto value = [](const std::string& v) {
                const std::string t = removeBlanks(v);
                return t.empty() ? std::string("0") : t;
            };
            std::string s = removeBlanks(ps.cf[i].k) + "  " + removeBlanks(ps.cf[i].q) + "    " + value(r.re);
            if (ps.complexCF) s += "  " + value(r.im);
            line(s);
        }
    } else {
        line(opt);
    }
    return out;
}

std::string writeFileAtomically(const std::string& path, const std::string& text) {
    return platform::writeFileAtomically(path, text);
}

}  // namespace input
