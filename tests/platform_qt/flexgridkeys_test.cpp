// flexgridkeys_test.cpp - every key typed into a grid reaches its window: ASCII as a key code,
// every other character (invisible ones too) as typed text; the control codes of shortcuts do
// not; and a typed cell is judged when it is left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/typedcell.h"

namespace {
void keyInto(QWidget* w, int k, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
}
}  // namespace

// Characters outside ASCII came to the window only when every one was printable: a zero-width
// space, a soft hyphen or a byte-order mark was dropped, so "6<U+200B>40" made 640.
TEST(FlexGridKeys, EveryCharacterTypedReachesTheWindow) {
    struct Case {
        const char* what;
        QString text;
        bool asText;   // comes as TextTyped (else as nothing)
    };
    const Case cases[] = {
        {"the minus sign U+2212", QString(QChar(0x2212)), true},
        {"a no-break space", QString(QChar(0x00A0)), true},
        {"a fullwidth digit", QString(QChar(0xFF19)), true},
        {"a zero-width space", QString(QChar(0x200B)), true},
        {"a soft hyphen", QString(QChar(0x00AD)), true},
        {"a byte-order mark", QString(QChar(0xFEFF)), true},
        {"a right-to-left mark", QString(QChar(0x200F)), true},
        {"a character beyond the basic plane", QString::fromUcs4(U"\U0001D7D7"), true},
        {"Ctrl+C", QString(QChar(3)), false},
        {"Escape", QString(QChar(27)), false},
    };
    FlexGrid g;
    g.setRows(3);
    g.setCols(3);
    g.setCurrent(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList typed;
        std::vector<int> codes;
        const auto t = QObject::connect(&g, &FlexGrid::TextTyped, [&](const QString& s) { typed << s; });
        const auto k = QObject::connect(&g, &FlexGrid::KeyPress, [&](int code) { codes.push_back(code); });
        keyInto(&g, c.text.at(0).unicode() < 128 ? c.text.at(0).unicode() : 0, c.text);
        QObject::disconnect(t);
        QObject::disconnect(k);
        EXPECT_TRUE(codes.empty());
        EXPECT_EQ(typed, c.asText ? QStringList{c.text} : QStringList{});
    }
}

// A cell typed into is judged by the rule when it is left, for another cell or another
// control; refused, its text before the first key comes back and a box says why; a cell left
// unchanged, or not typed into, is not judged.
TEST(FlexGridKeys, ATypedCellIsJudgedWhenItIsLeft) {
    platform::ScopedScriptedPrompts prompts;
    FlexGrid g;
    g.setRows(3);
    g.setCols(3);
    g.setTextMatrix(1, 1, "12");
    int judged = 0;
    new TypedCellJudge(
        &g, &g,
        [&](int, int, const QString& t) {
            ++judged;
            return t == "12x" ? std::string("\"12x\" is not a number") : std::string();
        },
        "Invalid value");
    QObject::connect(&g, &FlexGrid::KeyPress, &g, [&](int code) {
        if (code >= 32 && code <= 126) g.setText(g.Text() + QChar(code));
        if (code == 8) g.setText(g.Text().chopped(1));
    });
    g.setCurrent(1, 1);
    keyInto(&g, Qt::Key_X, "x");
    ASSERT_EQ(g.TextMatrix(1, 1), "12x");
    g.setCurrent(2, 1);
    EXPECT_EQ(g.TextMatrix(1, 1), "12");
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text, "\"12x\" is not a number: the value \"12\" is restored.");
    EXPECT_EQ(prompts.script.shown()[0].title, "Invalid value");
    // Typed and put back as it was: not judged; left without a key: not judged.
    judged = 0;
    g.setCurrent(1, 1);
    keyInto(&g, Qt::Key_X, "x");
    keyInto(&g, Qt::Key_Backspace, "\b");
    g.setCurrent(1, 2);
    g.setCurrent(2, 2);
    EXPECT_EQ(judged, 0);
    // Taken: the text stays, no box.
    prompts.script.clear();
    g.setCurrent(1, 1);
    keyInto(&g, Qt::Key_5, "5");
    g.setCurrent(2, 1);
    EXPECT_EQ(g.TextMatrix(1, 1), "125");
    EXPECT_TRUE(prompts.script.shown().empty());
}
