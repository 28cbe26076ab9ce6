// ruvimport.cpp - the import of a crystal-field list (.ruv).
#include "input/model/ruvimport.h"

#include "input/model/splitlineitems.h"
#include "platform/vbtext.h"

namespace input {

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

RuvImport parseRuvLines(const std::vector<std::string>& lines) {
    RuvImport r;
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
            double qq = vb::Val(w[1]), re = vb::Val(w[2]);
            if (w.size() == 3) {
                if (qq >= 0 && re != 0) r.rows.push_back({w[0], w[1], w[2], "", false});
            } else {
                double im = vb::Val(w[3]);
                if (qq >= 0 && !(re == 0 && im == 0)) r.rows.push_back({w[0], w[1], w[2], w[3], true});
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
        double qq = vb::Val(first[g + 1]), re = vb::Val(first[g + 2]), im = vb::Val(first[g + 3]);
        if (qq >= 0 && !(re == 0 && im == 0))
            r.rows.push_back({first[g], first[g + 1], first[g + 2], first[g + 3], true});
    }
    return r;
}

}  // namespace input
