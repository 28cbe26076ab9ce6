// parread.cpp - the one reader of the parameter file: the lines of a set in their order, each
// item line split once by its form and its number words judged before the next line is taken.
#include "input/model/parread.h"

#include <algorithm>

#include "core/cfrank.h"
#include "core/inputchecks.h"
#include "core/product.h"
#include "input/model/splitlineitems.h"
#include "platform/vbtext.h"

namespace input {

namespace {

struct Stopped {
    ParStop kind;
    std::string refusal;
};

// A line of numbers is read whole, without its outer blanks: a comma inside a number ("1,5")
// is no end of the field that drops the rest of the line, but a word that is not a number.
std::string valueLine(const std::string& raw) {
    const std::size_t i = raw.find_first_not_of(" \t");
    if (i == std::string::npos) return "";
    if (raw[i] == '"') return readField(raw);
    return raw.substr(i, raw.find_last_not_of(" \t") + 1 - i);
}

// The first word of `words` that is a sign alone with a word after it ("+ 5"): a blank parts
// the sign from its digits, and the word the line rule would name (one too many at the end) is
// sound. -1 when there is none.
int signApart(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "+" || words[i] == "-") return static_cast<int>(i);
    return -1;
}
std::string signApartProblem(const std::vector<std::string>& words, int at) { return parSignApartProblem(words, at); }

bool isBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The lines of the text and the place of the next one.
class Lines {
public:
    Lines(const std::string& text, ParBlankLines blanks) : blanks_(blanks) {
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t end = text.find('\n', from);
            lines_.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
            if (end == std::string::npos) break;
            from = end + 1;
        }
    }
    // No line is left.
    bool noLine() const { return pos_ >= lines_.size(); }
    // No line is left where a line of the set could stand: for the reader that passes over blank
    // lines, nothing but blank lines is left.
    bool ended() const {
        if (blanks_ == ParBlankLines::AtTheirPlace) return noLine();
        for (std::size_t i = pos_; i < lines_.size(); ++i)
            if (!isBlank(lines_[i])) return false;
        return true;
    }
    // The next line, not taken ("" where the set has ended).
    std::string peek() const { return ended() ? std::string() : lines_[pos_]; }
    // The next line as it stands.
    ParLine take() {
        last_ = {static_cast<int>(pos_ + 1), lines_[pos_], lines_[pos_], {}};
        ++pos_;
        return last_;
    }
    // The next line where a field belongs (for the reader that passes over them, after the blank lines).
    ParLine takeField() {
        if (blanks_ == ParBlankLines::PassedOver)
            while (!noLine() && isBlank(lines_[pos_])) ++pos_;
        return take();
    }
    const ParLine& last() const { return last_; }
    // The first line from the next one on that is not blank, not taken (no line: `no` 0).
    ParLine firstFilled() const {
        for (std::size_t i = pos_; i < lines_.size(); ++i)
            if (!isBlank(lines_[i])) return {static_cast<int>(i + 1), lines_[i], lines_[i], {}};
        return {};
    }

private:
    ParBlankLines blanks_;
    std::vector<std::string> lines_;
    std::size_t pos_ = 0;
    ParLine last_;
};

}  // namespace

std::string parNumberText(const std::string& line) {
    const std::size_t p = line.find('=');
    return p == std::string::npos ? line : line.substr(p + 1);
}

ParFileRead readParameterLines(const std::string& text, const std::string& file, ParBlankLines blanks) {
    ParFileRead r;
    Lines lines(text, blanks);
    auto at = [&](ParPart part, int index = 0) {
        r.stopPart = part;
        r.stopIndex = index;
        r.stopLine = {};
    };
    // The line refuses the file for one of its fields.
    auto refuse = [&](const ParLine& line, const std::string& field, const std::string& problem, bool word = true) {
        r.stopLine = line;
        r.refusedWord = word;
        throw Stopped{ParStop::Refused, parFieldRefusal(file, line.no, field, problem)};
    };
    // The next line where a field belongs, or the refusal of a file that ends before it.
    auto fieldLine = [&](const std::string& what) {
        if (lines.ended()) throw Stopped{ParStop::Ended, parEndsEarly(file, lines.last().no, what)};
        return lines.takeField();
    };
    // A count that says how many lines follow: a whole number from 0 (from `lowest`) to 32767.
    auto count = [&](const ParLine& line, long long lowest) {
        const ParWhole n = readParWhole(parNumberText(line.text));
        if (!n.ok || n.value < lowest) {
            r.stopLine = line;
            throw Stopped{ParStop::CountUnusable, {}};
        }
        return static_cast<int>(std::max(0LL, n.value));
    };
    // A line "k q re [im]" of the crystal field (`prefix` "") or of the correlation crystal
    // field (`prefix` "correlation parameter ").
    auto row = [&](ParLine line, const std::string& words, const std::string& prefix) {
        const std::vector<std::string> raw = splitBlankWords(words);
        const std::string name = prefix + "B" + raw[0] + raw[1];
        if (const int at = signApart(raw); at >= 0 && at < 4) {
            static const char* const fields[] = {"the rank k of ", "the component q of ", "", ""};
            refuse(line, fields[at] + name + (at == 3 ? " (imaginary part)" : ""), signApartProblem(raw, at), false);
        }
        const core::LineWords w = core::readLineWords(words, kCfLineForm);
        if (!w.ok) refuse(line, name, w.problem, false);
        line.words = w.words;
        ParRowLine out;
        const ParWhole k = readParWhole(w[0]);
        if (!k.ok) refuse(line, "the rank k of " + name, k.problem);
        const ParWhole q = readParWhole(w[1]);
        if (!q.ok) refuse(line, "the component q of " + name, q.problem);
        // A crystal-field row names an operator of the shell: the rank rule of every reader.
        if (prefix.empty()) {
            if (const std::string why = core::cfRankProblem(k.value); !why.empty()) refuse(line, "the rank k of " + name, why);
            if (const std::string why = core::cfComponentProblem(k.value, q.value); !why.empty())
                refuse(line, "the component q of " + name, why);
        }
        out.k = k.value;
        out.q = q.value;
        out.re = readParValue(w[2]);
        if (!out.re.ok) refuse(line, name, out.re.problem);
        out.hasIm = w.has(3);
        if (out.hasIm) {
            out.im = readParValue(w[3]);
            if (!out.im.ok) refuse(line, name + " (imaginary part)", out.im.problem);
        }
        out.line = std::move(line);
        return out;
    };
    // A line "[name] value" of the free ion; `position` names the parameter of a line of the value
    // alone, `numbered` the line in a refusal where neither does.
    auto freeIon = [&](ParLine line, const std::string& words, const std::string& position, const std::string& numbered,
                       bool ratios) {
        const std::vector<std::string> raw = splitBlankWords(words);
        if (signApart(raw) == 1) refuse(line, raw[0], signApartProblem(raw, 1), false);
        const core::LineWords w = core::readLineWords(words, kFreeIonLineForm);
        if (!w.ok) refuse(line, raw.size() >= 2 ? raw[0] : numbered, w.problem, false);
        line.words = w.words;
        ParFreeIonLine out;
        out.name = w[0];
        std::string field = out.name.empty() ? vb::Trim(position) : out.name;
        if (field.empty()) field = numbered;
        out.value = readParValue(w[1], ratios ? parRatioBase(field) : nullptr);
        if (!out.value.ok) refuse(line, field, out.value.problem);
        out.line = std::move(line);
        return out;
    };
    try {
        // Version and product, ion line, reference.
        at(ParPart::Header);
        ParLine first = fieldLine("the header");
        first.text = readField(first.text);
        if (product::isVersion2Header(first.text)) {
            r.version = 2;
            r.header = first;
            at(ParPart::Ion);
            r.ion = fieldLine("the ion line");
            r.ion.text = readField(r.ion.text);
        } else {
            r.ion = first;
        }
        at(ParPart::Reference);
        r.reference = fieldLine("the reference");
        r.reference.text = readField(r.reference.text);
        // Electrostatic type; the five major free-ion lines.
        at(ParPart::EsType);
        r.esType = fieldLine("the electrostatic type");
        r.esType.text = valueLine(r.esType.text);
        for (int j = 0; j < 5; ++j) {
            at(ParPart::Major, j);
            const std::string numbered = "free-ion parameter " + std::to_string(j + 1);
            ParLine line = fieldLine(numbered);
            line.text = valueLine(line.text);
            r.major[j] = freeIon(line, line.text, "", numbered, false);
        }
        // Electron count, fold, the other free-ion lines.
        at(ParPart::Electrons);
        r.electrons = fieldLine("the number of electrons");
        r.electrons.text = valueLine(r.electrons.text);
        at(ParPart::Fold);
        r.fold = fieldLine("the fold of the rotational site-symmetry");
        r.fold.text = valueLine(r.fold.text);
        at(ParPart::MinorCount);
        r.minorCount = fieldLine("the number of other free-ion parameters");
        r.minorCount.text = valueLine(r.minorCount.text);
        const int d = count(r.minorCount, 0);
        for (int i = 0; i < d; ++i) {
            at(ParPart::Minor, i);
            if (lines.ended())
                throw Stopped{ParStop::Ended, parEndsEarly(file, lines.last().no,
                                                           "other free-ion parameter " + std::to_string(i + 1) + " of the " +
                                                               std::to_string(d) + " that line " +
                                                               std::to_string(r.minorCount.no) + " declares")};
            ParLine line = lines.take();
            const std::string words = valueLine(line.text);
            r.minor.push_back(freeIon(line, words, minorPositionName(i + 1), "other free-ion parameter " + std::to_string(i + 1), true));
        }
        // The crystal field; the file may end before it.
        at(ParPart::CfCount);
        if (lines.ended()) {
            at(ParPart::End);
            r.lastRead = lines.last();
            return r;
        }
        r.cfCount = lines.takeField();
        r.cfCount.text = valueLine(r.cfCount.text);
        const int m = count(r.cfCount, 0);
        for (int j = 0; j < m; ++j) {
            at(ParPart::Cf, j);
            // Fewer rows than the count: the option line or the end of the file comes first.
            if (!isCfRowLine(readField(lines.peek()))) {
                // A line of words none of which is an option word stands where a row belongs: a
                // row whose field a comma or quotes cut ("6,4  4  -408", "\"640\"  0  -200") or
                // the tail of a number split across the line end, refused for its word.
                // Blank lines between change nothing: the line judged is the next that holds words.
                const ParLine next = lines.firstFilled();
                const std::vector<std::string> raw = next.read() ? splitBlankWords(next.raw) : std::vector<std::string>{};
                const std::vector<std::string> field = next.read() ? splitBlankWords(readField(next.raw)) : std::vector<std::string>{};
                auto optionWord = [](const std::string& w) { return w[0] == '/'; };
                if (!raw.empty() && std::none_of(raw.begin(), raw.end(), optionWord) &&
                    std::none_of(field.begin(), field.end(), optionWord)) {
                    const std::string name = "B" + raw[0] + (raw.size() > 1 ? raw[1] : std::string());
                    if (const ParWhole k = readParWhole(raw[0]); !k.ok) refuse(next, "the rank k of " + name, k.problem);
                    if (const std::string problem = parLineProblem(next.raw, kCfLineForm); !problem.empty())
                        refuse(next, name, problem, false);
                    // A sound row after a blank line: the blank line stands where a row belongs.
                    if (isBlank(lines.peek())) refuse(lines.take(), "crystal-field row " + std::to_string(j + 1),
                           "the line is blank, where a row of the " + std::to_string(m) + " that line " +
                               std::to_string(r.cfCount.no) + " declares belongs",
                           false);
                }
                throw Stopped{ParStop::Refused, cfCountMismatch(r.cfCount.no, m, j)};
            }
            ParLine line = lines.take();
            const std::string words = valueLine(line.text);
            r.cf.push_back(row(line, words, ""));
        }
        // The option line, the next line that holds words in both readers (blank lines before it
        // change nothing, so that both read the same options); the file may end before it.
        at(ParPart::Option);
        if (!lines.firstFilled().read()) {
            at(ParPart::End);
            r.lastRead = lines.last();
            return r;
        }
        while (isBlank(lines.peek())) lines.take();
        ParLine option = lines.take();
        // More rows than the count: the option line would be one of them.
        if (isCfRowLine(readField(option.text))) {
            int held = m + 1;
            while (!lines.ended() && isCfRowLine(readField(lines.peek()))) {
                lines.take();
                ++held;
            }
            throw Stopped{ParStop::Refused, cfCountMismatch(r.cfCount.no, m, held)};
        }
        option.text = valueLine(option.text);
        // The option line holds option words ("/noss", "/ptgp= 26 "): a line of other words only
        // is no option line (the tail of a number split across the line end before it, say).
        const std::vector<std::string> words = splitBlankWords(option.text);
        if (!words.empty() && std::none_of(words.begin(), words.end(), [](const std::string& w) { return w[0] == '/'; }))
            refuse(option, "the option line",
                   core::quotedWord(words[0]) + " is not an option word (the line holds words beginning with \"/\")", false);
        r.option = option;
        // The correlation crystal field.
        if (r.option.text.find("/ccf") != std::string::npos) {
            at(ParPart::Tag);
            if (lines.noLine()) throw Stopped{ParStop::Ended, parEndsEarly(file, lines.last().no, "the correlation tag line")};
            ParLine tag = lines.take();
            const std::vector<std::string> raw = splitBlankWords(tag.text);
            r.tagWord = raw.empty() ? "" : raw[0];
            r.tagKnown = r.tagWord == "ck" || r.tagWord == "dk" || r.tagWord == "g(K)10A" || r.tagWord == "g(K)10B";
            r.tag = tag;
            if (r.tagKnown) {
                const core::LineWords w = core::readLineWords(tag.text, kCcfTagLineForm);
                if (!w.ok) refuse(tag, "the ratios of " + r.tagWord, w.problem, false);
                r.tag.words = w.words;
                for (std::size_t k = 1; k <= 3; ++k) {
                    if (!w.has(k)) continue;
                    r.ratios[k - 1] = readParValue(w[k]);
                    if (!r.ratios[k - 1].ok)
                        refuse(tag, "the ratio of rank " + std::to_string(2 * k) + " of " + r.tagWord, r.ratios[k - 1].problem);
                }
            }
            if (r.tagKnown) {
                at(ParPart::CcfCount);
                if (!lines.ended()) {
                    r.ccfCount = lines.takeField();
                    r.ccfCount.text = valueLine(r.ccfCount.text);
                    const int n = count(r.ccfCount, -32768);
                    for (int l = 0; l < n; ++l) {
                        at(ParPart::Ccf, l);
                        if (lines.noLine())
                            throw Stopped{ParStop::Ended,
                                          parEndsEarly(file, lines.last().no,
                                                       "correlation parameter " + std::to_string(l + 1) + " of the " +
                                                           std::to_string(n) + " that line " +
                                                           std::to_string(r.ccfCount.no) + " declares")};
                        ParLine line = lines.take();
                        if (splitBlankWords(line.text).size() < 2) {
                            r.stopLine = line;
                            throw Stopped{ParStop::ShortRow, {}};
                        }
                        r.ccf.push_back(row(line, line.text, "correlation parameter "));
                    }
                }
            }
        }
        // After the last line of the set a line of numbers is the tail of a number split across
        // the end of that line ("/ptgp= 2", "6"): it refuses the file where both readers take the
        // option line, before either takes a line cut short. Other lines after the set are passed
        // over, and so are correlation lines past their count (a line of a row's words at least).
        if (const ParLine tail = lines.firstFilled(); tail.read()) {
            const core::LineWords w = core::readLineWords(tail.text, "[first] ...");
            const bool aRow = !r.ccf.empty() && splitBlankWords(valueLine(tail.text)).size() >= 3;
            if (w.has(0) && core::readNumberField(w[0]).ok && !aRow) {
                std::string after = "after the option line";
                if (!r.ccf.empty()) after = "after the last correlation line";
                else if (r.ccfCount.read()) after = "after the count of correlation parameters";
                else if (r.tag.read()) after = "after the correlation tag line";
                at(ParPart::Option);
                refuse(tail, after,
                       core::quotedWord(vb::Trim(tail.text)) +
                           " stands where the set has ended (a number split across the line end before it leaves its tail there)",
                       false);
            }
        }
        at(ParPart::End);
    } catch (const Stopped& s) {
        r.stop = s.kind;
        r.refusal = s.refusal;
    }
    r.lastRead = lines.last();
    return r;
}

}  // namespace input
