// ruvimport.cpp - the import of a crystal-field list (.ruv).
#include "input/model/ruvimport.h"

#include "core/inputchecks.h"
#include "input/model/parfile.h"
#include "input/model/splitlineitems.h"
#include "platform/vbtext.h"

namespace input {

namespace {

// The words of one parameter, k q re [im], judged as the parameter file's crystal-field rows
// judge them: k and q whole numbers, the parts numbers with an optional uncertainty. The values
// of q and of the parts, or why the first word that is none refuses the list.
struct RuvNumbers {
    double q = 0.0, re = 0.0, im = 0.0;
    std::string problem, field;
};

RuvNumbers judgeRuvWords(const std::string& k, const std::string& q, const std::string& re, const std::string* im) {
    RuvNumbers n;
    if (const ParWhole w = readParWhole(k); !w.ok) {
        n.field = "k";
        n.problem = w.problem;
        return n;
    }
    if (const ParWhole w = readParWhole(q); !w.ok) {
        n.field = "q";
        n.problem = w.problem;
        return n;
    } else {
        n.q = static_cast<double>(w.value);
    }
    if (const ParValue v = readParValue(re); !v.ok) {
        n.field = "real part";
        n.problem = v.problem;
        return n;
    } else {
        n.re = v.value;
    }
    if (im) {
        if (const ParValue v = readParValue(*im); !v.ok) {
            n.field = "imaginary part";
            n.problem = v.problem;
            return n;
        } else {
            n.im = v.value;
        }
    }
    return n;
}

}  // namespace

std::vector<std::string> splitRuvLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t nl = bytes.find('\n', from);
        std::string l = bytes.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return lines;
}

RuvImport parseRuvLines(const std::vector<std::string>& lines, const std::string& file) {
    RuvImport r;
    // Any refusal refuses the list: nothing of it is taken.
    auto refuse = [&](std::size_t line, const std::string& field, const std::string& problem) {
        r.rows.clear();
        r.notices.clear();
        r.refusal = core::numberFieldRefusal(file, static_cast<long long>(line), field, problem);
        return r;
    };
    // Blank lines at the end of the list are no rows.
    std::size_t count = lines.size();
    while (count > 0 && lines[count - 1].find_first_not_of(" \t\r") == std::string::npos) --count;
    if (count == 0) {
        r.refusal = core::refusedFileName(file) + " is empty: it holds no crystal-field row";
        return r;
    }
    std::vector<std::string> first = splitlineitems(lines[0]);
    if (first.size() < 6) {
        // One row a line, of the form `k q re [im]`: a line of fewer words (a blank line, a value
        // split across the line end) or of more (a value split by a blank, a remark) refuses the
        // list. The words are those of splitlineitems: a lone CR parts no words.
        const core::LineForm form(kCfLineForm);
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<std::string> w = lines[i].empty() ? std::vector<std::string>{} : splitlineitems(lines[i]);
            for (auto& x : w) x = vb::Trim(x);
            if (w.size() == 1 && w[0].empty()) w.clear();
            const std::string name = w.size() >= 2 ? "B" + w[0] + w[1] : std::string("the crystal-field row");
            if (w.size() > form.size())
                return refuse(i + 1, name, core::quotedWord(w[form.size()]) + " is a word too many (the line holds " +
                                               form.text() + ")");
            if (w.size() < form.required())
                return refuse(i + 1, name, "the word " + form.name(w.size()) + " is missing (the line holds " +
                                               form.text() + ")");
            const RuvNumbers n = judgeRuvWords(w[0], w[1], w[2], w.size() == 3 ? nullptr : &w[3]);
            if (!n.problem.empty()) return refuse(i + 1, n.field, n.problem);
            if (w.size() == 3) {
                if (n.q >= 0 && n.re != 0) r.rows.push_back({w[0], w[1], w[2], "", false});
            } else {
                if (n.q >= 0 && !(n.re == 0 && n.im == 0)) r.rows.push_back({w[0], w[1], w[2], w[3], true});
            }
        }
        return r;
    }
    for (auto& x : first) x = vb::Trim(x);
    for (std::size_t g = 0; g < first.size(); g += 4) {
        if (!vb::IsNumeric(first[g])) {
            r.notices.push_back("Incorrect content for crystal field parameters: " + first[g]);
            continue;
        }
        if (g + 3 >= first.size())
            return refuse(1, "the group from word " + std::to_string(g + 1),
                          "the word " + std::string(g + 1 >= first.size() ? "q" : g + 2 >= first.size() ? "re" : "im") +
                              " is missing (a group holds k q re im)");
        const RuvNumbers n = judgeRuvWords(first[g], first[g + 1], first[g + 2], &first[g + 3]);
        if (!n.problem.empty()) return refuse(1, n.field, n.problem);
        if (n.q >= 0 && !(n.re == 0 && n.im == 0))
            r.rows.push_back({first[g], first[g + 1], first[g + 2], first[g + 3], true});
    }
    return r;
}

}  // namespace input
