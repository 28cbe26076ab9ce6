// Every command that changes the input window's tables leaves the window marked edited (the
// caption's " *"): the imports, the superposition model's Return, the MOLCAS window's
// hand-over, rotations, conversions, Paste and the crystal-field list import. Then the run
// and the program's end ask about the unsaved parameters first, and a run after Yes
// calculates with the values the window shows, not with the file as it was saved before.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "converters/molcas.h"
#include "converters/qt/molcasform.h"
#include "core/tensorops.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "shell/frmmain.h"
#include "supmodel/qt/smform.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/restore.h"

namespace {

double val(const QString& t) { return vb::Val(t.toStdString()); }

// The action of `window`'s menus whose caption (without its "&") is `caption`.
QAction* actionCaptioned(QMainWindow* window, const QString& caption) {
    for (QAction* a : window->findChildren<QAction*>()) {
        QString t = a->text();
        t.remove('&');
        if (t.trimmed() == caption) return a;
    }
    return nullptr;
}

class InputChanges : public guitest::DefaultParTest {
protected:
    testsupport::Restore<double> keptUnit{input::energyUnitFactor};
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        if (!loadDefaultPar()) return;
        in = CFinputForm::instance();
        in->backupcfp();
        ASSERT_EQ(in->Tag().toStdString(), "load");
        ASSERT_FALSE(in->windowTitle().endsWith(" *"));
    }
    void TearDown() override {
        if (MolcasForm::exists()) delete MolcasForm::instance();
        CFfitForm::unloadInstance();
        if (in) {
            in->setTag("load");
            in->mnuoptionEunitItem[1]->trigger();
        }
    }

public:
    // What the paths of the table below use.
    platform::ScriptedPrompts& promptScript() { return prompts.script; }
    qtdialogs::ScriptedDialogs& dialogScript() { return dialogs.script; }
    QString write(const QString& name, const std::string& text) {
        const QString path = tmp.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }
    void trigger(const QString& caption) {
        QAction* a = actionCaptioned(in, caption);
        ASSERT_NE(a, nullptr) << caption.toStdString();
        a->trigger();
    }

protected:
    CFinputForm* in = nullptr;
};

// A Wannier90 block of an f shell (eV): one orbital 0.1 eV above the others.
std::string wannierBlock() {
    std::ostringstream b;
    b << "0    0    0\n";
    for (int i = 1; i <= 7; ++i) {
        for (int j = 1; j <= 7; ++j) b << (i == 7 && j == 7 ? " 0.1 0.0" : " 0.0 0.0");
        b << "\n";
    }
    return b.str();
}

// A WIEN2k scfeece potential of atom type 1 (Ry): 0.01 C(2)0 over the f orbitals.
std::string eeceFile() {
    DMatrix c, ci;
    double norm;
    buildCkqMatrix(3, 2, 0, c, ci, norm);
    std::ostringstream e;
    e.precision(17);
    e << " ATOM      1 spin up   Potential real part\n";
    for (int i = 1; i <= 7; ++i) {
        e << " 1 2 3 4 5";
        for (int j = 1; j <= 7; ++j) e << " " << 0.01 * c(i, j);
        e << "\n";
    }
    return e.str();
}

struct TableChange {
    const char* path;
    std::function<void(InputChanges&, CFinputForm*)> change;
};

const TableChange kChanges[] = {
    {"File > Import > Crystal field parameters (Wannier90)",
     [](InputChanges& t, CFinputForm* in) {
         auto& x = t;
         x.dialogScript().files.push_back(x.write("f_hr.dat", wannierBlock()));
         x.promptScript().pushInput("1 3");
         in->findChild<QAction*>("mnuimportcfpw90")->trigger();
     }},
    {"File > Import > Crystal field parameters (Wien2k eece)",
     [](InputChanges& t, CFinputForm* in) {
         auto& x = t;
         x.dialogScript().files.push_back(x.write("case.scfeece", eeceFile()));
         x.promptScript().pushInput("1 3");
         in->findChild<QAction*>("mnuimporteece")->trigger();
     }},
    {"File > Import > Crystal field parameters (Radov)",
     [](InputChanges& t, CFinputForm*) {
         auto& x = t;
         x.dialogScript().files.push_back(x.write("list.ruv", "2 0 -300\r\n4 0 450\r\n6 0 700\r\n"));
         x.trigger("Crystal field parameters (Radov)");
     }},
    {"the MOLCAS window's crystal-field parameters",
     [](InputChanges&, CFinputForm*) {
         MolcasForm::instance()->session.adopt({{2, 0, -310.0, 0.0, false}, {4, 0, 470.0, 0.0, false}});
     }},
    {"the superposition-model window's Return",
     [](InputChanges&, CFinputForm* in) {
         smform* sm = smform::instance();
         in->Command1SM_Click();   // "SM Calc": the window opens for results
         sm->mnuoptionsdefaultp_Click();
         sm->cmdRun_Click();
         sm->mnureturn_Click();
         sm->hide();
     }},
    {"Functions > Rotate RUV > Rotate Coordinates",
     [](InputChanges& t, CFinputForm*) {
         auto& x = t;
         x.promptScript().pushInput("0 90 0");
         x.trigger("Rotate Coordinates");
     }},
    {"Functions > Rotate RUV > Rotate from [001] to [111] axis",
     [](InputChanges& t, CFinputForm*) { t.trigger("Rotate from [001] to [111] axis"); }},
    {"Functions > RUV conversion > Wybourne Bkq ->Stevens Akq<r^k>",
     [](InputChanges& t, CFinputForm*) {
         t.trigger("Wybourne Bkq ->Stevens Akq<r^k>");
     }},
    {"Functions > Cubic Approx. of RUV > Along C4[100] axis",
     [](InputChanges& t, CFinputForm*) {
         auto& x = t;
         x.promptScript().pushAnswer(platform::Answer::Yes);
         x.trigger("Along C4[100] axis");
     }},
    {"Functions > Energy Unit Conversion > cm^-1 to meV > All",
     [](InputChanges&, CFinputForm* in) { in->energyUnitConversion(1, 2, 0); }},
    {"Functions > Racah Parameters Conversion > Orthogonal to Conventional F^k",
     [](InputChanges& t, CFinputForm*) {
         t.trigger("Orthogonal to Conventional F^k");
     }},
    {"Edit > Paste into a crystal-field value",
     [](InputChanges& t, CFinputForm* in) {
         auto& x = t;
         QApplication::clipboard()->setText("-777");
         in->Grid1->setFocus();
         in->Grid1->setCurrent(1, 3);
         x.trigger("Paste");
     }},
};

// The crystal-field values a run took (its parameter rows after the free-ion ones).
std::vector<double> runCfValues() {
    std::vector<double> v;
    for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) v.push_back(calcRun().parvalues(p));
    return v;
}

TEST_F(InputChanges, EveryPathThatChangesTheTablesMarksTheWindowAndTheRunAndExitAsk) {
    for (const TableChange& c : kChanges) {
        SCOPED_TRACE(c.path);
        // Each path on a fresh copy of the file.
        TearDown();
        if (!par.isEmpty()) QFile::remove(par);
        SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        prompts.script.clear();
        dialogs.script.asked.clear();
        const auto before = in->Grid1->texts();
        const auto beforeMajor = in->GridFIP->texts();
        const auto beforeMinor = in->Grid2->texts();
        c.change(*this, in);
        ASSERT_TRUE(in->Grid1->texts() != before || in->GridFIP->texts() != beforeMajor ||
                    in->Grid2->texts() != beforeMinor)
            << "the path changed nothing";
        EXPECT_EQ(in->Tag().toStdString(), "edit");
        EXPECT_TRUE(in->windowTitle().endsWith(" *")) << in->windowTitle().toStdString();

        // The program's end asks; Cancel keeps the program and the edits.
        prompts.script.clear();
        prompts.script.pushAnswer(platform::Answer::Cancel);
        {
            testsupport::Restore<bool> quits{frmMain::quitOnClose, true};
            EXPECT_FALSE(main->close());
        }
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown().front().text, "Save the changed input parameters before closing Tessalin?");
        EXPECT_EQ(in->Tag().toStdString(), "edit");

        // Run asks; Yes saves what is shown and the run calculates with it.
        // Compared row by row where the table is real and in Wybourne's convention, as the run
        // holds its parameters.
        const bool stevens = in->ruvTag() != "Wybourne" || in->complexMode();
        std::vector<double> shown;
        for (int r = 1; r < in->Grid1->Rows(); ++r)
            if (!in->Grid1->TextMatrix(r, 3).trimmed().isEmpty()) shown.push_back(val(in->Grid1->TextMatrix(r, 3)));
        prompts.script.clear();
        prompts.script.pushAnswer(platform::Answer::Yes);
        dialogs.script.files.push_back(par);
        calcRun().nPar = 0;
        in->cmdRun_Click();
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown().front().title, "Input Parameters");
        EXPECT_NE(prompts.script.shown().front().text.find("unsaved changes"), std::string::npos)
            << prompts.script.shown().front().text;
        // The box says what each answer does: No runs the file as it was last saved.
        EXPECT_NE(prompts.script.shown().front().text.find("No runs the file as it was last saved"), std::string::npos)
            << prompts.script.shown().front().text;
        EXPECT_EQ(in->Tag().toStdString(), "saved") << [&] {
            std::string all;
            for (const auto& sh : prompts.script.shown()) all += sh.title + ": " + sh.text + "\n";
            return all;
        }();
        EXPECT_FALSE(in->windowTitle().endsWith(" *"));
        if (!stevens) {
            // The run's crystal-field rows are the table's values, in its order.
            const std::vector<double> ran = runCfValues();
            ASSERT_EQ(ran.size(), shown.size());
            for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(ran[i], shown[i], 1e-9 + 1e-9 * std::fabs(shown[i])) << i;
        }
    }
}

// Commands that change nothing the run takes leave the window as it was.
TEST_F(InputChanges, CommandsThatChangeNothingLeaveTheWindowUnedited) {
    // Paste with an empty clipboard, and two reports into the Log Book.
    QApplication::clipboard()->clear();
    in->Grid1->setFocus();
    in->Grid1->setCurrent(1, 3);
    trigger("Paste");
    trigger("Show values of all RUV");
    trigger("Crystal field invariants and strength");
    EXPECT_EQ(in->Tag().toStdString(), "load");
    EXPECT_FALSE(in->windowTitle().endsWith(" *"));
}

// A conversion of one table alone leaves the tables in two units. Neither a save nor a run
// reads the converted numbers in the window's unit: the box names each table's unit, No saves
// and runs nothing, Yes converts the table back (or, where the three agree, takes their unit).
std::vector<double> cfValues(CFinputForm* in) {
    std::vector<double> v;
    for (int r = 1; r < in->Grid1->Rows(); ++r)
        if (!in->Grid1->TextMatrix(r, 3).trimmed().isEmpty()) v.push_back(val(in->Grid1->TextMatrix(r, 3)));
    return v;
}

std::string fileText(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(InputChanges, APartlyConvertedWindowIsNeverSavedOrRunInTheWrongUnit) {
    const std::vector<double> cm = cfValues(in);
    ASSERT_FALSE(cm.empty());
    const std::string saved = fileText(par);
    in->energyUnitConversion(1, 2, 3);   // cm^-1 to meV > Crystal Field
    ASSERT_EQ(in->eunitTag().toStdString(), "1");
    ASSERT_NEAR(cfValues(in)[0], cm[0] / 8.06573, 0.01);
    ASSERT_EQ(in->Tag().toStdString(), "edit");

    // The save says which table holds which unit; No saves nothing.
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::No);
    dialogs.script.files.push_back(par);
    EXPECT_FALSE(in->form2savetext_click());
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    const auto& box = prompts.script.shown().front();
    EXPECT_EQ(box.title, "Energy unit");
    EXPECT_NE(box.text.find("the crystal field table holds meV"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("the major free-ion table holds cm^-1"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Yes converts the crystal field table back to cm^-1"), std::string::npos) << box.text;
    EXPECT_EQ(fileText(par), saved);
    EXPECT_EQ(in->Tag().toStdString(), "edit");

    // The run: Yes to the save, No to the units: nothing is saved or run.
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);
    prompts.script.pushAnswer(platform::Answer::No);
    dialogs.script.files.push_back(par);
    calcRun().nPar = 0;
    in->cmdRun_Click();
    EXPECT_EQ(calcRun().nPar, 0);
    EXPECT_EQ(fileText(par), saved);

    // Yes to both: the table goes back to cm^-1, the file holds it and the run reads it.
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files.push_back(par);
    in->cmdRun_Click();
    EXPECT_EQ(in->Tag().toStdString(), "saved");
    const std::vector<double> ran = runCfValues();
    ASSERT_EQ(ran.size(), cm.size());
    // Back from two decimals of meV: within 0.005 meV of each value.
    for (std::size_t i = 0; i < cm.size(); ++i) EXPECT_NEAR(ran[i], cm[i], 0.005 * 8.06573) << i;
    EXPECT_EQ(fileText(par).find("/Eunit="), std::string::npos);
}

TEST_F(InputChanges, TablesConvertedOneByOneIntoOneUnitTakeThatUnitWhenSaved) {
    const std::vector<double> cm = cfValues(in);
    for (int which : {3, 1, 2}) in->energyUnitConversion(1, 2, which);
    const std::vector<double> mev = cfValues(in);
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files.push_back(par);
    ASSERT_TRUE(in->form2savetext_click());
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_NE(prompts.script.shown().front().text.find("Yes sets the energy unit to meV"), std::string::npos)
        << prompts.script.shown().front().text;
    EXPECT_EQ(in->eunitTag().toStdString(), "2");
    EXPECT_EQ(cfValues(in), mev);
    EXPECT_NE(fileText(par).find("/Eunit=2"), std::string::npos);

    // Read again, the file is one set in meV: the next save asks nothing about units.
    ASSERT_TRUE(inputlink::loadFile(par.toStdString()));
    EXPECT_EQ(in->eunitTag().toStdString(), "2");
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);
    in->energyUnitConversion(2, 1, 0);   // meV to cm^-1 > All (asks first)
    for (std::size_t i = 0; i < cm.size(); ++i) EXPECT_NEAR(cfValues(in)[i], cm[i], 0.005 * 8.06573) << i;
    prompts.script.clear();
    dialogs.script.files.push_back(par);
    ASSERT_TRUE(in->form2savetext_click());
    for (const auto& sh : prompts.script.shown()) EXPECT_NE(sh.title, "Energy unit") << sh.text;
}

// A table read from a file or imported is in the window's unit, whatever was converted before.
TEST_F(InputChanges, ATableReadAfreshIsInTheWindowsUnit) {
    in->energyUnitConversion(1, 2, 3);
    dialogs.script.files.push_back(write("list.ruv", "2 0 -300\r\n4 0 450\r\n6 0 700\r\n"));
    trigger("Crystal field parameters (Radov)");
    prompts.script.clear();
    dialogs.script.files.push_back(par);
    ASSERT_TRUE(in->form2savetext_click());
    for (const auto& sh : prompts.script.shown()) EXPECT_NE(sh.title, "Energy unit") << sh.text;
}

}  // namespace


namespace {

// The numbers of the three tables in cm^-1, as the window's unit record reads them: major
// free-ion values, minor free-ion values, crystal-field values (real and imaginary parts).
struct TableNumbers {
    std::vector<double> t[3];
};

TableNumbers tableNumbers(CFinputForm* in) {
    TableNumbers n;
    auto add = [](std::vector<double>& v, const QString& text, double unit) {
        const QString s = text.trimmed();
        if (s.isEmpty() || !(s[0].isDigit() || s[0] == '-' || s[0] == '+' || s[0] == '.')) return;
        v.push_back(val(s) * unit);
    };
    for (int r = 0; r < 5; ++r) add(n.t[0], in->GridFIP->TextMatrix(r, 1), in->tableUnit(CFinputForm::kMajorTable));
    for (int r = 1; r < in->Grid2->Rows(); ++r) add(n.t[1], in->Grid2->TextMatrix(r, 2), in->tableUnit(CFinputForm::kMinorTable));
    for (int r = 1; r < in->Grid1->Rows(); ++r)
        for (int c : {3, 4}) add(n.t[2], in->Grid1->TextMatrix(r, c), in->tableUnit(CFinputForm::kCfTable));
    return n;
}

}  // namespace

// Every command that writes a table of the window, after a conversion of one table alone
// (major, minor or crystal field, cm^-1 to meV): saved with Yes to the unit question, the file
// read again holds the values the command gives without that conversion (within the rounding
// of the values to two decimals of meV and back), never the numbers of one unit read in another.
TEST_F(InputChanges, EveryTableWriterAfterAPartialConversionSavesAndRunsInTheUnitShown) {
    static const char* const tableNames[] = {"", "major free-ion", "minor free-ion", "crystal field"};
    for (const TableChange& c : kChanges) {
        SCOPED_TRACE(c.path);
        const bool paste = std::string(c.path).find("Paste") != std::string::npos;
        TableNumbers truth;
        for (int which : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string("after the conversion of the ") + (which ? tableNames[which] : "no") + " table");
            TearDown();
            if (!par.isEmpty()) QFile::remove(par);
            SetUp();
            if (HasFatalFailure() || IsSkipped()) return;
            prompts.script.clear();
            dialogs.script.files.clear();
            if (which) in->energyUnitConversion(1, 2, which);
            c.change(*this, in);
            // Yes to every question of the save (the units' included).
            prompts.script.clear();
            dialogs.script.files.clear();
            dialogs.script.files.push_back(par);
            ASSERT_TRUE(in->form2savetext_click());
            ASSERT_TRUE(inputlink::loadFile(par.toStdString()));
            const TableNumbers saved = tableNumbers(in);
            if (which == 0) {
                truth = saved;
                continue;
            }
            for (int t = 0; t < 3; ++t) {
                ASSERT_EQ(saved.t[t].size(), truth.t[t].size()) << "table " << t << [&] {
                    std::string a;
                    for (double x : saved.t[t]) a += " " + std::to_string(x);
                    a += " |";
                    for (double x : truth.t[t]) a += " " + std::to_string(x);
                    return a;
                }();
                for (std::size_t i = 0; i < saved.t[t].size(); ++i) {
                    // The value pasted is a number of the table it went into, in that table's unit.
                    if (paste && t == 2 && i == 0) continue;
                    const double want = truth.t[t][i];
                    EXPECT_NEAR(saved.t[t][i], want, 0.5 + 1e-4 * std::fabs(want)) << "table " << t << " value " << i;
                }
            }
            // The run reads what was saved: the major row F^2 of the run is the file's.
            prompts.script.clear();
            dialogs.script.files.clear();
            dialogs.script.files.push_back(par);
            calcRun().nPar = 0;
            in->cmdRun_Click();
            if (calcRun().nPar > 2)
                EXPECT_NEAR(calcRun().parvalues(2) * calcRun().energyUnitFactor(), truth.t[0][1],
                            0.5 + 1e-4 * std::fabs(truth.t[0][1]));
        }
    }
}
