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
#include <optional>
#include <sstream>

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
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/runfiles.h"
#include "supmodel/lattice.h"
#include "supmodel/smdatafile.h"

namespace {

namespace fs = std::filesystem;



using fuzzseeds::replaced;
using fuzzseeds::seed;

class Scratch : public fuzzseeds::Scratch {
public:
    Scratch() : fuzzseeds::Scratch("tessalin_readernumbers_") {}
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
    double value;       // as read: an infinity where it lies past a Double
    const char* plain;  // the same value spelt as every reader has always read it
};

const Word kWords[] = {
    {"7.5", 7.5, "7.5"},
    {"1D300", 1e300, "1e300"},
    {"2D7", 2e7, "20000000"},
    {"1D400", HUGE_VAL, "1e400"},
    {"1d-400", 0.0, "0"},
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
             platform::ScopedScriptedPrompts prompts;
             converters::MolcasSession m;
             m.setLog(replaced(seed("molcas", "ce_rasscf.log"), "-11545.00054676", v), "input.log");
             m.getmclog();
             Said said;
             bool refused = false;
             for (const auto& p : prompts.script.shown()) {
                 said.text += p.text + "\n";
                 refused = refused || p.icon == platform::Icon::Critical || p.icon == platform::Icon::Exclamation;
             }
             if (!refused && !m.outputText.empty()) said.value = 0.0;
             return said;
         }},
    };
}

std::string lowered(std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

TEST(ReaderNumbers, EveryNumberFieldHoldsOneWholeNumberOrTheFileIsRefused) {
    const std::string words[] = {"12abc", "0x10", "1,5", "1e", "+-3", "--5", "x", "68\xC2\xA0" "500",
                                 "\xD9\xA1\xD9\xA2", "1D300", "nan"};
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

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// A line holds the words its form has: a number split by a blank or a tab, a word too many or a
// number too many, at the start, the middle or the end of a line, refuses the file naming the
// line and the first word past the form, and nothing of the file is taken.

struct LineCase {
    std::string line;  // the line in the place of the sound one
    std::string says;  // what the refusal says of its words, e.g. "\"abc\" is a word too many"
};

struct LineReader {
    const char* name;
    const char* where;  // how the refusal names the line
    std::string sound;  // the sound line, which reads
    std::function<Said(const std::string& line, const Scratch& s)> read;
    std::vector<LineCase> hostile;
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
    platform::ScopedScriptedPrompts prompts;
    converters::MolcasSession m;
    m.setLog(replaced(seed("molcas", "ce_rasscf.log"), "::    RASSCF root number  2 Total energy:  -11545.00054676", line),
             "input.log");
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

std::vector<LineReader> lineReaders() {
    const std::string dashes = " -- -- -- -- -- -- --";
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
    for (const LineReader& r : lineReaders()) {
        SCOPED_TRACE(r.name);
        prompts.script.clear();
        const Said sound = r.read(r.sound, s);
        EXPECT_TRUE(sound.value.has_value()) << "the sound line is refused: " << sound.text;
        for (const LineCase& c : r.hostile) {
            SCOPED_TRACE(c.line);
            prompts.script.clear();
            const Said said = r.read(c.line, s);
            EXPECT_FALSE(said.value.has_value()) << "taken as " << said.value.value_or(0);
            EXPECT_NE(said.text.find(c.says), std::string::npos) << said.text;
            EXPECT_NE(lowered(said.text).find(lowered(r.where)), std::string::npos) << said.text;
            EXPECT_TRUE(said.unchanged);
        }
    }
}
