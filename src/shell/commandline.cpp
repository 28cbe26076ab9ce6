// commandline.cpp - the command-line file name and the name tests made on it.
#include "shell/commandline.h"

#include <algorithm>
#include <cctype>

namespace shell {

namespace {
std::string& text() {
    // Built on the first call, so the setter and the readers share one string that exists whenever
    // they ask.
    static std::string t;
    return t;
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for a negative value other
    // than EOF, which a plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

void setCommandLine(const std::string& t) { text() = t; }
const std::string& commandLineText() { return text(); }

std::string commandLineFile() {
    std::string s = text();
    s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
    return s;
}

// The match may stand anywhere in the name, so "Run.PAR.bak" passes as well.
bool namesParFile(const std::string& name) { return lower(name).find(".par") != std::string::npos; }

bool namesStartupDocument(const std::string& name) {
    const std::string l = lower(name);
    for (const char* e : {".eng", ".gen", ".val", ".lab", ".ruv", ".outbkq", ".ev", ".par"})
        if (l.find(e) != std::string::npos) return true;
    return false;
}

}  // namespace shell
