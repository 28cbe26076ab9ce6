// cfinput_faults_test.cpp - the input window driven as a user drives it: menu commands
// through their actions, keys into the tables and boxes, unsaved edits before a run or a
// load, the caption's unsaved mark, the save name after a load, the ion box, reopening,
// and a window destroyed while a box has the focus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "windows/windowaccess.h"
#include "session/heldinputs.h"
#include "session/rungate.h"
#include "platform/yieldguard.h"
#include "session/session.h"
#include "calc/rundriver.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/parfile.h"
#include "input/model/ptgroups.h"
#include "input/model/splitlineitems.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "shell/commandline.h"
#include "shell/settings.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void key(QWidget* w, int k, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
void typeKeys(QWidget* w, const QString& text) {
    for (QChar c : text) key(w, c.toUpper().unicode(), QString(c));
}

class InputWindowUse : public ::testing::Test {
protected:
    // TESSALIN_HOME, which SetUp points at the scratch folder, goes back to what the test found.
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    // The calculation program and the command line the tests set go back to what they found.
    testsupport::RestoreSetting<rundriver::CalcProgram> keptProgram{rundriver::realProgram, rundriver::setRealProgram};
    testsupport::RestoreSetting<std::string> keptCommandLine{shell::commandLineText, shell::setCommandLine};
    // The window's Run button is the run commands', lent as the program installs them; what was
    // lent before goes back.
    struct LentRunCommands {
        windowaccess::InputWindowOpeners found = windowaccess::inputWindowOpeners();
        LentRunCommands() { installRunMenus(nullptr); }
        ~LentRunCommands() { windowaccess::inputWindowOpeners() = found; }
    } lentRunCommands;
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        fs::create_directories(dir("RME"));
        fs::create_directories(dir("ruv"));
        fs::copy_file(src("data/RME/crystalgroups.txt"), dir("RME/crystalgroups.txt"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        fs::copy_file(src("data/ruv/default.par"), dir("other.par"));
        { std::ofstream(dir("RME/f3state.lab")) << "labels\n"; }
        setenv("TESSALIN_HOME", home.path().toLocal8Bit().constData(), 1);
        w = CFinputForm::instance();   // the window the run commands read
    }
    void TearDown() override {
        delete w;
    }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    QString qdir(const std::string& rel) const { return QString::fromStdString(dir(rel)); }
    // Types into a cell as the user does: the cell is entered, its text cleared, keys typed.
    void typeCell(FlexGrid* g, int r, int c, const QString& text) {
        g->setCurrent(r, c);
        key(g, Qt::Key_Delete);
        typeKeys(g, text);
    }
    bool asked(const std::string& title) const {
        for (const auto& s : prompts.script.shown())
            if (s.title == title) return true;
        return false;
    }

    QTemporaryDir home;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* w = nullptr;
};

}  // namespace

// Every checkable command of the window, through its action as a menu click or its key
// delivers it: the command takes effect (the mark and the state agree), and a second
// trigger undoes it where the command is a switch.
TEST_F(InputWindowUse, CheckableMenuCommandsTakeEffectWhenTriggered) {
    struct Case {
        const char* name;
        QAction* CFinputForm::*action;
        std::function<bool(CFinputForm*)> on;   // the command's effect is in place
        bool isSwitch;                          // a second trigger switches it off
    };
    const Case cases[] = {
        {"Complex Crystal Field", &CFinputForm::form2complexcf,
         [](CFinputForm* f) { return f->complexMode() && f->Grid1->Cols() == 5 && f->complexcf->isChecked(); }, true},
        {"Cubic Crystal Field", &CFinputForm::form2cubiccf,
         [](CFinputForm* f) { return f->cubicMode() && f->cubiccf->isChecked(); }, true},
        {"T2'", &CFinputForm::mnuoptionsT2p,
         [](CFinputForm* f) { return input::useT2prime != 0 && f->Grid2->TextMatrix(4, 1) == "T2'"; }, true},
        {"Actual f-shell", &CFinputForm::mnuoptionsactualshell,
         [](CFinputForm* f) { return f->Checkactualshell->isChecked(); }, true},
        {"Correlation Crystal Field", &CFinputForm::mnuoptionsccf,
         [](CFinputForm* f) { return heldInputs().useCCF != 0 && f->Grid1->Cols() == 5; }, true},
        {"Spin-orbit Correction", &CFinputForm::mnuoptionsSOcorrection,
         [](CFinputForm* f) { return f->Checkofipone->isChecked(); }, true},
        {"Hss=0", &CFinputForm::mnuoptionsHssZero, [](CFinputForm* f) { return f->Checknoss->isChecked(); }, true},
        {"Wrong rank Hss", &CFinputForm::mnuoptionswrongrankHss,
         [](CFinputForm* f) { return f->Checkwrongrankss->isChecked(); }, true},
        {"zic", &CFinputForm::mnuoptionsusezic, [](CFinputForm* f) { return f->Checkusezic->isChecked(); }, true},
        {"Truncation", &CFinputForm::mnuoptionstruncation,
         [](CFinputForm* f) { return f->truncationTag() == "3"; }, true},
        {"Koster notation", &CFinputForm::mnuIRkoster,
         [](CFinputForm* f) { return !f->mnuIRmuliken->isChecked() && heldInputs().curPtGroup.irnotation == 2; }, false},
        {"User notation", &CFinputForm::mnuIRuser,
         [](CFinputForm* f) { return !f->mnuIRmuliken->isChecked() && heldInputs().curPtGroup.irnotation == 3; }, false},
        {"Crystal quantum numbers", &CFinputForm::mnuIRcqn,
         [](CFinputForm* f) { return !f->mnuIRmuliken->isChecked() && heldInputs().curPtGroup.irnotation == 4; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete w;
        w = CFinputForm::instance();
        QAction* a = w->*c.action;
        ASSERT_FALSE(a->isChecked());
        ASSERT_FALSE(c.on(w));
        prompts.script.pushInput(std::string("3"));   // the truncation's question
        a->trigger();
        EXPECT_TRUE(a->isChecked());
        EXPECT_TRUE(c.on(w));
        if (!c.isSwitch) {
            a->trigger();   // a notation stays chosen
            EXPECT_TRUE(a->isChecked());
            continue;
        }
        a->trigger();
        EXPECT_FALSE(a->isChecked());
        EXPECT_FALSE(c.on(w));
        prompts.script.clear();
    }
    // The energy units: one of four, chosen by its item.
    w->mnuoptionEunitItem[3]->trigger();
    EXPECT_EQ(w->eunitTag(), "3");
    EXPECT_TRUE(w->mnuoptionEunitItem[3]->isChecked());
    EXPECT_FALSE(w->mnuoptionEunitItem[1]->isChecked());
}

// Run, Load File and Default Parameters with unsaved edits ask first: Yes saves (then goes
// on with the saved file), No goes on without saving, Cancel does nothing.
TEST_F(InputWindowUse, UnsavedEditsAreOfferedForSavingBeforeRunAndLoad) {
    enum class Cmd { Run, Load, Default };
    struct Case {
        const char* name;
        Cmd cmd;
        platform::Answer answer;
    };
    const Case cases[] = {
        {"Run, Yes", Cmd::Run, platform::Answer::Yes},      {"Run, No", Cmd::Run, platform::Answer::No},
        {"Run, Cancel", Cmd::Run, platform::Answer::Cancel}, {"Load, Yes", Cmd::Load, platform::Answer::Yes},
        {"Load, No", Cmd::Load, platform::Answer::No},       {"Load, Cancel", Cmd::Load, platform::Answer::Cancel},
        {"Default, Yes", Cmd::Default, platform::Answer::Yes},
        {"Default, No", Cmd::Default, platform::Answer::No},
        {"Default, Cancel", Cmd::Default, platform::Answer::Cancel},
    };
    std::string ran;
    rundriver::setRealProgram([&](rundriver::RunRequest& r) {
        ran = r.parfile;
        return true;
    });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete w;
        w = CFinputForm::instance();
        prompts.script.clear();
        dialogs.script.files.clear();
        ran.clear();
        const QString before = w->parameterFile();
        const QString saved = qdir("saved" + std::to_string(++n) + ".par");
        typeCell(w->Grid1, 1, 3, "-300");
        ASSERT_EQ(w->Tag(), "edit");
        EXPECT_TRUE(w->windowTitle().endsWith(" *"));   // the unsaved mark
        EXPECT_EQ(w->parameterFile(), before);
        prompts.script.pushAnswer(c.answer);
        if (c.answer == platform::Answer::Yes) dialogs.script.files.push_back(saved);
        if (c.cmd == Cmd::Load && c.answer != platform::Answer::Cancel) dialogs.script.files.push_back(qdir("other.par"));
        switch (c.cmd) {
            case Cmd::Run: w->runButton->click(); break;
            case Cmd::Load: w->form2loadfile_Click(); break;
            case Cmd::Default: w->mnuoptionsdefaultp_Click(); break;
        }
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown()[0].title, "Input Parameters");
        EXPECT_EQ(prompts.script.shown()[0].buttons, platform::Buttons::YesNoCancel);
        const bool yes = c.answer == platform::Answer::Yes, cancel = c.answer == platform::Answer::Cancel;
        EXPECT_EQ(fs::exists(saved.toStdString()), yes);
        if (yes) { EXPECT_NE(slurp(saved.toStdString()).find("2  0  -300"), std::string::npos); }
        EXPECT_TRUE(dialogs.script.files.empty());
        if (c.cmd == Cmd::Run) {
            EXPECT_EQ(ran, cancel ? "" : yes ? saved.toStdString() : before.toStdString());
            EXPECT_EQ(w->Tag(), yes ? "saved" : "edit");
            EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "-300");
        } else if (cancel) {
            EXPECT_EQ(w->Tag(), "edit");
            EXPECT_EQ(w->parameterFile(), before);
            EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "-300");
        } else {
            EXPECT_EQ(w->Tag(), "load");
            if (c.cmd == Cmd::Load) EXPECT_EQ(w->parameterFile(), qdir("other.par"));
            else EXPECT_EQ(w->parameterFile(), qdir("ruv/default.par"));
            EXPECT_EQ(w->Grid1->TextMatrix(1, 3), "-256");
            EXPECT_FALSE(w->windowTitle().endsWith(" *"));
        }
    }
}

// Save after Load File proposes the loaded file, folder and name.
TEST_F(InputWindowUse, SaveAfterLoadProposesTheLoadedFile) {
    dialogs.script.files.push_back(qdir("other.par"));
    w->form2loadfile_Click();
    ASSERT_EQ(w->parameterFile(), qdir("other.par"));
    dialogs.script.files.push_back("");   // Cancel
    w->save_Click();
    ASSERT_FALSE(dialogs.script.asked.empty());
    EXPECT_EQ(dialogs.script.asked.back().title, "Save Parameters");
    EXPECT_EQ(dialogs.script.asked.back().proposed, qdir("other.par"));
    // The default parameters are proposed in their own folder, ruv/ of the installation, even
    // after the user chose another folder.
    w->mnuoptionsdefaultp_Click();
    dialogs.script.files.push_back("");
    w->save_Click();
    EXPECT_EQ(dialogs.script.asked.back().proposed, qdir("ruv/default.par"));
}

// Keys typed into a value cell append to its text (the table's key handling); a text that
// is not one number is refused when the cell is left, and the previous value comes back.
TEST_F(InputWindowUse, ValueCellThatIsNotOneNumberIsRefusedOnLeaving) {
    struct Case {
        const char* name;
        FlexGrid* CFinputForm::*grid;
        int row, col;
        QString before, typed;
        bool accepted;
    };
    const Case cases[] = {
        {"crystal field, appended", &CFinputForm::Grid1, 1, 3, "-256", "-300", false},
        {"major free-ion, letters", &CFinputForm::GridFIP, 1, 1, "73018", "x", false},
        {"minor free-ion, appended", &CFinputForm::Grid2, 1, 2, "21.34", "-5", false},
        {"minor free-ion, relative default", &CFinputForm::Grid2, 11, 2, "0.56M0", "", true},
        // Judged as the readers of the file judge the word: what the window takes, the run runs.
        {"crystal field, letters after the digits", &CFinputForm::Grid1, 1, 3, "-256", "abc", false},
        {"crystal field, a decimal comma", &CFinputForm::Grid1, 1, 3, "-256", ",5", false},
        {"crystal field, an exponent without digits", &CFinputForm::Grid1, 1, 3, "-256", "e", false},
        {"crystal field, uncertainty", &CFinputForm::Grid1, 1, 3, "-256", "+3", true},
        {"minor free-ion, a multiple with letters", &CFinputForm::Grid2, 11, 2, "0.56M0", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.script.clear();
        FlexGrid* g = w->*(c.grid);
        g->setCurrent(c.row, c.col);
        ASSERT_EQ(g->TextMatrix(c.row, c.col).trimmed(), c.before);
        typeKeys(g, c.typed);
        const QString typed = g->TextMatrix(c.row, c.col);
        EXPECT_EQ(typed.trimmed(), c.before + c.typed);
        g->setCurrent(c.row + 1, c.col);   // leaves the cell
        EXPECT_EQ(g->TextMatrix(c.row, c.col).trimmed(), c.accepted ? typed.trimmed() : c.before);
        EXPECT_EQ(asked("Invalid parameter value"), !c.accepted);
        if (!c.accepted) {
            const std::string text = prompts.script.shown().back().text;
            // the word as a file holding it is refused with, without its outer blanks
            EXPECT_NE(text.find("\"" + typed.trimmed().toStdString() + "\""), std::string::npos) << text;
        }
    }
}

// A value typed into a cell gets the verdict the readers of the parameter file give the same
// word in that field, in their words: the input window's Load and the calculation judge it by
// one function, and a single word is also put into a file that is loaded. A blank inside a
// number is no longer removed ("1 000" was taken as 1000), a character outside ASCII is not
// dropped (the minus sign U+2212 made 5 of "-5"), and a minor row takes the multiple its name
// allows only (M2 a multiple of M0, P6 one of P2).
TEST_F(InputWindowUse, ATypedValueIsJudgedAsTheSameWordInAParameterFile) {
    struct Case {
        const char* name;
        FlexGrid* CFinputForm::*grid;
        int row, col;
        const char* fileLine;   // the line of default.par the cell is saved to
        const char* fileName;   // its name (or "k q") as the line begins
        const char* ratioOf;
        std::string word;
        bool taken;
    };
    const Case cases[] = {
        {"crystal field, with its uncertainty", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "640(5)", true},
        {"crystal field, split by a blank", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "1 000", false},
        {"crystal field, two numbers", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "1 2", false},
        {"crystal field, the minus sign U+2212", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "\u2212" "5", false},
        {"crystal field, a no-break space", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "1\u00A0" "5", false},
        {"major free-ion, a thin space", &CFinputForm::GridFIP, 1, 1, "F^2           73018", "F^2           ", nullptr, "1\u2009" "000", false},
        {"major free-ion, split by a blank", &CFinputForm::GridFIP, 1, 1, "F^2           73018", "F^2           ", nullptr, "73 018", false},
        {"major free-ion, fullwidth digits", &CFinputForm::GridFIP, 1, 1, "F^2           73018", "F^2           ", nullptr, "\uFF11\uFF12", false},
        {"minor free-ion, the Arabic decimal separator", &CFinputForm::Grid2, 1, 2, "Alpha         21.34", "Alpha         ", nullptr, "1\u066B" "5", false},
        {"minor free-ion, a vulgar half", &CFinputForm::Grid2, 1, 2, "Alpha         21.34", "Alpha         ", nullptr, "\u00BD", false},
        {"M2, a multiple of M0", &CFinputForm::Grid2, 11, 2, "M2            0.56M0", "M2            ", "M0", "0.5M0", true},
        {"M2, a multiple of P2", &CFinputForm::Grid2, 11, 2, "M2            0.56M0", "M2            ", "M0", "0.5P2", false},
        {"P6, a multiple of P2", &CFinputForm::Grid2, 15, 2, "P6            0.1P2", "P6            ", "P2", "0.5P2", true},
        {"P6, a multiple of M0", &CFinputForm::Grid2, 15, 2, "P6            0.1P2", "P6            ", "P2", "0.56M0", false},
        // Invisible characters are typed too, never dropped ("6<zero-width space>40" was 640).
        {"crystal field, a zero-width space", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "6\u200B" "40", false},
        {"crystal field, a soft hyphen", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "\u00AD" "640", false},
        {"major free-ion, a byte-order mark", &CFinputForm::GridFIP, 1, 1, "F^2           73018", "F^2           ", nullptr, "\uFEFF" "73018", false},
        {"minor free-ion, a zero-width space", &CFinputForm::Grid2, 1, 2, "Alpha         21.34", "Alpha         ", nullptr, "21\u200B", false},
        {"M2, a soft hyphen in its multiple", &CFinputForm::Grid2, 11, 2, "M2            0.56M0", "M2            ", "M0", "0.5\u00ADM0", false},
        // Named as typed, and a word past the line's form as the file names it.
        {"crystal field, two signs", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "-+2", false},
        {"major free-ion, a unit after the value", &CFinputForm::GridFIP, 1, 1, "F^2           73018", "F^2           ", nullptr, "640 cm-1", false},
        {"minor free-ion, a unit after the value", &CFinputForm::Grid2, 1, 2, "Alpha         21.34", "Alpha         ", nullptr, "21 cm-1", false},
        // Nearer to 0 than a Single holds, as too large a number is; a zero is a zero.
        {"crystal field, nearer to 0 than a Single holds", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "1e-400", false},
        {"major free-ion, nearer to 0 spelt plainly", &CFinputForm::GridFIP, 1, 1, "F^2           73018", "F^2           ", nullptr,
         "0." + std::string(60, '0') + "1", false},
        {"minor free-ion, 0 with an exponent", &CFinputForm::Grid2, 1, 2, "Alpha         21.34", "Alpha         ", nullptr, "0e-400", true},
        // A sign parted from its digits by a blank is said as the files' readers say it.
        {"crystal field, a sign apart", &CFinputForm::Grid1, 1, 3, "2  0  -256", "2  0  ", nullptr, "- 256", false},
        {"major free-ion, a sign apart", &CFinputForm::GridFIP, 1, 1, "F^2           73018", "F^2           ", nullptr, "+ 5", false},
        {"minor free-ion, a sign apart", &CFinputForm::Grid2, 1, 2, "Alpha         21.34", "Alpha         ", nullptr, "- 21", false},
    };
    const std::string sound = slurp(dir("ruv/default.par"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function both readers judge the field with; a second word in the cell is a word
        // too many of the line that holds the value.
        input::ParValue judged = input::readParValue(c.word, c.ratioOf);
        EXPECT_EQ(judged.ok, c.taken) << judged.problem;
        const std::size_t blank = c.word.find(' ');
        if (blank != std::string::npos && (c.word[0] == '+' || c.word[0] == '-') && blank == 1)
            judged.problem = input::parSignApartProblem(input::splitBlankWords(c.word), 0);
        else if (blank != std::string::npos)
            judged.problem = core::quotedWord(c.word.substr(blank + 1)) + " is a word too many (the line holds " +
                             (c.grid == &CFinputForm::Grid1 ? input::kCfLineForm : input::kFreeIonLineForm) + ")";
        // A file holding the word, when it is one word or stands last in a free-ion line (a
        // crystal-field line takes a second word as its imaginary part), through the window's Load.
        if (blank == std::string::npos || c.grid != &CFinputForm::Grid1) {
            std::string text = sound;
            const std::size_t at = text.find(c.fileLine);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::strlen(c.fileLine), std::string(c.fileName) + c.word);
            { std::ofstream(dir("word.par"), std::ios::binary) << text; }
            prompts.script.clear();
            EXPECT_EQ(w->loadparfile(qdir("word.par")), c.taken);
            if (!c.taken) {
                ASSERT_FALSE(prompts.script.shown().empty());
                const std::string said = prompts.script.shown().back().text;
                EXPECT_NE(said.find(judged.problem), std::string::npos) << said;
            }
            ASSERT_TRUE(w->loadparfile(qdir("ruv/default.par")));
        }
        // The same word typed into the cell.
        prompts.script.clear();
        FlexGrid* g = w->*(c.grid);
        g->setCurrent(c.row, c.col);
        const QString before = g->TextMatrix(c.row, c.col);
        key(g, Qt::Key_Delete);   // empties the cell
        typeKeys(g, cellText(c.word));
        ASSERT_EQ(g->TextMatrix(c.row, c.col).toStdString(), c.word);
        g->setCurrent(c.row + 1 < g->Rows() ? c.row + 1 : c.row - 1, c.col);   // leaves the cell
        EXPECT_EQ(asked("Invalid parameter value"), !c.taken);
        if (c.taken) {
            EXPECT_EQ(g->TextMatrix(c.row, c.col).toStdString(), c.word);
        } else {
            EXPECT_EQ(g->TextMatrix(c.row, c.col), before);
            const std::string box = prompts.script.shown().back().text;
            EXPECT_EQ(box.rfind(judged.problem + ": the value ", 0), 0u) << box;
        }
        g->setTextMatrix(c.row, c.col, before);
    }
}

// The rank k and the component q of a crystal-field row, typed, get the verdict the readers give
// the same word in that field of the file's line `k q re [im]`, in their words.
TEST_F(InputWindowUse, ATypedRankOrComponentIsJudgedAsTheSameWordInAParameterFile) {
    struct Case {
        int col;
        const char* fileLine;   // the crystal-field line of default.par with the word in place
        std::string word;
        bool taken;
    };
    const Case cases[] = {
        {1, "%s  0  -256", "4", true},         {1, "%s  0  -256", "6.5", false},   {1, "%s  0  -256", "\u2212" "2", false},
        {1, "%s  0  -256", "2x", false},
        {2, "2  %s  -256", "0", true},         {2, "2  %s  -256", "1,5", false},   {2, "2  %s  -256", "\uFF10", false},
    };
    const std::string sound = slurp(dir("ruv/default.par"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const input::ParWhole judged = input::readParWhole(c.word);
        EXPECT_EQ(judged.ok, c.taken) << judged.problem;
        // In the file.
        std::string line = c.fileLine;
        line.replace(line.find("%s"), 2, c.word);
        std::string text = sound;
        const std::size_t at = text.find("2  0  -256");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen("2  0  -256"), line);
        { std::ofstream(dir("word.par"), std::ios::binary) << text; }
        prompts.script.clear();
        EXPECT_EQ(w->loadparfile(qdir("word.par")), c.taken);
        if (!c.taken) {
            ASSERT_FALSE(prompts.script.shown().empty());
            const std::string said = prompts.script.shown().back().text;
            EXPECT_NE(said.find(judged.problem), std::string::npos) << said;
        }
        ASSERT_TRUE(w->loadparfile(qdir("ruv/default.par")));
        // Typed.
        prompts.script.clear();
        FlexGrid* g = w->Grid1;
        g->setCurrent(1, c.col);
        const QString before = g->TextMatrix(1, c.col);
        key(g, Qt::Key_Delete);
        typeKeys(g, cellText(c.word));
        g->setCurrent(2, c.col);
        EXPECT_EQ(asked("Invalid parameter value"), !c.taken);
        if (!c.taken) {
            EXPECT_EQ(g->TextMatrix(1, c.col), before);
            const std::string box = prompts.script.shown().back().text;
            EXPECT_EQ(box.rfind(judged.problem + ": the value ", 0), 0u) << box;
        }
        g->setTextMatrix(1, c.col, before);
    }
}

// A value that holds a blank inside reaches the save only as a table's text, not typed: the
// save judges it as the readers will and refuses it naming the word, instead of removing the
// blank ("1 000" was saved as 1000, which no file of that text gives).
TEST_F(InputWindowUse, SaveRefusesAValueWithABlankInsideNamingIt) {
    struct Case {
        FlexGrid* CFinputForm::*grid;
        int row, col;
        const char* text;
    };
    const Case cases[] = {{&CFinputForm::Grid1, 1, 3, "1 000"}, {&CFinputForm::GridFIP, 1, 1, "73 018"},
                          {&CFinputForm::Grid2, 1, 2, "21 34"}, {&CFinputForm::Grid2, 11, 2, "0.5P2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(w->loadparfile(qdir("ruv/default.par")));
        const std::string before = slurp(dir("other.par"));
        (w->*(c.grid))->setTextMatrix(c.row, c.col, c.text);
        prompts.script.clear();
        EXPECT_FALSE(w->saveTo(qdir("other.par")));
        EXPECT_EQ(slurp(dir("other.par")), before);
        ASSERT_FALSE(prompts.script.shown().empty());
        const std::string said = prompts.script.shown().back().text;
        EXPECT_NE(said.find(input::readParValue(c.text, c.row == 11 ? "M0" : nullptr).problem), std::string::npos) << said;
    }
}

// An ion the program does not know: one message, the electron count as it was.
TEST_F(InputWindowUse, UnknownIonShowsOneMessageAndKeepsTheElectronCount) {
    const QString n = w->freeionpar[5]->text();
    w->Text1->setText("Xx3+:LaF3");
    emit w->Text1->editingFinished();   // Enter
    emit w->Text1->editingFinished();   // and the focus leaving for the message
    int shown = 0;
    for (const auto& s : prompts.script.shown()) shown += s.title == "Invalid ion";
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w->freeionpar[5]->text(), n);
    EXPECT_EQ(input::nElectronsInput, 3);
}

// Closed and reopened (as View > "Show Input Parameters Window" does), the window shows the
// parameter set it held, not the file named on the command line.
TEST_F(InputWindowUse, ReopenedWindowShowsItsCurrentParameterSet) {
    shell::setCommandLine("ruv/default.par");
    delete w;
    w = CFinputForm::instance();
    w->show();
    typeCell(w->Grid1, 1, 3, "-111");
    ASSERT_TRUE(w->saveTo(qdir("current.par")));
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    CFinputForm* again = CFinputForm::instance();
    EXPECT_EQ(again, w);
    EXPECT_EQ(again->parameterFile(), qdir("current.par"));
    EXPECT_EQ(again->Grid1->TextMatrix(1, 3), "-111");
}

// A window destroyed while a text box has the focus: the box's editing-finished signal on
// losing the focus does not reach the half-destroyed window (no ion check runs).
TEST_F(InputWindowUse, DestroyedWhileATextBoxHasTheFocus) {
    w->show();
    w->activateWindow();
    w->Text1->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->Text1);
    w->Text1->selectAll();
    typeKeys(w->Text1, "Xx3+");
    ASSERT_EQ(w->Text1->text(), "Xx3+");
    prompts.script.clear();
    delete w;
    w = nullptr;
    EXPECT_FALSE(asked("Invalid ion"));
}

// An emptied crystal-field value stands for a parameter left out: the row is dropped from the
// saved file, and the save says which rows it dropped. A row keeping another value keeps its
// place, its empty cell written as 0, and nothing is said.
TEST_F(InputWindowUse, SaveNamesTheCrystalFieldRowsItLeftOut) {
    struct Case {
        const char* name;
        bool complex;
        std::vector<int> emptied;          // rows whose real value is backspaced away (Return after)
        std::vector<std::string> named;    // the rows the save names
        int savedRows;
    };
    const Case cases[] = {
        {"B22 emptied", false, {2}, {"k = 2, q = 2"}, 8},
        {"B22 and B44 emptied", false, {2, 5}, {"k = 2, q = 2", "k = 4, q = 4"}, 7},
        {"complex B22 real part emptied", true, {2}, {}, 9},
        {"nothing emptied", false, {}, {}, 9},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(inputlink::loadFile(dir("ruv/default.par")));
        ASSERT_EQ(w->Grid1->Rows(), 10);
        if (c.complex) {
            w->form2complexcf_Click();
            ASSERT_TRUE(w->complexMode());
            w->Grid1->setTextMatrix(2, 4, "5");
        }
        prompts.script.clear();
        for (int r : c.emptied) {
            w->Grid1->setCurrent(r, 3);
            ASSERT_FALSE(w->Grid1->Text().isEmpty());
            while (!w->Grid1->Text().isEmpty()) key(w->Grid1, Qt::Key_Backspace);
            key(w->Grid1, Qt::Key_Return);
            EXPECT_EQ(w->Grid1->Row(), r + 1);
        }
        EXPECT_FALSE(asked("Invalid parameter value"));   // an empty value is not refused
        const QString saved = qdir("leftout" + std::to_string(++n) + ".par");
        dialogs.script.files.push_back(saved);
        ASSERT_TRUE(w->form2savetext_click());
        const std::string file = slurp(saved.toStdString());
        EXPECT_NE(file.find("convention =  " + std::to_string(c.savedRows)), std::string::npos) << file;
        const platform::ScriptedPrompts::Shown* told = nullptr;
        for (const auto& s : prompts.script.shown())
            if (s.title == "Save Parameters") told = &s;
        if (c.named.empty()) {
            EXPECT_EQ(told, nullptr) << told->text;
            continue;
        }
        ASSERT_NE(told, nullptr);
        EXPECT_NE(told->text.find("left out"), std::string::npos) << told->text;
        for (const std::string& row : c.named) EXPECT_NE(told->text.find(row), std::string::npos) << told->text;
        EXPECT_EQ(w->Grid1->Rows() - 1, c.savedRows);
    }
}

// The number of levels answered in its boxes while a run yields (a number below the list's
// size, "Are you OK?" answered Yes) is a setting of the commands to come: the fit set the
// running command reads stays as it started it, and the next command the gate admits takes the
// number. File > New's reset of the levels is held alike.
TEST_F(InputWindowUse, TheNumberOfLevelsAnsweredWhileARunYieldsIsHeldForTheNextCommand) {
    const Int16 highest = fitSet().highestlevel, most = fitSet().maxdifflevels;
    fitSet().highestlevel = 91;
    fitSet().maxdifflevels = 0;
    {
        const platform::YieldingRun yielding("A fit is in progress.", "Fit");
        prompts.script.pushInput(std::string("20"));
        prompts.script.pushAnswer(platform::Answer::Yes);
        w->optionsmaxnolevels->trigger();
        EXPECT_EQ(fitSet().highestlevel, 91);
        EXPECT_EQ(fitSet().maxdifflevels, 0);
        EXPECT_EQ(heldSettingCount(), 1u);
    }
    EXPECT_EQ(w->optionsmaxnolevels->text(), "Max. number of levels: 20") << "the window shows what it holds";
    EXPECT_EQ(fitSet().highestlevel, 91) << "held until a command starts";
    Int16 seen = -1, seenMost = -1;
    runCommand([&](const RunPublisher&) {
        seen = fitSet().highestlevel;
        seenMost = fitSet().maxdifflevels;
        return rundriver::RunStatus::Completed;
    });
    EXPECT_EQ(seen, 20);
    EXPECT_EQ(seenMost, 20);
    EXPECT_EQ(heldSettingCount(), 0u);
    // No run yields: the answer is the fit set's at once.
    prompts.script.pushInput(std::string("30"));
    prompts.script.pushAnswer(platform::Answer::Yes);
    w->optionsmaxnolevels->trigger();
    EXPECT_EQ(fitSet().highestlevel, 30);
    fitSet().highestlevel = highest;
    fitSet().maxdifflevels = most;
}

// Cancel in the number-of-levels prompt is no entry: no error box, the number and the menu's
// caption stay; a word that is no number is still refused in the error box.
TEST_F(InputWindowUse, CancelInTheNumberOfLevelsKeepsTheNumberWithoutAnError) {
    const QString caption = w->optionsmaxnolevels->text();
    const Int16 highest = fitSet().highestlevel;
    const auto shown = prompts.script.shown().size();
    prompts.script.pushInput(std::nullopt);
    w->optionsmaxnolevels->trigger();
    EXPECT_EQ(prompts.script.shown().size(), shown + 1);   // the input box alone
    EXPECT_FALSE(asked("Invalid input"));
    EXPECT_EQ(w->optionsmaxnolevels->text(), caption);
    EXPECT_EQ(fitSet().highestlevel, highest);
    prompts.script.pushInput(std::string("abc"));
    w->optionsmaxnolevels->trigger();
    EXPECT_EQ(prompts.script.shown().back().text, "Invalid max. number of levels ->abc");
    EXPECT_EQ(w->optionsmaxnolevels->text(), caption);
}
