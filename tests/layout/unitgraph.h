// unitgraph.h - the include graph of a source tree between its units, read from the sources
// alone. A unit is a header and the sources that define what it declares: "shell/frmmain" is
// shell/frmmain.h with shell/frmmain.cpp; a source without a header of its own name belongs to
// the header it includes whose declarations it defines most (input/cfinput_tables.cpp defines
// members of CFinputForm, so it is part of "input/cfinputform"), or is a unit of its own when it
// defines none (a main()). A header of declarations alone, without a source of its own name,
// whose functions a source of another unit defines (calc/qt/inputwindowlink.h, defined by
// input/cfinputform.cpp) belongs to that unit: whoever includes it calls that unit. A unit
// includes another when one of its files includes one of the
// other's headers. Units that include each other round a cycle are one strongly connected
// component of that graph.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace unitgraph {

namespace fs = std::filesystem;

// One quoted include line naming a file of the tree.
struct Include {
    std::string file;    // relative to the tree's root, e.g. "shell/display.cpp"
    int line = 0;
    std::string header;  // as written, e.g. "shell/frmmain.h"
    std::string text() const { return file + ":" + std::to_string(line) + ": #include \"" + header + "\""; }
};

struct Tree {
    std::map<std::string, std::vector<std::string>> lines;  // every .h and .cpp, by relative path
    std::vector<Include> includes;                          // those naming a file of the tree
    std::map<std::string, std::string> unitOf;              // file -> its unit
};

inline std::string stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

inline std::string withoutLineComment(const std::string& line) {
    const auto at = line.find("//");
    return at == std::string::npos ? line : line.substr(0, at);
}

// What a header declares: the names it calls or declares as functions (a name before "("), and
// the classes and structs it names.
struct Declared {
    std::set<std::string> functions, classes;
};

inline Declared declared(const std::vector<std::string>& header) {
    static const std::regex function(R"re(\b([A-Za-z_]\w*)\s*\()re");
    static const std::regex type(R"re(\b(?:class|struct)\s+([A-Za-z_]\w*))re");
    Declared d;
    for (const auto& raw : header) {
        const std::string l = withoutLineComment(raw);
        for (std::sregex_iterator i(l.begin(), l.end(), function), end; i != end; ++i) d.functions.insert((*i)[1].str());
        for (std::sregex_iterator i(l.begin(), l.end(), type), end; i != end; ++i) d.classes.insert((*i)[1].str());
    }
    return d;
}

// How many of the names a headerless source defines (functions at the start of a line, the
// classes their qualified names name) the header declares.
inline int declaredThere(const std::set<std::string>& names, const std::set<std::string>& classes, const Declared& d) {
    int n = 0;
    for (const auto& c : classes) n += static_cast<int>(d.classes.count(c));
    for (const auto& f : names) n += static_cast<int>(d.functions.count(f));
    return n;
}

inline Tree read(const fs::path& root) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    // A definition at the start of a line: `type Class::name(` or `type name(`, not a declaration.
    static const std::regex definition(R"re(^[A-Za-z][^;(=]*?\b((?:[A-Za-z_]\w*::)*)(~?[A-Za-z_]\w*)\s*\()re");
    Tree t;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const auto ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(e.path());
        auto& lines = t.lines[fs::relative(e.path(), root).generic_string()];
        for (std::string s; std::getline(in, s);) lines.push_back(s);
    }
    for (const auto& [file, lines] : t.lines)
        for (std::size_t n = 0; n < lines.size(); ++n) {
            std::smatch m;
            if (std::regex_search(lines[n], m, include) && t.lines.count(m[1].str()))
                t.includes.push_back({file, static_cast<int>(n + 1), m[1].str()});
        }
    std::map<std::string, Declared> headers;
    for (const auto& [file, lines] : t.lines) {
        const std::string own = stem(file);
        if (file.size() > 2 && file.compare(file.size() - 2, 2, ".h") == 0) {
            t.unitOf[file] = own;
            continue;
        }
        if (t.lines.count(own + ".h")) {
            t.unitOf[file] = own;
            continue;
        }
        std::set<std::string> names, classes;
        for (const auto& raw : lines) {
            const std::string l = withoutLineComment(raw);
            std::smatch m;
            if (!std::regex_search(l, m, definition)) continue;
            if (const auto end = l.find_last_not_of(" \t"); end != std::string::npos && l[end] == ';') continue;
            const std::string q = m[1].str();  // "A::B::" or empty
            if (!q.empty()) {
                const std::string scope = q.substr(0, q.size() - 2);
                classes.insert(scope.substr(scope.rfind("::") == std::string::npos ? 0 : scope.rfind("::") + 2));
            }
            if (m[2].str()[0] != '~') names.insert(m[2].str());
        }
        std::string best;
        int bestScore = 0;
        for (const auto& inc : t.includes) {
            if (inc.file != file) continue;
            auto d = headers.find(inc.header);
            if (d == headers.end()) d = headers.emplace(inc.header, declared(t.lines.at(inc.header))).first;
            const int s = declaredThere(names, classes, d->second);
            if (s > bestScore) {
                best = inc.header;
                bestScore = s;
            }
        }
        t.unitOf[file] = best.empty() ? own : stem(best);
    }
    // Headers of declarations alone: the unit of the source that defines most of the
    // functions they declare (more than half of them), among the sources that include them.
    static const std::regex declaration(R"re(^\s*[A-Za-z][^;(=]*?\b([A-Za-z_]\w*)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?;\s*$)re");
    static const std::regex ns(R"re(^\s*namespace\s+([A-Za-z_]\w*)\s*\{)re");
    for (const auto& [header, lines] : t.lines) {
        if (header.size() < 2 || header.compare(header.size() - 2, 2, ".h") != 0 || t.lines.count(stem(header) + ".cpp")) continue;
        std::set<std::string> functions, namespaces;
        bool bodies = false;
        for (const auto& raw : lines) {
            const std::string l = withoutLineComment(raw);
            std::smatch m;
            if (std::regex_search(l, m, ns)) namespaces.insert(m[1].str());
            else if (std::regex_search(l, m, declaration)) functions.insert(m[1].str());
            else if (l.find('{') != std::string::npos && l.find('(') != std::string::npos) bodies = true;
        }
        if (functions.empty() || bodies) continue;
        std::string definer;
        std::size_t most = 0;
        for (const auto& inc : t.includes) {
            if (inc.header != header || inc.file.size() < 4 || inc.file.compare(inc.file.size() - 4, 4, ".cpp") != 0) continue;
            std::set<std::string> defined;
            for (const auto& raw : t.lines.at(inc.file)) {
                const std::string l = withoutLineComment(raw);
                std::smatch m;
                if (!std::regex_search(l, m, definition)) continue;
                if (const auto end = l.find_last_not_of(" \t"); end != std::string::npos && l[end] == ';') continue;
                const std::string q = m[1].str();
                const std::string scope = q.empty() ? std::string() : q.substr(0, q.size() - 2);
                if ((scope.empty() || namespaces.count(scope)) && functions.count(m[2].str())) defined.insert(m[2].str());
            }
            if (defined.size() > most) {
                most = defined.size();
                definer = inc.file;
            }
        }
        if (2 * most > functions.size()) t.unitOf[header] = t.unitOf.at(definer);
    }
    return t;
}

// unit -> unit it includes -> the include lines that do.
using Graph = std::map<std::string, std::map<std::string, std::vector<Include>>>;

inline Graph graph(const Tree& t) {
    Graph g;
    for (const auto& [file, unit] : t.unitOf) g[unit];
    for (const auto& inc : t.includes) {
        const std::string& from = t.unitOf.at(inc.file);
        const std::string& to = t.unitOf.at(inc.header);
        if (from != to) g[from][to].push_back(inc);
    }
    return g;
}

// The strongly connected components of more than one unit (Tarjan), each sorted, in order.
inline std::vector<std::vector<std::string>> cycles(const Graph& g) {
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::vector<std::string>> found;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        for (const auto& [w, lines] : g.at(v)) {
            if (!index.count(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.count(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] != index[v]) return;
        std::vector<std::string> component;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.push_back(w);
        } while (w != v);
        if (component.size() > 1) {
            std::sort(component.begin(), component.end());
            found.push_back(component);
        }
    };
    for (const auto& [v, edges] : g)
        if (!index.count(v)) visit(v);
    std::sort(found.begin(), found.end());
    return found;
}

// The files of the given units.
inline std::vector<std::string> filesOf(const Tree& t, const std::vector<std::string>& units) {
    std::vector<std::string> files;
    for (const auto& [file, unit] : t.unitOf)
        if (std::find(units.begin(), units.end(), unit) != units.end()) files.push_back(file);
    return files;
}

// A component unit by unit: the units of it each includes, and the include lines that do.
inline std::string describe(const Tree& t, const Graph& g, const std::vector<std::string>& component) {
    std::ostringstream out;
    out << "\n  " << component.size() << " units, " << filesOf(t, component).size() << " files:";
    for (const auto& u : component)
        for (const auto& [to, lines] : g.at(u)) {
            if (std::find(component.begin(), component.end(), to) == component.end()) continue;
            out << "\n    " << u << " -> " << to;
            for (const auto& l : lines) out << "\n        " << l.text();
        }
    return out.str();
}

}  // namespace unitgraph
