// What the fitting window saves and shows of its levels, through the real window offscreen:
// the saved energy table (text and workbook) holds only g values a calculation made, and the
// energy table's caption counts its levels, not its rows.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "calc/runstate.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/qt/flexgrid.h"
#include "platform/xlsx.h"
#include "shell/startup.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"

namespace {

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

std::string fixedText(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

QAction* actionWithText(QWidget* w, const QString& text) {
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// ---------------------------------------------------------------- saved g values

class SavedGValues : public guitest::RealCfFitTest {
protected:
    testsupport::Restore<Int16> keptExcel{shell::excelAvailable};
    void SetUp() override {
        guitest::RealCfFitTest::SetUp();
        if (!setUpDone()) return;
        shell::excelAvailable = -1;
    }
};

struct GStep {
    const char* name;
    std::function<void(CFfitForm*)> run;
    bool gCalculated;   // the step calculates g-factors
};

// Every data row of the saved table gets g values exactly when its state holds g values that a
// calculation made, and then those values; after Update Energies alone no row gets any.
TEST_F(SavedGValues, SavedFiguresAreTheCalculatedOnes) {
    if (!setUpDone()) return;
    const GStep steps[] = {
        {"Update Energies", [](CFfitForm* w) { w->updateenergies_Click(); }, false},
        {"Calculate g-factors",
         [](CFfitForm* w) {
             QAction* a = actionWithText(w, "Calculate &g-factors");
             ASSERT_NE(a, nullptr);
             a->trigger();
         },
         true},
        {"Update Energies after the g-factors", [](CFfitForm* w) { w->updateenergies_Click(); }, true},
    };
    CFfitModel& m = f->model();
    int n = 0;
    for (const GStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.run(f);
        if (HasFatalFailure()) return;
        const std::string base = tmp.filePath(QString("levels%1").arg(++n)).toStdString();
        dialogs.script.files.push_back(QString::fromStdString(base + ".txt"));
        f->form2saveenergies_Click();
        dialogs.script.files.push_back(QString::fromStdString(base + ".xlsx"));
        f->form2saveenergies_Click();

        const auto text = fileLines(base + ".txt");
        ASSERT_EQ(static_cast<int>(text.size()), m.Grid2.rows() + 1);
        platform::xlsx::Cells book;
        ASSERT_EQ(platform::xlsx::readFirstSheet(base + ".xlsx", book), "");
        ASSERT_GE(static_cast<int>(book.size()), m.Grid2.rows() + 1);
        const std::size_t gAt = text[1].find("gz1");   // the first g column, past the table's own
        ASSERT_NE(gAt, std::string::npos);
        const bool gxy = !m.mnucalculategfactors.tag.empty();
        EXPECT_EQ(gxy, step.gCalculated);
        int withValues = 0;
        for (int r = 1; r < m.Grid2.rows(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            const auto state = m.Grid2.number(r, egrid::State);
            ASSERT_TRUE(state.has_value());
            const levelRecord& s = calcRun().levelrecords(static_cast<long>(*state));
            const std::string& line = text[static_cast<std::size_t>(r) + 1];
            const auto tail = words(line.size() >= gAt ? line.substr(gAt - 1) : std::string());
            const auto& cells = book[static_cast<std::size_t>(r) + 1];
            auto cell = [&](int k) {
                const std::size_t c = static_cast<std::size_t>(egrid::Cols + k);
                return c < cells.size() ? cells[c] : std::string();
            };
            if (!s.gzCalculated) {
                EXPECT_TRUE(tail.empty()) << line;
                for (int k = 0; k < 4; ++k) EXPECT_EQ(cell(k), "") << "workbook column " << k;
                continue;
            }
            ++withValues;
            ASSERT_EQ(tail.size(), gxy ? 4u : 2u) << line;
            EXPECT_EQ(tail[0], fixedText(s.gz1, 4));
            EXPECT_EQ(tail[1], fixedText(s.gz, 4));
            EXPECT_EQ(cell(0), fixedText(s.gz1, 5));
            EXPECT_EQ(cell(1), fixedText(s.gz, 5));
            if (gxy) {
                EXPECT_EQ(tail[2], fixedText(s.gx, 4));
                EXPECT_EQ(tail[3], fixedText(s.gy, 4));
                EXPECT_EQ(cell(2), fixedText(s.gx, 5));
                EXPECT_EQ(cell(3), fixedText(s.gy, 5));
            }
        }
        if (step.gCalculated) EXPECT_GT(withValues, 0) << "the g-factor calculation reached no saved row";
        else EXPECT_EQ(withValues, 0);
    }
}

// ---------------------------------------------------------------- Cancel in the Load dialog

class OpeningLoadCancelled : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1", false);
        installFitMenus();
    }
};

struct Opening {
    const char* name;
    const char* parName;   // a name without "default": no sample levels, the Load dialog asks
    bool cancel;           // the dialog is cancelled (else it loads ruv/defaulteng.txt)
};

// The levels of the last calculation, degenerate states counted once (the energies of the
// run's records, not the table the window built from them).
int calculatedLevels() {
    const auto& rec = calcRun().levelrecords;
    int levels = 0;
    for (long n = 1; n <= calcRun().nstates() && n <= rec.ubound(); ++n)
        if (n == 1 || std::abs(rec(n).energy - rec(n - 1).energy) > 1e-6 * std::max(1.0, std::abs(rec(n).energy)))
            ++levels;
    return levels;
}

// Cancel in the Load dialog at the opening leaves the table of calculated levels: one row per
// level (within the maximum number of levels), ground first at 0, the others unobserved, each
// with its own state number and calculated energy. The caption counts the levels the table
// holds, not its rows: an empty row added below a loaded table is no level.
TEST_F(OpeningLoadCancelled, TheCaptionCountsLevelsNotRows) {
    const Opening openings[] = {
        {"Cancel", "ndlaf3.par", true},
        {"a file chosen", "ndlaf3b.par", false},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        CFfitForm::unloadInstance();
        if (!loadDefaultPar(o.parName)) return;
        const std::string sample = (std::filesystem::current_path() / "ruv" / "defaulteng.txt").string();
        if (!o.cancel && !std::filesystem::exists(sample)) GTEST_SKIP() << "no ruv/defaulteng.txt beside the program";
        dialogs.script.asked.clear();
        dialogs.script.files.push_back(o.cancel ? QString() : QString::fromStdString(sample));
        if (!openRealCfFit()) return;
        ASSERT_EQ(dialogs.script.asked.size(), 1u) << "the Load dialog opens once";
        CFfitForm* f = CFfitForm::instance();
        CFfitModel& m = f->model();
        int levels = 0;
        for (int r = 1; r < m.Grid2.rows(); ++r)
            if (!m.Grid2.text(r, egrid::Label).empty() || !m.Grid2.text(r, egrid::Obs).empty()) ++levels;
        const std::string count = "(" + std::to_string(levels) + " levels)";
        EXPECT_NE(m.label2.find(count), std::string::npos) << m.label2;
        if (o.cancel) {
            const int calculated = calculatedLevels();
            ASSERT_GT(calculated, 1);
            const int most = std::atoi(m.optionsmaxnolevels.tag.c_str());
            const int expected = most > 0 ? std::min(calculated, most) : calculated;
            EXPECT_EQ(m.Grid2.rows() - 1, expected) << "one row per calculated level";
            EXPECT_EQ(levels, expected);
            EXPECT_EQ(f->Grid2->Rows(), m.Grid2.rows()) << "the window shows the table it holds";
            EXPECT_EQ(m.Grid2.text(1, egrid::Obs), "0");
            const auto& rec = calcRun().levelrecords;
            double e0 = rec(1).energy;
            long last = 0;
            for (int r = 1; r < m.Grid2.rows(); ++r) {
                SCOPED_TRACE("row " + std::to_string(r));
                if (r > 1) {
                    EXPECT_EQ(m.Grid2.text(r, egrid::Obs), "U");
                }
                const long n = std::atol(m.Grid2.text(r, egrid::State).c_str());
                EXPECT_GT(n, last) << "state numbers ascend";
                ASSERT_GE(n, 1);
                ASSERT_LE(n, calcRun().nstates());
                last = n;
                EXPECT_NEAR(m.Grid2.leadingNumber(r, egrid::Calc), rec(n).energy - e0,
                            1e-3 * std::max(1.0, std::abs(rec(n).energy - e0)));
            }
            continue;
        }
        EXPECT_EQ(levels, 40);
        // An empty row added below the last one is no level.
        m.Grid2.setRows(m.Grid2.rows() + 1);
        m.Grid2.touch();
        CFfitForm::instance()->showModel();
        CFfitForm::instance()->updateenergies_Click();
        EXPECT_NE(m.label2.find(count), std::string::npos) << m.label2;
        EXPECT_EQ(m.label2.find("(" + std::to_string(levels + 1) + " levels)"), std::string::npos) << m.label2;
    }
}

}  // namespace
