// splitlineitems.cpp - item and field splitting of parameter-file lines.
#include "input/model/splitlineitems.h"

namespace input {

// Cuts text lines by three separate rules that share no state: items that keep an ending blank,
// one field that honours quotes and commas, and bare words. Text of nothing but blanks and tabs
// gives an empty result in all three.
std::vector<std::string> splitlineitems(const std::string& line) {
    std::string t = line;
    for (char& c : t)
        if (c == '\t') c = ' ';
    std::size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    std::size_t e = t.find_last_not_of(' ');
    t = t.substr(b, e - b + 1);
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t blank = t.find(' ', i);
        if (blank == std::string::npos) {
            items.push_back(t.substr(i));
            break;
        }
        // The + 1 takes in one blank of the run: "4  0 1.5" gives "4 ", "0 " and "1.5", so a
        // caller comparing items must trim them first.
        items.push_back(t.substr(i, blank - i + 1));  // keeps its ending blank
        i = t.find_first_not_of(' ', blank);
        if (i == std::string::npos) break;
    }
    return items;
}

std::string readField(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return "";
    if (line[i] == '"') {
        std::size_t q = line.find('"', i + 1);
        // Without a closing quote the rest of the line is the field, ending blanks included.
        if (q == std::string::npos) return line.substr(i + 1);
        return line.substr(i + 1, q - i - 1);
    }
    std::size_t c = line.find(',', i);
    std::string f = line.substr(i, c == std::string::npos ? std::string::npos : c - i);
    std::size_t e = f.find_last_not_of(" \t");
    return e == std::string::npos ? "" : f.substr(0, e + 1);
}

std::vector<std::string> splitBlankWords(const std::string& line) {
    std::vector<std::string> w;
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Tested after the blanks are skipped, so ending blanks add no empty word.
        if (i == n) break;
        const std::size_t from = i;
        while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
        w.emplace_back(line, from, i - from);
    }
    return w;
}

}  // namespace input
