// labeltokens.cpp - whole-token reading of observed state labels.
#include "fitting/labeltokens.h"

#include <algorithm>
#include <cctype>

namespace fitting {

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// The letter of an orbital angular momentum in a term written in lower case ("4i", "2h"):
// S P D F G H I K L M N O Q R T U V (no J), as the upper-case term reads it.
bool isLowerOrbitalLetter(char c) { return isLower(c) && std::string("spdfghiklmnoqrtuv").find(c) != std::string::npos; }

// A word that can name a representation: the names of every notation begin with an upper-case
// letter (A1, E1/2, G6, T2g, A'), a digit (1/2g of the groups with inversion, the crystal
// quantum numbers 3/2, 0, 1) or a sign before a digit, or are written with a symbol outside
// ASCII (a Greek capital gamma). A word beginning in lower case ("weak", "sh") or with other
// punctuation ("(hot)") is none: the reader cannot place it.
bool canNameRepresentation(const std::string& w) {
    if (w.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(w[0]);
    if (isUpper(w[0]) || isDigit(w[0]) || c >= 0x80) return true;
    return (w[0] == '+' || w[0] == '-') && w.size() > 1 && isDigit(w[1]);
}

void addUnique(std::vector<std::string>& v, const std::string& s) {
    if (!s.empty() && !contains(v, s)) v.push_back(s);
}

// A representation name: punctuation alone names none.
void addName(std::vector<std::string>& v, const std::string& s) {
    if (std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) addUnique(v, s);
}

// A word that begins with a term ("4I", "2H(2)", in lower case "4i"): its term (in upper case,
// as the calculated states write it), J and what follows "/2". Returns false when the word does
// not begin with a term.
// The number that tells two terms of one name apart ("2H(2)11/2", "(2)2H11/2") is read into
// `index`; digits after the term with no "/2" and nothing after them are J ("3H4", "2H2") and
// `plainDigits` says so: "2H2 11/2" makes them the index once the J that follows is read.
bool readMultiplet(const std::string& w0, std::string& term, std::string& index, std::string& j,
                   std::string& rest, bool& bareTerm, bool& plainDigits) {
    std::string w = w0;
    index.clear();
    // A leading "(n)": the index written before the term.
    if (!w.empty() && w[0] == '(') {
        const std::size_t q = w.find(')');
        if (q == std::string::npos || q == 1) return false;
        const std::string inner = w.substr(1, q - 1);
        if (!std::all_of(inner.begin(), inner.end(), isDigit)) return false;
        index = inner;
        w = w.substr(q + 1);
    }
    if (w.size() < 2 || !isDigit(w[0]) || !(isUpper(w[1]) || isLowerOrbitalLetter(w[1]))) return false;
    term = w.substr(0, 2);
    term[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(term[1])));
    std::size_t p = 2;
    if (p < w.size() && w[p] == '(') {
        std::size_t q = w.find(')', p);
        if (q == std::string::npos) return false;
        const std::string inner = w.substr(p + 1, q - p - 1);
        if (!inner.empty() && std::all_of(inner.begin(), inner.end(), isDigit)) index = inner;
        p = q + 1;
    }
    std::size_t jstart = p;
    while (p < w.size() && isDigit(w[p])) ++p;
    j = w.substr(jstart, p - jstart);
    const bool half = w.compare(p, 2, "/2") == 0;
    if (half) p += 2;
    rest = w.substr(p);
    bareTerm = j.empty() && rest.empty();
    plainDigits = !j.empty() && !half && rest.empty() && index.empty();
    return true;
}

// A J standing on its own after a bare term: "9/2" or "8".
bool readLooseJ(const std::string& w, std::string& j) {
    std::size_t p = 0;
    while (p < w.size() && isDigit(w[p])) ++p;
    if (p == 0) return false;
    if (p == w.size() || w.substr(p) == "/2") {
        j = w.substr(0, p);
        return true;
    }
    return false;
}

}  // namespace

bool LabelTokens::hasTerm(const std::string& t) const { return contains(terms, t); }
bool LabelTokens::hasTermName(const std::string& t) const { return contains(termNames, t); }
bool LabelTokens::hasJ(const std::string& j) const { return contains(js, j); }
bool LabelTokens::hasIR(const std::string& ir) const { return contains(irs, ir); }

LabelTokens tokeniseLabel(const std::string& label) {
    LabelTokens t;
    std::string s = label;
    for (char& c : s)
        if (c == '\t') c = ' ';
    t.empty = s.find_first_not_of(' ') == std::string::npos;
    t.uncertain = t.empty || s.find('?') != std::string::npos;
    // Bracket contents are names; the brackets end a word.
    std::string plain;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '[') {
            std::size_t q = s.find(']', i + 1);
            std::string inner = s.substr(i + 1, q == std::string::npos ? std::string::npos : q - i - 1);
            std::string trimmed;
            for (char c : inner)
                if (c != ' ') trimmed += c;
            addUnique(t.irs, trimmed);
            plain += ' ';
            if (q == std::string::npos) break;
            i = q;
        } else {
            plain += s[i];
        }
    }
    // Commas, semicolons and a "+" between candidates separate them as blanks do, as papers
    // print mixed levels ("2H9/2, 4F5/2", "4G5/2+2G7/2"); a "+" that ends a name ("G6+") is
    // part of it.
    for (char& c : plain)
        if (c == ',' || c == ';') c = ' ';
    for (std::size_t k = 0; k < plain.size(); ++k) {
        const char c = plain[k];
        if (c == '+') {
            const bool endsName = k > 0 && plain[k - 1] != ' ' && (k + 1 == plain.size() || plain[k + 1] == ' ');
            if (!endsName) plain[k] = ' ';
        }
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < plain.size()) {
        while (i < plain.size() && plain[i] == ' ') ++i;
        std::size_t b = i;
        while (i < plain.size() && plain[i] != ' ') ++i;
        if (i > b) words.push_back(plain.substr(b, i - b));
    }
    bool afterBareTerm = false;
    // After "2H2": the term, its digits and whether they were a J of their own in the list.
    struct Digits {
        bool open = false, addedJ = false;
        std::string term, digits;
    } after;
    for (const std::string& w0 : words) {
        std::string w = w0;
        // "?" marks uncertainty; it is no part of a name.
        w.erase(std::remove(w.begin(), w.end(), '?'), w.end());
        if (w.empty()) continue;
        std::string term, index, j, rest;
        bool bare = false, plainDigits = false;
        if (readMultiplet(w, term, index, j, rest, bare, plainDigits)) {
            addUnique(t.terms, term);
            addUnique(t.termNames, term + index);
            after = {};
            if (plainDigits) after = {true, !t.hasJ(j), term, j};
            addUnique(t.js, j);
            if (canNameRepresentation(rest)) addName(t.irs, rest);
            afterBareTerm = bare;
            continue;
        }
        std::string loose;
        if (afterBareTerm && readLooseJ(w, loose)) {
            // The J of the term before it ("4I 9/2"), no representation.
            addUnique(t.js, loose);
            afterBareTerm = false;
            after = {};
            continue;
        }
        if (after.open && readLooseJ(w, loose) && w.size() > loose.size()) {
            // "2H2 11/2": a half-integer J after the term's digits, which then tell the term
            // apart from another of its name (no J of an odd count stands without "/2").
            if (after.addedJ) t.js.erase(std::find(t.js.begin(), t.js.end(), after.digits));
            addUnique(t.termNames, after.term + after.digits);
            addUnique(t.js, loose);
            after = {};
            afterBareTerm = false;
            continue;
        }
        after = {};
        if (canNameRepresentation(w)) addName(t.irs, w);
        afterBareTerm = false;
    }
    // A label of which no word could be placed tells the checks nothing: it counts as an empty
    // one does.
    if (!t.empty && t.terms.empty() && t.js.empty() && t.irs.empty()) t.uncertain = true;
    const auto visible = std::count_if(label.begin(), label.end(), [](char c) { return c != ' '; });
    t.weak = t.uncertain || visible < 2;
    return t;
}

std::string primedForm(const std::string& ir) {
    std::string p;
    for (char c : ir) p += (c == '1') ? std::string("'") : std::string(1, c);
    if (p == "'") p = ir;
    std::string q;
    for (char c : p) q += (c == '2') ? std::string("''") : std::string(1, c);
    if (q == "''") q = ir;
    return q;
}

LabelAgreement checkTerm(const LabelTokens& t, const std::string& term, const std::string& alt) {
    if (term.empty() || t.hasTerm(term)) return LabelAgreement::Agrees;
    if (!alt.empty() && t.hasTerm(alt)) return LabelAgreement::Alternative;
    return LabelAgreement::Disagrees;
}

bool LabelTokens::termWithoutJ() const { return !terms.empty() && js.empty(); }

LabelAgreement checkJ(const LabelTokens& t, const std::string& j, const std::string& alt) {
    if (j.empty() || t.hasJ(j) || t.termWithoutJ()) return LabelAgreement::Agrees;
    if (!alt.empty() && t.hasJ(alt)) return LabelAgreement::Alternative;
    return LabelAgreement::Disagrees;
}

bool irAgrees(const LabelTokens& t, const std::string& ir, bool evenCount) {
    if (ir.empty() || t.hasIR(ir)) return true;
    return evenCount && t.hasIR(primedForm(ir));
}

bool irPrimeTooMany(const LabelTokens& t, const std::string& ir) {
    std::string p = primedForm(ir);
    if (p.find("''") != std::string::npos) return false;
    return t.hasIR(p + "'");
}

double labelPenalty(const LabelTokens& row, const StateLabelTexts& st, bool evenCount, double wSL,
                    double wJ, double wIR) {
    if (row.uncertain) return 0.0;
    double pen = 0.0;
    if (wSL != 0.0 && !(st.sl1.empty() || row.hasTerm(st.sl1) || (!st.sl2.empty() && row.hasTerm(st.sl2))))
        pen += wSL;
    if (wJ != 0.0 && !(st.j1.empty() || row.termWithoutJ() || row.hasJ(st.j1) || (!st.j2.empty() && row.hasJ(st.j2))))
        pen += wJ;
    if (wIR != 0.0) {
        // A label that names no representation cannot disagree with one.
        bool ok = st.ir.empty() || row.irs.empty() || row.hasIR(st.ir) || (evenCount && row.hasIR(st.irp));
        if (!ok) pen += wIR;
    }
    return pen;
}

}  // namespace fitting
