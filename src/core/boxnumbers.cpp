// boxnumbers.cpp - input box answers read by the rule of number fields.
#include "core/boxnumbers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace core {

namespace {
// The boxes are pointers it does not own: a box enters itself when constructed and leaves when
// destroyed, and `lock` guards the vector in between.
struct Registry {
    std::mutex lock;
    std::vector<const NumberBox*> boxes;
};
Registry& registry() {
    // Built on first use, so a box with static storage in another source file can register before
    // main; it is also destroyed after such a box, whose destructor still needs it.
    static Registry r;
    return r;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}
}  // namespace

std::optional<double> boxNumber(const std::optional<std::string>& answer, double bound) {
    if (!answer) return std::nullopt;
    const NumberField n = readNumberField(*answer, bound);
    if (!n.ok) return std::nullopt;
    return n.value;
}

NumberField readBoxWord(std::string_view word, const BoxWordKind& kind) {
    std::string_view value = word;
    if (kind.uncertainty) {
        const auto open = word.find('(');
        // For "2.31(5)" `open` is 4, the brackets give "5" and the value is "2.31". A word that
        // starts with the bracket is left whole.
        if (open != std::string_view::npos && open > 0 && word.back() == ')') {
            const NumberField u = readNumberField(word.substr(open + 1, word.size() - open - 2), kind.bound);
            // The uncertainty is only judged, not returned, but a bad one refuses the whole word.
            if (!u.ok) return u;
            value = word.substr(0, open);
        }
    }
    NumberField n = readNumberField(value, kind.bound);
    if (n.ok && kind.whole && n.value != std::trunc(n.value)) {
        n.ok = false;
        n.problem = quotedWord(std::string(word)) + " is not a whole number";
    }
    return n;
}

NumberBox::NumberBox(std::string name, std::string form, BoxWordKind kind, std::string separators, std::string mark)
    : name_(std::move(name)), form_(form), kind_(kind), separators_(std::move(separators)), mark_(std::move(mark)) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    // The address itself is stored, which is why a box can be neither copied nor assigned.
    r.boxes.push_back(this);
}

NumberBox::~NumberBox() {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.boxes.erase(std::remove(r.boxes.begin(), r.boxes.end(), this), r.boxes.end());
}

std::vector<const NumberBox*> numberBoxes() {
    Registry& r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    // Copied while the lock is held; each pointer is good only as long as its box lives.
    return r.boxes;
}

BoxAnswer readBox(const NumberBox& box, std::string_view answer) {
    BoxAnswer a;
    std::string text(answer);
    for (char c : box.separators()) std::replace(text.begin(), text.end(), c, ' ');
    const LineWords lw = readLineWords(text, box.form());
    if (!lw.ok) {
        std::string why = lw.problem;
        replaceAll(why, "(the line holds ", "(the box takes ");
        a.problem = box.name() + ": " + why;
        return a;
    }
    a.words = lw.words;
    a.values.resize(lw.words.size());
    for (std::size_t i = 0; i < lw.words.size(); ++i) {
        if (!lw.has(i)) continue;
        std::string_view w = lw.words[i];
        const std::string& m = box.mark();
        // Strictly longer, so a word that is nothing but the mark keeps it and is read as it
        // stands.
        if (!m.empty() && w.size() > m.size()) {
            std::string tail(w.substr(w.size() - m.size()));
            std::string lower = tail, mk = m;
            // The cast matters for bytes above 127, as in a UTF-8 minus sign: std::tolower is
            // undefined for negative values.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : mk) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == mk) {
                w = w.substr(0, w.size() - m.size());
                a.marked = true;
            }
        }
        const NumberField n = readBoxWord(w, box.kind());
        if (!n.ok) {
            // Equal sizes mean no mark was cut off, so the problem already quotes the word as
            // given.
            a.problem = box.name() + ", word " + box.form().name(i) + ": " +
                        (w.size() == lw.words[i].size() ? n.problem
                                                        : quotedAsHeld(n.problem, std::string(w), lw.words[i]));
            // Earlier words may already have been read; a refused answer keeps none of them.
            a.values.clear();
            a.words.clear();
            a.marked = false;
            return a;
        }
        a.values[i] = n.value;
    }
    a.ok = true;
    return a;
}

}  // namespace core
