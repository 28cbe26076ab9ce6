// eventlayout_test.cpp - the message loop is let in at one place only: a run that yields does so
// through its yielding run (platform::YieldingRun::letEventsIn), which holds the gate and keeps
// the user's input from every window's state. No other source under src/ processes events
// (processEvents, an event loop of its own, a modal exec), but the program's own loop and the
// modal boxes of the dialog and prompt services, listed below with their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sourcescan.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(TESSALIN_SOURCE_DIR) / "src";

struct Form {
    const char* name;
    std::regex statement;
};

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        // Posted layout requests delivered to a widget (its geometry settled) let no input in.
        {"processes the pending events",
         std::regex(R"(\bprocessEvents\s*\(|\bsendPostedEvents\s*\((?![^;]*QEvent::LayoutRequest\s*\)))")},
        {"an event loop of its own", std::regex(R"(\bQEventLoop\b)")},
        {"a modal loop", std::regex(R"((\.|->|::)\s*exec\s*\(\s*\))")},
    };
    return f;
}

struct Allowed {
    const char* file;  // relative to src/
    const char* form;
    const char* why;
};
const Allowed kAllowed[] = {
    {"platform/qt/yieldevents.cpp", "processes the pending events",
     "the yielding run's one way to let the events in, the gate held and the user's input held back"},
    {"shell/main.cpp", "a modal loop", "the program's own message loop"},
    {"platform/qt/dialogs.cpp", "a modal loop",
     "every modal dialog (execModal): the dialog service's file, print, font and colour dialogs, a "
     "window's About box and the prompt service's message and input boxes"},
};

bool allowed(const std::string& file, const std::string& form) {
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const Allowed& a) { return file == a.file && form == a.form; });
}

// The text without its comments and string literals (line breaks kept, so lines count alike).
std::string codeOnly(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            out += c;
            for (++i; i < s.size() && s[i] != c; ++i) {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                if (s[i] == '\n') out += '\n';
            }
            if (i < s.size()) out += c;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            if (i < s.size()) out += '\n';
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            for (i += 2; i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/'); ++i)
                if (s[i] == '\n') out += '\n';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

struct Place {
    std::string form;
    int line;
};

std::vector<Place> placesIn(const std::string& source) {
    const std::string code = codeOnly(source);
    std::vector<Place> found;
    for (const Form& f : forms())
        for (std::sregex_iterator m(code.begin(), code.end(), f.statement), end; m != end; ++m)
            found.push_back({f.name, 1 + static_cast<int>(std::count(code.begin(), code.begin() + m->position(), '\n'))});
    return found;
}

using layouttest::readAll;

}  // namespace

// The rule itself: each form of letting events in is found; comments, texts and look-alikes are not.
TEST(EventLayout, TheRuleFindsEveryFormOfProcessingEvents) {
    struct Case {
        const char* code;
        const char* form;  // "" when nothing processes events
        int line;
    };
    const Case cases[] = {
        {"showModel();\nQApplication::processEvents();", "processes the pending events", 2},
        {"QCoreApplication::processEvents(QEventLoop::AllEvents, 50);", "processes the pending events", 1},
        {"qApp->sendPostedEvents();", "processes the pending events", 1},
        {"QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);", "", 0},
        {"QEventLoop loop;\nloop.exec();", "an event loop of its own", 1},
        {"frmAbout a(this);\na.exec();", "a modal loop", 2},
        {"switch (box->exec()) {", "a modal loop", 1},
        {"const int rc = app.exec();", "a modal loop", 1},
        {"// QApplication::processEvents() let the clicks in\nint x = 1;", "", 0},
        {"const char* s = \"processEvents()\";", "", 0},
        {"run.execute();", "", 0},
        {"yielding.letEventsIn(*cmdrun);", "", 0},
    };
    for (const Case& c : cases) {
        const std::vector<Place> found = placesIn(c.code);
        if (std::string(c.form).empty()) {
            EXPECT_TRUE(found.empty()) << c.code << "\n  found: " << (found.empty() ? "" : found[0].form);
        } else {
            ASSERT_FALSE(found.empty()) << c.code;
            EXPECT_EQ(found[0].form, c.form) << c.code;
            EXPECT_EQ(found[0].line, c.line) << c.code;
        }
    }
}

TEST(EventLayout, NothingButTheYieldingRunProcessesEvents) {
    std::vector<std::string> offending;
    const int sources = layouttest::forEachSource(kSrc, [&](const std::string& rel, const std::string& text) {
        for (const Place& p : placesIn(text))
            if (!allowed(rel, p.form)) offending.push_back(rel + ":" + std::to_string(p.line) + ": " + p.form);
    });
    ASSERT_GT(sources, 100);
    std::ostringstream list;
    for (const std::string& o : offending) list << "\n  " << o;
    EXPECT_TRUE(offending.empty()) << "A run lets the events in through its platform::YieldingRun (letEventsIn) only, "
                                      "but these places process events themselves:"
                                   << list.str();
}

// Each place allowed still does what it is listed for (an entry that no longer applies goes).
TEST(EventLayout, EveryAllowedPlaceStillProcessesEventsAsListed) {
    for (const Allowed& a : kAllowed) {
        const fs::path p = kSrc / a.file;
        ASSERT_TRUE(fs::exists(p)) << a.file;
        const std::vector<Place> found = placesIn(readAll(p));
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Place& f) { return f.form == a.form; }))
            << a.file << " no longer has " << a.form << " (" << a.why << ")";
    }
}

// Every run that yields says, in the message its refusals show, how to end it ("To end it, ..."),
// and names its Stop where it lets the events in (letEventsIn takes the Stop, whose window a
// refusal brings forward): the messages are found from the yielding runs of src/.
TEST(EventLayout, EveryYieldingRunSaysHowToStopIt) {
    std::map<std::string, std::string> constants;  // name -> text (its string literals joined)
    std::vector<std::pair<std::string, std::string>> runs;  // where -> message constant
    const std::regex constant(R"re(const\s+char\s*\*\s*const\s+(k\w+)\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)\s*;)re");
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    const std::regex yielding(R"(YieldingRun\s+\w+\s*\(\s*(k\w+)\s*,)");
    layouttest::forEachSource(kSrc, [&](const std::string& rel, const std::string& text) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it) {
            std::string joined;
            const std::string lits = (*it)[2].str();
            for (auto l = std::sregex_iterator(lits.begin(), lits.end(), literal); l != std::sregex_iterator(); ++l)
                joined += (*l)[1].str();
            constants[(*it)[1].str()] = joined;
        }
        for (auto it = std::sregex_iterator(text.begin(), text.end(), yielding); it != std::sregex_iterator(); ++it)
            runs.emplace_back(rel, (*it)[1].str());
    });
    ASSERT_GE(runs.size(), 3u);
    for (const auto& [where, name] : runs) {
        ASSERT_TRUE(constants.count(name)) << where << ": " << name;
        EXPECT_NE(constants[name].find("To end it, "), std::string::npos) << where << ": " << name << " = " << constants[name];
    }
}
