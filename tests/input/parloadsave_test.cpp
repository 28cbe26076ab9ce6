// parloadsave_test.cpp - a parameter file loaded into the input window and saved again runs to
// the energies of the file itself: the options the file did not hold are not made up on saving
// (no group 0, no cubic field for a group the file names without "/cubiccf").
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "session/session.h"
#include "shell/settings.h"
#include "states/states_shared.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {
const fs::path kStartFolder = fs::current_path();   // the test programs' folder, RME/ beside them
std::string src(const std::string& rel) { return std::string(TESSALIN_SOURCE_DIR) + "/" + rel; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The levels of one full run of `par` (sorted), or nothing when the calculation refuses it.
std::optional<std::vector<double>> levelsOf(const std::string& par, bool complex, std::string& said) {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    CalcRun crun;
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = complex ? "" : "/cf";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = complex ? 1 : 0;
    bool ok = false;
    try {
        ok = complex ? complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun)
                     : realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
    } catch (const std::exception& e) {
        said = e.what();
        return std::nullopt;
    }
    said = book.book.text();
    for (const auto& m : prompts.script.shown()) said += "\n" + m.text;
    if (!ok || crun.nstatesused < 1) return std::nullopt;
    std::vector<double> e;
    for (int i = 1; i <= crun.nstatesused; ++i) e.push_back(crun.levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}

// Every parameter file of the project's test data and of the shipped parameter folder.
std::vector<fs::path> parameterFiles() {
    std::vector<fs::path> files;
    for (const char* folder : {"tests/data", "tests/fuzz/corpus/par", "tests/calc/fixtures", "data/ruv"}) {
        const fs::path d = src(folder);
        if (!fs::is_directory(d)) continue;
        for (const auto& e : fs::recursive_directory_iterator(d))
            if (e.is_regular_file() && e.path().extension() == ".par") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The shipped set with other option lines: a cubic field with a group of lower symmetry, a cubic
// group without the cubic field, no group with the cubic field.
std::vector<std::pair<std::string, std::string>> optionVariants() {
    std::ifstream in(src("data/ruv/default.par"), std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    const std::string full = o.str();
    const std::string head = full.substr(0, full.find("/IRnotation= 1 /ptgp= 26 "));
    return {{"cubic_c2v.par", head + "/cubiccf /IRnotation= 1 /ptgp= 26 \r\n"},
            {"td_plain.par", head + "/IRnotation= 1 /ptgp= 3 \r\n"},
            {"nogroup_cubic.par", head + "/noss/cubiccf \r\n"}};
}

class LoadAndSave : public ::testing::Test {
protected:
    testsupport::RestoreEnv keptHome{"TESSALIN_HOME"};
    testsupport::Restore<decltype(calcRun().inputs.useCCF)> keptCCF{calcRun().inputs.useCCF};
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        fs::create_directories(fs::path(dir("RME")));
        fs::create_directories(fs::path(dir("ruv")));
        fs::copy_file(src("data/RME/crystalgroups.txt"), dir("RME/crystalgroups.txt"));
        fs::copy_file(src("data/ruv/default.par"), dir("ruv/default.par"));
        setenv("TESSALIN_HOME", home.path().toLocal8Bit().constData(), 1);
        w = new CFinputForm;
        w->Form_Load();
        // The calculations read the tables the build generated beside the tests.
        setenv("TESSALIN_HOME", kStartFolder.string().c_str(), 1);
    }
    void TearDown() override { delete w; }
    std::string dir(const std::string& rel) const { return home.path().toStdString() + "/" + rel; }

    QTemporaryDir home;
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    ScopedMemoryLogBook log;
    CFinputForm* w = nullptr;
};
}  // namespace

TEST_F(LoadAndSave, EveryParameterFileSavedFromTheInputWindowRunsToTheEnergiesOfTheFile) {
    if (!fs::exists(kStartFolder / "RME" / "f3state.lab")) GTEST_SKIP() << "no generated tables beside the tests";
    std::vector<fs::path> files = parameterFiles();
    ASSERT_GE(files.size(), 8u);
    for (const auto& [name, text] : optionVariants()) {
        std::ofstream(dir(name), std::ios::binary) << text;
        files.push_back(dir(name));
    }
    int compared = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        // A copy in the scratch folder: the outputs and the saved set stay there.
        const std::string original = dir("original.par"), saved = dir("saved.par");
        fs::copy_file(file, original, fs::copy_options::overwrite_existing);
        prompts.script.clear();
        ASSERT_TRUE(w->loadparfile(QString::fromStdString(original)))
            << (prompts.script.shown().empty() ? "" : prompts.script.shown()[0].text);
        const bool complex = w->complexMode();
        std::string said;
        const auto before = levelsOf(original, complex, said);
        if (!before) {
            // Only files the calculation runs are held to it (a set of a shell without tables here).
            std::cout << "[ skipped  ] " << file.filename().string() << " does not run: " << said.substr(0, 200) << "\n";
            continue;
        }
        ASSERT_TRUE(w->loadparfile(QString::fromStdString(original)));   // the run may have set the group
        prompts.script.clear();
        if (!w->saveTo(QString::fromStdString(saved))) {
            // A set without crystal-field rows is saved with the free-ion group, as the refusal asks.
            ASSERT_EQ(prompts.script.shown().size(), 1u);
            ASSERT_EQ(prompts.script.shown()[0].text.rfind("No Crystal Field Parameters entered!", 0), 0u);
            ASSERT_EQ(w->Grid1->Rows(), 1);
            w->selectGroup(33, true);
            ASSERT_TRUE(w->saveTo(QString::fromStdString(saved)));
        }
        const std::string text = slurp(saved);
        EXPECT_EQ(text.find("/ptgp= 0 "), std::string::npos) << text;
        const auto after = levelsOf(saved, complex, said);
        ASSERT_TRUE(after.has_value()) << "the saved set does not run: " << said << "\n" << text;
        ASSERT_EQ(after->size(), before->size());
        double worst = 0;
        for (std::size_t i = 0; i < before->size(); ++i) worst = std::max(worst, std::fabs((*after)[i] - (*before)[i]));
        EXPECT_LT(worst, 1e-6) << "lowest " << before->front() << " before, " << after->front() << " after\n" << text;
        // Loaded and saved once more, the set still runs to the same energies.
        ASSERT_TRUE(w->loadparfile(QString::fromStdString(saved)));
        ASSERT_TRUE(w->saveTo(QString::fromStdString(dir("again.par"))));
        const auto again = levelsOf(dir("again.par"), complex, said);
        ASSERT_TRUE(again.has_value()) << said;
        EXPECT_EQ(*again, *after);
        ++compared;
    }
    // The sets of f1, f2 and f3 at least (Ce, Pr, Nd, Tm, Er, the shipped default and its
    // variants) ran both ways.
    EXPECT_GE(compared, 9);
}
