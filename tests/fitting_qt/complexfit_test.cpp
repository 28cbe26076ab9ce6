// Run > Fitting > Fit Complex Crystal Field offscreen on the program's default.par and the
// energy table that opens with it (ruv/defaulteng.txt): Run, Ultimate Fit and Update Energies
// through the fitting window, the complex fit of a real set against the real fit of the same
// set, and a fit of a set with imaginary parts whose figures are recalculated independently.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/runrequest.h"
#include "core/logbook.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string s;
    while (std::getline(in, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        out.push_back(s);
    }
    return out;
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
}

std::string numberText(double v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

struct Bkq {
    int k = 0, q = 0;
    double re = 0, im = 0;
};

// The crystal-field lines of a parameter file as the program's own files write them: after the
// line "No. of crystal field parameters ... = n", n lines "k  q  Re [Im]".
std::size_t crystalFieldHead(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("No. of crystal field parameters", 0) == 0) return i;
    return lines.size();
}

std::vector<Bkq> crystalField(const std::vector<std::string>& lines) {
    std::vector<Bkq> out;
    const std::size_t h = crystalFieldHead(lines);
    if (h >= lines.size()) return out;
    const int n = std::atoi(lines[h].substr(lines[h].find('=') + 1).c_str());
    for (int i = 1; i <= n && h + i < lines.size(); ++i) {
        std::istringstream in(lines[h + i]);
        Bkq b;
        in >> b.k >> b.q >> b.re;
        if (!(in >> b.im)) b.im = 0;
        out.push_back(b);
    }
    return out;
}

// `lines` with the five major free-ion values (Eav, F^2, F^4, F^6, zeta; nullptr keeps them)
// and the crystal-field lines replaced; an imaginary part is written for q != 0.
std::vector<std::string> withValues(std::vector<std::string> lines, const double* major, const std::vector<Bkq>& cf) {
    static const char* names[5] = {"Eav", "F^2", "F^4", "F^6", "Spin-orbit"};
    if (major)
        for (std::string& l : lines)
            for (int i = 0; i < 5; ++i)
                if (l.rfind(names[i], 0) == 0 && (l.size() == std::string(names[i]).size() || l[std::string(names[i]).size()] == ' '))
                    l = std::string(names[i]) + std::string(14 - std::string(names[i]).size(), ' ') + numberText(major[i]);
    const std::size_t h = crystalFieldHead(lines);
    const int n = std::atoi(lines[h].substr(lines[h].find('=') + 1).c_str());
    std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<long>(h));
    out.push_back("No. of crystal field parameters in Wybourne's convention =  " + std::to_string(cf.size()) + " ");
    for (const Bkq& b : cf)
        out.push_back(std::to_string(b.k) + "  " + std::to_string(b.q) + "  " + numberText(b.re) +
                      (b.q != 0 ? "  " + numberText(b.im) : std::string()));
    out.insert(out.end(), lines.begin() + static_cast<long>(h) + 1 + n, lines.end());
    return out;
}

// The values, errors and statistics a fit leaves in the fitting window.
struct Fitted {
    std::vector<std::string> names;
    std::vector<double> value, error;
    double rms = 0;
};

// No message shown twice, and none of the calculation's failures.
void expectNoRepeatedOrFailureBox(const platform::ScriptedPrompts& p, const char* when) {
    std::map<std::string, int> seen;
    for (const auto& s : p.shown()) {
        EXPECT_EQ(++seen[s.title + "|" + s.text], 1) << when << ": shown again: " << s.text;
        EXPECT_NE(s.title, "Error in main program for complex CF") << when << ": " << s.text;
        EXPECT_NE(s.title, "Fit step refused") << when << ": " << s.text;
    }
}

class ComplexCfFit : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        src = fs::current_path() / "ruv" / "default.par";
        if (!fs::exists(src) || !fs::exists(fs::current_path() / "ruv" / "defaulteng.txt"))
            GTEST_SKIP() << "no ruv/default.par and ruv/defaulteng.txt beside the program";
        defaultLines = linesOf(src.string());
    }
    // The fitting window opened by the main window's fit command `menu` on the file `lines`
    // saved as `name` in the scratch folder (a name with "default" opens the energy table of the
    // program folder with it).
    CFfitForm* openFit(const char* menu, const std::string& name, const std::vector<std::string>& lines) {
        CFfitForm::unloadInstance();
        const std::string path = tmp.filePath(QString::fromStdString(name)).toStdString();
        writeLines(path, lines);
        EXPECT_TRUE(inputlink::loadFile(path));
        QAction* fit = guitest::findAction(main->runMenu(), menu);
        EXPECT_NE(fit, nullptr);
        if (!fit) return nullptr;
        fit->trigger();
        EXPECT_TRUE(CFfitForm::loaded());
        return CFfitForm::loaded() ? CFfitForm::instance() : nullptr;
    }
    // Rows `free` free (the others fixed, linked rows left linked), their values moved by -2.5 %
    // and +2 % in turn from `truth`; the window told its table was edited.
    void moveFreeRows(CFfitForm* f, const DArray& truth, const std::vector<int>& free) {
        CFfitModel& m = f->model();
        int k = 0;
        for (int p = 1; p <= calcRun().nPar; ++p) {
            const bool isFree = std::find(free.begin(), free.end(), p) != free.end();
            if (isFree) m.Grid1.setText(p, pgrid::Opt, "1");
            else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
            if (isFree && p > 1) {
                const double v = truth(p) * (1.0 + ((k++ % 2) ? 0.02 : -0.025));
                m.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
            }
        }
        m.mnuoptionsautomatch.checked = false;
        m.tag = "Edited";
        m.cmdupdatesv.tag = "1";
        f->showModel();
    }
    // Run, Ultimate Fit and Update Energies in the window `f`: each without a failure and
    // without a message shown twice, the fit converged. What the window shows at the end.
    // `run` false: the Ultimate Fit straight after the set-up.
    Fitted runToConvergence(CFfitForm* f, QAction* firstStep, bool run = true) {
        CFfitModel& m = f->model();
        prompts.script.clear();
        book.book.clear();
        std::string log;
        if (run) {
            if (firstStep) firstStep->trigger();
            else f->cmdRun->click();
            log = book.book.text();
            // The first Run calculates at fit steps 1 and 2 first: its step is #3; it ends at the
            // fit step the step leaves.
            const std::string ending = std::to_string(calcRun().fitStep);
            EXPECT_NE(log.find("############### fitting #3 started"), std::string::npos) << log.substr(0, 4000);
            EXPECT_NE(log.find("############### fitting #" + ending + " completed"), std::string::npos) << log.substr(0, 4000);
            EXPECT_EQ(log.find("Fit step refused"), std::string::npos) << log.substr(0, 4000);
            EXPECT_NE(log.find("******** Results of Fitting - iteration # " + ending), std::string::npos);
            expectNoRepeatedOrFailureBox(prompts.script, "Run");
        }
        prompts.script.clear();
        book.book.clear();
        f->CmdUfit->click();
        log = book.book.text();
        EXPECT_NE(log.find("*** Ultimate fit successfully completed after "), std::string::npos) << log.substr(0, 6000);
        EXPECT_EQ(log.find("Fit step refused"), std::string::npos);
        expectNoRepeatedOrFailureBox(prompts.script, "Ultimate Fit");
        prompts.script.clear();
        f->updateenergies_Click();
        expectNoRepeatedOrFailureBox(prompts.script, "Update Energies");
        Fitted r;
        const int P = calcRun().nPar;
        for (int p = 1; p <= P; ++p) {
            r.names.push_back(m.Grid1.text(p, pgrid::Name));
            r.value.push_back(m.Grid1.number(p, pgrid::Final).value_or(std::nan("")));
            r.error.push_back(m.Grid1.number(p, pgrid::Error).value_or(0.0));
        }
        r.rms = m.Grid1.number(P + 2, pgrid::Final).value_or(std::nan(""));
        return r;
    }

    ScopedMemoryLogBook book;
    fs::path src;
    std::vector<std::string> defaultLines;
};

QAction* windowMenuItem(CFfitForm* f, const char* text) {
    std::vector<QMenu*> menus;
    for (QAction* a : f->menuBar()->actions())
        if (a->menu()) menus.push_back(a->menu());
    while (!menus.empty()) {
        QMenu* m = menus.back();
        menus.pop_back();
        for (QAction* a : m->actions()) {
            if (a->text() == text) return a;
            if (a->menu()) menus.push_back(a->menu());
        }
    }
    return nullptr;
}

// The complex fit of a set without imaginary parts is the real fit, with either engine: the
// scaled step the window starts with (its Run button) and the least-squares step of the Run
// menu ("&Real CF fit", "&Complex CF fit"), the Ultimate Fit going on with it. Values moved
// by 2-3 % with Eav, F^k, zeta and the crystal field free: the two programs build the same
// Hamiltonian by different sums (real symmetric and complex Hermitian blocks, the complex
// eigenvectors in single precision), and the minima agree to 1e-6 of each value and 1e-5 of
// the RMS deviation. From the window's own start (every row free, 25 rows on 40 levels of 4
// terms: the window warns that they do not determine them), after a Run or with the Ultimate
// Fit at once, both fits end at the rounding of the table's levels, and along the directions
// the levels hardly fix the two differ by a few 1e-4 of each row's standard error: they are
// held to 1 % of it.
TEST_F(ComplexCfFit, RealSetFitsToTheMinimumOfTheRealFit) {
    struct Case {
        const char* name;
        bool moved;
        const char* stepItem[2];  // the Run menu's item of the first step (none: the Run button)
        bool run;                 // false: the Ultimate Fit straight after the set-up
    };
    const Case cases[] = {{"window defaults, scaled step", false, {nullptr, nullptr}, true},
                          {"window defaults, Ultimate Fit at once", false, {nullptr, nullptr}, false},
                          {"moved by 2-3 %, scaled step", true, {nullptr, nullptr}, true},
                          {"moved by 2-3 %, least-squares step", true, {"&Real CF fit", "&Complex CF fit"}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fitted fits[2];
        const char* menus[2] = {"mnufitrealcf", "mnufitcomplexcf"};
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(menus[kind]);
            CFfitForm* f = openFit(menus[kind], "default.par", defaultLines);
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(calcRun().icalctype % 10, kind);
            ASSERT_EQ(f->model().Grid2.rows(), 41);  // the table of the program folder
            if (c.moved) {
                std::vector<int> free = {1, 2, 3, 4, 5};
                for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) free.push_back(p);
                moveFreeRows(f, calcRun().parvalues, free);
            }
            QAction* item = c.stepItem[kind] ? windowMenuItem(f, c.stepItem[kind]) : nullptr;
            if (c.stepItem[kind]) {
                ASSERT_NE(item, nullptr) << c.stepItem[kind];
            }
            fits[kind] = runToConvergence(f, item, c.run);
            if (HasFatalFailure()) return;
        }
        const Fitted &re = fits[0], &cx = fits[1];
        ASSERT_EQ(re.value.size(), cx.value.size());
        for (std::size_t i = 0; i < re.value.size(); ++i) {
            // The complex window names the real parts of q != 0 "ReB".
            std::string name = cx.names[i];
            if (name.rfind("ReB", 0) == 0) name = name.substr(2);
            EXPECT_EQ(name, re.names[i]);
            const double tol = c.moved ? 1e-6 * std::fabs(re.value[i]) : 0.01 * re.error[i];
            EXPECT_NEAR(cx.value[i], re.value[i], tol + 1e-12) << re.names[i];
            EXPECT_NEAR(cx.error[i], re.error[i], (c.moved ? 1e-5 : 0.01) * re.error[i] + 1e-12) << re.names[i];
        }
        // The table's levels are rounded to at most 0.005.
        EXPECT_LT(re.rms, 0.005);
        EXPECT_LT(cx.rms, 0.005);
        // The scaled step takes 70 % of each change, and the Ultimate Fit ends when a pass changes
        // the RMS deviation by less than its criterion: the two fits stop at slightly different
        // distances from the minimum, which moves the RMS deviation by some 1e-7 of itself.
        if (c.moved) {
            EXPECT_NEAR(cx.rms, re.rms, 1e-5 * re.rms) << "RMS";
        }
    }
}

// A value typed in the parameter table and Update Energies: the levels are calculated once
// for the typed values, without a message, and the figures are those of the real program at
// the same values.
TEST_F(ComplexCfFit, UpdateEnergiesAfterAnEditShowsTheFiguresOfTheTypedValues) {
    double rms[2] = {0, 0};
    std::vector<double> calc[2];
    const char* menus[2] = {"mnufitrealcf", "mnufitcomplexcf"};
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(menus[kind]);
        CFfitForm* f = openFit(menus[kind], "default.par", defaultLines);
        ASSERT_NE(f, nullptr);
        CFfitModel& m = f->model();
        prompts.script.clear();
        f->updateenergies_Click();
        expectNoRepeatedOrFailureBox(prompts.script, "Update Energies at the set-up");
        const double f2 = 1.01 * calcRun().parvalues(2);
        m.Grid1.setNumber(2, pgrid::Final, f2, numberText(f2));
        m.tag = "Edited";
        m.Grid1.tag = "Edited";
        f->showModel();
        prompts.script.clear();
        f->updateenergies_Click();
        for (const auto& shown : prompts.script.shown()) ADD_FAILURE() << "Update Energies showed: " << shown.text;
        EXPECT_EQ(calcRun().parvalues(2), f2);
        rms[kind] = m.Grid1.number(calcRun().nPar + 2, pgrid::Final).value_or(std::nan(""));
        for (int r = 1; r < m.Grid2.rows(); ++r) calc[kind].push_back(m.Grid2.number(r, egrid::Calc).value_or(std::nan("")));
    }
    EXPECT_GT(rms[0], 1.0);  // F^2 1 % away from the table's levels
    EXPECT_NEAR(rms[1], rms[0], 1e-6 * rms[0]);
    ASSERT_EQ(calc[0].size(), calc[1].size());
    for (std::size_t r = 0; r < calc[0].size(); ++r) EXPECT_NEAR(calc[1][r], calc[0][r], 1e-4) << "row " << r + 1;
}

// The crystal field of default.par turned about z by 20 degrees, B(k,q) exp(-i q 20 deg): six
// parameters get imaginary parts, and every level stays where the real program puts the
// levels of the file.
TEST_F(ComplexCfFit, TurnedSetHasTheLevelsOfTheRealSet) {
    const double alpha = 20.0 * kPi / 180.0;
    std::vector<Bkq> turned = crystalField(defaultLines);
    ASSERT_EQ(turned.size(), 9u);
    for (Bkq& b : turned) {
        const double B = b.re;
        b.re = B * std::cos(b.q * alpha);
        b.im = -B * std::sin(b.q * alpha);
    }
    const std::string path = tmp.filePath("turned.par").toStdString(), plainPath = tmp.filePath("plain.par").toStdString();
    writeLines(path, withValues(defaultLines, nullptr, turned));
    writeLines(plainPath, defaultLines);
    CalcRun cx, re;
    cx.icalctype = 1;
    re.icalctype = 0;
    ASSERT_TRUE(complexCFmain(requestFor(cx, path, "nul:", "nul:", "nul:", "0.002", "0", "", 0.0), cx));
    ASSERT_TRUE(realCFmain(requestFor(re, plainPath, "nul:", "nul:", "nul:", "0.002", "0", "/cf", 0.0), re));
    ASSERT_EQ(cx.nstatesused, re.nstatesused);
    ASSERT_EQ(cx.nstatesused, 364);
    for (int s = 1; s <= cx.nstatesused; ++s)
        EXPECT_NEAR(cx.levelrecords(s).energy, re.levelrecords(s).energy, 1e-6) << "state " << s;
}

// A site of C2 symmetry: default.par with imaginary parts of B42, B62 and B64 (32 rows; the
// imaginary part of B22, 0, fixes the frame about z). The lowest 100 levels as the window
// calculates them observed, Eav, F^k, zeta and every crystal-field row free and moved by 2-3 %: Fit Complex Crystal Field converges to the values of the file,
// and its RMS deviation and calculated levels are those of a plain complex calculation of the
// values the window shows.
TEST_F(ComplexCfFit, SetWithImaginaryPartsFitsAndItsFiguresAreThoseOfItsValues) {
    std::vector<Bkq> cf = crystalField(defaultLines);
    ASSERT_EQ(cf.size(), 9u);
    for (Bkq& b : cf) {
        if (b.k == 4 && b.q == 2) b.im = 250;
        if (b.k == 6 && b.q == 2) b.im = -300;
        if (b.k == 6 && b.q == 4) b.im = 200;
    }
    const std::vector<std::string> lines = withValues(defaultLines, nullptr, cf);
    CFfitForm* f = openFit("mnufitcomplexcf", "c2site.par", lines);
    ASSERT_NE(f, nullptr);
    CFfitModel& m = f->model();
    CalcRun& crun = calcRun();
    ASSERT_EQ(crun.nPar, crun.nFIP + 12);
    const char* names[12] = {"B20", "ReB22", "B40", "ReB42", "ImB42", "ReB44", "B60", "ReB62", "ImB62", "ReB64", "ImB64", "ReB66"};
    for (int i = 0; i < 12; ++i) {
        const int p = crun.nFIP + 1 + i;
        EXPECT_EQ(m.Grid1.text(p, pgrid::Name), names[i]);
        EXPECT_EQ(crun.icomplexpar(p), names[i][0] == 'I' ? 1 : 0) << names[i];
    }
    const DArray truth = crun.parvalues;
    guitest::observeLowestCalculated(f, 100);
    std::vector<int> free = {1, 2, 3, 4, 5};
    for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) free.push_back(p);
    moveFreeRows(f, truth, free);
    const Fitted fit = runToConvergence(f, nullptr);
    if (HasFatalFailure()) return;
    // The observed levels are the calculated ones as the table shows them, to 0.01: the fit ends
    // at their rounding, some 1e-4 of each value away from the file's.
    EXPECT_LT(fit.rms, 0.005);
    for (int p : free) {
        if (p == 1) continue;
        EXPECT_NEAR(fit.value[p - 1], truth(p), 1e-3 * std::fabs(truth(p))) << fit.names[p - 1];
    }

    // A plain complex calculation of the values shown, from a parameter file of them.
    double major[5];
    for (int i = 0; i < 5; ++i) major[i] = fit.value[i];
    std::vector<Bkq> shown;
    for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) {
        const std::string& nm = fit.names[p - 1];
        if (nm.rfind("ImB", 0) == 0) {
            ASSERT_FALSE(shown.empty());
            shown.back().im = fit.value[p - 1];
        } else {
            ASSERT_LT(shown.size(), cf.size());
            Bkq b = cf[shown.size()];
            b.re = fit.value[p - 1];
            b.im = 0;
            shown.push_back(b);
        }
    }
    ASSERT_EQ(shown.size(), cf.size());
    const std::string again = tmp.filePath("shown.par").toStdString();
    writeLines(again, withValues(lines, major, shown));
    CalcRun plain;
    plain.icalctype = 1;
    ASSERT_TRUE(complexCFmain(requestFor(plain, again, "nul:", "nul:", "nul:", "0.002", "0", "", 0.0), plain));
    double zero = 0, ss = 0;
    int n = 0;
    bool zeroChosen = false;
    for (int r = 1; r < m.Grid2.rows(); ++r) {
        const auto obs = m.Grid2.number(r, egrid::Obs), st = m.Grid2.number(r, egrid::State);
        const auto calc = m.Grid2.number(r, egrid::Calc);
        if (!obs || !st || !calc) continue;
        const double e = plain.levelrecords(static_cast<long>(*st)).energy;
        if (!zeroChosen) {
            zero = std::fabs(*calc - e) < 1e-3 ? 0.0 : plain.levelrecords(1).energy;
            zeroChosen = true;
        }
        // The fit's calculations sum the components of its fit-matrix step, kept in single
        // precision; the plain calculation the matrix elements themselves.
        EXPECT_NEAR(*calc, e - zero, 2e-5) << "Calc of row " << r;
        ss += (*obs - (e - zero)) * (*obs - (e - zero));
        ++n;
    }
    ASSERT_EQ(n, 100);
    // The two RMS deviations differ by no more than the largest difference of a level.
    EXPECT_NEAR(fit.rms, std::sqrt(ss / n), 2e-5);
}

}  // namespace
