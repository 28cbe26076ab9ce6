// wien2kform_test.cpp - the WIEN2k window offscreen: one instance from the input window's
// Functions menu, a structure file loaded into the atom-type table, a vorb text generated and
// saved under the proposed name, and the Recover entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "converters/qt/wien2kform.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "shell/settings.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }

// A scratch home folder with the program's point-group table and default parameters, which
// TESSALIN_HOME names while the test runs (it goes back to what it found), and the settings,
// prompts, dialogs and Log Book of a test.
struct ScratchHome {
    QTemporaryDir home;
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    bool lay() {
        if (!home.isValid()) return false;
        fs::create_directories(dir("RME"));
        fs::create_directories(dir("ruv"));
        fs::copy_file(src("data/RME/crystalgroups.txt"), dir("RME/crystalgroups.txt"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        return true;
    }
    bool laid = lay();
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME", home.path().toLocal8Bit().toStdString()};
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
};
const char* kStruct =
    "CeO2 fluorite\nF   LATTICE,NONEQUIV.ATOMS:  2 225 Fm-3m\nMODE OF CALC=RELA unit=bohr\n"
    " 10.220000 10.220000 10.220000 90.000000 90.000000 90.000000\n"
    "ATOM  -1: X=0.00000000 Y=0.00000000 Z=0.00000000\n          MULT= 1          ISPLIT= 2\n"
    "Ce1        NPT=  781  R0=0.00001000 RMT=    2.3000   Z: 58.0\n"
    "LOCAL ROT MATRIX:    1.0000000 0.0000000 0.0000000\n"
    "ATOM  -2: X=0.25000000 Y=0.25000000 Z=0.25000000\n          MULT= 2          ISPLIT= 2\n"
    "O 1        NPT=  781  R0=0.00010000 RMT=    1.9000   Z:  8.0\n"
    "LOCAL ROT MATRIX:    1.0000000 0.0000000 0.0000000\n  48      NUMBER OF SYMMETRY OPERATIONS\n";
}  // namespace

TEST(Wien2kWindow, OpensOnceLoadsAStructureAndWritesTheVorbText) {
    ScratchHome scratch;
    ASSERT_TRUE(scratch.laid);
    auto dir = [&](const std::string& rel) { return scratch.dir(rel); };
    platform::ScopedScriptedPrompts& prompts = scratch.prompts;
    qtdialogs::ScopedScriptedDialogs& dialogs = scratch.dialogs;
    auto* input = new CFinputForm;
    input->Form_Load();
    auto* item = input->findChild<QAction*>("mnuwien2kcfpcalc");
    ASSERT_NE(item, nullptr);
    item->trigger();
    Wien2kForm* w = Wien2kForm::instance();
    item->trigger();
    EXPECT_EQ(Wien2kForm::instance(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Wien2k for RUV");

    // A structure with LF line ends, through File > "&Load Input File".
    std::ofstream(dir("case.struct"), std::ios::binary) << kStruct;
    dialogs.script.files.push_back(QString::fromStdString(dir("case.struct")));
    w->findChild<QAction*>("form2loadfile")->trigger();
    EXPECT_EQ(w->windowTitle().toStdString(), "Wien2k - " + dir("case.struct"));
    ASSERT_EQ(w->Grid1->Rows(), 3);
    EXPECT_EQ(w->Grid1->TextMatrix(0, 3), "L orbits");
    EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "spd");
    EXPECT_EQ(w->Grid1->TextMatrix(1, 9), "*");
    EXPECT_EQ(w->Grid1->TextMatrix(2, 8), "2-3");
    EXPECT_EQ(w->Grid1->item(1, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(w->CFatomN->text(), "1");
    EXPECT_TRUE(w->recoverItems[1]->isEnabled());

    // The Generate button has no command of its own: disabled, and its tip promises none.
    auto* generate = w->findChild<QPushButton*>("cmdRun");
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(generate->text(), "Genera&te");
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_FALSE(generate->toolTip().contains("Find")) << generate->toolTip().toStdString();
    EXPECT_TRUE(generate->toolTip().contains("Generate menu")) << generate->toolTip().toStdString();

    // Step 1 on a structure asks for its .in1, which is not there: the dialog proposes the
    // structure's folder and no name.
    dialogs.script.asked.clear();
    dialogs.script.files.push_back(QString());
    w->findChild<QAction*>("mnugenerateStep1in1")->trigger();
    bool askedOpen = false;
    for (const auto& a : dialogs.script.asked)
        if (a.kind == "open") {
            askedOpen = true;
            EXPECT_TRUE(a.proposed.isEmpty() || QFileInfo(a.proposed).exists()) << a.proposed.toStdString();
        }
    EXPECT_TRUE(askedOpen);

    // The oxygen Delta through a double click, then the vorb text and its save.
    prompts.script.pushInput("-0.50");
    w->Grid1->setCurrent(2, 5);
    w->Grid1_DblClick();
    EXPECT_EQ(w->Grid1->TextMatrix(2, 4), "-0.50");
    w->findChild<QAction*>("mnugeneratevorb")->trigger();
    EXPECT_EQ(prompts.script.shown().back().title, "Generation of case.vorb file");
    const QString vorb = w->OutputRTbox->toPlainText();
    EXPECT_TRUE(vorb.startsWith("  1  1  2  0.000000E+00 nmod, nsp, natorb, CeO2 fluorite\n")) << vorb.toStdString();
    EXPECT_TRUE(vorb.contains("    -0.50000000000     0.00000000000\n"));
    dialogs.script.files.push_back(QString::fromStdString(dir("case.vorb")));
    w->form2savetext_click();
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), dir("case.vorb"));
    EXPECT_EQ(w->session.windowTag, "saved");
    std::ifstream in(dir("case.vorb"), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(QString::fromStdString(bytes.str()), vorb);

    // New with the dialog cancelled: empty boxes, the rows stay, Recover disabled; in2 before inc.
    dialogs.script.files.push_back("");
    w->newentry_Click();
    EXPECT_TRUE(w->inputRTbox->toPlainText().isEmpty());
    EXPECT_EQ(w->Grid1->Rows(), 3);
    EXPECT_FALSE(w->recoverItems[1]->isEnabled());
    w->mnugenerateStep1in2_Click();
    EXPECT_EQ(prompts.script.shown().back().title, "Step 1 in2 Error");

    // A structure whose multiplicities read -9e99 is refused naming the line; the table stays.
    std::string bad = kStruct;
    for (std::size_t p; (p = bad.find("MULT= 1")) != std::string::npos || (p = bad.find("MULT= 2")) != std::string::npos;)
        bad.replace(p, 7, "MULT=-9e99");
    std::ofstream(dir("bad.struct"), std::ios::binary) << bad;
    dialogs.script.files.push_back(QString::fromStdString(dir("bad.struct")));
    w->findChild<QAction*>("form2loadfile")->trigger();
    EXPECT_EQ(prompts.script.shown().back().title, "Crystal structure error");
    EXPECT_NE(prompts.script.shown().back().text.find("bad.struct, line 6, MULT=: \"-9e99\""),
              std::string::npos)
        << prompts.script.shown().back().text;
    EXPECT_EQ(w->Grid1->Rows(), 3);
    EXPECT_EQ(w->Grid1->TextMatrix(2, 8), "2-3");
    // A folder as the input file is named as one; the table stays.
    dialogs.script.files.push_back(QString::fromStdString(dir("RME")));
    w->findChild<QAction*>("form2loadfile")->trigger();
    EXPECT_NE(prompts.script.shown().back().text.find("it is a folder, not a file"), std::string::npos)
        << prompts.script.shown().back().text;
    EXPECT_EQ(w->Grid1->Rows(), 3);
    // A picture to look at, on request: TESSALIN_SCREENSHOT_DIR=/some/folder.
    if (const char* shots = std::getenv("TESSALIN_SCREENSHOT_DIR"))
        w->grab().save(QString::fromUtf8(shots) + "/wien2k.png");
    delete w;
    delete input;
}

namespace {
void keyInto(QWidget* w, int k, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
}  // namespace

// A Delta given in the double click's box for a whole type is written through the table's
// judged write: a word the column refuses changes no cell of the type and the box names the
// cell (the box's word stood in every cell of the type unjudged, and the window stayed
// unmarked); a number changes the cells and marks the window edited, as typing them does.
TEST(Wien2kWindow, ADeltaGivenForAWholeTypeIsJudgedAsTypingItAndMarksTheWindowEdited) {
    ScratchHome scratch;
    ASSERT_TRUE(scratch.laid);
    platform::ScopedScriptedPrompts& prompts = scratch.prompts;
    qtdialogs::ScopedScriptedDialogs& dialogs = scratch.dialogs;
    auto* input = new CFinputForm;
    input->Form_Load();
    input->findChild<QAction*>("mnuwien2kcfpcalc")->trigger();
    Wien2kForm* w = Wien2kForm::instance();
    std::ofstream(scratch.dir("case.struct"), std::ios::binary) << kStruct;
    dialogs.script.files.push_back(QString::fromStdString(scratch.dir("case.struct")));
    w->findChild<QAction*>("form2loadfile")->trigger();
    ASSERT_EQ(w->Grid1->Rows(), 3);
    for (const std::string word : {std::string("12abc"), std::string("\u2212" "0.5"), std::string("1e-400"), std::string("0.5 Ry")}) {
        SCOPED_TRACE(word);
        const auto before = w->Grid1->texts();
        w->session.windowTag = "saved";
        prompts.script.clear();
        prompts.script.pushInput(word);
        w->Grid1->setCurrent(2, 5);
        w->Grid1_DblClick();
        EXPECT_EQ(w->Grid1->texts(), before);
        EXPECT_EQ(w->session.windowTag, "saved");
        std::vector<std::string> boxes;
        for (const auto& s : prompts.script.shown())
            if (!s.isInput) boxes.push_back(s.text);
        ASSERT_EQ(boxes.size(), 1u);
        const std::string why = w->Grid1->cellProblem(2, 4, cellText(word));
        ASSERT_FALSE(why.empty());
        EXPECT_EQ(boxes[0], w->Grid1->cellName(2, 4) + ": " + why + ". Nothing is changed.");
    }
    prompts.script.clear();
    prompts.script.pushInput(std::string("-0.25"));
    w->session.windowTag = "saved";
    w->Grid1->setCurrent(2, 5);
    w->Grid1_DblClick();
    EXPECT_EQ(w->Grid1->TextMatrix(2, 4), "-0.25");
    EXPECT_EQ(w->Grid1->TextMatrix(2, 5), "-0.25");
    EXPECT_EQ(w->session.rows[1].cell[4], "-0.25");
    EXPECT_EQ(w->session.windowTag, "edit");
    delete w;
    delete input;
}

// A Delta typed into the atom-type table reaches the cell whole, characters outside ASCII and
// invisible ones included, and is judged when the cell is left as a number field of a file:
// refused in the number rule's words, the value before comes back.
TEST(Wien2kWindow, ATypedDeltaIsJudgedAsANumberFieldOfAFile) {
    ScratchHome scratch;
    ASSERT_TRUE(scratch.laid);
    auto dir = [&](const std::string& rel) { return scratch.dir(rel); };
    platform::ScopedScriptedPrompts& prompts = scratch.prompts;
    qtdialogs::ScopedScriptedDialogs& dialogs = scratch.dialogs;
    auto* input = new CFinputForm;
    input->Form_Load();
    input->findChild<QAction*>("mnuwien2kcfpcalc")->trigger();
    Wien2kForm* w = Wien2kForm::instance();
    std::ofstream(dir("case.struct"), std::ios::binary) << kStruct;
    dialogs.script.files.push_back(QString::fromStdString(dir("case.struct")));
    w->findChild<QAction*>("form2loadfile")->trigger();
    ASSERT_EQ(w->Grid1->Rows(), 3);
    struct Case {
        const char* what;
        std::string word;
        bool taken;
    };
    const Case cases[] = {
        {"a Delta", "-0.5", true},
        {"the minus sign U+2212", "\u2212" "0.5", false},
        {"a no-break space", "0\u00A0" "5", false},
        {"fullwidth digits", "\uFF10\uFF15", false},
        {"a zero-width space", "0.5\u200B", false},
        {"a soft hyphen", "\u00AD" "0.5", false},
        {"a byte-order mark", "\uFEFF" "0.5", false},
        {"a value and a unit", "0.5 Ry", false},
        // Nearer to 0 than a Single holds, as too large a number is; a zero is a zero.
        {"nearer to 0 than a Single holds", "1e-400", false},
        {"nearer to 0, spelt plainly", "-0." + std::string(60, '0') + "1", false},
        {"0 with an exponent", "0e-400", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.script.clear();
        w->Grid1->setCurrent(2, 5);
        const QString old = w->Grid1->TextMatrix(2, 5);
        for (int n = old.size(); n > 0; --n) keyInto(w->Grid1, Qt::Key_Backspace);
        for (QChar ch : cellText(c.word)) keyInto(w->Grid1, ch.unicode() < 128 ? ch.toUpper().unicode() : 0, QString(ch));
        ASSERT_EQ(w->Grid1->TextMatrix(2, 5).toStdString(), c.word);
        w->Grid1->setCurrent(1, 5);   // leaves the cell
        if (c.taken) {
            EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
            EXPECT_EQ(w->Grid1->TextMatrix(2, 5).toStdString(), c.word);
            continue;
        }
        EXPECT_EQ(w->Grid1->TextMatrix(2, 5), old);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const std::string problem = c.word.find(' ') != std::string::npos
                                        ? "\"Ry\" is a word too many (the line holds Delta)"
                                        : core::readNumberField(c.word, core::kSingleMax).problem;
        EXPECT_EQ(prompts.script.shown()[0].text,
                  problem + ": the value " + core::quotedWord(old.toStdString()) + " is restored.");
    }
    delete w;
    delete input;
}
