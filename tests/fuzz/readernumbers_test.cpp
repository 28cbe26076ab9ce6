// Numbers as every file reader takes them: the value a reader's range check judges is the value
// the program goes on with. Fortran-written files mark exponents with "D" ("1D300"); a reader
// that judged such a word by its digits before the "D" (1) let 1e300 into a fit or a run. Each
// reader reads one sound file of its kind with one number replaced, and either refuses the file
// or keeps exactly the number a plain spelling of the same value gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

#include "states/calcrun.h"
#include "calc/realcf_context.h"
#include "calc/realcf_readpar.h"
#include "converters/molcas.h"
#include "converters/w90ruv.h"
#include "converters/wien2k.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "diffevol/desettingsfile.h"
#include "fitting/fitwindow.h"
#include "fitting/tablefiles.h"
#include "fuzztargets.h"
#include "seedfiles.h"
#include "input/model/parfile.h"
#include "input/model/ruvimport.h"
#include "rmetools/tools/rmetoolio.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/rmefiles.h"
#include "states/runfiles.h"
#include "states/termsmultiplets.h"
#include "supmodel/lattice.h"
#include "supmodel/smdatafile.h"

namespace {

namespace fs = std::filesystem;



using fuzzseeds::replaced;
using fuzzseeds::seed;

class Scratch : public fuzzseeds::Scratch {
public:
    Scratch() : fuzzseeds::Scratch("readernumbers") {}
};

// What a reader made of a file: nothing when it refused it, else the number it keeps.
using Reading = std::optional<double>;

// The number a table cell holds as the fit reads it; NaN for a cell that is text.
double cellNumber(const FitTable& g, int r, int c) {
    const FitCell* cell = g.cell(r, c);
    if (!cell || !cell->textIsNumber) return std::nan("");
    return cell->textValue;
}

struct Reader {
    const char* name;
    double bound;  // the reader's bound for the number replaced
    std::function<Reading(const std::string& number, const Scratch& s)> read;
};

std::vector<Reader> readers() {
    constexpr double kSingle = 3.4028234663852886e38;
    return {
        {"fitting text table, observed energy", fitting::kMaxObservedEnergy,
         [](const std::string& v, const Scratch& s) -> Reading {
             FitSet fset;
             CFfitModel w = fuzz::fitModel();
             std::string msg;
             const std::string path = s.write("energies.txt", "\"t\"\r\nState Label || Obs.Energy Error State#\r\n"
                                                               "4I9/2 || 0 1 1\r\n4I11/2 || " + v + " 1 3\r\n");
             if (!fitting::loadenergiestext(fset, w, path, msg)) return std::nullopt;
             const double used = cellNumber(w.Grid2, 2, egrid::Obs);
             // The loader's own list of observed levels reads the cell as the fit does.
             EXPECT_EQ(fset.nloadedlevels, 2) << v;
             if (fset.obsenergy.ubound() >= 2) {
                 EXPECT_EQ(fset.obsenergy(2), used) << v;
             }
             return used;
         }},
        {"fitting text table, parameter", kSingle,
         [](const std::string& v, const Scratch& s) -> Reading {
             CFfitModel w = fuzz::fitModel();
             std::string msg;
             const std::string path = s.write("parameters.txt", "\"t\"\r\nParameter || Opt. Initial Previous Final_fit Error\r\n"
                                                                 "F2 || 1 " + v + " 73000 73012 12\r\n");
             if (!fitting::loadparameterstext(w, path, msg)) return std::nullopt;
             return cellNumber(w.Grid1, 1, pgrid::Initial);
         }},
        {"workbook cells, observed energy", fitting::kMaxObservedEnergy,
         [](const std::string& v, const Scratch&) -> Reading {
             const platform::xlsx::Cells cells = {{"t"},
                                                  {"State Label", "Obs.Energy", "Error", "State#"},
                                                  {"4I9/2", "0", "1", "1"},
                                                  {"4I11/2", v, "1", "3"}};
             FitSet fset;
             CFfitModel w = fuzz::fitModel();
             fitting::ParsedTable t;
             std::string title, msg;
             if (!fitting::parseEnergyWorkbook(cells, egrid::Cols, ggrid::Cols, t, title).empty()) return std::nullopt;
             if (!fitting::applyEnergyTable(fset, w, t, " (", msg)) return std::nullopt;
             return cellNumber(w.Grid2, 2, egrid::Obs);
         }},
        {"workbook cells, parameter", kSingle,
         [](const std::string& v, const Scratch&) -> Reading {
             const platform::xlsx::Cells cells = {{"Fit"},
                                                  {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"},
                                                  {"F2", "1", v, "73000", "73012", "12"}};
             CFfitModel w = fuzz::fitModel();
             fitting::ParsedTable t;
             std::string msg;
             if (!fitting::parseParameterWorkbook(cells, pgrid::Cols, t).empty()) return std::nullopt;
             if (!fitting::applyParameterTable(w, t, msg)) return std::nullopt;
             return cellNumber(w.Grid1, 1, pgrid::Initial);
         }},
        {"parameter file, input window", kSingle,
         [](const std::string& v, const Scratch&) -> Reading {
             input::ParameterSet ps;
             const auto r = input::readParameterText(replaced(seed("par", "ce_freeion.par"), "640", v), ps);
             if (r.status != input::ParReadStatus::Complete) return std::nullopt;
             return vb::Val(ps.majorValues[4]);
         }},
        {"parameter file, calculation", kSingle,
         [](const std::string& v, const Scratch& s) -> Reading {
             CalcRun crun;
             runFile(crun, 4).open("nul:");
             RealCFRun run;
             crun.reducedCkTable.redim(1, crun.maxRankCF);
             run.req.parfile = s.write("run.par", replaced(seed("par", "ce_freeion.par"), "640", v));
             try {
                 if (!run.par.open(run.req.parfile)) return std::nullopt;
                 readCalcParameterFile(crun, run);
             } catch (const std::exception&) {
                 return std::nullopt;
             }
             return crun.freeIonParams(5);
         }},
        {"differential-evolution settings", kSingle,
         [](const std::string& v, const Scratch&) -> Reading {
             std::string error;
             const auto f = diffevol::parseSettings(replaced(seed("desettings", "four_rows.txt"), " 100 ", " " + v + " "), 1, &error);
             if (!f) return std::nullopt;
             return vb::Val(f->rows.at(0).cells[0]);
         }},
        {"superposition-model data", kSingle,
         [](const std::string& v, const Scratch&) -> Reading {
             supmodel::SmData d;
             std::string error;
             if (!supmodel::readsmdatafile(replaced(seed("smdata", "smdata.txt"), "400", v), d, error)) return std::nullopt;
             return vb::Val(d.t.grid3.at(1).at(1));
         }},
        {"WIEN2k neighbour listing", kSingle,
         [](const std::string& v, const Scratch&) -> Reading {
             const auto n = supmodel::readNeighbourListing(
                 replaced(seed("outputnn", "er_octahedron.outputnn"), "AT -0.25 0 0", "AT " + v + " 0 0"), "ER", 0);
             if (!n.ok) return std::nullopt;
             return n.ligands.at(1)[1];
         }},
        {"GRASP2K listing", fitting::kMaxObservedEnergy,
         [](const std::string& v, const Scratch&) -> Reading {
             int skipped = 0;
             std::string refusal;
             const auto rows = fitting::parseGrasp2k(replaced(seed("grasp2k", "nd_levels.txt"), "1985.75", v), 3, skipped, &refusal);
             if (!refusal.empty() || rows.size() < 2) return std::nullopt;
             return vb::Val(rows[1][1]);
         }},
    };
}

// The readers whose number goes into a longer calculation: the figure compared is what that
// calculation gives from the file, against the same file with the value spelt plainly.
struct Derived {
    const char* name;
    double bound;
    // The figures from the file with `number`; nothing when it was refused.
    std::function<std::optional<std::vector<double>>(const std::string& number)> read;
};

std::vector<Derived> derivedReaders() {
    constexpr double kSingle = 3.4028234663852886e38;
    return {
        // The parameters made from an element (times 8065.73 cm^-1/eV) must stay within a Single.
        {"Wannier90 Hamiltonian", 1e30,
         [](const std::string& v) -> std::optional<std::vector<double>> {
             platform::ScopedScriptedPrompts prompts;
             for (int k = 0; k < 4; ++k) prompts.script.pushAnswer(platform::Answer::No);
             Int16 atom = 1;
             const auto r = converters::w90ruv(replaced(seed("wannier90", "f_block.dat"), "0.038399999999999997", v), 1, 3,
                                               converters::kW90Block, atom);
             if (r.status != converters::W90Result::Status::Done) return std::nullopt;
             std::vector<double> b;
             for (long p = 1; p <= r.nRUV; ++p) b.push_back(r.ruvBkq(p, 1));
             return b;
         }},
        {"MOLCAS RASSCF log", kSingle,
         [](const std::string& v) -> std::optional<std::vector<double>> {
             platform::ScopedScriptedPrompts prompts;
             converters::MolcasSession m;
             m.setLog(replaced(seed("molcas", "ce_rasscf.log"), "-11545.00054676", v), "input.log");
             m.getmclog();
             for (const auto& s : prompts.script.shown())
                 if (s.text.find("root energy") != std::string::npos) return std::nullopt;
             // The difference in cm^-1 of each root to the first, as listed.
             std::vector<double> d;
             std::istringstream lines(m.outputText);
             std::string line;
             std::getline(lines, line);  // the header
             while (std::getline(lines, line)) {
                 const std::size_t last = line.find_last_not_of(" \r");
                 const std::size_t from = line.find_last_of(" ", last);
                 d.push_back(vb::Val(line.substr(from + 1)));
             }
             if (d.size() < 2) return std::nullopt;
             return d;
         }},
    };
}

// The number words, and the value each reader keeps where its bound allows it.
struct Word {
    const char* text;
    double value;       // as read: an infinity where it lies past a Double, NaN where it is refused
    const char* plain;  // the same value spelt as every reader has always read it
};

const Word kWords[] = {
    {"7.5", 7.5, "7.5"},
    {"1D300", 1e300, "1e300"},
    {"2D7", 2e7, "20000000"},
    {"1D400", HUGE_VAL, "1e400"},
    // Nearer to 0 than a Single holds: refused as a number past the range is.
    {"1d-400", std::nan(""), "0"},
    {"1e-40", std::nan(""), "0"},
    {"0e-400", 0.0, "0"},
    {"-3d2", -300.0, "-300"},
    // Beyond a Single: every reader of a kind applies the same bound (the input window and the
    // calculation alike).
    {"1e39", 1e39, "1e39"},
    {"3.4e38", 3.4e38, "3.4e38"},
};

bool allowed(const Word& w, double bound) { return std::isfinite(w.value) && std::fabs(w.value) <= bound; }

TEST(ReaderNumbers, EveryReaderKeepsTheNumberItsCheckJudged) {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    Scratch s;
    for (const Reader& r : readers())
        for (const Word& w : kWords) {
            prompts.script.clear();
            const Reading got = r.read(w.text, s);
            if (allowed(w, r.bound)) {
                ASSERT_TRUE(got.has_value()) << r.name << ": \"" << w.text << "\" was refused";
                EXPECT_EQ(*got, w.value) << r.name << ": \"" << w.text << "\"";
            } else {
                EXPECT_FALSE(got.has_value()) << r.name << ": \"" << w.text << "\" was taken as " << *got;
            }
        }
}

TEST(ReaderNumbers, ReadersOfLongerCalculationsTakeTheSpellingsAlike) {
    ScopedMemoryLogBook book;
    for (const Derived& r : derivedReaders())
        for (const Word& w : kWords) {
            const auto got = r.read(w.text);
            if (!allowed(w, r.bound)) {
                EXPECT_FALSE(got.has_value()) << r.name << ": \"" << w.text << "\" was taken";
                continue;
            }
            ASSERT_TRUE(got.has_value()) << r.name << ": \"" << w.text << "\" was refused";
            const auto plain = r.read(w.plain);
            ASSERT_TRUE(plain.has_value()) << r.name << ": \"" << w.plain << "\" was refused";
            EXPECT_EQ(*got, *plain) << r.name << ": \"" << w.text << "\" against \"" << w.plain << "\"";
        }
}

// A number a neighbour listing holds beyond the bound of coordinates refuses it, naming the
// line, the field and the bound.
TEST(ReaderNumbers, NeighbourListingsNameTheLineTheFieldAndTheBound) {
    const std::string nn = seed("outputnn", "er_octahedron.outputnn");
    struct Case {
        std::string from, to;
        const char* message;
    } cases[] = {
        {"10.000000 10.000000", "1e300 10.000000",
         "Line 3: a field of the cell line is refused (\"1e300\" lies outside -3.40282e+38 to 3.40282e+38)"},
        {"AT  0.00000  0.00000", "AT  1D300  0.00000",
         "Line 4: a coordinate of the central ion is refused (\"1D300\" lies outside"},
        {"AT 0.25 0 0", "AT 0.25 nan 0", "Line 7: a ligand coordinate is refused (\"nan\" is not a number)"},
        {"AT -0.25 0 0", "AT -0.25 0 0.5.5", "Line 8: a ligand coordinate is refused (\"0.5.5\" is not a number)"},
        {"AT 0 0.25 0", std::string("AT 0 0.2\0" "5 0", 12), "Line 9 holds the control byte \\x00 (column 23)"},
    };
    for (const Case& c : cases) {
        const auto r = supmodel::readNeighbourListing(replaced(nn, c.from, c.to), "ER", 0);
        EXPECT_FALSE(r.ok) << c.to;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}


// ---------------------------------------------------------------------------------------------
// A number field holds one number, whole, or the file is refused: a word that is no number in
// the program's syntax (a typo, a decimal comma, another script's digits, a hexadecimal or a
// NaN) never runs as 0 or as its leading digits. The refusal names the line (or cell) and the
// word, and nothing of the file is taken.

// What a reader made of a file with one field replaced, and everything it said about it.
struct Said {
    Reading value;     // nothing when the file was refused
    std::string text;  // its messages, Log Book lines and the text of an exception it threw
    bool unchanged = true;  // false when the reader took part of the refused file
};

std::string tableText(const FitTable& g) {
    std::string t;
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.cols(); ++c) t += g.text(r, c) + (c + 1 < g.cols() ? "\t" : "\n");
    return t;
}
std::string modelText(const CFfitModel& w) {
    return tableText(w.Grid1) + "|" + tableText(w.Grid2) + "|" + tableText(w.gridg) + "|" + w.label2;
}

struct FieldReader {
    const char* name;
    const char* where;  // how the refusal names the place of the field, e.g. "line 4"
    std::function<Said(const std::string& word, const Scratch& s)> read;
    // The field as the file holds it around the word ("[12abc]"), which the refusal quotes;
    // the word itself when not given.
    std::string (*held)(const std::string& word) = nullptr;
};

// An energy text table read into a window model that already holds a table of its own.
Said energyTextTable(const std::string& row, const Scratch& s) {
    FitSet fset;
    CFfitModel w = fuzz::fitModel();
    std::string msg;
    const std::string before = s.write("before.txt", "\"old\"\r\nState Label || Obs.Energy Error State#\r\n"
                                                     "4I9/2 || 0 1 1\r\n4I11/2 || 1977 2 3\r\n");
    EXPECT_TRUE(fitting::loadenergiestext(fset, w, before, msg)) << msg;
    const std::string kept = modelText(w);
    const std::string path = s.write("energies.txt", "\"t\"\r\nState Label || Obs.Energy Error State#\r\n"
                                                     "4I9/2 || 0 1 1\r\n" + row + "\r\n");
    Said said;
    msg.clear();
    if (fitting::loadenergiestext(fset, w, path, msg)) said.value = cellNumber(w.Grid2, 2, egrid::Obs);
    said.text = msg;
    said.unchanged = modelText(w) == kept;
    return said;
}

Said parameterTextTable(const std::string& row, const Scratch& s) {
    CFfitModel w = fuzz::fitModel();
    std::string msg;
    const std::string before = s.write("before.txt", "\"old\"\r\nParameter || Opt. Initial Previous Final_fit Error\r\n"
                                                     "F2 || 1 70000 70000 70000 10\r\n");
    EXPECT_TRUE(fitting::loadparameterstext(w, before, msg)) << msg;
    const std::string kept = modelText(w);
    const std::string path = s.write("parameters.txt", "\"t\"\r\nParameter || Opt. Initial Previous Final_fit Error\r\n" + row + "\r\n");
    Said said;
    msg.clear();
    if (fitting::loadparameterstext(w, path, msg)) said.value = cellNumber(w.Grid1, 1, pgrid::Initial);
    said.text = msg;
    said.unchanged = modelText(w) == kept;
    return said;
}

Said energyWorkbook(const platform::xlsx::Cells& cells) {
    FitSet fset;
    CFfitModel w = fuzz::fitModel();
    const std::string kept = modelText(w);
    fitting::ParsedTable t;
    std::string title, msg;
    Said said;
    said.text = fitting::parseEnergyWorkbook(cells, egrid::Cols, ggrid::Cols, t, title);
    if (said.text.empty()) {
        if (fitting::applyEnergyTable(fset, w, t, " (", msg)) said.value = cellNumber(w.Grid2, 2, egrid::Obs);
        said.text = msg;
    }
    if (!said.value) said.unchanged = modelText(w) == kept;
    return said;
}

Said parameterWorkbook(const platform::xlsx::Cells& cells) {
    CFfitModel w = fuzz::fitModel();
    const std::string kept = modelText(w);
    fitting::ParsedTable t;
    Said said;
    said.text = fitting::parseParameterWorkbook(cells, pgrid::Cols, t);
    if (said.text.empty() && fitting::applyParameterTable(w, t, said.text)) said.value = cellNumber(w.Grid1, 1, pgrid::Initial);
    if (!said.value) said.unchanged = modelText(w) == kept;
    return said;
}

// An energy workbook whose g-factor section (after two empty rows, its header in row 7) holds
// one row, `g`.
platform::xlsx::Cells gWorkbook(const std::vector<std::string>& g) {
    return {{"t"},
            {"State Label", "Obs.Energy", "Error", "State#"},
            {"4I9/2", "0", "1", "1"},
            {"4I11/2", "1977", "1", "3"},
            {},
            {},
            {"g-factor Label", "Obs.g", "Error", "State#"},
            g};
}

// The differential-evolution settings with line `line` (from 1) replaced by `word`.
Said deSettingsLine(int line, const std::string& word) {
    std::string text = seed("desettings", "four_rows.txt");
    std::size_t at = 0;
    for (int k = 1; k < line; ++k) at = text.find('\n', at) + 1;
    text.replace(at, text.find('\n', at) - at, word);
    std::string error;
    const auto f = diffevol::parseSettings(text, 1, &error);
    Said said;
    said.text = error;
    if (f) said.value = 0.0;
    return said;
}

// A MOLCAS RASSCF log read for its root energies: what was said, and 0 as its value when it
// was taken.
Said molcasLog(const std::string& log) {
    platform::ScopedScriptedPrompts prompts;
    converters::MolcasSession m;
    m.setLog(log, "input.log");
    m.getmclog();
    Said said;
    bool refused = false;
    for (const auto& p : prompts.script.shown()) {
        said.text += p.text + "\n";
        refused = refused || p.icon == platform::Icon::Critical || p.icon == platform::Icon::Exclamation;
    }
    if (!refused && !m.outputText.empty()) said.value = 0.0;
    return said;
}

Said smData(const std::string& from, const std::string& to) {
    supmodel::SmData d;
    d.text1 = "kept";
    Said said;
    if (supmodel::readsmdatafile(replaced(seed("smdata", "smdata.txt"), from, to), d, said.text))
        said.value = vb::Val(d.t.grid3.at(1).at(1));
    said.unchanged = said.value || d.text1 == "kept";
    return said;
}

std::vector<FieldReader> fieldReaders() {
    using Cells = platform::xlsx::Cells;
    return {
        {"energy text table, Obs", "line 4",
         [](const std::string& v, const Scratch& s) { return energyTextTable("4I11/2 || " + v + " 1 3", s); }},
        {"energy text table, Error", "line 4",
         [](const std::string& v, const Scratch& s) { return energyTextTable("4I11/2 || 1977 " + v + " 3", s); }},
        {"parameter text table, Initial", "line 3",
         [](const std::string& v, const Scratch& s) { return parameterTextTable("F2 || 1 " + v + " 73000 73012 12", s); }},
        {"parameter text table, Final", "line 3",
         [](const std::string& v, const Scratch& s) { return parameterTextTable("F2 || 1 73000 73000 " + v + " 12", s); }},
        {"parameter text table, Opt", "line 3",
         [](const std::string& v, const Scratch& s) { return parameterTextTable("F2 || " + v + " 73000 73000 73012 12", s); }},
        {"parameter text table, Error", "line 3",
         [](const std::string& v, const Scratch& s) { return parameterTextTable("F2 || 1 73000 73000 73012 " + v, s); }},
        {"parameter text table, Previous", "line 3",
         [](const std::string& v, const Scratch& s) { return parameterTextTable("F2 || 1 73000 " + v + " 73012 12", s); }},
        {"parameter text table, Final with its uncertainty", "line 3",
         [](const std::string& v, const Scratch& s) { return parameterTextTable("F2 || 1 73000 73000 " + v + "(4.5) 12", s); },
         [](const std::string& v) { return v + "(4.5)"; }},
        {"energy text table, State#", "line 4",
         [](const std::string& v, const Scratch& s) { return energyTextTable("4I11/2 || 1977 1 " + v, s); }},
        {"energy text table, withheld Obs", "line 4",
         [](const std::string& v, const Scratch& s) { return energyTextTable("4I11/2 || [" + v + "] 1 3", s); },
         [](const std::string& v) { return "[" + v + "]"; }},
        {"energy text table, Error with a group marker", "line 4",
         [](const std::string& v, const Scratch& s) { return energyTextTable("4I11/2 || 1977 " + v + "* 3", s); },
         [](const std::string& v) { return v + "*"; }},
        {"workbook cells, Obs", "B4",
         [](const std::string& v, const Scratch&) {
             return energyWorkbook(Cells{{"t"}, {"State Label", "Obs.Energy", "Error", "State#"}, {"4I9/2", "0", "1", "1"},
                                         {"4I11/2", v, "1", "3"}});
         }},
        {"workbook cells, Error", "C4",
         [](const std::string& v, const Scratch&) {
             return energyWorkbook(Cells{{"t"}, {"State Label", "Obs.Energy", "Error", "State#"}, {"4I9/2", "0", "1", "1"},
                                         {"4I11/2", "1977", v, "3"}});
         }},
        {"workbook cells, State#", "D4",
         [](const std::string& v, const Scratch&) {
             return energyWorkbook(Cells{{"t"}, {"State Label", "Obs.Energy", "Error", "State#"}, {"4I9/2", "0", "1", "1"},
                                         {"4I11/2", "1977", "1", v}});
         }},
        {"workbook cells, observed g", "B8",
         [](const std::string& v, const Scratch&) { return energyWorkbook(gWorkbook({"4I9/2", v, "0.1", "1z"})); }},
        {"workbook cells, g error", "C8",
         [](const std::string& v, const Scratch&) { return energyWorkbook(gWorkbook({"4I9/2", "2.5", v, "1z"})); }},
        {"workbook cells, g State#", "D8",
         [](const std::string& v, const Scratch&) { return energyWorkbook(gWorkbook({"4I9/2", "2.5", "0.1", v + "z"})); },
         [](const std::string& v) { return v + "z"; }},
        {"workbook cells, parameter Initial", "C3",
         [](const std::string& v, const Scratch&) {
             return parameterWorkbook(Cells{{"Fit"},
                                            {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"},
                                            {"F2", "1", v, "73000", "73012", "12"}});
         }},
        {"workbook cells, parameter Opt", "B3",
         [](const std::string& v, const Scratch&) {
             return parameterWorkbook(Cells{{"Fit"},
                                            {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"},
                                            {"F2", v, "73000", "73000", "73012", "12"}});
         }},
        {"workbook cells, parameter Final", "E3",
         [](const std::string& v, const Scratch&) {
             return parameterWorkbook(Cells{{"Fit"},
                                            {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"},
                                            {"F2", "1", "73000", "73000", v, "12"}});
         }},
        {"workbook cells, parameter Error", "F3",
         [](const std::string& v, const Scratch&) {
             return parameterWorkbook(Cells{{"Fit"},
                                            {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"},
                                            {"F2", "1", "73000", "73000", "73012", v}});
         }},
        {"parameter file, input window", "line 9",
         [](const std::string& v, const Scratch&) {
             platform::ScopedScriptedPrompts prompts;
             input::ParameterSet ps;
             const auto r = input::readParameterText(replaced(seed("par", "ce_freeion.par"), "640", v), ps);
             Said said;
             said.text = r.error;
             for (const auto& m : prompts.script.shown()) said.text += "\n" + m.text;
             if (r.status == input::ParReadStatus::Complete) said.value = vb::Val(ps.majorValues[4]);
             return said;
         }},
        {"parameter file, calculation", "line 9",
         [](const std::string& v, const Scratch& s) {
             ScopedMemoryLogBook book;
             platform::ScopedScriptedPrompts prompts;
             CalcRun crun;
             runFile(crun, 4).open("nul:");
             RealCFRun run;
             crun.reducedCkTable.redim(1, crun.maxRankCF);
             run.req.parfile = s.write("run.par", replaced(seed("par", "ce_freeion.par"), "640", v));
             Said said;
             try {
                 if (run.par.open(run.req.parfile)) {
                     readCalcParameterFile(crun, run);
                     said.value = crun.freeIonParams(5);
                 }
             } catch (const std::exception& e) {
                 said.text = e.what();
             }
             said.text += book.book.text();
             for (const auto& m : prompts.script.shown()) said.text += "\n" + m.text;
             return said;
         }},
        {"differential-evolution settings", "line 2",
         [](const std::string& v, const Scratch&) {
             std::string error;
             const auto f = diffevol::parseSettings(replaced(seed("desettings", "four_rows.txt"), "\n50\n", "\n" + v + "\n"), 1, &error);
             Said said;
             said.text = error;
             if (f) said.value = 0.0;
             return said;
         }},
        {"differential-evolution settings, ERR", "line 1", [](const std::string& v, const Scratch&) { return deSettingsLine(1, v); }},
        {"differential-evolution settings, Lambda", "line 3", [](const std::string& v, const Scratch&) { return deSettingsLine(3, v); }},
        {"differential-evolution settings, CR", "line 5", [](const std::string& v, const Scratch&) { return deSettingsLine(5, v); }},
        {"differential-evolution settings, F", "line 6", [](const std::string& v, const Scratch&) { return deSettingsLine(6, v); }},
        {"differential-evolution settings, SD", "line 8", [](const std::string& v, const Scratch&) { return deSettingsLine(8, v); }},
        {"differential-evolution settings, NP", "line 9", [](const std::string& v, const Scratch&) { return deSettingsLine(9, v); }},
        {"differential-evolution settings, a grid value", "line 13",
         [](const std::string& v, const Scratch&) { return deSettingsLine(13, " 100     " + v + "     200    "); }},
        {"superposition-model data", "line 11",
         [](const std::string& v, const Scratch&) { return smData("400", v); }},
        {"superposition-model data, ligand count", "line 3",
         [](const std::string& v, const Scratch&) { return smData(" 6 \r\n", " " + v + " \r\n"); }},
        {"superposition-model data, ligand distance", "line 4",
         [](const std::string& v, const Scratch&) { return smData("0.24          0 ", v + "          0 "); }},
        {"superposition-model data, count of intrinsic parameters", "line 10",
         [](const std::string& v, const Scratch&) { return smData(" 3 \r\n", " " + v + " \r\n"); }},
        {"superposition-model data, reference distance", "line 14",
         [](const std::string& v, const Scratch&) { return smData("\r\n0.24\r\n", "\r\n" + v + "\r\n"); }},
        {"WIEN2k neighbour listing", "line 8",
         [](const std::string& v, const Scratch&) {
             const auto n = supmodel::readNeighbourListing(
                 replaced(seed("outputnn", "er_octahedron.outputnn"), "AT -0.25 0 0", "AT " + v + " 0 0"), "ER", 0);
             Said said;
             said.text = n.error;
             if (n.ok) said.value = n.ligands.at(1)[1];
             return said;
         }},
        {"WIEN2k structure, Z", "line 7",
         [](const std::string& v, const Scratch&) {
             platform::ScopedScriptedPrompts prompts;
             converters::Wien2kSession w;
             w.inputText = replaced(seed("wien2k", "ceo2.struct"), "Z: 58.0", "Z: " + v);
             w.inputTag = "ceo2.struct";
             w.getstruct();
             Said said;
             for (const auto& m : prompts.script.shown()) said.text += m.text + "\n";
             if (!w.rows.empty()) said.value = vb::Val(w.rows[0].cell[2]);
             return said;
         }},
        {"GRASP2K listing", "line 3",
         [](const std::string& v, const Scratch&) {
             int skipped = 0;
             Said said;
             const auto rows = fitting::parseGrasp2k(replaced(seed("grasp2k", "nd_levels.txt"), "1985.75", v), 3, skipped, &said.text);
             if (said.text.empty() && rows.size() >= 2) said.value = vb::Val(rows[1][1]);
             return said;
         }},
        {"Wannier90 Hamiltonian", "line 2",
         [](const std::string& v, const Scratch&) {
             platform::ScopedScriptedPrompts prompts;
             for (int k = 0; k < 4; ++k) prompts.script.pushAnswer(platform::Answer::No);
             Int16 atom = 1;
             const auto r = converters::w90ruv(replaced(seed("wannier90", "f_block.dat"), "0.038399999999999997", v), 1, 3,
                                               converters::kW90Block, atom);
             Said said;
             said.text = r.message;
             for (const auto& m : prompts.script.shown()) said.text += "\n" + m.text;
             if (r.status == converters::W90Result::Status::Done) said.value = r.ruvBkq(1, 1);
             return said;
         }},
        {"MOLCAS RASSCF log", "line 12",
         [](const std::string& v, const Scratch&) {
             return molcasLog(replaced(seed("molcas", "ce_rasscf.log"), "-11545.00054676", v));
         }},
    };
}

std::string lowered(std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

TEST(ReaderNumbers, EveryNumberFieldHoldsOneWholeNumberOrTheFileIsRefused) {
    const std::string words[] = {"12abc", "0x10", "1,5", "1e", "+-3", "--5", "x", "68\xC2\xA0" "500",
                                 "\xD9\xA1\xD9\xA2", "1D300", "nan",
                                 // Nearer to 0 than the field holds, as too large a number is.
                                 "1e-400", "-1E-400", "1d-400", "0." + std::string(400, '0') + "1", "1e-310", "1e-39"};
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    Scratch s;
    for (const FieldReader& r : fieldReaders())
        for (const std::string& w : words) {
            prompts.script.clear();
            const Said said = r.read(w, s);
            EXPECT_FALSE(said.value.has_value()) << r.name << ": \"" << w << "\" was taken as " << said.value.value_or(0);
            const std::string shown = core::quotedWord(r.held ? r.held(w) : w);
            EXPECT_NE(said.text.find(shown), std::string::npos) << r.name << ": the refusal of " << shown << " does not name it: " << said.text;
            EXPECT_NE(lowered(said.text).find(lowered(r.where)), std::string::npos)
                << r.name << ": the refusal of " << shown << " does not name " << r.where << ": " << said.text;
            EXPECT_TRUE(said.unchanged) << r.name << ": the refused file with \"" << w << "\" changed the table";
        }
}

// The readers of tables whose values are doubles (the calculation's and the table tools' tables
// of reduced matrix elements) and the crystal-field list hold no number nearer to 0 than their
// fields keep, as the readers above: refused naming the line and the word, never read as 0.
TEST(ReaderNumbers, ANumberNearerTo0ThanItsFieldHoldsIsRefusedByTheTableReadersToo) {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    Scratch s;
    struct TableReader {
        const char* name;
        const char* where;
        std::function<Said(const std::string& word)> read;
    };
    const TableReader readers[] = {
        {"table of a run", "line 3",
         [&](const std::string& w) {
             std::string labels = s.write("f2state.lab", seed("rme", "f2state.lab"));
             CalcRun crun;
             Array1<termRecord>& terms = crun.LSterms;
             Int16 n = 0;
             EXPECT_TRUE(readStateLabels(2, labels, n, terms));
             termSL(n, terms);
             crun.nTerms = n;
             DMatrix m;
             m.redim(n, n);
             prompts.script.clear();
             const std::string table = replaced(seed("rme", "f2rmu2.val"), "0.925820099772552", w);
             Said said;
             if (readRMEfile(crun, s.write("f2rmu2.val", table), terms, m)) said.value = m(1, 2);
             for (const auto& p : prompts.script.shown()) said.text += p.text + "\n";
             return said;
         }},
        {"table of the table tools", "line 3",
         [&](const std::string& w) {
             std::string table = seed("rmetools", "f2ruv.val");
             const std::size_t second = table.find('\n', table.find('\n') + 1) + 1;
             table.replace(second, table.find('\n', second) - second, " 2             1             " + w + " ");
             DMatrix c;
             long nd = 0, np = 0;
             Said said;
             try {
                 rmetools::readCFPtable(s.write("f2ruv.val", table), c, nd, np);
                 said.value = c(2, 1);
             } catch (const std::exception& e) {
                 said.text = e.what();
             }
             return said;
         }},
        {"crystal-field list", "line 2",
         [](const std::string& w) {
             const input::RuvImport r = input::parseRuvLines(input::splitRuvLines("2 0 -256\n2 2 " + w + "\n4 0 496\n"), "list.ruv");
             Said said;
             said.text = r.refusal;
             if (said.text.empty() && r.rows.size() == 3) said.value = vb::Val(r.rows[1].re);
             return said;
         }},
    };
    const std::string words[] = {"1e-400", "-1D-400", "0." + std::string(400, '0') + "1", "1e-310"};
    for (const TableReader& r : readers) {
        // A sound value is read as written.
        const Said sound = r.read("0.5");
        ASSERT_TRUE(sound.value.has_value()) << r.name << ": " << sound.text;
        EXPECT_EQ(*sound.value, 0.5) << r.name;
        for (const std::string& w : words) {
            const Said said = r.read(w);
            EXPECT_FALSE(said.value.has_value()) << r.name << ": \"" << w << "\" was taken as " << said.value.value_or(0);
            EXPECT_NE(said.text.find(core::quotedWord(w) + " lies nearer to 0 than "), std::string::npos)
                << r.name << ": " << said.text;
            EXPECT_NE(lowered(said.text).find(r.where), std::string::npos) << r.name << ": " << said.text;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A line holds the words its form has, or the file is refused: a number split by a blank or a
// tab, a word too many or a number too many, at the start, the middle or the end of a line,
// never leaves a shorter number or a shifted column in a run. The refusal names the line and
// the first word too many (the word after the last the form has), and nothing of the file is
// taken.

struct LineReader {
    const char* name;
    const char* where;   // how the refusal names the line, e.g. "line 9"
    std::string line;    // the line of the sound file the cases change
    std::size_t words;   // the most words the line's form has
    // The file with `line` replaced by `to`; nothing kept when refused.
    std::function<Said(const std::string& to, const Scratch& s)> read;
    // The number of the line the cases split; the last word when empty.
    std::string number = {};
    // Words after the form's last are ignored (where the format lets them be): the line with a
    // word or a number more at its end gives the sound file's value.
    bool tailIgnored = false;
    // The words the refusal quotes, from the words of the hostile line; by default the first
    // word too many.
    std::function<std::string(const std::vector<std::string>& words)> named = {};
};

std::vector<std::string> blankWords(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// The input window's reader and the calculation's reader of the same parameter file.
Said parInputWindow(const std::string& text) {
    platform::ScopedScriptedPrompts prompts;
    input::ParameterSet ps;
    const auto r = input::readParameterText(text, ps, "/data/run.par");
    Said said;
    said.text = r.error;
    for (const auto& m : prompts.script.shown()) said.text += "\n" + m.text;
    if (r.status == input::ParReadStatus::Complete) said.value = 0.0;
    return said;
}
Said parCalculation(const std::string& text, const Scratch& s) {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    CalcRun crun;
    runFile(crun, 4).open("nul:");
    RealCFRun run;
    crun.reducedCkTable.redim(1, crun.maxRankCF);
    run.req.parfile = s.write("run.par", text);
    Said said;
    try {
        if (run.par.open(run.req.parfile)) {
            readCalcParameterFile(crun, run);
            said.value = 0.0;
        }
    } catch (const std::exception& e) {
        said.text = e.what();
    }
    for (const auto& m : prompts.script.shown()) said.text += "\n" + m.text;
    return said;
}

// The input window's Load and the calculation both refuse `text`, each saying its words; what
// each said.
std::pair<Said, Said> expectBothParReadersRefuse(const std::string& text, const Scratch& s, const std::string& window,
                                                 const std::string& calculation) {
    Said w = parInputWindow(text), c = parCalculation(text, s);
    EXPECT_FALSE(w.value.has_value()) << window;
    EXPECT_FALSE(c.value.has_value()) << calculation;
    EXPECT_NE(w.text.find(window), std::string::npos) << w.text;
    EXPECT_NE(c.text.find(calculation), std::string::npos) << c.text;
    return {w, c};
}

// A headed Wannier90 file of one d shell: header, count, lattice-vector count, weights, and the
// records of lattice vectors (1, 0, 0) and (0, 0, 0); the record (1, 1) of (0, 0, 0) is line 6.
std::string headedSeed() {
    std::string t = " written by hand\n          5\n          2\n    1    1\n";
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            t += "    1    0    0    " + std::to_string(i) + "    " + std::to_string(j) + "    7.5    0.0\n";
            t += "    0    0    0    " + std::to_string(i) + "    " + std::to_string(j) + "    " +
                 (i == j ? std::to_string(0.1 * i).substr(0, 3) : std::string("0")) + "    0.0\n";
        }
    return t;
}

Said wannier(const std::string& text, Int16 l, Int16 kind) {
    platform::ScopedScriptedPrompts prompts;
    for (int k = 0; k < 4; ++k) prompts.script.pushAnswer(platform::Answer::No);
    Int16 atom = 1;
    const auto r = converters::w90ruv(text, 1, l, kind, atom, "/data/ce_hr.dat");
    Said said;
    said.text = r.message;
    for (const auto& m : prompts.script.shown()) said.text += "\n" + m.text;
    if (r.status == converters::W90Result::Status::Done) said.value = r.ruvBkq(1, 1);
    return said;
}

std::vector<LineReader> lineReaders() {
    const std::string ce = seed("par", "ce_freeion.par"), nd = seed("par", "nd_c2v.par"), pr = seed("par", "pr_complex.par"),
                      tm = seed("par", "tm_sccf.par");
    auto parBoth = [](const char* name, const char* calcName, const char* where, const std::string& text,
                      const std::string& line, std::size_t words) {
        return std::vector<LineReader>{
            {name, where, line, words, [text, line](const std::string& to, const Scratch&) { return parInputWindow(replaced(text, line, to)); }},
            {calcName, where, line, words,
             [text, line](const std::string& to, const Scratch& s) { return parCalculation(replaced(text, line, to), s); }},
        };
    };
    std::vector<LineReader> r;
    for (auto&& v : {parBoth("parameter file, input window, major free-ion line", "parameter file, calculation, major free-ion line",
                             "line 9", ce, "Spin-orbit    640", 2),
                     parBoth("parameter file, input window, other free-ion line", "parameter file, calculation, other free-ion line",
                             "line 23", nd, "M2            0.56M0", 2),
                     parBoth("parameter file, input window, crystal-field line", "parameter file, calculation, crystal-field line",
                             "line 18", pr, "2  2  50  -30", 4),
                     parBoth("parameter file, input window, correlation line", "parameter file, calculation, correlation line",
                             "line 27", tm, "4  0    7  0", 4)})
        r.insert(r.end(), v.begin(), v.end());
    const std::string block = seed("wannier90", "f_block.dat");
    const std::string row2 = " 0 0.0 0.0061999999999999998 0.0 0 0.0 0 0.0 0 0.0 0 0.0 0 0.0";
    r.push_back({"Wannier90 block layout, a row", "line 3", row2, 14, [block, row2](const std::string& to, const Scratch&) {
                     return wannier(replaced(block, row2, to), 3, converters::kW90Block);
                 }});
    const std::string headed = headedSeed(), record = "    0    0    0    1    1    0.1    0.0";
    r.push_back({"Wannier90 headed layout, a record", "line 6", record, 7, [headed, record](const std::string& to, const Scratch&) {
                     return wannier(replaced(headed, record, to), 2, converters::kW90Headed);
                 }});
    const std::string levels = seed("grasp2k", "nd_levels.txt"), level = "  2  1  11/2  -   -9999.41        1985.75     x  4f(3)_4I";
    r.push_back({"GRASP2K level line", "line 3", level, 8,
                 [levels, level](const std::string& to, const Scratch&) {
                     int skipped = 0;
                     Said said;
                     const auto rows = fitting::parseGrasp2k(replaced(levels, level, to), 3, skipped, &said.text);
                     if (said.text.empty() && rows.size() >= 2) said.value = vb::Val(rows[1][1]);
                     return said;
                 },
                 "1985.75", true,
                 // The words from the energy to the configuration, which stands later.
                 [](const std::vector<std::string>& w) {
                     std::string between;
                     for (std::size_t i = 5; i < w.size() && w[i].find("4f(3)_") == std::string::npos; ++i)
                         between += (between.empty() ? "" : " ") + w[i];
                     return between;
                 }});
    return r;
}

TEST(ReaderNumbers, EveryLineHoldsTheWordsItsFormHasOrTheFileIsRefused) {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    Scratch s;
    for (const LineReader& r : lineReaders()) {
        // The sound file is taken.
        const Said sound = r.read(r.line, s);
        ASSERT_TRUE(sound.value.has_value()) << r.name << ": the sound file was refused: " << sound.text;
        const std::vector<std::string> w = blankWords(r.line);
        ASSERT_GE(w.size(), 2u) << r.name;
        // The line's number, split in its middle by a blank or a tab.
        const std::string last = r.number.empty() ? w.back() : r.number;
        const std::size_t lastAt = r.line.rfind(last), half = std::max<std::size_t>(1, last.size() / 2);
        auto splitLast = [&](const char* gap) {
            std::string t = r.line;
            if (last.size() < 2) t.replace(lastAt, last.size(), last + gap + "0");
            else t.insert(lastAt + half, gap);
            return t;
        };
        const std::size_t secondAt = r.line.find(w[1], r.line.find(w[0]) + w[0].size());
        const std::string cases[] = {
            splitLast(" "),                                        // a number split by a blank
            splitLast("\t"),                                       // ... or by a tab
            r.line + " junk",                                      // a word too many at the end
            r.line + " 5",                                         // a number too many at the end
            std::string(r.line).insert(secondAt, "3 "),            // a number too many in the middle
            "7 " + r.line,                                         // ... and at the start
        };
        for (const std::string& hostile : cases) {
            prompts.script.clear();
            const Said said = r.read(hostile, s);
            if (r.tailIgnored && hostile.compare(0, r.line.size(), r.line) == 0) {
                EXPECT_EQ(said.value, sound.value) << r.name << ": the line '" << hostile << "': " << said.text;
                continue;
            }
            EXPECT_FALSE(said.value.has_value()) << r.name << ": the line '" << hostile << "' was taken";
            const std::vector<std::string> hw = blankWords(hostile);
            if (hw.size() <= r.words) continue;  // a split that still fits the form: the value check refuses it
            const std::string word = r.named ? r.named(hw) : hw[r.words];
            const std::string shown = "\"" + core::shownExcerpt(word) + "\"";
            EXPECT_NE(said.text.find(shown), std::string::npos)
                << r.name << ": the refusal of '" << hostile << "' does not name " << shown << ": " << said.text;
            EXPECT_NE(lowered(said.text).find(lowered(r.where)), std::string::npos)
                << r.name << ": the refusal of '" << hostile << "' does not name " << r.where << ": " << said.text;
        }
    }
}

// Both readers of a parameter file refuse a line with a word too many in the same words.
TEST(ReaderNumbers, BothParameterFileReadersRefuseALineInTheSameWords) {
    ScopedMemoryLogBook book;
    Scratch s;
    const std::string ce = seed("par", "ce_freeion.par"), pr = seed("par", "pr_complex.par");
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {replaced(ce, "Spin-orbit    640", "Spin-orbit    640 (5)"),
         "run.par, line 9, Spin-orbit: \"(5)\" is a word too many (the line holds [name] value)"},
        {replaced(ce, "F^2           0", "F^2           73 018"),
         "run.par, line 6, F^2: \"018\" is a word too many (the line holds [name] value)"},
        {replaced(pr, "6  6  -300  20", "6  6  -300  20  junk"),
         "run.par, line 21, B66: \"junk\" is a word too many (the line holds k q re [im])"},
        {replaced(pr, "2  0  -200  0", "2  0"), "run.par, line 17, B20: the word re is missing (the line holds k q re [im])"},
        {replaced(pr, "2  0  -200  0", "2x  0  -200  0"), "run.par, line 17, the rank k of B2x0: \"2x\" is not a number"},
        // The rank rule: the window's reader refuses a rank or a component the run refuses, in its words.
        {replaced(pr, "2  0  -200  0", "1  0  -200  0"),
         "run.par, line 17, the rank k of B10: Invalid CF operator Rank = 1: the rank must be 2, 4 or 6"},
        {replaced(pr, "2  0  -200  0", "2  3  -200  0"),
         "run.par, line 17, the component q of B23: |q| = 3 is larger than k = 2: no such operator"},
        {replaced(seed("par", "tm_sccf.par"), "ck            0.1 0.2 0.3", "ck            0.1 0.2 0 .3"),
         "run.par, line 24, the ratios of ck: \".3\" is a word too many (the line holds tag [ratio2] [ratio4] [ratio6])"},
    };
    for (const auto& c : cases) expectBothParReadersRefuse(c.text, s, c.says, c.says);
}

// A number split across a line end leaves its tail on a line of its own where the option line
// belongs, or past the last line of the set (the option line, the last correlation line): both
// readers refuse the file naming that line and the word, whatever the line end (LF, CR LF, a
// lone CR), and take nothing of it.
TEST(ReaderNumbers, ANumberSplitAcrossALineEndAtTheEndOfTheSetIsRefusedNamingTheLine) {
    ScopedMemoryLogBook book;
    Scratch s;
    const std::string pr = seed("par", "pr_complex.par"), tm = seed("par", "tm_sccf.par");
    std::ifstream in(std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/default.par", std::ios::binary);
    const std::string nd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(nd.find("6  6  -831"), std::string::npos);
    ASSERT_NE(nd.find("/ptgp= 26 "), std::string::npos);
    const std::string notOption = " is not an option word (the line holds words beginning with \"/\")";
    const std::string past = " stands where the set has ended";
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(core::shownExcerpt(end));
        const struct {
            std::string text;
            std::string says;
        } cases[] = {
            {replaced(nd, "6  6  -831", "6  6  -83" + end + "1"), "run.par, line 38, the option line: \"1\"" + notOption},
            {replaced(tm, "6  6  500", "6  6  50" + end + "0"), "run.par, line 23, the option line: \"0\"" + notOption},
            {replaced(pr, "6  6  -300  20", "6  6  -300  2" + end + "0"), "run.par, line 22, the option line: \"0\"" + notOption},
            // the imaginary part as a whole on the next line
            {replaced(pr, "6  6  -300  20", "6  6  -300" + end + "20"), "run.par, line 22, the option line: \"20\"" + notOption},
            // the last crystal-field line the last line of a file without its option line
            {nd.substr(0, nd.find("6  6  -831")) + "6  6  -83" + end + "1", "run.par, line 38, the option line: \"1\"" + notOption},
            {nd.substr(0, nd.find("6  6  -831")) + "6  6  -83" + end + "1" + end, "run.par, line 38, the option line: \"1\"" + notOption},
            // the option line split, and the last correlation line
            {replaced(nd, "/ptgp= 26 ", "/ptgp= 2" + end + "6"), "run.par, line 39, after the option line: \"6\"" + past},
            {replaced(nd, "/ptgp= 26 ", "/ptgp= 2" + end + end + "6 "), "run.par, line 40, after the option line: \"6\"" + past},
            {replaced(tm, "4  0    7  0", "4  0    7  1" + end + "5"), "run.par, line 28, after the last correlation line: \"5\"" + past},
        };
        for (const auto& c : cases) expectBothParReadersRefuse(c.text, s, c.says, c.says);
    }
}

// The same with a blank line between the head of the number and its tail (LF LF, LF CR, CR CR,
// CR LF CR LF): both readers refuse the file naming the line of the tail and the word, in the
// same words, and take nothing of it.
TEST(ReaderNumbers, ANumberSplitAcrossALineEndWithABlankLineBetweenIsRefusedNamingTheLine) {
    ScopedMemoryLogBook book;
    Scratch s;
    const std::string pr = seed("par", "pr_complex.par"), tm = seed("par", "tm_sccf.par");
    std::ifstream in(std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/default.par", std::ios::binary);
    const std::string nd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string notOption = " is not an option word (the line holds words beginning with \"/\")";
    const std::string past = " stands where the set has ended";
    for (const std::string end : {"\n\n", "\n\r", "\r\r", "\r\n\r\n", "\r\n  \r\n"}) {
        SCOPED_TRACE(core::shownExcerpt(end));
        const struct {
            std::string text;
            std::string says;
        } cases[] = {
            {replaced(nd, "6  6  -831", "6  6  -83" + end + "1"), "run.par, line 39, the option line: \"1\"" + notOption},
            {replaced(tm, "6  6  500", "6  6  50" + end + "0"), "run.par, line 24, the option line: \"0\"" + notOption},
            {replaced(pr, "6  6  -300  20", "6  6  -300  2" + end + "0"), "run.par, line 23, the option line: \"0\"" + notOption},
            {nd.substr(0, nd.find("6  6  -831")) + "6  6  -83" + end + "1", "run.par, line 39, the option line: \"1\"" + notOption},
            {replaced(nd, "/ptgp= 26 ", "/ptgp= 2" + end + "6"), "run.par, line 40, after the option line: \"6\"" + past},
            {replaced(tm, "4  0    7  0", "4  0    7  1" + end + "5"), "run.par, line 29, after the last correlation line: \"5\"" + past},
            // a row in the middle of the crystal field
            {replaced(nd, "6  2  -839", "6  2  -83" + end + "9"), "run.par, line 37, B9: the word q is missing (the line holds k q re [im])"},
        };
        for (const auto& c : cases) expectBothParReadersRefuse(c.text, s, c.says, c.says);
    }
}

// A crystal-field line whose k is no number in ASCII digits is refused for its own word, naming
// its line, not as a count the rows do not match; a sign parted from its digits is named with
// them, not the sound word after it.
TEST(ReaderNumbers, ACrystalFieldRankThatIsNoNumberIsRefusedNamingItsLineAndWord) {
    ScopedMemoryLogBook book;
    Scratch s;
    const std::string pr = seed("par", "pr_complex.par");
    const struct {
        const char* k;
        std::string says;
    } cases[] = {
        {"\xE2\x88\x92" "2", "is not a number"},   // U+2212, the minus sign of a paper or a PDF
        {"(2)", "is not a number"},
        {"e5", "is not a number"},
        {"\xC2\xBD", "is not a number"},          // one half
        {"\xEF\xBC\x92", "is not a number"},      // a fullwidth 2
        {"+ 2", "is not a number: a blank parts the sign \"+\" from its digits \"2\""},
        {"- 2", "is not a number: a blank parts the sign \"-\" from its digits \"2\""},
        // a comma or quotes, which end the field of a line the window reads as a field
        {"2,4", "is not a number"},
        {"2,", "is not a number"},
        {"\"2\"", "is not a number"},
        {"\"640\"", "is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        const std::string text = replaced(pr, "2  0  -200  0", std::string(c.k) + "  0  -200  0");
        const std::string says = "run.par, line 17, the rank k of B";
        const auto [window, calc] = expectBothParReadersRefuse(text, s, says, says);
        for (const Said& said : {window, calc}) {
            EXPECT_NE(said.text.find(core::quotedWord(c.k) + " " + c.says), std::string::npos) << said.text;
            EXPECT_EQ(said.text.find("crystal-field rows follow"), std::string::npos) << said.text;
        }
    }
    // A sign parted from the value of a free-ion line names the value, not the word after it.
    const std::string ce = seed("par", "ce_freeion.par");
    const std::string says = "run.par, line 9, Spin-orbit: \"- 640\" is not a number: a blank parts the sign \"-\" from its digits \"640\"";
    expectBothParReadersRefuse(replaced(ce, "Spin-orbit    640", "Spin-orbit    - 640"), s, says, says);
}

static std::string defaultPar() {
    std::ifstream in(std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/default.par", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A parameter file of its title line only, or of blank lines, is refused by both readers naming
// the file and what it lacks, not with a bare "Input past end of file".
TEST(ReaderNumbers, AParameterFileThatEndsEarlyIsRefusedNamingTheFile) {
    ScopedMemoryLogBook book;
    Scratch s;
    const std::string header = "\"Input parameters for Tessalin - Duvuverurored Uvuvirez Odazeze (version #2)\"\r\n";
    const struct {
        std::string text;
        const char* window;
        const char* calculation;
    } cases[] = {
        {header, "run.par ends after line 1, where the ion line belongs", "run.par ends after line 1, where the ion line belongs"},
        {"\"Nd3+:LaF3 {C2v}\"\r\n", "run.par ends after line 1, where the reference belongs",
         "run.par ends after line 1, where the reference belongs"},
        {header + "\"Ce3+ {free ion}\"\r\n\"none\"\r\nElectrostatic ineraction parameters  type =  2 \r\nEav  0\r\n",
         "run.par ends after line 5, where free-ion parameter 2 belongs",
         "run.par ends after line 5, where free-ion parameter 2 belongs"},
        {"\r\n\r\n", "run.par ends after line 2, where the electrostatic type belongs",
         "run.par holds nothing but blank lines, where the header belongs"},
        {"\r\n\r\n\r\n\r\n\r\n", "run.par, line 3, electrostatic form code: the field is empty where a number belongs",
         "run.par holds nothing but blank lines, where the header belongs"},
        // a free-ion block cut short: both readers in the same words
        {defaultPar().substr(0, defaultPar().find("T2 ")),
         "run.par ends after line 15, where other free-ion parameter 4 of the 15 that line 12 declares belongs",
         "run.par ends after line 15, where other free-ion parameter 4 of the 15 that line 12 declares belongs"},
        // the correlation block cut short
        {seed("par", "tm_sccf.par").substr(0, seed("par", "tm_sccf.par").find("ck ")),
         "where the correlation tag line belongs", "where the correlation tag line belongs"},
    };
    for (const auto& c : cases) {
        const auto [window, calc] = expectBothParReadersRefuse(c.text, s, c.window, c.calculation);
        EXPECT_EQ(window.text.find("Input past end of file"), std::string::npos) << window.text;
        EXPECT_EQ(calc.text.find("Input past end of file"), std::string::npos) << calc.text;
    }
}

namespace {

// ---------------------------------------------------------------------------------------------
// The same rule over the table files, the MOLCAS log, the WIEN2k files, the superposition-model
// data and the differential-evolution settings: a number split by a blank or a tab, a word too
// many or a number too many, at the start, the middle or the end of a line, refuses the file
// naming the line and the first word past the form, and nothing of the file is taken.

struct TableLineCase {
    TableLineCase(std::string l, std::string s, int n = 0, std::string w = "")
        : line(std::move(l)), says(std::move(s)), later(n), where(std::move(w)) {}
    std::string line;  // the line in the place of the sound one
    std::string says;  // what the refusal says of its words, e.g. "\"abc\" is a word too many"
    int later = 0;     // the refusal names the line this many lines after the reader's line
    std::string where; // ... or this line, where the case says so
};

// "line <n>" of a reader's refusal, `later` lines on.
std::string lineLater(const std::string& where, int later) {
    if (later == 0) return where;
    const std::size_t at = where.rfind(' ');
    return where.substr(0, at + 1) + std::to_string(std::stoi(where.substr(at + 1)) + later);
}

struct TableLineReader {
    const char* name;
    const char* where;  // how the refusal names the line
    std::string sound;  // the sound line, which reads
    std::function<Said(const std::string& line, const Scratch& s)> read;
    std::vector<TableLineCase> hostile;
};

std::string tooMany(const std::string& word) { return core::quotedWord(word) + " is a word too many"; }

// The sample energy table's header: the written form, every column of the window and the g values.
const char* kWrittenHeader =
    "State Label                   || Obs.Energy   Error   State#   Calc.Energy   Label   2J   IR   Deg   E_Diff.   "
    "Fit_Err   gz1       gz=gz1+gz2  gx        gy";

Said writtenEnergyTable(const std::string& row, const Scratch& s) {
    FitSet fset;
    CFfitModel w = fuzz::fitModel();
    const std::string kept = modelText(w);
    std::string msg;
    const std::string path = s.write("written.txt", "\"t\"\r\n" + std::string(kWrittenHeader) +
                                                        "\r\n4I9/2 || 0 1 1 -- -- -- -- -- -- --\r\n" + row + "\r\n");
    Said said;
    if (fitting::loadenergiestext(fset, w, path, msg)) said.value = cellNumber(w.Grid2, 2, egrid::Obs);
    said.text = msg;
    said.unchanged = said.value || modelText(w) == kept;
    return said;
}

Said molcasRoot(const std::string& line) {
    return molcasLog(replaced(seed("molcas", "ce_rasscf.log"), "::    RASSCF root number  2 Total energy:  -11545.00054676", line));
}

Said wien2kStruct(const std::string& line) {
    platform::ScopedScriptedPrompts prompts;
    converters::Wien2kSession w;
    w.inputText = replaced(seed("wien2k", "ceo2.struct"), "          MULT= 1          ISPLIT= 2", line);
    w.inputTag = "ceo2.struct";
    w.getstruct();
    Said said;
    for (const auto& m : prompts.script.shown()) said.text += m.text + "\n";
    if (!w.rows.empty()) said.value = static_cast<double>(w.rows.size());
    return said;
}

Said neighbourListing(const std::string& line) {
    const auto n = supmodel::readNeighbourListing(
        replaced(seed("outputnn", "er_octahedron.outputnn"), " ATOM:    O1  AT -0.25 0 0 IS 2.3 A", line), "ER", 0);
    Said said;
    said.text = n.error;
    if (n.ok) said.value = n.ligands.at(1)[1];
    return said;
}

Said deGridRow(const std::string& line) {
    std::string text = replaced(seed("desettings", "four_rows.txt"), " -50     -100     0     -49.5", line);
    std::string error;
    const auto f = diffevol::parseSettings(text, 1, &error);
    Said said;
    said.text = error;
    if (f) said.value = 0.0;
    return said;
}

Said grasp2kLevels(const std::string& line) {
    int skipped = 0;
    Said said;
    const auto rows = fitting::parseGrasp2k(
        replaced(seed("grasp2k", "nd_levels.txt"), "  2  1  11/2  -   -9999.41        1985.75     x  4f(3)_4I", line), 3, skipped,
        &said.text);
    // The level of the line is taken whole or the listing is refused: a level dropped (the next
    // one in its place) is no reading.
    if (said.text.empty() && rows.size() >= 2 && vb::Val(rows[1][1]) == 1985.75) said.value = 1985.75;
    else if (said.text.empty()) said.text = "the level was dropped; " + std::to_string(skipped) + " lines skipped";
    return said;
}

// The crystal-field list of default.par's nine rows with its row B22 replaced by `line`.
Said ruvList(const std::string& line) {
    const std::string rows = "2  0  -256\r\n2  2  -48\r\n4  0  496\r\n4  2  521\r\n4  4  563\r\n6  0  641\r\n"
                             "6  2  -839\r\n6  4  -408\r\n6  6  -831\r\n";
    const input::RuvImport r = input::parseRuvLines(input::splitRuvLines(replaced(rows, "2  2  -48", line)), "list.ruv");
    Said said;
    said.text = r.refusal;
    if (r.refusal.empty() && r.rows.size() == 9) said.value = vb::Val(r.rows[1].re);
    said.unchanged = said.value || r.rows.empty();
    return said;
}

// The U(2) table of f2 with its entry 1 2 replaced by `line`, read against the f2 terms.
Said rmeTable(const std::string& line, const Scratch& s) {
    platform::ScopedScriptedPrompts prompts;
    static Array1<termRecord> terms;
    static Int16 n = 0;
    if (n == 0) {
        std::string labels = std::string(TESSALIN_SOURCE_DIR) + "/tests/fuzz/corpus/rme/f2state.lab";
        terms.redim(1, 100);
        EXPECT_TRUE(readStateLabels(2, labels, n, terms));
    }
    CalcRun crun;
    crun.nTerms = n;
    DMatrix m(n, n);
    const std::string path =
        s.write("f2rmu2.val", replaced(seed("rme", "f2rmu2.val"), " 1   2    0.925820099772552 ", line));
    Said said;
    if (readRMEfile(crun, path, terms, m)) said.value = m(1, 2);
    for (const auto& p : prompts.script.shown()) said.text += p.text + "\n";
    return said;
}

Said wien2kNameLine(const std::string& line) {
    platform::ScopedScriptedPrompts prompts;
    converters::Wien2kSession w;
    w.inputText = replaced(seed("wien2k", "ceo2.struct"), "Ce1        NPT=  781  R0=0.00001000 RMT=    2.5000   Z: 58.0", line);
    w.inputTag = "ceo2.struct";
    w.getstruct();
    Said said;
    for (const auto& m : prompts.script.shown()) said.text += m.text + "\n";
    if (!w.rows.empty()) said.value = static_cast<double>(w.rows.size());
    return said;
}

// A number split across a line end, at LF, CR LF and a lone CR: the head of the number ends
// one line and its tail begins the next, where the file's form has a line of its own; and the
// same with a blank line between (LF LF, LF CR, CR CR, CR LF CR LF, a line of blanks), the
// tail one line later.
// A reader that refuses the blank line itself, where a line of its form belongs, says so
// (`blankSays`) naming that line (`blankLater` lines after the reader's line).
std::vector<TableLineCase> splitAcrossLineEnd(const std::string& head, const std::string& tail, const std::string& says,
                                              const std::string& blankSays = "", int blankLater = 1) {
    std::vector<TableLineCase> cases;
    for (const char* eol : {"\n", "\r\n", "\r"}) cases.push_back({head + eol + tail, says});
    for (const char* eol : {"\n\n", "\n\r", "\r\r", "\r\n\r\n", "\r\n   \r\n"})
        cases.push_back({head + eol + tail, blankSays.empty() ? says : blankSays, blankLater});
    return cases;
}

// The sample superposition-model data with two crystal-field rows after its reference distance
// and, when `lattice`, the lattice section of its six ligands after them.
std::string smDataWithRows(bool lattice) {
    std::string text = seed("smdata", "smdata.txt") + " 2 \r\n2  0  123.5\r\n4  0  77.25\r\n";
    if (lattice)
        text += "#Lattice parameters and ligand coordinates\r\n1  1  1  \r\n90  90  90  \r\n0.5  0.5  0.5  \r\n"
                "0.5  0.5  0.75\r\n0.5  0.5  0.25\r\n0.75  0.5  0.5\r\n0.25  0.5  0.5\r\n0.5  0.75  0.5\r\n"
                "0.5  0.25  0.5\r\n";
    return text;
}

Said smDataText(const std::string& text) {
    supmodel::SmData d;
    d.text1 = "kept";
    Said said;
    if (supmodel::readsmdatafile(text, d, said.text)) said.value = vb::Val(d.t.grid3.at(1).at(1));
    said.unchanged = said.value || d.text1 == "kept";
    return said;
}

std::vector<TableLineReader> tableLineReaders() {
    const std::string dashes = " -- -- -- -- -- -- --";
    // The superposition-model data refuse the blank line itself where a line of the form belongs.
    const std::string kBlankHeader = "the line is blank where the header \"#Lattice parameters and ligand coordinates\" belongs";
    const std::string kBlankCount = "\"\" is not plausible";
    return {
        {"energy text table, written header", "line 4", "4I11/2 || 1977 2 3" + dashes,
         writtenEnergyTable,
         {{"4I11/2 || 1 977 2 3" + dashes, tooMany("--")},
          {"4I11/2 || 1977\t5 2 3" + dashes, tooMany("--")},
          {"4I11/2 || 1977 2 junk 3" + dashes, tooMany("--")},
          {"4I11/2 || 1977 2 3" + dashes + " junk", tooMany("junk")},
          // a short row under the written header cannot pass for a split one
          {"4I11/2 || 1 977 2 3", "the word Label is missing"}}},
        {"energy text table, observed columns", "line 4", "4I11/2 || 1977 2 3",
         [](const std::string& l, const Scratch& s) { return energyTextTable(l, s); },
         {{"4I11/2 || 1 977 2 3", tooMany("3")},
          {"4I11/2 || 19\t77 2 3", tooMany("3")},
          {"4I11/2 || 1977 2 12 abc", tooMany("abc")},
          {"4I11/2 || 1977 2 3 4", tooMany("4")}}},
        {"parameter text table", "line 3", "F2 || 1 73000 73000 73012 12",
         [](const std::string& l, const Scratch& s) { return parameterTextTable(l, s); },
         {{"F2 || 1 73000 73000 73012 12 abc", tooMany("abc")},
          {"F2 || 1 73 000 73000 73012 12", tooMany("12")},
          {"F2 || 1\t1 73000 73000 73012 12", tooMany("12")},
          {"F2 || 1 73000 73000 73012 12 13", tooMany("13")}}},
        {"MOLCAS RASSCF log, root energy", "line 12", "::    RASSCF root number  2 Total energy:  -11545.00054676",
         [](const std::string& l, const Scratch&) { return molcasRoot(l); },
         {{"::    RASSCF root number  2 Total energy:  -11545 00054676", tooMany("00054676")},
          {"::    RASSCF root number  2 Total energy:  -11545\t00054676", tooMany("00054676")},
          {"::    RASSCF root number  2 Total energy:  12 abc", tooMany("abc")},
          {"::    RASSCF root number  2 x Total energy:  -11545.00054676", tooMany("-11545.00054676")}}},
        {"WIEN2k structure, MULT=", "line 6", "          MULT= 1          ISPLIT= 2",
         [](const std::string& l, const Scratch&) { return wien2kStruct(l); },
         {{"          MULT= 1 000          ISPLIT= 2", tooMany("000")},
          {"          MULT= 1\t5          ISPLIT= 2", tooMany("5")},
          {"          MULT= 1 junk", tooMany("junk")}}},
        {"WIEN2k neighbour listing", "line 8", " ATOM:    O1  AT -0.25 0 0 IS 2.3 A",
         [](const std::string& l, const Scratch&) { return neighbourListing(l); },
         {{" ATOM:    O1  AT -0.25 0 0 junk IS 2.3 A", tooMany("junk")},
          {" ATOM:    O1  AT -0 25 0 0 IS 2.3 A", tooMany("0")},
          {" ATOM:    O1  AT -0.25\t5 0 0 IS 2.3 A", tooMany("0")}}},
        {"superposition-model data, ligand", "line 5", "0.24          180           0",
         [](const std::string& l, const Scratch&) { return smData("0.24          180           0", l); },
         {{"0.24 1 80 0", tooMany("0")}, {"0.24 180 0 junk", tooMany("junk")}, {"0.24\t1 180 0", tooMany("0")}}},
        {"superposition-model data, intrinsic parameters", "line 12", "4             60            8",
         [](const std::string& l, const Scratch&) { return smData("4             60            8", l); },
         {{"4 6 0 8", tooMany("8")}, {"4 60 8 junk", tooMany("junk")}, {"4 60\t5 8", tooMany("8")}}},
        {"energy text table, a row split across a line end", "line 5", "4I11/2 || 1977 64 3",
         [](const std::string& l, const Scratch& s) { return energyTextTable(l, s); },
         splitAcrossLineEnd("4I11/2 || 1977 64", "0* 3", "holds a label without \"||\" and values, and no line of values follows it")},
        {"parameter text table, a row split across a line end", "line 4", "F2 || 1 73000 73000 73010(4.5) 12",
         [](const std::string& l, const Scratch& s) { return parameterTextTable(l, s); },
         splitAcrossLineEnd("F2 || 1 73000 73000 7301", "0(4.5) 12",
                            "holds a label without \"||\" and values, and no line of values follows it")},
        {"MOLCAS RASSCF log, a root energy split across a line end", "line 13",
         "::    RASSCF root number  2 Total energy:  -11545.00054676",
         [](const std::string& l, const Scratch&) { return molcasRoot(l); },
         splitAcrossLineEnd("::    RASSCF root number  2 Total energy:  -11545.000", "54676",
                            "\"54676\" stands on a line of its own after a root line")},
        {"WIEN2k structure, MULT= split across a line end", "line 7", "          MULT= 1          ISPLIT= 2",
         [](const std::string& l, const Scratch&) { return wien2kStruct(l); },
         splitAcrossLineEnd("          MULT= 6", "4", "\"4\" begins the line after the MULT= line")},
        // The tail with the rest of the MULT= line after it, blank lines between or not: it was
        // read as MULT= 64 (atoms 2-65) when a blank line stood between.
        {"WIEN2k structure, MULT= split before ISPLIT=", "line 7", "          MULT= 1          ISPLIT= 2",
         [](const std::string& l, const Scratch&) { return wien2kStruct(l); },
         splitAcrossLineEnd("          MULT= 6", "4          ISPLIT= 2", "\"4\" begins the line after the MULT= line")},
        {"WIEN2k structure, Z: split across a line end", "line 8",
         "Ce1        NPT=  781  R0=0.00001000 RMT=    2.5000   Z: 58.0",
         [](const std::string& l, const Scratch&) { return wien2kNameLine(l); },
         splitAcrossLineEnd("Ce1        NPT=  781  R0=0.00001000 RMT=    2.5000   Z: 64", "0",
                            "\"0\" begins the line after the name line")},
        {"WIEN2k structure, Z: split before more words", "line 8",
         "Ce1        NPT=  781  R0=0.00001000 RMT=    2.5000   Z: 58.0",
         [](const std::string& l, const Scratch&) { return wien2kNameLine(l); },
         splitAcrossLineEnd("Ce1        NPT=  781  R0=0.00001000 RMT=    2.5000   Z: 5", "8 0", "\"8\" begins the line after the name line")},
        // Superposition-model data: a count declares the lines of each part, and the line after
        // them has a form of its own (the next count, the reference distance, the lattice header),
        // so the tail of a split number is refused where it stands, or, where a ligand line may
        // hold the tail alone, where the ligand lines run into the count after them.
        {"superposition-model data, the last crystal-field row split across a line end", "line 18", "4  0  77.25",
         [](const std::string& l, const Scratch&) { return smDataText(replaced(smDataWithRows(false), "4  0  77.25", l)); },
         splitAcrossLineEnd("4  0  77.2", "5", "\"5\" stands where the header \"#Lattice parameters and ligand coordinates\" belongs",
                            kBlankHeader, 0)},
        {"superposition-model data, the last crystal-field row split before the lattice section", "line 18", "4  0  77.25",
         [](const std::string& l, const Scratch&) { return smDataText(replaced(smDataWithRows(true), "4  0  77.25", l)); },
         splitAcrossLineEnd("4  0  77.2", "5", "\"5\" stands where the header \"#Lattice parameters and ligand coordinates\" belongs",
                            kBlankHeader, 0)},
        {"superposition-model data, a crystal-field row split across a line end", "line 17", "2  0  123.5",
         [](const std::string& l, const Scratch&) { return smDataText(replaced(smDataWithRows(true), "2  0  123.5", l)); },
         splitAcrossLineEnd("2  0  12", "3.5", "the word q is missing (the line holds k q re [im])",
                            "the word k is missing (the line holds k q re [im])", 0)},
        {"superposition-model data, an intrinsic parameter split across a line end", "line 13", "4             60            18",
         [](const std::string& l, const Scratch&) { return smData("4             60            8", l); },
         splitAcrossLineEnd("4             60            1", "8", "the word Bk is missing (the line holds k Bk tk)",
                            "the word k is missing (the line holds k Bk tk)", 0)},
        {"superposition-model data, the reference distance split across a line end", "line 16", "0.24",
         [](const std::string& l, const Scratch&) {
             return smDataText(replaced(smDataWithRows(true), "\r\n0.24\r\n", "\r\n" + l + "\r\n"));
         },
         splitAcrossLineEnd("0.2", "4", "the word q is missing (the line holds k q re [im])", kBlankCount, -1)},
        {"superposition-model data, the last ligand line split across a line end", "line 10", "0.24          90            270",
         [](const std::string& l, const Scratch&) { return smData("0.24          90            270", l); },
         splitAcrossLineEnd("0.24          90            27", "0", "\"0\" declares no intrinsic parameters, yet lines follow it",
                            kBlankCount, 0)},
        {"superposition-model data, a ligand line split across a line end", "line 10", "0.24          90            90",
         [](const std::string& l, const Scratch&) { return smData("0.24          90            90", l); },
         splitAcrossLineEnd("0.24          90            9", "0",
                            "\"90\" is a word too many (the line holds count); the 6 ligand lines that line 3 declares end before it",
                            "\"90\" is a word too many (the line holds count); the 6 ligand lines that line 3 declares end before it", 0)},
        {"superposition-model data, a lattice line split across a line end", "line 22", "0.5  0.5  0.5  ",
         [](const std::string& l, const Scratch&) { return smDataText(replaced(smDataWithRows(true), "0.5  0.5  0.5  ", l)); },
         splitAcrossLineEnd("0.5  0.5  0.", "5", "the word y is missing (the line holds x y z)")},
        {"superposition-model data, the last lattice coordinate line split across a line end", "line 28", "0.5  0.25  0.5",
         [](const std::string& l, const Scratch&) {
             return smDataText(replaced(smDataWithRows(true), "0.5  0.25  0.5\r\n", l + "\r\n"));
         },
         splitAcrossLineEnd("0.5  0.25  0.", "5", "\"5\" is a line more than the 6 ligands (line 3 declares 6)")},
        {"GRASP2K listing, a level line split across a line end", "line 4",
         "  2  1  11/2  -   -9999.41        1985.75     x  4f(3)_4I",
         [](const std::string& l, const Scratch&) { return grasp2kLevels(l); },
         splitAcrossLineEnd("  2  1  11/2  -   -9999.41        1985.7", "5     x  4f(3)_4I",
                            "\"5\" begins a line of 3 words up to its configuration after line 3")},
        {"differential-evolution settings, a value split across a line end", "line 17", " -50     -100     0     -49.5",
         [](const std::string& l, const Scratch&) { return deGridRow(l); },
         {{" -50     -100     0     -49\n5", "(the values of row \"5\") is missing"},
          {" -50     -100     0     -49\r\n5", "(the values of row \"5\") is missing"},
          {" -50     -100     64\n\n0", "(the name of a row) is blank, where the name of the row after \"B40\" belongs", 0, "line 16"},
          {" -50     -100     64\n\r0", "(the name of a row) is blank, where the name of the row after \"B40\" belongs", 0, "line 16"},
          {" -50     -100     64\r\r0", "(the name of a row) is blank, where the name of the row after \"B40\" belongs", 0, "line 16"},
          {" -50     -100     64\r\n\r\n0 5", "(the name of a row) is blank, where the name of the row after \"B40\" belongs", 0, "line 16"}}},
        // The crystal-field list parts no words at a lone CR (its lines end at LF).
        {"crystal-field list, a row split across a line end", "line 3", "2  2  -48",
         [](const std::string& l, const Scratch&) { return ruvList(l); },
         {{"2  2  -4\n8", "the crystal-field row: the word q is missing (the line holds k q re [im])"},
          {"2  2  -4\r\n8", "the crystal-field row: the word q is missing (the line holds k q re [im])"},
          {"2  2  -4\n\n8", "the crystal-field row: the word k is missing (the line holds k q re [im])"},
          {"2  2  -4\r\n  \r\n8", "the crystal-field row: the word k is missing (the line holds k q re [im])"},
          {"2  2  -4\r8", "real part: \"-4\\x0D8\" is not a number", 0, "line 2"},
          {"2  2  -48  0  5", "B22: \"5\" is a word too many (the line holds k q re [im])", 0, "line 2"},
          {"2  2  -48 5 0", "B22: \"0\" is a word too many (the line holds k q re [im])", 0, "line 2"}}},
        {"table of reduced matrix elements, an entry split across a line end", "line 3", " 1   2    0.925820099772552 ",
         [](const std::string& l, const Scratch& s) { return rmeTable(l, s); },
         {{" 1   2    0.9258\n20099772552", "\"20099772552\" is no whole entry (an entry holds i j value)", 1},
          {" 1   2    0.9258\r\n\r\n20099772552", "\"20099772552\" is no whole entry (an entry holds i j value)", 2},
          {" 1   2    0.9258\r\r20099772552", "\"20099772552\" is no whole entry (an entry holds i j value)", 2},
          {" 1   2    1.000,5", "\"5\" is no whole entry (an entry holds i j value)"},
          {" 1   2    6,4", "\"4\" is no whole entry (an entry holds i j value)"},
          {" 1   2    6 4 0", "\"4 0\" is no whole entry (an entry holds i j value)"},
          {" 1   2", "\"1 2\" is no whole entry (an entry holds i j value)"}}},
        {"Wannier90 headed layout, a record split across a line end", "line 7", "    0    0    0    1    1    0.1    0.0",
         [](const std::string& l, const Scratch&) {
             return wannier(replaced(headedSeed(), "    0    0    0    1    1    0.1    0.0", l), 2, converters::kW90Headed);
         },
         splitAcrossLineEnd("    0    0    0    1    1    0.1    0.", "0", "the word R2 is missing (the line holds R1 R2 R3 m n re im)")},
        {"differential-evolution grid values", "line 15", " -50     -100     0     -49.5",
         [](const std::string& l, const Scratch&) { return deGridRow(l); },
         {{" -50 -1 00 0 -49.5", tooMany("-49.5")},
          {" -50\t5 -100 0 -49.5", tooMany("-49.5")},
          {" -50 -100 0 -49.5 junk", tooMany("junk")}}},
    };
}

}  // namespace

TEST(ReaderLines, EveryLineHoldsTheWordsOfItsFormOrTheFileIsRefused) {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    Scratch s;
    for (const TableLineReader& r : tableLineReaders()) {
        SCOPED_TRACE(r.name);
        prompts.script.clear();
        const Said sound = r.read(r.sound, s);
        EXPECT_TRUE(sound.value.has_value()) << "the sound line is refused: " << sound.text;
        for (const TableLineCase& c : r.hostile) {
            SCOPED_TRACE(c.line);
            prompts.script.clear();
            const Said said = r.read(c.line, s);
            EXPECT_FALSE(said.value.has_value()) << "taken as " << said.value.value_or(0);
            EXPECT_NE(said.text.find(c.says), std::string::npos) << said.text;
            const std::string where = c.where.empty() ? lineLater(r.where, c.later) : c.where;
            EXPECT_NE(lowered(said.text).find(lowered(where)), std::string::npos) << where << ": " << said.text;
            EXPECT_TRUE(said.unchanged);
        }
    }
}
