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
    // A word that is no number refuses the list: nothing of it is taken.
    auto refuse = [&](std::size_t line, const RuvNumbers& n) {
        r.rows.clear();
        r.notices.clear();
        r.wordRefusal = core::numberFieldRefusal(file, static_cast<long long>(line), n.field, n.problem);
        return r;
    };
    if (lines.empty()) {
        r.error = "The crystal-field list is empty";
        return r;
    }
    std::vector<std::string> first = splitlineitems(lines[0]);
    if (first.size() < 6) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            std::vector<std::string> w = splitlineitems(line);
            if (w.empty()) {
                r.error = "Line " + std::to_string(i + 1) + " of the crystal-field list is empty";
                return r;
            }
            if (!vb::IsNumeric(w[0])) {
                r.refusal = "Incorrect content for crystal field parameters: " + line;
                return r;
            }
            if (w.size() < 3) {
                r.error = "Line " + std::to_string(i + 1) + " of the crystal-field list (" + line +
                          ") needs k, q and a value";
                return r;
            }
            for (auto& x : w) x = vb::Trim(x);
            const RuvNumbers n = judgeRuvWords(w[0], w[1], w[2], w.size() == 3 ? nullptr : &w[3]);
            if (!n.problem.empty()) return refuse(i + 1, n);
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
        if (g + 3 >= first.size()) {
            r.error = "The last group of the crystal-field list (item " + std::to_string(g + 1) +
                      " on) needs k, q, real and imaginary parts";
            return r;
        }
        const RuvNumbers n = judgeRuvWords(first[g], first[g + 1], first[g + 2], &first[g + 3]);
        if (!n.problem.empty()) return refuse(1, n);
        if (n.q >= 0 && !(n.re == 0 && n.im == 0))
            r.rows.push_back({first[g], first[g + 1], first[g + 2], first[g + 3], true});
    }
    return r;
}

}  // namespace input
