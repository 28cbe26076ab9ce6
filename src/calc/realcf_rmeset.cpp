// realcf_rmeset.cpp - loading the unit-tensor and correlation-crystal-field tables and
// their recoupling to J-multiplets (Wybourne 1965, eq. 6-10; Judd 1963, ch. 3).
#include "calc/realcf_rmeset.h"

#include <filesystem>
#include <initializer_list>
#include <optional>

#include "states/calcrun.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_freeion.h"
#include "calc/rmetablecache.h"
#include "core/inputchecks.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "rmetools/rmemanifest.h"
#include "states/rmefiles.h"
#include "states/states_shared.h"
#include "states/termsmultiplets.h"

namespace fs = std::filesystem;

namespace {
bool fileExists(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
void redimJ(const CalcRun& crun, CopyOnWrite<DMatrix>& m) { m.redim(1, crun.nJmultiplets, 1, crun.nJmultiplets); }

// One table of a group: file name, the prompt when it is missing, rank k, J-multiplet matrix.
struct RankTable {
    const char* name;
    const char* prompt;
    int k;
    CopyOnWrite<DMatrix>* dest;
};
using Recoupling = void (*)(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm);

// Reads the tables of a group in order (a missing or unreadable one ends the run) and
// recouples each into its J-multiplet matrix, first sized when `sizeFirst`.
void readRankTables(CalcRun& crun, std::initializer_list<RankTable> tabs, Recoupling recouple, bool sizeFirst = false) {
    for (const RankTable& t : tabs) {
        readTableOrEnd(crun, locateTable(crun, t.name, t.prompt), t.name);
        if (sizeFirst) redimJ(crun, *t.dest);
        recouple(crun, static_cast<Single>(t.k), crun.rmeLS, t.dest->write());
    }
}
}  // namespace

namespace {
// True when the manifest of `folder` lists the bytes of the file `given` under the name `asked`.
bool listedAs(const fs::path& folder, const std::string& asked, const std::string& given) {
    const auto entries = rmemanifest::read(folder.empty() ? std::string(".") : folder.string());
    if (!entries) return false;
    std::string b;
    if (!core::readInputFile(given, "table", core::kMaxRmeTableBytes, b).empty()) return false;
    for (const auto& [file, e] : *entries)
        if (upper(file) == upper(asked) && e.size == static_cast<long long>(b.size()) && e.hash == rmemanifest::hashBytes(b))
            return true;
    return false;
}

// A table given at a prompt is the table asked for: it carries the table's name (with or without
// the shell letter and electron count before it, in any letter case), or a manifest lists its
// bytes under that name. Another table (a V(16) table given for an OCCF table) is refused.
void refuseOtherTable(const std::string& given, const std::string& expected, const std::string& name) {
    const std::string file = fs::path(given).filename().string();
    const std::string asked = fs::path(expected).filename().string();
    if (upper(file) == upper(asked) || upper(file) == upper(name)) return;
    if (listedAs(fs::path(expected).parent_path(), asked, given) || listedAs(fs::path(given).parent_path(), asked, given))
        return;
    runcheck::refuse("The file " + given + " given for the table " + asked + " is not that table: its name is neither " +
                     asked + " nor " + name + ", and no manifest lists its contents under that name. Give the table " +
                     asked + ".");
}
}  // namespace

std::string locateTable(const CalcRun& crun, const std::string& name, const std::string& prompt, bool upperCaseName) {
    const std::string expected = upperCaseName ? rmeTablePath(upper(crun.shellLetter), crun.nelecRME, upper(name))
                                               : rmeTablePath(crun.shellLetter, crun.nelecRME, name);
    std::string path = expected;
    runcheck::refuseFolderInPlace(path);
    if (!fileExists(path)) {
        auto answer = platform::inputBox(prompt, "Input Dialog Box", path);
        if (answer && !answer->empty()) path = *answer;
        if (path != expected && fileExists(path)) refuseOtherTable(path, expected, name);
    }
    return path;
}

bool readLSTable(CalcRun& crun, const std::string& path, const std::string& kind) {
    // A table read and passed by an earlier run with the same file stamp and the same terms
    // gives the same matrix: it is taken without reading; anything else is read and checked.
    const std::optional<platform::FileStamp> stamp = platform::fileStamp(path);
    rmecache::Context ctx;
    ctx.add(kind).add(static_cast<long long>(crun.nelecRME)).addTerms(crun);
    rmecache::TableCache& cache = rmecache::TableCache::shared();
    if (stamp && cache.findMatrix(path, *stamp, ctx, crun.rmeLS.fresh())) return true;
    cache.countRead();
    runcheck::checkTableManifest(path);
    if (!readRMEfile(crun, path, crun.LSterms, crun.rmeLS.fresh())) return false;
    // A damaged table (no title, cut short, rows lost) ends the run instead of shifting levels.
    if (!kind.empty()) runcheck::checkUnitTensorTable(crun, path, kind, crun.nelecRME);
    if (stamp) cache.keepMatrix(path, *stamp, ctx, crun.rmeLS);
    return true;
}

void readTableOrEnd(CalcRun& crun, const std::string& path, const std::string& kind) {
    runcheck::refuseFolderInPlace(path);
    if (!fileExists(path)) runcheck::refuse("The table of reduced matrix elements " + path + " is missing.");
    // An unreadable table has shown its message.
    if (!readLSTable(crun, path, kind)) throw RunEnded("Unreadable table of reduced matrix elements: " + path);
}

void loadUnitTensorGroup(CalcRun& crun, RealCFRun& run) {
    crun.reducedCkTable.redim(1, crun.maxRankCF);
    reducedCk(crun, crun.reducedCkTable);
    readRankTables(crun, {{"rmu6.val", "GIVE FILE NAME FOR U(6) RME from ", 6, &crun.rmeU6J},
                    {"rmu4.val", "GIVE FILE NAME FOR U(4) RME from ", 4, &crun.rmeU4J},
                    {"rmu2.val", "GIVE FILE NAME FOR U(2) RME from ", 2, &crun.rmeU2J}},
                   transformUk, true);
    readTableOrEnd(crun, locateTable(crun, "rmv11.val", "GIVE FILE NAME FOR V11 RME from "), "rmv11.val");
    redimJ(crun, crun.rmeV11J);
    transformV11(crun, crun.rmeLS, crun.rmeV11J.write());
    setupFreeIonOperators(crun, run);
}

void loadSCCFGroup(CalcRun& crun, RealCFRun& run) {
    redimJ(crun, crun.rmeV12J); redimJ(crun, crun.rmeV14J); redimJ(crun, crun.rmeV16J);
    if (run.optionline.find("/sccf") == std::string::npos && run.optionline.find("/ccf") == std::string::npos)
        return;
    reducedCk(crun, crun.reducedCkTable);
    readRankTables(crun, {{"rmv16.val", "GIVE FILE NAME FOR V(16) RME from ", 6, &crun.rmeV16J},
                    {"rmv14.val", "GIVE FILE NAME FOR V(14) RME from ", 4, &crun.rmeV14J},
                    {"rmv12.val", "GIVE FILE NAME FOR V(12) RME from ", 2, &crun.rmeV12J}},
                   transformV1k);
}

void loadOCCFGroup(CalcRun& crun, RealCFRun& run) {
    redimJ(crun, crun.rmeOCCF2J); redimJ(crun, crun.rmeOCCF4J); redimJ(crun, crun.rmeOCCF6J);
    if (run.optionline.find("/occf") == std::string::npos || (crun.iccftype != 3 && crun.iccftype != 4)) return;
    std::string suffix = crun.iccftype == 3 ? "10A.val" : "10B.val";
    // OCCF tables are not generated with the others: a table still missing after the prompt
    // ends the run naming it (a zero matrix would run on without the correlation crystal field).
    auto one = [&](const std::string& name, const std::string& prompt, int k, CopyOnWrite<DMatrix>& dest) {
        std::string p = locateTable(crun, name, prompt);
        if (!fileExists(p))
            runcheck::refuse("The table of reduced matrix elements " + p + " of the orthogonal correlation crystal "
                             "field is missing. The OCCF tables are not generated with the others: put the supplied "
                             "tables into the RME folder.");
        readTableOrEnd(crun, p, name);
        transformOCCF(crun, static_cast<Single>(k), crun.rmeLS, dest.write());
    };
    one("g(6)" + suffix, "GIVE FILE NAME FOR g(6)" + suffix + " RME from ", 6, crun.rmeOCCF6J);
    one("g(4)" + suffix, "GIVE FILE NAME FOR g(4)" + suffix + " RME from ", 4, crun.rmeOCCF4J);
    one("g(2)10.val", "GIVE FILE NAME FOR g(2)10 RME from ", 2, crun.rmeOCCF2J);
}

void loadLCCFGroup(CalcRun& crun, RealCFRun& run) {
    redimJ(crun, crun.rmeLCCF2J); redimJ(crun, crun.rmeLCCF4J); redimJ(crun, crun.rmeLCCF6J);
    if (run.optionline.find("/lccf") == std::string::npos) return;
    reducedCk(crun, crun.reducedCkTable);
    readRankTables(crun, {{"RMULCCF6.val", "GIVE FILE NAME FOR U(6)LCCF RME from ", 6, &crun.rmeLCCF6J},
                    {"RMULCCF4.val", "GIVE FILE NAME FOR U(4)LCCF RME from ", 4, &crun.rmeLCCF4J},
                    {"RMULCCF2.val", "GIVE FILE NAME FOR U(2)LCCF RME from ", 2, &crun.rmeLCCF2J}},
                   transformLCCF);
}
