// includelayout_test.cpp - the include lines of src/ against the layering of the plain
// libraries: the states read nothing of the calculation or the fitting, the calculation nothing
// of the fitting, the optimiser, the properties or the windows, and no plain folders include
// each other round a cycle. Failures name every offending include line as file:line.
#include <gtest/gtest.h>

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

namespace fs = std::filesystem;

namespace {

// One `#include "folder/file.h"` line of a source file under src/.
struct IncludeLine {
    std::string file;    // relative to src/, e.g. "states/magnetic.cpp"
    int line = 0;
    std::string header;  // as written, e.g. "fitting/fitset.h"
    std::string fromFolder() const { return fs::path(file).parent_path().generic_string(); }
    std::string toFolder() const { return fs::path(header).parent_path().generic_string(); }
    std::string text() const { return file + ":" + std::to_string(line) + ": #include \"" + header + "\""; }
};

const fs::path kSrc = fs::path(TESSALIN_SOURCE_DIR) / "src";

// The folders of the plain libraries: every source folder but the windows' (any qt folder,
// windows, shell and input itself; input/model is plain).
bool plainFolder(const std::string& folder) {
    if (folder.empty()) return false;
    const fs::path p(folder);
    for (const auto& part : p)
        if (part == "qt") return false;
    const std::string top = p.begin()->string();
    return top != "windows" && top != "shell" && folder != "input";
}

bool under(const std::string& header, const std::string& folder) {
    return header.compare(0, folder.size() + 1, folder + "/") == 0;
}

bool namesQtFolder(const std::string& header) {
    for (const auto& part : fs::path(header).parent_path())
        if (part == "qt") return true;
    return false;
}

// Every folder-prefixed include line of the .cpp and .h files in plain folders of src/.
std::vector<IncludeLine> plainIncludeLines() {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<IncludeLine> lines;
    for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
        const auto ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = fs::relative(e.path(), kSrc).generic_string();
        if (!plainFolder(fs::path(rel).parent_path().generic_string())) continue;
        std::ifstream in(e.path());
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            std::smatch m;
            if (std::regex_search(text, m, include) && m[1].str().find('/') != std::string::npos)
                lines.push_back({rel, n, m[1].str()});
        }
    }
    std::sort(lines.begin(), lines.end(), [](const IncludeLine& a, const IncludeLine& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return lines;
}

std::string listed(const std::vector<IncludeLine>& lines) {
    std::ostringstream out;
    for (const auto& l : lines) out << "\n  " << l.text();
    return out.str();
}

// Fails listing every offending line.
void judge(const std::vector<IncludeLine>& offending, const std::string& rule) {
    if (!offending.empty()) ADD_FAILURE() << rule << ", but these lines break it:" << listed(offending);
}

// The folder graph of the given lines: an edge for each plain folder another one includes.
using FolderGraph = std::map<std::string, std::map<std::string, std::vector<IncludeLine>>>;

FolderGraph folderGraph(const std::vector<IncludeLine>& lines) {
    FolderGraph g;
    for (const auto& l : lines)
        if (plainFolder(l.toFolder()) && l.toFolder() != l.fromFolder() && fs::is_directory(kSrc / l.toFolder()))
            g[l.fromFolder()][l.toFolder()].push_back(l);
    return g;
}

// The strongly connected component of each folder (Tarjan): two folders of one component
// include each other round a cycle.
std::map<std::string, int> components(const FolderGraph& g) {
    std::map<std::string, int> index, low, component;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    int next = 0, count = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        if (const auto e = g.find(v); e != g.end())
            for (const auto& [w, lines] : e->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        if (low[v] == index[v]) {
            std::string w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack.erase(w);
                component[w] = count;
            } while (w != v);
            ++count;
        }
    };
    for (const auto& [v, edges] : g)
        if (!index.count(v)) visit(v);
    return component;
}

// The include lines joining two folders of one component: those on some cycle.
std::vector<IncludeLine> linesOnCycles(const std::vector<IncludeLine>& lines) {
    const auto g = folderGraph(lines);
    auto component = components(g);
    std::vector<IncludeLine> onCycle;
    for (const auto& [from, edges] : g)
        for (const auto& [to, edgeLines] : edges)
            if (component[from] == component[to])
                onCycle.insert(onCycle.end(), edgeLines.begin(), edgeLines.end());
    return onCycle;
}

// A shortest cycle through each folder that lies on one (each cycle once), folder by folder,
// with the include lines of each step (the first few where a folder includes another often).
std::string describeCycles(const std::vector<IncludeLine>& lines) {
    const auto g = folderGraph(lines);
    auto component = components(g);
    std::set<std::set<std::string>> described;
    std::ostringstream out;
    for (const auto& [start, edges] : g) {
        const int c = component[start];
        // Breadth-first from start inside its component, back to start.
        std::map<std::string, std::string> parent;
        std::vector<std::string> queue{start};
        std::string last;
        for (std::size_t i = 0; i < queue.size() && last.empty(); ++i) {
            const auto e = g.find(queue[i]);
            if (e == g.end()) continue;
            for (const auto& [w, edgeLines] : e->second) {
                if (component[w] != c) continue;
                if (w == start) {
                    last = queue[i];
                    break;
                }
                if (!parent.count(w)) {
                    parent[w] = queue[i];
                    queue.push_back(w);
                }
            }
        }
        if (last.empty()) continue;  // start lies on no cycle
        std::vector<std::string> path{start};
        for (std::string v = last; v != start; v = parent[v]) path.insert(path.begin() + 1, v);
        if (!described.insert({path.begin(), path.end()}).second) continue;
        path.push_back(start);
        out << "\n ";
        for (const auto& f : path) out << (&f == &path.front() ? " " : " -> ") << f;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const auto& step = g.at(path[i]).at(path[i + 1]);
            for (std::size_t k = 0; k < step.size() && k < 3; ++k) out << "\n    " << step[k].text();
            if (step.size() > 3) out << "\n    ... and " << step.size() - 3 << " more lines";
        }
    }
    return out.str();
}

}  // namespace

TEST(IncludeLayout, ReadsTheIncludeLinesOfThePlainFoldersOnly) {
    const auto lines = plainIncludeLines();
    std::set<std::string> folders;
    for (const auto& l : lines) folders.insert(l.fromFolder());
    for (const char* f : {"core", "states", "calc", "fitting", "input/model", "supmodel/bkq", "session"})
        EXPECT_TRUE(folders.count(f)) << f;
    for (const char* f : {"calc/qt", "platform/qt", "input", "windows", "shell"})
        EXPECT_FALSE(folders.count(f)) << f;
}

TEST(IncludeLayout, StatesIncludeNothingOfTheCalculationOrTheFitting) {
    std::vector<IncludeLine> offending;
    for (const auto& l : plainIncludeLines())
        if (l.fromFolder() == "states" && (under(l.header, "calc") || under(l.header, "fitting")))
            offending.push_back(l);
    judge(offending, "src/states includes nothing of src/calc or src/fitting");
}

TEST(IncludeLayout, CalculationIncludesNothingOfTheFoldersAboveIt) {
    std::vector<IncludeLine> offending;
    for (const auto& l : plainIncludeLines())
        if (l.fromFolder() == "calc" && (under(l.header, "fitting") || under(l.header, "diffevol") ||
                                         under(l.header, "properties") || namesQtFolder(l.header)))
            offending.push_back(l);
    judge(offending, "src/calc includes nothing of src/fitting, src/diffevol, src/properties or a qt folder");
}

TEST(IncludeLayout, PlainFoldersIncludeEachOtherRoundNoCycle) {
    const auto lines = plainIncludeLines();
    EXPECT_TRUE(linesOnCycles(lines).empty())
        << "the plain folders include each other round these cycles:" << describeCycles(lines);
}

TEST(IncludeLayout, PlainFoldersNeverReachTheWindowsSession) {
    std::vector<IncludeLine> offending;
    for (const auto& l : plainIncludeLines())
        if (l.header == "session/session.h" && l.fromFolder() != "session") offending.push_back(l);
    judge(offending, "the plain folders take their run and fit as parameters, never from session/session.h");
}

// The session, its run, the gate of the commands and the publisher sit below every window: no
// file of src/session, nor any header it reaches through its include lines, is a window's or
// includes a Qt header. Failures name the chain of include lines that reaches one.
TEST(IncludeLayout, TheSessionLibraryReachesNoWindowAndNoQt) {
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const std::regex qt(R"re(^\s*#\s*include\s*<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>)re");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(kSrc / "session"))
        if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
            files.push_back(fs::relative(e.path(), kSrc).generic_string());
    ASSERT_FALSE(files.empty()) << "no src/session";
    std::map<std::string, std::string> reachedBy;  // file -> the include line that reached it
    std::vector<std::string> queue = files;
    for (const auto& f : files) reachedBy[f] = "";
    std::vector<std::string> offending;
    auto chain = [&](std::string f) {
        std::string out;
        while (!reachedBy[f].empty()) {
            out = "\n    " + reachedBy[f] + out;
            f = reachedBy[f].substr(0, reachedBy[f].find(':'));
        }
        return out;
    };
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const std::string file = queue[i];
        if (!plainFolder(fs::path(file).parent_path().generic_string())) {
            offending.push_back(file + " is a window's file, reached by:" + chain(file));
            continue;
        }
        std::ifstream in(kSrc / file);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            std::smatch m;
            if (std::regex_search(text, m, qt)) {
                offending.push_back(file + ":" + std::to_string(n) + " includes <" + m[1].str() + ">, reached by:" + chain(file));
            } else if (std::regex_search(text, m, quoted) && fs::exists(kSrc / m[1].str()) && !reachedBy.count(m[1].str())) {
                reachedBy[m[1].str()] = file + ":" + std::to_string(n) + ": #include \"" + m[1].str() + "\"";
                queue.push_back(m[1].str());
            }
        }
    }
    std::ostringstream out;
    for (const auto& o : offending) out << "\n  " << o;
    EXPECT_TRUE(offending.empty()) << "the session library reaches a window or Qt:" << out.str();
    // The gate and the session themselves are among what was read.
    EXPECT_TRUE(reachedBy.count("session/rungate.h"));
    EXPECT_TRUE(reachedBy.count("session/session.h"));
}
