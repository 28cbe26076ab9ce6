// fuzztargets.cpp - the file readers under fuzzing and the seeded mutation loop.
#include "fuzztargets.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <zip.h>

#include "states/calcrun.h"
#include "calc/realcf_context.h"
#include "converters/molcas.h"
#include "converters/w90ruv.h"
#include "converters/wien2k.h"
#include "diffevol/desettingsfile.h"
#include "fitting/fitwindow.h"
#include "session/session.h"
#include "fitting/tablefiles.h"
#include "calc/realcf_readpar.h"
#include "core/logbook.h"
#include "input/model/parfile.h"
#include "input/model/ruvimport.h"
#include "platform/prompt.h"
#include "platform/xlsx.h"
#include "rmetools/tools/rmetoolio.h"
#include "states/rmefiles.h"
#include "states/runfiles.h"
#include "states/states_shared.h"
#include "states/termsmultiplets.h"
#include "supmodel/lattice.h"
#include "supmodel/smdatafile.h"
#include "support/fitmodel.h"
#include "support/scratchdir.h"

#ifndef TESSALIN_SOURCE_DIR
// Without a build setting the source tree is taken to be the working directory, so the seed paths
// below resolve only when the program starts in the root of the tree.
#define TESSALIN_SOURCE_DIR "."
#endif

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// What every reader needs around it: answered prompts (input boxes cancelled), a Log Book in
// memory, a scratch file for the readers that take a path, the general output discarded.
struct Session {
    // Runs once per process, since the one Session is a function static. The error code keeps the
    // check for /dev/shm from throwing, and where that folder does not exist the shared temporary
    // folder takes its place.
    Session() {
        // A memory file system where there is one: the readers that take a path read a file per input.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : testsupport::sharedTempFolder();
        dir = testsupport::makeScratchFolder("fuzz", base);
        scratch = (dir / "input.txt").string();
    }
    // Runs at normal program exit; a crash skips it and leaves the folder behind. The error code
    // keeps a failed removal from throwing out of a destructor.
    ~Session() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Puts the shared state back to the same start for each input. Answers or log text left by the
    // input before would otherwise make a result depend on more than the bytes, and a failing
    // input could not be replayed alone.
    void begin() {
        prompts.script.clear();
        for (int i = 0; i < 4; ++i) prompts.script.pushInput(std::nullopt);
        book.book.clear();
    }
    // The run's general output, where the readers echo what they read, goes nowhere.
    static void discardOutput(CalcRun& crun) { runFile(crun, 4).open("nul:"); }
    // The temporary stream closes at the end of its statement, so the bytes are written out before
    // the path is returned. Each call overwrites the same file: two inputs cannot be held here at
    // once, and the returned reference is to the member itself.
    const std::string& write(const std::string& bytes) {
        std::ofstream(scratch, std::ios::binary | std::ios::trunc) << bytes;
        return scratch;
    }
    // A second scratch file with its own extension (the workbook readers open .xlsx files).
    std::string writeAs(const std::string& name, const std::string& bytes) {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }
    // These two live as long as the static Session, not for one input, which is why begin() has to
    // empty them.
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    fs::path dir;
    std::string scratch;
};

Session& session() {
    // Built on the first call, then reused; every call runs begin(). A target therefore calls this
    // once, before it queues answers of its own, since a second call would drop them.
    static Session s;
    s.begin();
    return s;
}

// The reader takes the text from memory, so no scratch file is written; session() is called only
// to reset the prompts and the log.
void parInput(const std::string& bytes) {
    session();
    input::ParameterSet ps;
    try {
        (void)input::readParameterText(bytes, ps);
    } catch (const std::exception&) {
        // A reader failure is a message to the user, not a crash.
    }
}

void parCalc(const std::string& bytes) {
    Session& s = session();
    CalcRun crun;
    Session::discardOutput(crun);
    RealCFRun run;
    // The table is sized and the output discarded before the reader gets the run. calcRead in the
    // reader tests makes the same preparations, so keep the two in step.
    crun.reducedCkTable.redim(1, crun.maxRankCF);
    run.req.parfile = s.write(bytes);
    try {
        if (run.par.open(run.req.parfile)) readCalcParameterFile(crun, run);
    } catch (const std::exception&) {
    }
}

// The LS terms of f^2 from the seed corpus (the tables under fuzzing are read against them).
const Array1<termRecord>& f2Terms() {
    // The table is read once and shared by reference with every later input. The flag is set
    // before the read, so a read that fails is not tried again for each input; the terms then stay
    // as that read left them.
    static Array1<termRecord> terms;
    static bool done = false;
    if (!done) {
        done = true;
        std::string path = std::string(TESSALIN_SOURCE_DIR) + "/tests/fuzz/corpus/rme/f2state.lab";
        Int16 n = 0;
        readStateLabels(2, path, n, terms);
    }
    return terms;
}

void rme(const std::string& bytes) {
    Session& s = session();
    CalcRun crun;
    Session::discardOutput(crun);
    const Array1<termRecord>& terms = f2Terms();
    DMatrix m;
    try {
        (void)readRMEfile(crun, s.write(bytes), terms, m);
    } catch (const std::exception&) {
    }
}

void labels(const std::string& bytes) {
    Session& s = session();
    std::string path = s.write(bytes);
    Int16 n = 0;
    Array1<termRecord> terms;
    try {
        // termSL works on the count and terms the reader left, so it runs only on a list the
        // reader accepted.
        if (readStateLabels(2, path, n, terms)) termSL(n, terms);
    } catch (const std::exception&) {
    }
}

// There is neither a session nor a try block here: the parser works on lines in memory, and an
// exception it throws reaches the caller of the target instead of counting as an ordinary refusal.
void ruv(const std::string& bytes) {
    (void)input::parseRuvLines(input::splitRuvLines(bytes));
}

// ---------------------------------------------------------------- fitting window tables


void fitTables(const std::string& bytes) {
    Session& s = session();
    const std::string& path = s.write(bytes);
    std::string message;
    try {
        // Both loaders read the same file, each into a model of its own, so what the energy loader
        // does to its model cannot affect the parameter loader. An exception from the first skips
        // the second.
        CFfitModel e = fitModel();
        (void)fitting::loadenergiestext(fitSet(), e, path, message);
        CFfitModel p = fitModel();
        (void)fitting::loadparameterstext(p, path, message);
    } catch (const std::exception&) {
    }
}

// The cells of a workbook as text: rows by line, cells by tab.
platform::xlsx::Cells cellsOf(const std::string& bytes) {
    platform::xlsx::Cells cells;
    std::size_t p = 0;
    // The test is <= so that text after the last line end, even if empty, still makes a row.
    // "a\tb\nc" gives {a, b} and {c}; "a\n" gives {a} and a row of one empty cell; empty input
    // gives that one row alone. A row thus has at least one cell, and a CR before the line end
    // stays in the last cell.
    while (p <= bytes.size()) {
        std::size_t e = bytes.find('\n', p);
        if (e == std::string::npos) e = bytes.size();
        std::vector<std::string> row;
        std::size_t c = p;
        while (true) {
            std::size_t t = bytes.find('\t', c);
            // The search for a tab runs on past the line, so a tab found beyond e belongs to a
            // later row and the cell ends at the line end instead.
            if (t == std::string::npos || t > e) t = e;
            row.push_back(bytes.substr(c, t - c));
            if (t >= e) break;
            c = t + 1;
        }
        cells.push_back(std::move(row));
        p = e + 1;
    }
    return cells;
}

void workbookCells(const std::string& bytes) {
    session();
    const platform::xlsx::Cells cells = cellsOf(bytes);
    std::string message, title;
    try {
        fitting::ParsedTable t;
        CFfitModel e = fitModel();
        // The parser returns its error text, so an empty result means t is filled and may be
        // applied. The same cells then go through the parameter layout with a fresh table and
        // model, whatever the energy layout made of them.
        if (fitting::parseEnergyWorkbook(cells, egrid::Cols, ggrid::Cols, t, title).empty())
            (void)fitting::applyEnergyTable(fitSet(), e, t, " (", message);
        fitting::ParsedTable u;
        CFfitModel p = fitModel();
        if (fitting::parseParameterWorkbook(cells, pgrid::Cols, u).empty())
            (void)fitting::applyParameterTable(p, u, message);
    } catch (const std::exception&) {
    }
}

}  // namespace

// Returns a new model by value at each call, so changes made by one loader do not carry over to
// the next. It stands outside the unnamed namespace because the reader tests use it too.
CFfitModel fitModel() { return testmodels::fitModelWithHeaders(); }

// The other parts of the workbook are a spreadsheet program's own.

std::string packWorkbook(const std::string& bytes, const std::string& path) {
    static const std::string kMark = "\n--sharedStrings--\n";
    // Without the marker m is npos, and substr(0, npos) takes the whole input as the sheet. With
    // it, "<a/>\n--sharedStrings--\n<b/>" splits into "<a/>" and "<b/>", the marker with its two
    // line ends belonging to neither.
    const std::size_t m = bytes.find(kMark);
    const std::string sheet = bytes.substr(0, m);
    const std::string sst = m == std::string::npos ? std::string() : bytes.substr(m + kMark.size());
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    // The path is returned even when no archive could be created, so the caller cannot tell from
    // the result and the workbook reader meets whatever is at that path.
    if (!z) return path;
    // Adds one compressed entry. An entry that cannot be opened is left out and the others still
    // go in. The length is passed as unsigned, which holds any mutated input, as these end at
    // kMaxInput (8 MiB).
    auto part = [&](const char* name, const std::string& text) {
        if (zipOpenNewFileInZip(z, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION) != ZIP_OK)
            return;
        zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size()));
        zipCloseFileInZip(z);
    };
    // The parts up to the worksheet are fixed text, so the archive itself is well formed and the
    // input's bytes reach the sheet and shared-string readers. Damage to the archive is the
    // business of xlsxFile.
    part("[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "</Types>");
    part("_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
         "</Relationships>");
    part("xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // rId1 has to match the r:id of the sheet in xl/workbook.xml, and the targets are relative to
    // the xl folder; change one of these names and the sheet is no longer found through the
    // workbook.
    part("xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "</Relationships>");
    part("xl/worksheets/sheet1.xml", sheet);
    // The test is on the marker, not on the text after it: an input that ends with the marker
    // still gets a shared-string part, an empty one, which is a case of its own for the reader.
    if (m != std::string::npos) part("xl/sharedStrings.xml", sst);
    // Closing writes the central directory of the archive, without which a zip reader finds no
    // entries.
    zipClose(z, nullptr);
    return path;
}

namespace {

// Unlike workbookCells, which starts from ready cells, this goes the whole way from a file through
// the sheet XML to the tables. The archive is created anew under the same name for each input.
void fitXlsx(const std::string& bytes) {
    Session& s = session();
    const std::string path = packWorkbook(bytes, (s.dir / "input.xlsx").string());
    std::string message;
    try {
        CFfitModel e = fitModel();
        (void)fitting::loadenergiesexcel(fitSet(), e, path, message);
        CFfitModel p = fitModel();
        (void)fitting::loadparametersexcel(p, path, message);
    } catch (const std::exception&) {
    }
}

// The raw bytes as a workbook file (damaged archives).
void xlsxFile(const std::string& bytes) {
    Session& s = session();
    const std::string path = s.writeAs("raw.xlsx", bytes);
    platform::xlsx::Cells cells;
    try {
        (void)platform::xlsx::readFirstSheet(path, cells);
    } catch (const std::exception&) {
    }
}

// The raw bytes as an old binary workbook (read by FreeXL in its child process), then its cells
// through the fitting window's workbook layouts.
void xlsFile(const std::string& bytes) {
    Session& s = session();
    const std::string path = s.writeAs("raw.xls", bytes);
    platform::xlsx::Cells cells;
    try {
        // A non-empty result is the reader's error text, and then there are no cells worth
        // parsing.
        if (!platform::xlsx::readFirstSheet(path, cells).empty()) return;
        // One ParsedTable serves both layouts here, where workbookCells takes a fresh one for
        // each, so the parameter parser is handed a table the energy parser may already have
        // filled.
        fitting::ParsedTable t;
        std::string title, message;
        CFfitModel e = fitModel();
        if (fitting::parseEnergyWorkbook(cells, egrid::Cols, ggrid::Cols, t, title).empty())
            (void)fitting::applyEnergyTable(fitSet(), e, t, " (", message);
        CFfitModel p = fitModel();
        if (fitting::parseParameterWorkbook(cells, pgrid::Cols, t).empty()) (void)fitting::applyParameterTable(p, t, message);
    } catch (const std::exception&) {
    }
}

void grasp2k(const std::string& bytes) {
    Session& s = session();
    const std::string& path = s.write(bytes);
    std::string message;
    try {
        // The listing is parsed twice: straight from the bytes, then from the scratch file through
        // the loader that also changes a model. Both calls get the same 3.
        int skipped = 0;
        (void)fitting::parseGrasp2k(bytes, 3, skipped);
        CFfitModel w = fitModel();
        (void)fitting::loadgrasp2kenergies(fitSet(), w, path, 3, message);
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------- other windows' files

void deSettings(const std::string& bytes) {
    session();
    try {
        std::string error;
        // Each input is parsed for one and for four fit parameters. Accepted rows are then matched
        // into a small grid with one filled and one blank row, so that both kinds of target row
        // occur.
        for (int nfitpar : {1, 4}) {
            if (auto f = diffevol::parseSettings(bytes, nfitpar, &error)) {
                std::vector<diffevol::DEGridRow> grid = {{"B20", {"1", "0", "2", ""}}, {"B40", {"", "", "", ""}}};
                (void)diffevol::fillMatchingRows(grid, f->rows);
            }
        }
    } catch (const std::exception&) {
    }
}

void smData(const std::string& bytes) {
    session();
    try {
        supmodel::SmData d;
        std::string error;
        // What was read is written out again, which takes odd but accepted values through the
        // writer. The text is not compared with the input; only a crash or a hang counts.
        if (supmodel::readsmdatafile(bytes, d, error)) {
            std::string text;
            (void)supmodel::writesmdatafile(d, text, error);
        }
    } catch (const std::exception&) {
    }
}

void wien2kNeighbours(const std::string& bytes) {
    session();
    try {
        // The counts cover none, one and several neighbours. The try block encloses the loop, so
        // an exception at one count ends the input.
        for (int count : {0, 1, 6}) (void)supmodel::readNeighbourListing(bytes, "ER", count);
    } catch (const std::exception&) {
    }
}

// The structure file and, after it, the generators of the WIEN2k window on the same text.
void wien2kStruct(const std::string& bytes) {
    session();
    try {
        converters::Wien2kSession w;
        w.inputText = bytes;
        w.getstruct();
        // This step needs a structure that getstruct accepted; the steps after it run in either
        // case, so they also meet text that gave none. All of them share the one session w, and
        // each can see what the earlier ones left in it.
        if (w.holdsStructure()) w.generatevorb();
        for (const char* kind : {"in1", "inc", "in2", "struct"}) (void)w.passesTextTest(kind);
        w.generateStep1in1();
        w.generateStep1inc();
        w.generateStep1in2();
        w.generateStep2in1();
        w.modifyklist();
    } catch (const std::exception&) {
    }
}

void wannier90(const std::string& bytes) {
    Session& s = session();
    try {
        for (Int16 kind : {converters::kW90Block, converters::kW90Headed, converters::kWien2kEece})
            for (Int16 l : {Int16(2), Int16(3)}) {
                // Six calls are made, three kinds with two values of l, and four refusals are
                // queued before each. Answers a call does not use stay in the script, since
                // nothing clears it between the calls.
                for (int k = 0; k < 4; ++k) s.prompts.script.pushAnswer(platform::Answer::No);
                Int16 atom = 1;
                (void)converters::w90ruv(bytes, 1, l, kind, atom);
            }
    } catch (const std::exception&) {
    }
}

void molcas(const std::string& bytes) {
    Session& s = session();
    CalcRun crun;
    Session::discardOutput(crun);
    try {
        converters::MolcasSession m;
        // The cancelled input boxes queued by begin() have to go first; otherwise they would still
        // be in the script beside these four answers, which are what carries the click handler on
        // into its calculation.
        s.prompts.script.clear();
        for (const char* answer : {"2", "0.01", "4", "0.01"}) s.prompts.script.pushInput(answer);
        m.setLog(bytes, "input.log");
        m.mnufunctioncfp_Click(crun);
    } catch (const std::exception&) {
    }
}

// The tables of the reduced-matrix-element tools: parentage tables both ways, number tables.
void rmeToolTables(const std::string& bytes) {
    Session& s = session();
    const std::string& path = s.write(bytes);
    try {
        (void)rmetools::readHeaderField(path);
        (void)rmetools::readTableNumbers(path, 3);
    } catch (const std::exception&) {
    }
    // Each size has its own try block, so a table refused at size 0 is still read at size 17. nd
    // and np are fresh copies of n for each pass.
    for (long n : {0L, 17L}) {
        try {
            DMatrix c;
            long nd = n, np = n;
            rmetools::readCFPtable(path, c, nd, np);
        } catch (const std::exception&) {
        }
    }
}

// The numbers sit at the edges of 16-bit integers (32767, 32768, -32769) and of doubles (1e308,
// 1e400, 1e-320); the words are keywords and fragments of the file formats. An entry listed twice,
// such as "{", is drawn twice as often. Tokens are inserted as C strings, so one cannot hold a
// NUL. Adding an entry changes which token a given random number picks, and so the inputs a seed
// produces.
const char* const kTokens[] = {
    "0", "-1", "1", "2", "3.5", "15", "32767", "32768", "-32769", "99999999999", "1e308", "-1e308", "1e-320",
    "nan", "inf", "-", "+", ".", ",", "\"", "'", "=", "{", "}", "/", "\r\n", "\n", " ", "\t", "E", "e",
    "0x10", "1,5", "5-", "M0", "P2", "T2'", "/ptgp=", "/ccf", "/sccf", "/IRnotation=", "/Eunit=",
    "/actualshell", "/cubiccf", "/noss", "/spinmmin=", "version #2", "version #1", "Duvuverurored Uvuvirez Odazeze",
    "No. of crystal field parameters in Wybourne's convention = ", "Stevens", "unit operators",
    "No. of other free-ion parameters = ", "N = ", "n = ", "type = ", "ck", "dk", "g(K)10A",
    "No. of SCCF parameters = ", "3P 2 110 11", "1S 0 000 00", "2F", "8S", "9Z", "\xCE\xB1", "\xE1", "\x1a",
    "||", "State Label", "Parameter", "\t", "4f(3)_", "MULT=", "-9e99", "ATOM", "Z:", "RMT=", "NPT=",
    "&RASSCF", "&RASSI", "Ras2", "RASSCF root number", "Total energy:", "<c r=\"A1\"", "t=\"s\"", "<v>",
    "</v>", "<si><t>", "</t></si>", "1e400", "-nan", "EQUIV.", " AT ", "{", "}",
};

}  // namespace

// Each row gives the name, the seed folder, the function and the number of inputs for the test
// suite. Targets for the same kind of file share a folder, as par-input and par-calc do. The
// vector is static and constant, so the pointers findTarget hands out stay valid.
const std::vector<Target>& targets() {
    static const std::vector<Target> t = {
        {"par-input", "par", parInput, 2000},
        {"par-calc", "par", parCalc, 2000},
        {"rme", "rme", rme, 2000},
        {"labels", "rme", labels, 2000},
        {"ruv", "ruv", ruv, 2000},
        {"fit-tables", "fittables", fitTables, 300},
        {"workbook-cells", "cells", workbookCells, 300},
        {"fit-xlsx", "xlsx", fitXlsx, 300},
        {"xlsx-file", "xlsxfile", xlsxFile, 300},
        {"xls-file", "xls", xlsFile, 100},
        {"grasp2k", "grasp2k", grasp2k, 300},
        {"de-settings", "desettings", deSettings, 300},
        {"sm-data", "smdata", smData, 300},
        {"wien2k-outputnn", "outputnn", wien2kNeighbours, 300},
        {"wien2k-struct", "wien2k", wien2kStruct, 300},
        {"wannier90", "wannier90", wannier90, 300},
        {"molcas", "molcas", molcas, 300},
        {"rme-tools", "rmetools", rmeToolTables, 300},
    };
    return t;
}

// The name has to match exactly; an unknown one gives null.
const Target* findTarget(const std::string& name) {
    for (const Target& t : targets())
        if (name == t.name) return &t;
    return nullptr;
}

std::string corpusFolder(const Target& t) {
    return std::string(TESSALIN_SOURCE_DIR) + "/tests/fuzz/corpus/" + t.corpus;
}

std::vector<std::string> loadCorpus(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty corpus instead of an
    // exception, and the Mutator then starts from an empty string.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    // The order in which a folder is listed is unspecified, while the Mutator picks entries by
    // index. Without the sort, one seed would give different inputs on different machines.
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const auto& p : files) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out.push_back(s.str());
    }
    return out;
}

// A state of 0 would stay 0 for ever, which is why the constructor replaces a zero seed. The
// product is returned but not stored. Any added, dropped or reordered call changes every later
// input of the same seed.
std::uint64_t Mutator::random() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
}

namespace {
// Cell and row references at and beyond a worksheet's edges.
const char* const kLargeRefs[] = {"XFD1048576", "XFD1", "A1048576", "1048576", "XFE1", "A1048577", "A0",
                                  "AAAA1", "A99999999999", "ZZ65536", "IV65536", "4294967296"};
}  // namespace

std::string Mutator::mutateOnce(std::string s, const std::vector<std::string>& corpus) {
    // Gives 0 to n - 1. For n == 0 it gives 0 without drawing a number, so callers check for empty
    // text before they use the result as an index.
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % n); };
    // The position may equal the size, so that insertions can also land at the very end.
    const std::size_t at = pick(s.size() + 1);
    if (random() % 64 == 0) {
        // Long inputs, rarely: a range repeated thousands of times (many cells naming one string,
        // many rows), or a long run of one byte (one long text).
        if (random() % 2) {
            if (s.empty()) return s;
            const std::size_t from = pick(s.size());
            const std::string range = s.substr(from, std::min(s.size() - from, 1 + pick(256)));
            std::string many;
            // At most 256 bytes are repeated at most 16384 times, so 4 MiB are added at the most.
            for (std::size_t k = 1 + pick(std::size_t{1} << 14); k > 0 && many.size() < kMaxInput; --k) many += range;
            s.insert(at, many);
        } else {
            // Up to 4 MiB of one byte out of the five in the literal; pick(5) stops short of its
            // closing NUL.
            s.insert(at, std::string(1 + pick(std::size_t{1} << 22), "x 0<\x01"[pick(5)]));
        }
        if (s.size() > kMaxInput) s.resize(kMaxInput);
        return s;
    }
    // Each of the ten kinds is equally likely; 8 has no label of its own and falls to the default,
    // the repeated line.
    switch (random() % 10) {
        case 0:  // flip a bit
            if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (random() % 8));
            break;
        case 1:  // a random byte
            s.insert(at, 1, static_cast<char>(random() & 0xFF));
            break;
        case 2:  // a token of the formats
            s.insert(at, kTokens[pick(sizeof(kTokens) / sizeof(kTokens[0]))]);
            break;
        case 3: {  // delete a range
            // Takes 1 to 16 bytes, cut at the end of the text: in "abcdef" with at = 4 and a wish
            // for 10, the 2 bytes "ef" go. At the end of the text nothing is deleted.
            const std::size_t n = std::min(s.size() - std::min(at, s.size()), 1 + pick(16));
            s.erase(std::min(at, s.size()), n);
            break;
        }
        case 4: {  // duplicate a range
            if (s.empty()) break;
            const std::size_t from = pick(s.size());
            const std::size_t n = std::min(s.size() - from, 1 + pick(64));
            s.insert(at, s.substr(from, n));
            break;
        }
        case 5: {  // replace a number-like run by a token
            // Looks for the first digit from the chosen place on and takes digits, points and
            // minus signs from there. In "x=12.5,3" from 0 the run is "12.5", and the token nan
            // gives "x=nan,3". A sign before the first digit stays, so a token -1 can make "--1".
            // With no digit ahead the text is unchanged. The casts are needed because isdigit is
            // undefined for negative char values.
            std::size_t b = at;
            while (b < s.size() && !(std::isdigit(static_cast<unsigned char>(s[b])))) ++b;
            std::size_t e = b;
            while (e < s.size() && (std::isdigit(static_cast<unsigned char>(s[e])) || s[e] == '.' || s[e] == '-')) ++e;
            if (b < s.size()) s.replace(b, e - b, kTokens[pick(sizeof(kTokens) / sizeof(kTokens[0]))]);
            break;
        }
        case 6: {  // splice with another entry
            if (corpus.empty()) break;
            const std::string& o = corpus[pick(corpus.size())];
            const std::size_t from = pick(o.size() + 1);
            // Joins the head of this text to the tail of the other entry at unrelated places;
            // either part may be empty.
            s = s.substr(0, at) + o.substr(from);
            break;
        }
        case 7:  // truncate
            s.resize(at);
            break;
        case 9: {  // a cell or row reference at or beyond the sheet's edges
            // From 0 in <c r="A1"> the match is at 3, so b = 6 and e = 8, and XFE1 gives <c
            // r="XFE1">. Without a match e equals b and the reference is simply inserted; without
            // a closing quote everything to the end is replaced. XFD1048576 is the last cell of an
            // xlsx sheet, XFE1 and A1048577 lie one column and one row past it.
            const std::size_t r = s.find("r=\"", at);
            const std::size_t b = r == std::string::npos ? at : r + 3;
            const std::size_t e = r == std::string::npos ? b : std::min(s.find('"', b), s.size());
            s.replace(b, e - b, kLargeRefs[pick(sizeof(kLargeRefs) / sizeof(kLargeRefs[0]))]);
            break;
        }
        default: {  // repeat a line
            // The search starts one before the position, so that a position on a line end still
            // belongs to the line it closes. In "a\nb\nc" with at = 2, from is 2, e is 3 and "b\n"
            // is copied in 1 to 8 times. A last line without a line end is repeated on the same
            // line.
            const std::size_t b = s.rfind('\n', at == 0 ? 0 : at - 1);
            const std::size_t from = b == std::string::npos ? 0 : b + 1;
            const std::size_t e = s.find('\n', at);
            const std::string line = s.substr(from, e == std::string::npos ? std::string::npos : e - from + 1);
            for (std::size_t k = 1 + pick(8); k > 0; --k) s.insert(from, line);
            break;
        }
    }
    if (s.size() > kMaxInput) s.resize(kMaxInput);
    return s;
}

// One to six mutations are stacked on a copy of a random entry, or on an empty string when the
// corpus is empty; the corpus itself is not changed.
std::string Mutator::next(const std::vector<std::string>& corpus) {
    std::string s = corpus.empty() ? std::string() : corpus[static_cast<std::size_t>(random() % corpus.size())];
    for (std::uint64_t n = 1 + random() % 6; n > 0; --n) s = mutateOnce(std::move(s), corpus);
    return s;
}

std::size_t runLoop(const Target& t, const std::vector<std::string>& corpus, std::size_t count,
                    std::uint64_t seed, const std::function<void(const std::string&)>& before,
                    const std::function<void(const std::string&)>& after) {
    // The generator is made anew for each call, so the same corpus and seed give the same inputs.
    Mutator m(seed);
    std::size_t done = 0;
    for (; done < count; ++done) {
        // With 5 entries and a count of 8, the entries run first and 3 mutations follow; with a
        // count of 3 only the first 3 entries run.
        const std::string input = done < corpus.size() ? corpus[done] : m.next(corpus);
        // Calling an empty std::function throws, hence the test. If the target throws, the
        // exception leaves the loop and `after` is not called for that input.
        if (before) before(input);
        t.run(input);
        if (after) after(input);
    }
    return done;
}

}  // namespace fuzz
