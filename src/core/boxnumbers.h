// boxnumbers.h - the numbers of an input box's answer, by the rule of the number fields of files
// and typed cells (core::readNumberField), so that a box never takes "1e-400" as 0, "1e400" as an
// infinity, "12abc" as 12 or "−256" (a minus sign U+2212) as 0: the whole answer is read, or it is
// refused with words that name the box and the word.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inputchecks.h"

namespace core {

// boxNumber, for a box that takes one number and nothing else: the number readNumberField reads
// from the whole answer within `bound`; nothing for a cancel or an answer it refuses (the box then
// does what it does with any answer that is no number).
std::optional<double> boxNumber(const std::optional<std::string>& answer, double bound = kParameterBound);

// The kind of value a number word of a box holds: the rule of the file field of that kind.
struct BoxWordKind {
    double bound = kParameterBound;  // the magnitude a word may reach (readNumberField's bound)
    bool whole = false;              // a whole number: a count, a site, a rank
    bool uncertainty = false;        // a word may carry its uncertainty in brackets, "2.31(5)", as the box is written
};

// One word of a box, or one field of a file of the same kind, judged by that kind: readNumberField
// within the kind's bound, then "\"3.5\" is not a whole number" for a whole kind; with an
// uncertainty, the number before the brackets is the value and the one in them is judged too.
NumberField readBoxWord(std::string_view word, const BoxWordKind& kind);

// A box (an input box or a window's text box) that reads numbers, declared once where its window
// asks it: its name as a refusal names it, the form of its answer (the names of its words, as a
// LineForm states them: "SL [J] [IR]"), the kind of its number words, the characters other than
// blanks and tabs that part its words ("," and ";" of a "k, q" answer) and a mark a word may end
// in after its number (the "f" of a site "3f"). Every box declared so is listed by numberBoxes().
class NumberBox {
public:
    NumberBox(std::string name, std::string form, BoxWordKind kind = {}, std::string separators = {},
              std::string mark = {});
    NumberBox(const NumberBox&) = delete;
    NumberBox& operator=(const NumberBox&) = delete;
    ~NumberBox();
    const std::string& name() const { return name_; }
    const LineForm& form() const { return form_; }
    const BoxWordKind& kind() const { return kind_; }
    const std::string& separators() const { return separators_; }
    const std::string& mark() const { return mark_; }

private:
    std::string name_;
    LineForm form_;
    BoxWordKind kind_;
    std::string separators_;
    std::string mark_;
};

// The answer of a box as read.
struct BoxAnswer {
    bool ok = false;
    // One entry per name of the box's form; nothing for an optional word the answer leaves out.
    std::vector<std::optional<double>> values;
    // The words as given (after the separators), one per name; "" for one left out.
    std::vector<std::string> words;
    // Whether a word carried the box's mark ("3f").
    bool marked = false;
    // Why the answer is refused, naming the box and the word: "Weighting in AutoMatch, word SL:
    // \"−50\" is not a number", "Weighting in AutoMatch: \"7\" is a word too many (the box takes
    // SL [J] [IR])".
    std::string problem;
    bool has(std::size_t i) const { return i < values.size() && values[i].has_value(); }
    double operator[](std::size_t i) const { return values[i].value_or(0.0); }
};

// The one reading of a box's answer: the whole text, split once into the words of the box's form
// (a word too many or one missing refuses it, as a line of a file), each word read by the kind of
// the box (readBoxWord). An answer of blanks only holds no word.
BoxAnswer readBox(const NumberBox& box, std::string_view answer);

// Every number box the program declares, in no particular order.
std::vector<const NumberBox*> numberBoxes();

}  // namespace core
