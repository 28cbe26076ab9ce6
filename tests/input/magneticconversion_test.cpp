// magneticconversion_test.cpp - the input window's two magnetic-parameter commands offscreen,
// driven by scripted prompts, with a coefficient table written by the test into its own program
// folder: the dialogs and boxes in order, adoption into rows 10..15, ratios, missing/bad tables.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/logbook.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "input/cfinputform.h"
#include "input/model/magneticconversion.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "shell/settings.h"
#include "support/restore.h"

namespace fs = std::filesystem;
using platform::Answer;

namespace {

// Rows are a1 to a11 and ac, columns M0, M2, M4, P2, P4, P6, so a row times the six parameters
// gives one ai. Rows 1 to 6 are diagonal and fix the parameters by themselves. The last eight
// rows, a5 onward, also have rank six, which the second fit needs because it leaves out a1 to a4.
// Keep both properties when changing a number, or the fits no longer have a unique answer to
// compare with.
const double kC[12][6] = {
    {2, 0, 0, 0, 0, 0},  {0, 1, 0, 0, 0, 0},   {0, 0, 4, 0, 0, 0},  {0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 0.5, 0}, {0, 0, 0, 0, 0, 2},  {1, 2, 0, 0.5, 0, 0}, {0, 1, 3, 0, 1, 0},
    {2, 0, 1, 0, 0, 1},  {0, 0, 0, 2, 1, -1},  {1, 1, 1, 0, 3, 0},   {-1, 0, 2, 1, 1, 1}};
// Row names as they stand in the first column of the table file; the last row is "c", not "12".
const char* kNames[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "c"};
// Names as the result boxes and the log print them, padded to three characters. Searches append a
// tab to them, so the trailing blank is part of the match.
const char* kLabels[12] = {"a1 ", "a2 ", "a3 ", "a4 ", "a5 ", "a6 ", "a7 ", "a8 ", "a9 ", "a10", "a11", "ac "};

std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }
double val(const QString& t) { return vb::Val(t.toStdString()); }

// Builds the table file from kC under one heading line. badRow counts from 1 and puts badLine in
// place of that row; the default 0 matches no row and gives a good table. Because of the heading,
// row n stands on file line n + 1.
std::string tableText(int badRow = 0, const std::string& badLine = "") {
    std::string t = "i   M0   M2   M4   P2   P4   P6\n";
    for (int i = 0; i < 12; ++i) {
        if (i + 1 == badRow) {
            t += badLine + "\n";
            continue;
        }
        t += kNames[i];
        for (int k = 0; k < 6; ++k) t += " " + vb::CStr(kC[i][k]);
        t += "\n";
    }
    return t;
}

// Multiplies kC by the parameters x and joins the twelve ai with single blanks, as a user would
// type them. For x = {2, 1.2, 0.8, 200, 150, 100} the first value is 2 * 2 = 4. The values agree
// with the table by construction, so a fit should give x back.
std::string aiAnswer(const double x[6]) {
    std::string a;
    for (int i = 0; i < 12; ++i) {
        double b = 0;
        for (int k = 0; k < 6; ++k) b += kC[i][k] * x[k];
        a += (i ? " " : "") + vb::CStr(b);
    }
    return a;
}

// The text after "label\t" in a box text of ai lines (up to the next carriage return).
std::string aiLine(const std::string& text, const std::string& label) {
    // The leading carriage return ties the match to the start of a line. The 2 added below steps
    // over that return and the tab after the label.
    std::size_t p = text.find("\r" + label + "\t");
    if (p == std::string::npos) return "not found";
    p += label.size() + 2;
    std::size_t e = text.find('\r', p);
    return text.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// Searches depth first, testing an item's own text before its submenu. The text must match
// exactly, with the "&" of the shortcut key; nullptr means that no item matched.
QAction* findAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
        if (a->menu())
            if (QAction* f = findAction(a->menu(), text)) return f;
    }
    return nullptr;
}

// Gives each test a fresh form on a scratch program folder, with prompts, settings and log
// replaced by test doubles. A test writes a coefficient table if it needs one, queues the answers
// in the order the command will ask, calls the command, then checks shown(), the log and the grid.
// SetUp installs no coefficient table, so a test without writeTable runs the case of an absent
// file.
class MagneticCommands : public ::testing::Test {
protected:
    // TESSALIN_HOME, which SetUp points at the scratch folder, goes back to what the test found.
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        fs::create_directories(dir("RME"));
        fs::create_directories(dir("ruv"));
        fs::copy_file(src("data/RME/crystalgroups.txt"), dir("RME/crystalgroups.txt"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        // Must come before the form is built and loaded, so that loading finds the scratch folder
        // and the default.par copied there.
        setenv("TESSALIN_HOME", home.path().toLocal8Bit().constData(), 1);
        w = new CFinputForm;
        w->Form_Load();
        // Drops whatever loading may have recorded, so index 0 of shown() is the first box of the
        // command under test.
        prompts.script.clear();
    }
    void TearDown() override {
        // The form goes first, while the scripted prompts, the log and the scratch folder it may
        // use still exist; those members are destroyed after TearDown.
        delete w;
    }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }
    // Replaces the whole file. The stream is a temporary, closed at the end of the statement, so
    // the text is on disk before a command reads it; binary mode keeps the line ends as written.
    void writeTable(const std::string& text) { std::ofstream(dir("RME/mkpk2ai.txt"), std::ios::binary) << text; }
    // Column 2 of rows 10 to 15 holds the values M0, M2, M4, P2, P4, P6. Tests take this list
    // before and after a command to prove that the cells changed or stayed.
    QStringList magneticCells() const {
        QStringList c;
        for (int r = 10; r <= 15; ++r) c << w->Grid2->TextMatrix(r, 2);
        return c;
    }
    // Returns a reference to the script's own record, not a copy, so nothing taken from it should
    // be used after prompts.script.clear().
    const std::vector<platform::ScriptedPrompts::Shown>& shown() const { return prompts.script.shown(); }

    QTemporaryDir home;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* w = nullptr;
};

}  // namespace

TEST_F(MagneticCommands, MenuItemsUnderFunctions) {
    QMenu* functions = nullptr;
    for (QAction* a : w->menuBar()->actions())
        if (a->text() == "F&unctions") functions = a->menu();
    ASSERT_NE(functions, nullptr);
    QAction* sub = findAction(functions, "Ma&gnetic Parameters Conversion");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->menu(), nullptr);
    QAction* ai2mk = findAction(sub->menu(), "&ai to Mk and Pk conversion");
    QAction* mk2ai = findAction(sub->menu(), "&Mk and Pk to ai conversion");
    ASSERT_NE(ai2mk, nullptr);
    ASSERT_NE(mk2ai, nullptr);
    // The item runs the command: with no table installed it reports the missing file.
    ai2mk->trigger();
    ASSERT_FALSE(shown().empty());
    // The last box is checked because the file name prompt comes before the error box.
    EXPECT_EQ(shown().back().title, input::kMagneticErrorTitle);
}

TEST_F(MagneticCommands, MissingTableIsReportedByBothCommandsAndChangesNothing) {
    const QStringList before = magneticCells();
    const QString tag = w->Tag();
    for (int cmd = 0; cmd < 2; ++cmd) {
        prompts.script.clear();
        if (cmd == 0) w->mnuoptionconversionai2MkPk_Click();
        else w->mnuoptionconversionmkpk2ai_Click();
        // Nothing is queued, so the file name prompt goes without a usable answer and the command
        // ends with the error box.
        ASSERT_EQ(shown().size(), 2u) << cmd;
        EXPECT_TRUE(shown()[0].isInput);
        EXPECT_EQ(shown()[0].text,
                  "GIVE FILE NAME FOR coeffs. of intra-atomic magnetic parameters: Mk and Pk to ai conversion ");
        EXPECT_EQ(shown()[0].proposed, input::magneticCoefficientPath());
        EXPECT_FALSE(shown()[1].isInput);
        EXPECT_EQ(shown()[1].title, "Error in Mk and Pk to ai conversion");
        EXPECT_EQ(shown()[1].icon, platform::Icon::Exclamation);
        EXPECT_NE(shown()[1].text.find("RME/mkpk2ai.txt"), std::string::npos) << shown()[1].text;
        EXPECT_NE(log.book.text().find("RME/mkpk2ai.txt"), std::string::npos);
        EXPECT_EQ(magneticCells(), before);
        EXPECT_EQ(w->Tag(), tag);
    }
}

TEST_F(MagneticCommands, BadTableLineIsReportedWithoutAsking) {
    writeTable(tableText(6, "6 0 0 0 0 0 two"));
    const QStringList before = magneticCells();
    for (int cmd = 0; cmd < 2; ++cmd) {
        prompts.script.clear();
        if (cmd == 0) w->mnuoptionconversionai2MkPk_Click();
        else w->mnuoptionconversionmkpk2ai_Click();
        // A single box shows that the table is read before the user is asked for values, and that
        // a file which is present but unreadable does not bring up the file name prompt.
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].title, "Error in Mk and Pk to ai conversion");
        EXPECT_NE(shown()[0].text.find("Line 7 (a6)"), std::string::npos) << shown()[0].text;
        EXPECT_NE(shown()[0].text.find("\"two\" is not a number"), std::string::npos) << shown()[0].text;
        EXPECT_NE(log.book.text().find("Line 7 (a6)"), std::string::npos);
        EXPECT_EQ(magneticCells(), before);
    }
}

TEST_F(MagneticCommands, AiToMkPkFitsAdoptsAndFitsAgainAtFixedRatios) {
    writeTable(tableText());
    const QString tag = w->Tag();
    // M2 and M4 stand at 0.56 and 0.38 of M0, the same ratios typed for the second fit, so tying
    // the Mk does not contradict the data. P4 and P6 are 0.75 and 0.1 of P2, but that block is
    // left free.
    const double x0[6] = {2.37, 0.56 * 2.37, 0.38 * 2.37, 305.5, 229.125, 30.55};
    prompts.script.pushInput(aiAnswer(x0));
    prompts.script.pushInput("");                 // no uncertainties: unit weights
    prompts.script.pushAnswer(Answer::Yes);       // adopt the first fit
    prompts.script.pushInput("1 0.56 0.38");      // Mk tied
    prompts.script.pushInput("");                 // Pk free
    prompts.script.pushAnswer(Answer::No);        // keep the first fit
    w->mnuoptionconversionai2MkPk_Click();
    // Two value prompts, the first offer, two ratio prompts and the second offer. The indexes
    // below rely on this order.
    ASSERT_EQ(shown().size(), 6u);
    EXPECT_EQ(shown()[0].text, "Give values of ai ");
    EXPECT_EQ(shown()[0].title, "Intra-atomic magnetic parameters");
    EXPECT_EQ(shown()[0].proposed, "");
    EXPECT_EQ(shown()[1].text, "Give error values of ai (if any)");
    EXPECT_EQ(shown()[2].buttons, platform::Buttons::YesNoCancel);
    EXPECT_EQ(shown()[2].title, "Intra-atomic magnetic parameters");
    EXPECT_TRUE(shown()[2].text.starts_with("Values of Mk and Pk are \r")) << shown()[2].text;
    EXPECT_TRUE(shown()[2].text.ends_with("\rAdopt them into the Other Free-Ion Parameters table?"));
    EXPECT_EQ(shown()[3].text, "Give ratios betweem Mk parameters (if any, or leave blank for freely-varying)");
    EXPECT_EQ(shown()[3].title, "Ratios for intra-atomic magnetic parameters Mk");
    EXPECT_EQ(shown()[4].text, "Give ratios betweem Pk parameters (if any, or leave blank for freely-varying)");
    EXPECT_EQ(shown()[4].title, "Ratios for intra-atomic magnetic parameters Pk");
    EXPECT_TRUE(shown()[5].text.starts_with("Values of Mk and Pk (as fitted from a5, .. a11 and ac) are \r"));

    // The adopted first fit: rows 10..15 hold M0..P6 ("###.##" shows them) with uncertainties.
    for (int k = 0; k < 6; ++k) {
        const QString cell = w->Grid2->TextMatrix(10 + k, 2);
        // The cells show two decimals, so rounding alone can shift a value by 0.005: P4 = 229.125
        // lies exactly between 229.12 and 229.13. The tolerance is just above that.
        EXPECT_NEAR(val(cell), x0[k], 0.0051) << cell.toStdString();
        // The typed ai fit the table exactly and came without errors, yet the adopted cells must
        // still carry an uncertainty above zero.
        EXPECT_GT(uncertaintyValue(cell.toStdString()), 0) << cell.toStdString();
    }
    EXPECT_EQ(w->Grid2->TextMatrix(10, 1).trimmed(), "M0");
    // The tag was read before the command; it must differ from "edit" then, or the next check
    // would prove nothing.
    EXPECT_NE(tag, "edit");
    EXPECT_EQ(w->Tag(), "edit");   // the adopted values are an unsaved change

    const std::string book = log.book.text();
    for (const char* line : {"Given values of Intra-atomic magnetic parameters ai are",
                             "Conversion of all given a1, a2, a3, a4,  a5, .. a11 and ac into Mk and Pk parameters:",
                             "Original and fitted values of ai (error):", "Mk  parameters are set at the ratios: ",
                             "Conversion of given a5, .. a11 and ac into Mk and Pk parameters:"})
        EXPECT_NE(book.find(line), std::string::npos) << line;
    // A heading for fixed ratios is logged just for a block that was given ratios; the blank Pk
    // answer must leave none.
    EXPECT_EQ(book.find("Pk  parameters are set at the ratios: "), std::string::npos);   // Pk left free
    EXPECT_NE(book.find(std::string(kLabels[9]) + "\t"), std::string::npos);
    EXPECT_EQ(book.find("Error in Mk and Pk"), std::string::npos);
}

TEST_F(MagneticCommands, NoToTheFirstOfferStillLeadsToTheRatioFitWhoseResultCanBeAdopted) {
    writeTable(tableText());
    const double x0[6] = {2.0, 1.2, 0.8, 200, 150, 100};   // Pk in the ratios 1 : 0.75 : 0.5
    prompts.script.pushInput(aiAnswer(x0));
    prompts.script.pushInput("1 1 1 1 1 1 1 1 1 1 1 1");
    // Cancel declines the first fit in the same way as No: nothing is adopted at this point and
    // the ratio prompts still follow.
    prompts.script.pushAnswer(Answer::Cancel);
    prompts.script.pushInput("");
    // Ratios count relative to the first word: 4 3 2 means 1 : 0.75 : 0.5, which matches 200, 150,
    // 100.
    prompts.script.pushInput("4 3 2");
    prompts.script.pushAnswer(Answer::Yes);
    const QStringList before = magneticCells();
    w->mnuoptionconversionai2MkPk_Click();
    ASSERT_EQ(shown().size(), 6u);
    EXPECT_NE(magneticCells(), before);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(val(w->Grid2->TextMatrix(10 + k, 2)), x0[k], 0.0051) << k;
    // Tied Pk: their uncertainties stand in the ratios of the block.
    const double s4 = uncertaintyValue(w->Grid2->TextMatrix(13, 2).toStdString());
    const double s6 = uncertaintyValue(w->Grid2->TextMatrix(15, 2).toStdString());
    EXPECT_GT(s4, 0);
    EXPECT_NEAR(s6, 0.5 * s4, 0.006);
    EXPECT_NE(log.book.text().find("Pk  parameters are set at the ratios: "), std::string::npos);
}

TEST_F(MagneticCommands, RatioAnswerWithFirstWordZeroIsRefusedAndAskedAgain) {
    writeTable(tableText());
    const double x0[6] = {2.0, 1.2, 0.8, 200, 150, 100};
    prompts.script.pushInput(aiAnswer(x0));
    prompts.script.pushInput("");
    prompts.script.pushAnswer(Answer::No);
    // The first word is the one the others are scaled by, so a zero there gives no usable ratio.
    prompts.script.pushInput("0 0.56 0.38");   // refused
    // The refusal is a box of its own and needs its own answer in the queue, before the repeated
    // Mk prompt.
    prompts.script.pushAnswer(Answer::OK);
    prompts.script.pushInput("");              // asked again: free
    prompts.script.pushInput("");
    prompts.script.pushAnswer(Answer::Yes);
    w->mnuoptionconversionai2MkPk_Click();
    // Two more than a run without refusal: the refusal box at index 4 and the second Mk prompt at
    // index 5. Pk moves to index 6 and the second offer to index 7.
    ASSERT_EQ(shown().size(), 8u);
    EXPECT_EQ(shown()[3].title, "Ratios for intra-atomic magnetic parameters Mk");
    EXPECT_FALSE(shown()[4].isInput);
    EXPECT_EQ(shown()[4].icon, platform::Icon::Exclamation);
    EXPECT_NE(shown()[4].text.find("refused"), std::string::npos) << shown()[4].text;
    EXPECT_EQ(shown()[5].title, "Ratios for intra-atomic magnetic parameters Mk");
    EXPECT_EQ(shown()[6].title, "Ratios for intra-atomic magnetic parameters Pk");
    // A refused ratio is a request to type again, not a failed conversion, so no box may carry the
    // error title.
    for (const auto& s : shown()) EXPECT_NE(s.title, input::kMagneticErrorTitle) << s.text;
    // The second fit ran free in both blocks and was adopted.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(val(w->Grid2->TextMatrix(10 + k, 2)), x0[k], 0.0051) << k;
    EXPECT_EQ(log.book.text().find("Mk  parameters are set at the ratios: "), std::string::npos);
}

TEST_F(MagneticCommands, EmptyAnswerEndsSilentlyAndTooFewValuesAreAFailure) {
    writeTable(tableText());
    const QStringList before = magneticCells();
    // An empty answer to the ai prompt means that the user gave up: one box, no error.
    prompts.script.pushInput("");
    w->mnuoptionconversionai2MkPk_Click();
    EXPECT_EQ(shown().size(), 1u);
    prompts.script.clear();
    prompts.script.pushInput("1 2 3 4 5");
    w->mnuoptionconversionai2MkPk_Click();
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1].title, "Error in Mk and Pk to ai conversion");
    EXPECT_EQ(shown()[1].icon, platform::Icon::Exclamation);
    EXPECT_NE(shown()[1].text.find("12 values of ai are needed, 5 given"), std::string::npos) << shown()[1].text;
    // Twelve uncertainties needed as well.
    prompts.script.clear();
    const double x0[6] = {2, 1, 1, 100, 50, 10};
    prompts.script.pushInput(aiAnswer(x0));
    // Blank would mean no uncertainties, but once some are typed there must be twelve; two end the
    // command at the third box, before any fit is offered.
    prompts.script.pushInput("0.1 0.1");
    w->mnuoptionconversionai2MkPk_Click();
    ASSERT_EQ(shown().size(), 3u);
    EXPECT_EQ(shown()[2].title, "Error in Mk and Pk to ai conversion");
    // Compared once at the end, so it covers the empty answer and both failures.
    EXPECT_EQ(magneticCells(), before);
}

TEST_F(MagneticCommands, MkPkToAiConvertsTheTableWithItsRatioTexts) {
    writeTable(tableText());
    const QStringList before = magneticCells();
    // Unlike the ai prompt, a blank answer here does not end the command: it converts the present
    // table values listed in the prompt.
    prompts.script.pushInput("");
    w->mnuoptionconversionmkpk2ai_Click();
    ASSERT_EQ(shown().size(), 2u);
    // default.par: M0 2.11, M2 0.56M0, M4 0.31M0, P2 192, P4 0.5P2, P6 0.1P2.
    const double x[6] = {2.11, 0.56 * 2.11, 0.31 * 2.11, 192, 96, 19.2};
    EXPECT_EQ(shown()[0].title, "Intra-atomic magnetic parameters");
    EXPECT_EQ(shown()[0].text, "Present Mk and Pk values are:\r2.11 1.1816 0.6541 192 96 19.2 \rGive new parameter values");
    EXPECT_EQ(shown()[1].icon, platform::Icon::Information);
    EXPECT_EQ(shown()[1].buttons, platform::Buttons::OK);
    EXPECT_EQ(shown()[1].title, "Intra-atomic magnetic parameters");
    const std::string& text = shown()[1].text;
    ASSERT_TRUE(text.starts_with("Values of ai are \r\r")) << text;
    std::vector<std::string> lines;
    std::size_t p = std::string("Values of ai are \r\r").size();
    // Cuts the rest of the box text at carriage returns. The test is <= so that a return at the
    // very end would add an empty thirteenth line and fail the count below.
    while (p <= text.size()) {
        std::size_t e = text.find('\r', p);
        lines.push_back(text.substr(p, e == std::string::npos ? std::string::npos : e - p));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    ASSERT_EQ(lines.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        double ai = 0;
        // For a1 this gives 2 * 2.11 = 4.22, for ac -2.11 + 2 * 0.6541 + 192 + 96 + 19.2 =
        // 306.3982.
        for (int k = 0; k < 6; ++k) ai += kC[i][k] * x[k];
        ASSERT_TRUE(lines[i].starts_with(std::string(kLabels[i]) + "\t")) << lines[i];
        // Position 4 is just past the three-character label and its tab.
        EXPECT_NEAR(vb::Val(lines[i].substr(4)), ai, 0.006) << lines[i];
        EXPECT_EQ(lines[i].find('('), std::string::npos) << lines[i];   // the table has no uncertainties
    }
    EXPECT_NE(log.book.text().find("Given values of Mk and Pk parameters:"), std::string::npos);
    EXPECT_NE(log.book.text().find("Converted values of intra-atomic magnetic parameters ai are:"), std::string::npos);
    EXPECT_NE(log.book.text().find("2.11 1.1816 0.6541 192 96 19.2 "), std::string::npos);
    EXPECT_EQ(magneticCells(), before);   // nothing written into the tables
}

TEST_F(MagneticCommands, MkPkToAiWithTypedUncertaintiesAndARatioCarryingOne) {
    writeTable(tableText());
    // Typed values with uncertainties: every ai whose parameters carry one gets one.
    prompts.script.pushInput("2(0.1) 1(0.05) 0.5 100(2) 50 10(1)");
    w->mnuoptionconversionmkpk2ai_Click();
    ASSERT_EQ(shown().size(), 2u);
    const std::string& text = shown()[1].text;
    EXPECT_NEAR(vb::Val(aiLine(text, "a1 ")), 4, 1e-9) << text;   // 2 M0, 2 x 0.1
    // The coefficient scales value and uncertainty alike: a1 = 2 * M0 gives 2 * 2 = 4 and 2 * 0.1
    // = 0.2.
    EXPECT_NEAR(uncertaintyValue(aiLine(text, "a1 ")), 0.2, 1e-9) << text;
    EXPECT_EQ(aiLine(text, "a5 ").find('('), std::string::npos) << text;   // 0.5 P4: none
    EXPECT_NE(log.book.text().find("2(0.1) 1(0.05) 0.5 100(2) 50 10(1)"), std::string::npos);
    // Too few typed values.
    prompts.script.clear();
    // Six parameters are needed; three typed values must end in the error box instead of being
    // filled up from the table.
    prompts.script.pushInput("1 2 3");
    w->mnuoptionconversionmkpk2ai_Click();
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1].title, "Error in Mk and Pk to ai conversion");
    // A ratio text of the table carries that multiple of M0's uncertainty.
    w->Grid2->setTextMatrix(10, 2, "3(0.5)");
    w->Grid2->setTextMatrix(11, 2, "0.5M0");
    prompts.script.clear();
    prompts.script.pushInput("");
    w->mnuoptionconversionmkpk2ai_Click();
    ASSERT_EQ(shown().size(), 2u);
    // a2 = M2 = 0.5 M0 = 1.5 with 0.25.
    EXPECT_NEAR(vb::Val(aiLine(shown()[1].text, "a2 ")), 1.5, 1e-9) << shown()[1].text;
    // The ratio applies to the uncertainty too: 0.5 * 0.5 = 0.25, then times the coefficient 1 of
    // M2 in row a2.
    EXPECT_NEAR(uncertaintyValue(aiLine(shown()[1].text, "a2 ")), 0.25, 1e-9) << shown()[1].text;
}
