// parfile.cpp - reader and writer of the parameter file (.par): every line is a field
// (quotes dropped, a comma ends it); items cut by splitlineitems; CR LF line ends.
#include "input/model/parfile.h"

#include <algorithm>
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
#include "input/model/parread.h"
#include "input/model/splitlineitems.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace input {

// Turns the text of a parameter file into a ParameterSet and such a set back into text.
// readParameterFile loads the bytes within a size limit; readParameterText has them cut into lines
// by readParameterLines, then takes the parts in file order and fills the set, and what it throws
// on the way becomes the status and error of its result. The helpers for words, fields and lines
// report a problem as text instead of throwing. writeParameterText does not check its input, so
// checkWritable has to be asked beforehand whether the line format can carry the set.
const std::array<const char*, 5> kCcfTypeTexts = {"CCF Type", "SCCF", "LCCF", "OCCF-g(K)10A",
                                                  "OCCF-g(K)10B"};

namespace {

const char* kDshellRefusal =
    "The input parameters are appropriate only for a d-shell ion instead of a f-shell ion for this "
    "Orvalin package.  Abort input of parameters!";

// A failure at a line of the file, shown with the line (none: `line.no` is 0).
struct ReadFailure {
    ReadFailure(ParLine l, std::string w) : line(std::move(l)), what(std::move(w)) {}
    ParLine line;
    std::string what;
};
struct ReadStopped {};  // refusal or cancel: no error box
struct FieldRefused {   // a line refused in words that name file, line, field and word
    std::string text;
};

bool has(const std::string& s, const char* w) { return s.find(w) != std::string::npos; }


}  // namespace

// Peels the word from its end: first the name of the parameter it multiplies, then a closing
// bracket with the uncertainty; what is left must be a number. With ratioOf "M0", "0.56M0" gives
// 0.56 with multiple set, and "12.5(0.3)" gives 12.5 with uncertainty 0.3. A null ratioOf means
// that no multiple is accepted.
ParValue readParValue(const std::string& word, const char* ratioOf) {
    ParValue r;
    std::string w = vb::Trim(word);
    // A multiple of another parameter: the factor before the parameter's name.
    if (ratioOf && w.size() > std::strlen(ratioOf)) {
        std::string tail = w.substr(w.size() - std::strlen(ratioOf));
        for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Only the word's tail is raised to capitals, so ratioOf must be given in capitals. A word
        // that is nothing but the name is left whole by the size test above and goes on to the
        // number check as it stands.
        if (tail == ratioOf) {
            w.resize(w.size() - std::strlen(ratioOf));
            r.multiple = true;
        }
    }
    // The uncertainty in parentheses that closes the word.
    std::string number = w, inside;
    const std::size_t open = w.find('(');
    // Something must stand before the bracket: "(0.3)" is not split and is judged whole as a
    // number.
    if (open != std::string::npos && open >= 1 && w.back() == ')') {
        number = w.substr(0, open);
        inside = w.substr(open + 1, w.size() - open - 2);
    }
    const core::NumberField n = core::readNumberField(number, core::kParameterBound);
    bool insideOk = true;
    if (n.ok && number != w) {
        // Digits and points only, so a signed uncertainty or one with an exponent, such as "1e-2",
        // is refused even though the number reader might take it. An empty pair of brackets is
        // refused too.
        insideOk = !inside.empty() && inside.find_first_not_of("0123456789.") == std::string::npos;
        const core::NumberField u = insideOk ? core::readNumberField(inside, core::kParameterBound) : core::NumberField{};
        insideOk = u.ok;
        r.uncertainty = u.value;
    }
    // A word that is not a number is named whole (the part judged may be only the number
    // before "(" or before the name of the parameter it multiplies).
    if (!n.ok) {
        const std::string whole = vb::Trim(word);
        r.problem = number == whole || n.problem.find(" is not a number") == std::string::npos
                        ? n.problem
                        : core::quotedWord(whole) + " is not a number";
        r.multiple = false;
        return r;
    }
    if (!insideOk) {
        r.problem = core::quotedWord(vb::Trim(word)) + " is not a number";
        r.multiple = false;
        return r;
    }
    r.ok = true;
    r.value = n.value;
    return r;
}

// The result can go straight into readParValue as ratioOf: it is in capitals, and null stands for
// a parameter that cannot be a multiple. M0 and P2, the bases themselves, give null.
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
    // Without `rounded`, 3.5 is refused here; with it, a fraction is left to wholeNumberWithin.
    if (!rounded && n.value != std::floor(n.value)) {
        r.problem = core::quotedWord(vb::Trim(field)) + " is not a whole number";
        return r;
    }
    // The limits are those of a 16-bit integer, because readParameterText narrows the value to
    // Int16 without a further test.
    const std::optional<long long> v = core::wholeNumberWithin(n.value, -32768, 32767);
    if (!v) {
        r.problem = core::quotedWord(vb::Trim(field)) + " lies outside -32768 to 32767";
        return r;
    }
    r.ok = true;
    r.value = *v;
    return r;
}

// Names the file by its last path component, or by the path as given when it has none. A lastLine
// of 0 or less means that no line with text was met, which changes the wording.
std::string parEndsEarly(const std::string& file, int lastLine, const std::string& what) {
    std::string name = std::filesystem::path(file).filename().string();
    if (name.empty()) name = file.empty() ? std::string("The parameter file") : file;
    return (lastLine <= 0 ? name + " holds nothing but blank lines" : name + " ends after line " + std::to_string(lastLine)) + ", where " +
           what + " belongs: it holds no whole parameter set, and nothing of it was taken.";
}

// `at` is the place of the lone sign; the word after it must exist, since both are read without a
// range check.
std::string parSignApartProblem(const std::vector<std::string>& words, int at) {
    return core::quotedWord(words[at] + " " + words[at + 1]) + " is not a number: a blank parts the sign " +
           core::quotedWord(words[at]) + " from its digits " + core::quotedWord(words[at + 1]);
}

std::string parLineProblem(const std::string& line, const char* form) {
    const core::LineWords w = core::readLineWords(line, form);
    return w.ok ? std::string() : w.problem;
}

std::string parFieldRefusal(const std::string& file, long long line, const std::string& field,
                            const std::string& problem) {
    return core::numberFieldRefusal(file, line, field, problem);
}

// "Er3+ {LaCl3}note" gives the ion "Er3+", the features "LaCl3" and the rest "note". Without a
// closing brace the features run to the end of the line and the rest is empty.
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
    // An empty pair of braces counts as no features, and the writer produces just that for a set
    // without any.
    r.featuresRead = !r.features.empty();
    return r;
}

// Tells a crystal-field row from an option line: at least two words, none beginning with "/". "2 0
// 150" is a row, "/noss /usezic" is not.
bool isCfRowLine(const std::string& line) {
    const std::vector<std::string> w = splitBlankWords(line);
    // Whatever its first word: a malformed k or q ("(640)", "e5", a minus sign of another
    // script) is the row's own fault, not the count's.
    return w.size() >= 2 && std::none_of(w.begin(), w.end(), [](const std::string& x) { return x[0] == '/'; });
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

// Keeps a place for the sign, as Visual Basic prints numbers: 5 gives " 5 " and -5 gives "-5 ".
std::string countText(long n) {
    return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
}

// Pads to the next multiple of 14 that lies beyond the label. A label of 4 characters is followed
// by 10 blanks, one of 14 characters by 14, so at least one blank parts label and value.
std::string labelledLine(const std::string& label, const std::string& value) {
    std::size_t n = label.size();
    std::size_t col = 14 * (n / 14 + 1);
    return label + std::string(col - n, ' ') + value;
}

// Rows 11, 12, 14 and 15 start as multiples of M0 or P2, in agreement with parRatioBase for the
// names minorPositionName gives them. A row outside 1..15 gives an empty text, not "0".
std::string minorSaveDefault(int row) {
    switch (row) {
        case 11: return "0.56M0";
        case 12: return "0.38M0";
        case 14: return " 0.75P2";
        case 15: return "0.5P2";
        default: return row >= 1 && row <= 15 ? "0" : "";
    }
}

// The names end in a blank, the same form in which readParameterText stores a label it has read.
// Entry 0 only fills the place, since rows count from 1.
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

// Writes into ps part by part, so after a failure, a refusal or a cancel ps holds a mixture of new
// and former values. A caller that wants to keep its set must pass a separate one and look at the
// status first.
ParReadResult readParameterText(const std::string& bytes, ParameterSet& ps, const std::string& file) {
    ParReadResult res;
    // Not a text (control bytes, nothing at all): refused as a whole, naming the line.
    if (const std::string problem = core::textFileProblem(bytes); !problem.empty()) {
        res.status = ParReadStatus::Failed;
        res.error = "The parameter file cannot be read. " + problem;
        return res;
    }
    // The window takes every line at its place; what it does with the set beyond the calculation:
    // an electrostatic code other than 0, 1 or 2, a negative count, a point group beyond the list
    // and the end of the file before the crystal-field count stop it; the correlation count and
    // the correlation lines are asked about (Continue?) where they do not match the crystal field.
    const ParFileRead f = readParameterLines(core::plainText(bytes), file, ParBlankLines::AtTheirPlace);
    // Where the reading stopped, the window stops, in the words of both readers or its own.
    auto reached = [&](ParPart part, int index = 0, bool ownCountCheckFollows = false) {
        // Does nothing unless the line reader stopped at exactly this part and index, so it must
        // be called before the part's lines are used. With ownCountCheckFollows an unusable count
        // is let through once: the caller's check then words the refusal, and a second call
        // without the flag stops whatever that check let pass.
        if (!f.stoppedAt(part, index) || (ownCountCheckFollows && f.stop == ParStop::CountUnusable)) return;
        switch (f.stop) {
            case ParStop::Refused: throw FieldRefused{f.refusal};
            case ParStop::Ended:
                if (!f.refusal.empty()) throw FieldRefused{f.refusal};
                throw ReadFailure(f.lastRead, "Input past end of file");
            case ParStop::ShortRow:
                // An empty line and a line with too few items stop at the same place but get
                // different messages.
                throw ReadFailure(f.stopLine, splitlineitems(f.stopLine.raw).empty()
                                                  ? "Invalid procedure call or argument (empty line)"
                                                  : "Subscript out of range");
            default: throw ReadFailure(f.stopLine, "Invalid count");
        }
    };
    auto whole = [&](const ParLine& line, const std::string& text, const std::string& field, bool rounded = false) {
        const ParWhole w = readParWhole(text, rounded);
        if (!w.ok) throw FieldRefused{parFieldRefusal(file, line.no, field, w.problem)};
        // The narrowing loses nothing, because readParWhole has already bounded the value to 16
        // bits.
        return static_cast<Int16>(w.value);
    };
    // A crystal-field or correlation line as its cell texts: each item but the last keeps the
    // blank that ended it.
    auto cells = [](const ParRowLine& row, std::string& k, std::string& q, std::string& re, std::string& im, bool& hasIm) {
        k = row.kWord() + " ";
        q = row.qWord() + " ";
        hasIm = row.hasIm;
        re = row.line.words[2] + (hasIm ? " " : "");
        im = hasIm ? row.line.words[3] : std::string();
    };
    try {
        // Version and product.
        reached(ParPart::Header);
        ps.version = f.version;
        // Only a version 2 header is tested. The message box has told the user the reason, so the
        // result carries the status Refused without an error text.
        if (f.version == 2 && product::isDshellHeader(f.header.text)) {
            platform::msgBox(kDshellRefusal, platform::Buttons::OK, platform::Icon::Critical, "Wrong set of input parameters");
            res.status = ParReadStatus::Refused;
            return res;
        }
        // Ion line and reference.
        reached(ParPart::Ion);
        const IonLine ion = splitIonLine(f.ion.text);
        ps.ionText = ion.ion;
        ps.featuresRead = ion.featuresRead;
        ps.features = ion.features;
        ps.ionLineRest = ion.rest;
        reached(ParPart::Reference);
        ps.reference = f.reference.text;
        // Electrostatic type.
        reached(ParPart::EsType);
        Int16 type = whole(f.esType, parNumberText(f.esType.text), "electrostatic form code");
        if (type < 0 || type > 2) throw ReadFailure(f.esType, "Invalid electrostatic parameter type " + std::to_string(type));
        ps.esType = type;
        // Major free-ion lines: a label item keeps the blank that ended it.
        for (int j = 0; j < 5; ++j) {
            reached(ParPart::Major, j);
            const ParFreeIonLine& l = f.major[j];
            // Records whether the file gave a label. Where it did not, the label already in ps
            // stays, so the caller's defaults survive.
            ps.majorLabelRead[j] = !l.name.empty();
            if (!l.name.empty()) ps.majorLabels[j] = l.name + " ";
            ps.majorValues[j] = l.line.words[1];
        }
        // The line is still read, to keep the following lines in place, but in version 1 its value
        // is dropped.
        if (ps.version == 1) ps.majorValues[0] = "0";
        // Electron count and fold. The writer's label ends in a blank before the fold,
        // which is no part of the fold's text (so the text does not grow at every save).
        reached(ParPart::Electrons);
        ps.electronsText = parNumberText(f.electrons.text);
        // Called for its refusal only: the number is dropped and the set keeps the text.
        whole(f.electrons, ps.electronsText, "number of electrons");
        reached(ParPart::Fold);
        ps.foldText = vb::LTrim(parNumberText(f.fold.text));
        whole(f.fold, ps.foldText, "fold of the rotational site-symmetry");
        // Other free-ion parameters.
        reached(ParPart::MinorCount, 0, true);
        Int16 d = whole(f.minorCount, parNumberText(f.minorCount.text), "number of other free-ion parameters");
        if (d < 0) throw ReadFailure(f.minorCount, "Invalid count of other free-ion parameters");
        reached(ParPart::MinorCount);
        // Both lists get their full length here. A line without a name then leaves an empty name
        // at its place, and checkWritable and writeParameterText can index the two lists together.
        ps.minorNames.assign(d, "");
        ps.minorValues.assign(d, "");
        for (int i = 0; i < d; ++i) {
            reached(ParPart::Minor, i);
            const ParFreeIonLine& l = f.minor[i];
            if (!l.name.empty()) ps.minorNames[i] = l.name + " ";
            ps.minorValues[i] = l.line.words[1];
        }
        // Crystal-field parameters: the window needs the count line.
        reached(ParPart::CfCount, 0, true);
        if (!f.cfCount.read())
            throw FieldRefused{parEndsEarly(file, f.lastRead.no, "the count of crystal-field parameters")};
        const std::string& countLine = f.cfCount.text;
        Int16 m = whole(f.cfCount, parNumberText(countLine), "number of crystal field parameters");
        if (m < 0) throw ReadFailure(f.cfCount, "Invalid count of crystal field parameters");
        reached(ParPart::CfCount);
        // The convention is recognised by words in the count line, so the texts written by
        // writeParameterText must keep "unit operator" and "Stevens". Any other wording counts as
        // Wybourne, and version 1 is not asked at all.
        if (ps.version == 2)
            ps.convention = has(countLine, "unit operator") ? 2 : has(countLine, "Stevens") ? 1 : 0;
        else
            ps.convention = 0;
        ps.cf.assign(m, {});
        ps.complexCF = false;
        for (int j = 0; j < m; ++j) {
            reached(ParPart::Cf, j);
            CfRowText& r = ps.cf[j];
            cells(f.cf[j], r.k, r.q, r.re, r.im, r.hasIm);
            // One row with an imaginary part makes the whole set complex; the writer then adds
            // that column to each row.
            if (r.hasIm) ps.complexCF = true;
        }
        // Option line.
        reached(ParPart::Option);
        // A file may end after the crystal-field rows. The read then succeeds, and the option and
        // correlation members of ps keep what they held before the call.
        if (!f.option.read()) return res;
        const std::string& opt = f.option.text;
        ps.hasOptionLine = true;
        ps.opimkpk = has(opt, "/opimkpk");
        ps.wrongrankss = has(opt, "/wrongrankss");
        ps.noss = has(opt, "/noss");
        ps.usezic = has(opt, "/usezic");
        // 1 is the default and has no word in the file. Should several unit words stand in the
        // line, the highest number wins, because the tests run upward.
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
        // Item 2 of the option line from the word's first character on.
        auto optionNumber = [&](const char* word) {
            // The number is the item after the word, as in "/ptgp= 12 ", which is why
            // writeParameterText puts a blank behind the equals sign. Call it only once has() has
            // found the word: otherwise find gives npos and substr throws an exception that is not
            // caught below.
            const std::vector<std::string> it = splitlineitems(opt.substr(opt.find(word)));
            if (it.size() < 2) throw ReadFailure(f.option, "Subscript out of range");
            return whole(f.option, it[1], word, true);
        };
        if (has(opt, "/IRnotation=")) {
            Int16 n = optionNumber("/IRnotation=");
            // A notation outside 1..4 quietly becomes 1, whereas a point group outside its range
            // stops the reading.
            ps.irnotation = (n >= 1 && n <= 4) ? n : 1;
        }
        ps.cubiccf = has(opt, "/cubiccf");
        // -1 stands for no group word in the line. A 0 is accepted here, but the writer leaves it
        // out.
        ps.ptgp = -1;
        if (has(opt, "/ptgp=")) {
            Int16 g = optionNumber("/ptgp=");
            if (g < 0 || g > 34) throw ReadFailure(f.option, "Invalid point group number " + std::to_string(g));
            ps.ptgp = g;
        }
        ps.spinmmin = -1;
        if (has(opt, "/spinmmin=")) ps.spinmmin = optionNumber("/spinmmin=");
        // Correlation crystal field.
        ps.ccfType = 0;
        // This word alone decides whether the lines after the option line are looked at.
        ps.ccfWordPresent = has(opt, "/ccf");
        ps.sccfText.clear();
        ps.ccf.clear();
        if (!ps.ccfWordPresent) return res;
        reached(ParPart::Tag);
        const std::string& tag = f.tag.raw;
        const std::string& w1 = f.tagWord;
        // The codes 1 to 4 are also the indices into kCcfTypeTexts and into the writer's typeWords
        // and tags, so the orders must stay the same.
        if (w1 == "ck") ps.ccfType = 1;
        else if (w1 == "dk") ps.ccfType = 2;
        else if (w1 == "g(K)10A") ps.ccfType = 3;
        else if (w1 == "g(K)10B") ps.ccfType = 4;
        if (ps.ccfType == 0) {
            // Any other first word: no correlation crystal field for the window.
            ps.sccfText = vb::LTrim(tag);
            return res;
        }
        // Cuts the type word out and keeps the rest of the line as the ratio text: "ck 1 0.5"
        // leaves "1 0.5".
        const std::size_t p = tag.find(w1);
        ps.sccfText = vb::LTrim(tag.substr(0, p) + tag.substr(p + w1.size()));
        reached(ParPart::CcfCount, 0, true);
        // A tag line with nothing after it is accepted: the type is kept and ccf stays empty, and
        // the writer later fills such rows with 0.
        if (!f.ccfCount.read()) return res;
        Int16 n = whole(f.ccfCount, parNumberText(f.ccfCount.text), "number of correlation crystal field parameters");
        reached(ParPart::CcfCount);
        if (n != m) {
            platform::Answer a = platform::msgBox(
                "No. of CCF parameters = " + std::to_string(n) +
                    " and not equal to the no. of CF parameters. Continue?",
                platform::Buttons::OKCancel, platform::Icon::None, "Input CCF data file error");
            // More rows than the crystal field has cannot be accepted even with OK, since row l is
            // compared with ps.cf[l] below. Fewer rows pass if the user agrees.
            if (a != platform::Answer::OK || n > m) throw ReadStopped{};
        }
        for (int l = 0; l < n; ++l) {
            reached(ParPart::Ccf, l);
            CcfRowText r;
            cells(f.ccf[l], r.k, r.q, r.re, r.im, r.hasIm);
            // k and q are compared as numbers, so differing blanks do not matter. After OK the row
            // is stored with its own k and q, but the writer takes those of the crystal-field row.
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
        res.error = e.line.no == 0 ? e.what
                                   : "Line " + std::to_string(e.line.no) + " of the parameter file (\"" +
                                         core::shownExcerpt(e.line.raw) + "\"): " + e.what;
    } catch (const FieldRefused& e) {
        res.status = ParReadStatus::Failed;
        res.error = e.text;
    } catch (const ReadStopped&) {
        // The user has just answered a box, so no error text is added.
        res.status = ParReadStatus::Cancelled;
    }
    return res;
}

ParReadResult readParameterFile(const std::string& path, ParameterSet& out) {
    // The try block covers both loading and parsing, so running out of memory in either comes back
    // as an ordinary failure that names the file.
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

// Gathers every finding, one to a line, instead of stopping at the first. An empty result means
// that none of these checks objected.
std::string checkWritable(const ParameterSet& ps) {
    std::string msg;
    auto add = [&](const std::string& s) { msg += (msg.empty() ? "" : "\n") + s; };
    // These texts are written between double quotes, and the reader drops quotes, so one inside
    // the text would be lost.
    if (ps.ionText.find('"') != std::string::npos) add("The ion text must not contain a double quote (\").");
    if (ps.features.find('"') != std::string::npos) add("The system features must not contain a double quote (\").");
    if (ps.ionLineRest.find('"') != std::string::npos)
        add("The ion line after the system features must not contain a double quote (\").");
    if (ps.reference.find('"') != std::string::npos) add("The reference must not contain a double quote (\").");
    // splitIonLine cuts at the first "{" and the first "}" after it, so a brace in the ion or the
    // features would shift the cut. The rest of the ion line may hold braces, because it follows
    // the closing one.
    if (ps.ionText.find('{') != std::string::npos || ps.features.find('{') != std::string::npos ||
        ps.features.find('}') != std::string::npos)
        add("The ion text and the system features must not contain curly brackets {}.");
    auto comma = [&](const std::string& where, const std::string& s) {
        // A comma ends a field when the file is read, so "1,5" would come back cut short.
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

// The lines are read back by their place, so their order here must match the order in which
// readParameterText takes the parts.
std::string writeParameterText(const ParameterSet& ps) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    line("\"" + product::parFileHeader() + "\"");
    // The braces are written even without features; without them the rest of the line would come
    // back as part of the ion text. The blank before "{" is trimmed off again on reading.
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
    // The words a calculation reads as the window holds them: the notation is read with a group
    // only, and a set without a group has no "/ptgp=" (the calculation has no group 0); the
    // cubic crystal field is the cubic mode, whatever the group.
    const bool group = ps.ptgp >= 1;
    // The blank after the number keeps the next option word from running into it.
    if (ps.irnotation > 0 && group) opt += "/IRnotation= " + std::to_string(ps.irnotation) + " ";
    if (ps.eunit > 1) opt += "/Eunit=" + std::to_string(ps.eunit) + " ";
    if (ps.cubiccf) opt += "/cubiccf ";
    if (group) opt += "/ptgp= " + std::to_string(ps.ptgp) + " ";
    if (ps.spinmmin >= 0) opt += "/spinmmin= " + std::to_string(ps.spinmmin) + " ";
    static const char* typeWords[] = {"", "/sccf", "/lccf", "/occf-g(K)10A", "/occf-g(K)10B"};
    static const char* tags[] = {"", "ck ", "dk ", "g(K)10A ", "g(K)10B "};
    if (ps.ccfType >= 1 && ps.ccfType <= 4) {
        // The reader looks only for "/ccf" and takes the type from the tag line that follows, so
        // the second word does not decide the type on reading.
        opt += std::string("/ccf") + typeWords[ps.ccfType];
        line(opt);
        line(labelledLine(tags[ps.ccfType], ps.sccfText));
        // The count is that of the crystal-field rows, not of ps.ccf, because the loop below
        // writes one line for each of them. On reading, the two counts then agree and no question
        // is asked.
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
            // k and q come from the crystal-field row, so the reader's comparison of the two finds
            // no difference, even for rows that ps.ccf does not hold.
            std::string s = removeBlanks(ps.cf[i].k) + "  " + removeBlanks(ps.cf[i].q) + "    " + value(r.re);
            if (ps.complexCF) s += "  " + value(r.im);
            line(s);
        }
    } else {
        // The line is written even when no option is set; the file then ends in an empty line.
        line(opt);
    }
    return out;
}

std::string writeFileAtomically(const std::string& path, const std::string& text) {
    return platform::writeFileAtomically(path, text);
}

}  // namespace input
