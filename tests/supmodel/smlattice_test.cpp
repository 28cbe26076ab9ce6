// smlattice_test.cpp - lattice conversion, neighbour listings, the estimate, the selected
// ligands and the data file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "analysis/invariants.h"
#include "platform/vbtext.h"
#include "supmodel/lattice.h"
#include "supmodel/smcalc.h"
#include "supmodel/smdatafile.h"

using namespace supmodel;

namespace {
// Builds a cell from three lengths and three angles in degrees. The arrays are used from index 1,
// so element 0 is a filler. The central ion keeps its default, which the worked cells below take
// as the origin.
LatticeState cell(double a, double b, double c, double al, double be, double ga) {
    LatticeState l;
    l.latticeabc = {0, a, b, c};
    l.latticeangles = {0, al, be, ga};
    return l;
}
// A regular octahedron: ligands on both ends of the z axis and four in the plane at phi 0, 90, 180
// and 270. Row 0 of each table is its heading. With every distance equal to the reference distance
// 1, the distance ratio is 1 and the exponents cannot change a result, so expected values follow
// from the angles alone.
SmTables octahedronTables() {
    SmTables t;
    t.grid2 = {{"No.", "R", "Theta", "Phi"},  {"1", "1", "0", "0"},   {"2", "1", "180", "0"}, {"3", "1", "90", "0"},
               {"4", "1", "90", "90"},        {"5", "1", "90", "180"}, {"6", "1", "90", "270"}};
    t.nligand = "6";
    t.refdistance = "1";
    // Row r stands for rank 2r, so the ranks 2, 4 and 6 get an intrinsic parameter of 1 and
    // exponents of 3, 5 and 7.
    for (int r = 1; r <= 3; ++r) t.grid3[r][1] = "1", t.grid3[r][2] = std::to_string(2 * r + 1);
    return t;
}
}  // namespace

// The expected values put a along x and z at right angles to the a-b plane, so theta is not
// measured from c in an oblique cell. For beta = 100 and coordinates 0.5, 0, 0.5, x is (1 + cos
// 100) / 2 = 0.4132 and z is sin 100 / 2 = 0.4924, which gives R = 0.6428 and theta = 40. Measured
// from c, theta would be 50.
TEST(LatticeConversion, WorkedCells) {
    struct Case { LatticeState l; std::array<double, 4> x; double R, th, ph; };
    const Case cases[] = {
        {cell(1, 1, 1, 90, 90, 90), {0, 0.5, 0, 0}, 0.5, 90, 0},
        {cell(1, 1, 1, 90, 90, 90), {0, 0, 0.5, 0}, 0.5, 90, 90},
        {cell(1, 1, 1, 90, 90, 90), {0, 0, -0.5, 0}, 0.5, 90, 270},
        {cell(1, 1, 1, 90, 90, 90), {0, 0.5, 0.5, 0.5}, 0.8660, 54.7356, 45},
        {cell(1, 1, 1, 90, 90, 90), {0, 0.5, 0.5, -0.5}, 0.8660, 125.2644, 45},
        {cell(1, 1, 2, 90, 90, 120), {0, 0.333333, 0.666667, 0.25}, 0.7638, 49.1066, 90},
        {cell(1, 1, 2, 90, 90, 120), {0, 0, 0.5, 0}, 0.5, 90, 120},
        {cell(1, 1, 1, 90, 100, 90), {0, 0.5, 0, 0.5}, 0.6428, 40, 0},
        {cell(1, 1, 1, 90, 100, 90), {0, 0, 0.5, 0.5}, 0.70711, 45.864, 99.851},   // oblique cell
        {cell(1, 1, 1, 90, 90, 90), {0, 0, 0, 0.5}, 0.5, 0, 0},                    // on the c axis
    };
    for (const Case& c : cases) {
        // The hexagonal case traced: with a = b = 1 and c = 2, the coordinates 1/3, 2/3, 1/4 give
        // x = 1/3 - 1/3 = 0, y = 2/3 sin 120 = 0.5774 and z = 0.5. Hence R = 0.7638, theta =
        // 49.107 and phi = 90.
        const Polar p = latticeToPolar(c.l, c.x);
        // The tolerances follow the four or so decimals to which the expected values are written,
        // not the precision of the conversion.
        EXPECT_NEAR(p.R, c.R, 1e-4);
        EXPECT_NEAR(p.theta, c.th, 1e-3);
        EXPECT_NEAR(p.phi, c.ph, 1e-3);
    }
    LatticeState off = cell(1, 1, 1, 90, 90, 90);
    // Coordinates are taken relative to the central ion: 0.75 - 0.25 leaves half a cell edge along
    // a, and the other two differences vanish.
    off.centralion = {0, 0.25, 0.25, 0.25};
    EXPECT_NEAR(latticeToPolar(off, {0, 0.75, 0.25, 0.25}).R, 0.5, 1e-12);
    // Axis numbers wrap round within 1 to 3, so a step past either end lands on the axis at the
    // other end: 4 becomes 1, 0 becomes 3 and -1 becomes 2.
    EXPECT_EQ(axisIndex(4), 1);
    EXPECT_EQ(axisIndex(0), 3);
    EXPECT_EQ(axisIndex(-1), 2);
    // The expected expression comes to 6 atan(1), which is 3 pi / 2: the angle is given as 270
    // degrees in radians and not as -90, in line with the phi of 270 above.
    EXPECT_DOUBLE_EQ(axisAngleB(-1), 3 * 2 * std::atan(1.0) * 2 / 2 * 1.5 / 1.5);
    // Rounding can push a cosine slightly above 1, where std::acos would return NaN. The angle has
    // to come out as 0 instead.
    EXPECT_DOUBLE_EQ(axisAngleA(1.0000000001), 0);
}

TEST(NeighbourListing, Fixtures) {
    const std::string head = "  LATTICE CONSTANTS\n RELA\n";
    // The block of the central ion: its heading line, then two lines that hold no neighbour, then
    // the neighbour rows appended by the cases below.
    const std::string centre = " ATOM:    1 ER1        EQUIV.  1  AT  0.00000  0.00000  0.00000\n skipped one\n skipped two\n";
    // Writes one neighbour row. All rows carry the same distance, so the distance cannot tell the
    // reader where the ligands end.
    auto nb = [](const std::string& lab, double x, double y, double z) {
        return " ATOM:    " + lab + "  AT " + vb::CStr(x) + " " + vb::CStr(y) + " " + vb::CStr(z) + " IS 2.3 A\n";
    };
    // A second atom's block. Its rows include another O1, so a reader that ran past the heading
    // would collect a fifth ligand and the counts of 4 below would fail.
    const std::string tail = " ATOM:    2 O1         EQUIV.  1  AT  0.25000  0.00000  0.00000\n" + nb("Er", 0, 0, 0) +
                             nb("Er", 0, 0, 0) + nb("O1", 0.9, 0.9, 0.9);
    // Four O1 rows around the ion, then an Er row that belongs to the same block but is not
    // counted as a ligand.
    const std::string four = nb("O1", 0.25, 0, 0) + nb("O1", -0.25, 0, 0) + nb("O1", 0, 0.25, 0) +
                             nb("O1", 0, -0.25, 0) + nb("Er", 0.5, 0.5, 0);
    // Cell line without blanks between its numbers; LF-only line ends.
    const std::string packed = " 10.000000 10.000000 20.000000 90.000000 90.000000120.000000\n";
    // The last argument is 1, yet all four O1 rows are expected back, so 1 does not mean a single
    // ligand.
    NeighbourListing r = readNeighbourListing(head + packed + centre + four + tail, ionSymbol("Er3+:LaCl3"), 1);
    ASSERT_TRUE(r.ok) << r.error;
    // The listing gives lengths in Bohr radii of 0.0529177 nm, so 10 becomes 0.52918 nm and 20
    // becomes 1.05835 nm.
    EXPECT_NEAR(r.abcNm[1], 0.52917721, 1e-12);
    EXPECT_NEAR(r.abcNm[3], 1.05835442, 1e-12);
    // The last two angles stand together as 90.000000120.000000. A split at blanks would yield
    // five words, so this value shows that the fields were still separated.
    EXPECT_EQ(r.angles[3], 120);
    EXPECT_EQ(r.abcText, "0.52918  0.52918  1.05835  nm");
    ASSERT_EQ(r.ligands.size(), 4u);
    EXPECT_EQ(r.ligands[1][1], -0.25);
    // CR LF line ends read alike.
    std::string crlf = head + " 10 10 20 90 90 120\n" + centre + four + tail;
    // Stepping by 2 passes over both characters of the pair just written. A step of 1 or less
    // would find the same line feed again and never finish.
    for (std::size_t p = 0; (p = crlf.find('\n', p)) != std::string::npos; p += 2) crlf.replace(p, 1, "\r\n");
    r = readNeighbourListing(crlf, "ER", 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.ligands.size(), 4u);
    // An explicit count never reaches into the next atom's list: the rows found.
    r = readNeighbourListing(head + packed + centre + four + tail, "ER", 6);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.ligands.size(), 4u);
    // The number asked for is kept beside the shorter list, so a caller can tell that 6 were
    // requested and 4 found.
    EXPECT_EQ(r.requested, 6);
    // No cell line, no ion, a bad field.
    r = readNeighbourListing(centre + four, "ER", 1);
    // The reads below each lack one thing: first the cell line, then the central ion's block, then
    // two of the six cell numbers. This shows which message belongs to which lack.
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cell"), std::string::npos);
    r = readNeighbourListing(head + packed + four, "ER", 1);
    EXPECT_EQ(r.error, "Open-shell ion not found! Wrong file?");
    EXPECT_EQ(r.errorTitle, "Error in ligand position file");
    r = readNeighbourListing(head + " 10 10 20 90\n" + centre + four, "ER", 1);
    // A result of 0 from rfind with start 0 means that the message begins with this text; what
    // follows it is left open.
    EXPECT_EQ(r.error.rfind("Incorrect format or values for lattice parameters: ", 0), 0u);
    // Leading blanks, the charge and everything after it are dropped and the letters are put in
    // upper case, so user text in either case finds the ion in the listing.
    EXPECT_EQ(ionSymbol("  u4+:ThO2"), "U");
    EXPECT_EQ(ionSymbol("er3+"), "ER");
}

// An estimate compares the strength of an input table, rank by rank, with that of a table
// generated for intrinsic parameters of 1. Since the generated components are proportional to the
// intrinsic parameter of their rank, the ratio is the parameter wanted.
TEST(Estimate, CubicSiteAndLowSymmetry) {
    SmTables t = octahedronTables();
    std::string err;
    ASSERT_TRUE(smcalculation(t, err)) << err;
    // One heading and 15 rows: q runs from 0 to k, which makes 3 rows for k = 2, 5 for k = 4 and 7
    // for k = 6.
    EXPECT_EQ(t.grid1.size(), 16u);
    // Indexed by the rank itself, so seven elements are needed to reach rank 6.
    double S2sm[7] = {0}, e[7] = {0}, s = 0, se = 0;
    // A copy is generated here, so the table in t stays as it was while the invariants of the unit
    // parameters are taken.
    SmTables unit = t;
    ASSERT_TRUE(smcalculation(unit, err, true));
    ASSERT_TRUE(analysis::calculateInvariantSk(unit.grid1, {}, S2sm, e, s, se));
    // The input site: B40 = 1000, B60 = 100, cubic about a fourfold axis.
    input::TextTable in{{"No.", "k", "q", "Real Bkq"}, {"1", "4", "0", "1000"}, {"2", "6", "0", "100"}};
    analysis::InvariantModes m;
    // Cubic mode lets the two q = 0 rows stand for the whole field: the components with q = 4 are
    // fixed by them in cubic symmetry and need not be listed.
    m.cubicMode = true;
    m.fold = 4;
    double S2in[7] = {0};
    ASSERT_TRUE(analysis::calculateInvariantSk(in, m, S2in, e, s, se));
    writeEstimate(t, S2in, S2sm);
    EXPECT_EQ(t.grid3[1][1], "0.000");
    // With unit parameters the octahedron has B40 = 2 + 4 * 3/8 = 3.5 and B60 = 2 - 4 * 5/16 =
    // 0.75. The estimates are therefore 1000 / 3.5 = 285.714 and 100 / 0.75 = 133.333. Rank 2 is
    // absent on both sides and gives 0.000 instead of a division by zero.
    EXPECT_EQ(t.grid3[2][1], "285.714");
    EXPECT_EQ(t.grid3[3][1], "133.333");
    // Known intrinsic parameters come back from a generated low-symmetry table.
    SmTables low;
    // Five ligands at unequal distances and angles with no symmetry between them, so all
    // components including the imaginary ones take part, and the exponents matter as well.
    low.grid2 = {{"No.", "R", "Theta", "Phi"}, {"1", "0.24", "12", "5"},   {"2", "0.25", "75", "40"},
                 {"3", "0.23", "100", "130"},  {"4", "0.26", "140", "250"}, {"5", "0.245", "60", "300"}};
    low.nligand = "5";
    low.refdistance = "0.24";
    low.complex = true;
    // The heading has the fifth column for imaginary parts, to match complex mode.
    low.grid1 = {{"No.", "k", "q", "Real Bkq", "Im Bkq"}};
    // Indexed by rank; the odd places are unused.
    const double B[7] = {0, 0, 420, 0, 130, 0, 55};
    for (int r = 1; r <= 3; ++r) low.grid3[r][1] = vb::CStr(B[2 * r]), low.grid3[r][2] = std::to_string(2 * r + 1);
    ASSERT_TRUE(smcalculation(low, err)) << err;
    // Keep the generated table before the next calculation overwrites grid1 with the one for unit
    // parameters.
    const input::TextTable target = low.grid1;
    // Reset all modes first, or the cubic mode and fold of the part above would still apply to
    // this low-symmetry table.
    m = {};
    m.complexMode = true;
    ASSERT_TRUE(analysis::calculateInvariantSk(target, m, S2in, e, s, se));
    // The known parameters are wiped, so a value that comes back can only have been found from the
    // invariants.
    for (int r = 1; r <= 3; ++r) low.grid3[r][1] = "1";
    ASSERT_TRUE(smcalculation(low, err, true));
    ASSERT_TRUE(analysis::calculateInvariantSk(low.grid1, m, S2sm, e, s, se));
    writeEstimate(low, S2in, S2sm);
    // The tolerance works out at 0.2 percent, for example 0.84 for 420. It leaves room for the
    // cells being rounded text.
    for (int r = 1; r <= 3; ++r) EXPECT_NEAR(vb::Val(low.grid3[r][1]), B[2 * r], 0.02 * B[2 * r] / 10) << r;
}

TEST(Generate, TablesSelectionsAndFaults) {
    SmTables t = octahedronTables();
    // A value with its uncertainty in parentheses: 100 with 10. Both are scaled by the same
    // angular sum, which is 3.5 for B40, so the cell becomes 350.000(35.00).
    t.grid3[2][1] = "100(10)";
    // An empty reference distance is not a fault: the calculation fills it in and leaves it in the
    // table. All ligands lie at 1 here, so 1 is the value expected.
    t.refdistance = "";
    t.complex = true;
    std::string err;
    ASSERT_TRUE(smcalculation(t, err));
    EXPECT_EQ(t.refdistance, "1");
    ASSERT_EQ(t.grid1.size(), 16u);
    // Rows 1 to 3 are k = 2 with q = 0, 1, 2, so row 4 is k = 4, q = 0.
    EXPECT_EQ(t.grid1[4][1], "4");
    EXPECT_EQ(t.grid1[4][3], "350.000(35.00)");
    EXPECT_EQ(t.grid1[4][4], "0");
    EXPECT_EQ(t.grid1[1][3], "0.000");
    // Selected ligands: 1, 2 and 5 with several blanks and a comma; no uncertainties.
    t.allLigands = false;
    // These are the two ligands on the z axis and one in the plane. Rank 4 still holds 100(10),
    // yet the sum over selected ligands is written without an uncertainty: 2.375 * 100 gives plain
    // 237.500.
    t.ligandslist = "1   2,5";
    ASSERT_TRUE(smcalculation(t, err));
    EXPECT_EQ(t.grid1[1][3], "1.500");   // B20 = 1 + 1 - 1/2
    EXPECT_EQ(t.grid1[4][3], "237.500");   // B40 = 1 + 1 + 3/8
    EXPECT_EQ(t.grid1[4][4], "0.000");
    // There is no ligand 9 among the six, so the selection is refused instead of being summed
    // without it.
    t.ligandslist = "1 9";
    EXPECT_FALSE(smcalculation(t, err));
    // From here each fault is mended before the next is set, so a refusal can be put down to one
    // cause.
    t.allLigands = true;
    t.grid2[3][2] = "x";
    EXPECT_FALSE(smcalculation(t, err));
    t.grid2[3][2] = "90";
    t.refdistance = "0";
    EXPECT_FALSE(smcalculation(t, err));
    EXPECT_EQ(err, "Reference ligand distance = 0!");
    t.refdistance = "1";
    t.nligand = "101";
    EXPECT_FALSE(smcalculation(t, err));
    t.nligand = "6";
    // Row 2 is k = 2, q = 1. A q of 3 exceeds its k, and the refusal shows that a calculation
    // checks the labels already in the table.
    t.grid1[2][2] = "3";
    EXPECT_FALSE(smcalculation(t, err));
    // Return: the rows that are not negligible, renumbered.
    t.grid1[2][2] = "1";
    t.complex = false;
    // Turning complex mode off does not narrow the rows by itself here, so the imaginary column is
    // cut away to give the four columns of a real table.
    for (auto& r : t.grid1) r.resize(4);
    ASSERT_TRUE(smcalculation(t, err));
    const input::TextTable back = returnTable(t);
    ASSERT_EQ(back.size(), 5u);   // B40, B44, B60, B64
    // B44 was row 8 of the full table and is now numbered 2, with its k and q unchanged.
    EXPECT_EQ(back[2][0], "2");
    EXPECT_EQ(back[2][1], "4");
    EXPECT_EQ(back[2][2], "4");
    // Blanks at the ends and between words make no extra entries, but a surplus blank stays
    // attached to the word before it, as "a " shows. A list of blanks still gives one entry, so
    // callers cannot take a size of 1 to mean that a ligand was named.
    EXPECT_EQ(splitlist("  a  b c ").size(), 3u);
    EXPECT_EQ(splitlist("a  b")[0], "a ");
    EXPECT_EQ(splitlist("   ").size(), 1u);
    // Cubic lists.
    EXPECT_TRUE(cubicRows(t, 4));
    EXPECT_EQ(t.grid1.size(), 5u);
    EXPECT_EQ(t.grid1[4][2], "4");
    EXPECT_FALSE(cubicRows(t, 2.5));
    EXPECT_EQ(t.grid1.size(), 5u);
}

TEST(SmDataFile, RoundTrip) {
    SmData d;
    d.t = octahedronTables();
    d.text1 = "Er3+:MgO";
    // The text contains a line break, so the reader has to go on to the closing quote and not stop
    // at the end of the line.
    d.text2 = "A first line\r\nand a second line";
    d.text3 = "octahedral site";
    // The blank inside the cell would split it into two fields on its line; writing removes it
    // from the caller's table too, so the writer changes its argument.
    d.t.grid3[1][1] = "400 (20)";
    // Two faults are planted, this one and the empty real part in row 3. The save reports the
    // first in file order, and the second appears once the first is filled.
    d.t.grid3[2][2] = "";
    d.t.complex = true;
    d.t.grid1 = {{"No.", "k", "q", "Real Bkq", "Im Bkq"},
                 {"1", "2", "0", "12.5(1.0)", "0"},
                 {"2", "2", "2", "-3.25", ""},
                 {"3", "4", "4", "", "1.5"}};
    d.lattice.latticeabc = {0, 0.42, 0.42, 0.42};
    d.lattice.latticeangles = {0, 90, 90, 90};
    d.lattice.centralion = {0, 0.5, 0.5, 0.5};
    // Used from index 1, with one more empty entry after the last ligand: six ligands make eight
    // entries.
    d.lattice.ligandlattice = {{}, {0, 0.5, 0.5, 1}, {0, 0.5, 0.5, 0}, {0, 0.5, 1, 0.5}, {0, 0.5, 0, 0.5}, {0, 1, 0.5, 0.5}, {0, 0, 0.5, 0.5}, {}};
    std::string text, err;
    // An empty exponent and an empty real part cannot be left off their lines: refused, named.
    EXPECT_FALSE(writesmdatafile(d, text, err));
    EXPECT_EQ(err.rfind("Save SM parameters: intrinsic parameters, row 2, Exponent tk: the cell is empty", 0), 0u) << err;
    d.t.grid3[2][2] = "8";
    EXPECT_FALSE(writesmdatafile(d, text, err));
    EXPECT_EQ(err.rfind("Save SM parameters: crystal-field rows, row 3, Real Bkq: the cell is empty", 0), 0u) << err;
    d.t.grid1[3][3] = "0";
    ASSERT_TRUE(writesmdatafile(d, text, err)) << err;
    EXPECT_EQ(d.t.grid3[1][1], "400(20)");   // blanks removed in the table
    // An empty imaginary part before the last row is left off its line and reads back empty.
    EXPECT_NE(text.find("2  2  -3.25\r\n"), std::string::npos);
    EXPECT_NE(text.find("4  4  0  1.5\r\n"), std::string::npos);
    EXPECT_NE(text.find("#Lattice parameters and ligand coordinates\r\n0.42  0.42  0.42  \r\n"), std::string::npos);
    SmData back;
    ASSERT_TRUE(readsmdatafile(text, back, err)) << err;
    EXPECT_EQ(back.text1, d.text1);
    EXPECT_EQ(back.text2, d.text2);
    EXPECT_EQ(back.text3, d.text3);
    EXPECT_TRUE(back.t.complex);
    ASSERT_EQ(back.t.grid1.size(), 4u);
    // Cells are compared after trimming, since those read back may carry blanks from the line.
    EXPECT_EQ(vb::Trim(back.t.grid1[2][4]), "");
    EXPECT_EQ(vb::Trim(back.t.grid1[1][3]), "12.5(1.0)");
    EXPECT_EQ(back.t.nligand, "6");
    EXPECT_EQ(vb::Trim(back.t.grid2[4][3]), "90");
    EXPECT_EQ(back.t.refdistance, "1");
    EXPECT_EQ(back.lattice.latticeabc[2], 0.42);
    EXPECT_EQ(back.lattice.centralion[3], 0.5);
    EXPECT_EQ(back.lattice.ligandlattice[1][3], 1);
    EXPECT_EQ(back.lattice.latticeabctext, "0.42  0.42  0.42  ");
    // Saved again, the same text.
    std::string again;
    ASSERT_TRUE(writesmdatafile(back, again, err));
    EXPECT_EQ(again, text);
    // Quotes are refused; a failed read changes nothing.
    SmData q = d;
    q.text2 = "say \"hi\"";
    EXPECT_FALSE(writesmdatafile(q, again, err));
    // A filled copy, so that the failed reads below have something to lose and the successful one
    // has something to clear.
    SmData keep = back;
    EXPECT_FALSE(readsmdatafile("\"no brace\"\r\n", keep, err));
    EXPECT_EQ(keep.text1, back.text1);
    // A file that ends after its ligands is whole: its tables after them are empty.
    EXPECT_TRUE(readsmdatafile(text.substr(0, text.find(" 3 \r\n")), keep, err)) << err;
    EXPECT_EQ(keep.t.grid1.size(), 1u);   // no rows, as in a new window
    EXPECT_FALSE(keep.t.complex);
    EXPECT_EQ(keep.t.refdistance, "");
    std::string shortLig = text;
    // Nine ligands are declared while six lines remain after the cut, so the file ends inside the
    // ligand list. The count in the kept data stays at the 6 of the read before.
    shortLig.replace(shortLig.find(" 6 \r\n"), 5, " 9 \r\n");
    EXPECT_FALSE(readsmdatafile(shortLig.substr(0, shortLig.find(" 3 \r\n")), keep, err));
    EXPECT_EQ(keep.t.nligand, "6");
}

TEST(SmDataFile, ShippedDefaultsLoadAndSaveBackIdentically) {
    const std::string path = std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/smdata.txt";
    // Binary mode is needed for the comparison of the whole text further down: translated line
    // ends would differ from the CR LF the writer produces.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string content;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) content.append(buf, n);
    std::fclose(f);
    SmData d;
    std::string err, again;
    ASSERT_TRUE(readsmdatafile(content, d, err)) << err;
    EXPECT_EQ(d.t.nligand, "6");
    EXPECT_NE(d.text2.find("six ligands on the"), std::string::npos);
    // Nothing is edited between read and write, so any change of spacing, number format or line
    // end shows up as a difference.
    ASSERT_TRUE(writesmdatafile(d, again, err));
    EXPECT_EQ(again, content);
    // Generated, the octahedron has only B40, B44, B60, B64.
    ASSERT_TRUE(smcalculation(d.t, err)) << err;
    EXPECT_EQ(returnTable(d.t).size(), 5u);
}

// A file without one of its optional parts, read after a file with it, leaves nothing of the
// first file in the window's data, and a save of it writes nothing of the first file.
TEST(SmDataFile, AFileWithoutAnOptionalPartKeepsNothingOfThePreviousFile) {
    // Two ligands are enough here. The head ends after them, which is a complete file by itself
    // and serves as the shortest second file.
    const std::string head = "\"Er3+:MgO {octahedral site}\"\r\n\"ref\"\r\n 2 \r\n0.21  0  0\r\n0.21  180  0\r\n";
    const std::string intrinsic = " 3 \r\n2  400  5\r\n4  60  8\r\n6  30  8\r\n0.24\r\n";
    const std::string cf = " 2 \r\n2  0  123.5\r\n4  0  77.25\r\n";
    const std::string lattice = "#Lattice parameters and ligand coordinates\r\n0.42  0.42  0.42  \r\n90  90  90  \r\n"
                                "0.5  0.5  0.5  \r\n0.5  0.5  1\r\n0.5  0.5  0\r\n";
    struct Case {
        const char* part;
        std::string fileA, fileB;
        // Picks out of the data the part that the case is about, joined with bars where there are
        // several cells, so that one comparison covers them all.
        std::function<std::string(const SmData&)> shown;
        // The last text comes from the first file and has no place in the second, so finding it in
        // the save of the second means that something was carried over.
        std::string afterA, afterB, markOfA;
    } cases[] = {
        {"empty braces", head + intrinsic + cf, "\"Er3+:MgO {}\"" + head.substr(head.find("\r\n")) + intrinsic + cf,
         [](const SmData& d) { return d.text3; }, "octahedral site", "", "octahedral site"},
        {"angles of a ligand line", head + intrinsic + cf,
         "\"Er3+:MgO {octahedral site}\"\r\n\"ref\"\r\n 2 \r\n0.21  0  0\r\n0.3\r\n" + intrinsic + cf,
         [](const SmData& d) { return vb::Trim(d.t.grid2[2][1]) + "|" + vb::Trim(d.t.grid2[2][2]) + "|" + vb::Trim(d.t.grid2[2][3]); },
         "0.21|180|0", "0.3||", "180"},
        {"intrinsic parameters and Ro", head + intrinsic + cf, head,
         [](const SmData& d) { return vb::Trim(d.t.grid3[1][1]) + "|" + vb::Trim(d.t.refdistance); }, "400|0.24", "|", "400"},
        {"crystal-field rows", head + intrinsic + cf, head + intrinsic,
         [](const SmData& d) { return d.t.grid1.size() > 1 ? vb::Trim(d.t.grid1[1][3]) : std::string("none"); },
         "123.5", "none", "123.5"},
        // The mode of the table follows each file: no imaginary parts (or no rows), real mode.
        {"imaginary parts", head + intrinsic + " 2 \r\n2  0  123.5\r\n2  2  7  3.25\r\n", head + intrinsic + cf,
         [](const SmData& d) {
             // Flag and heading width are looked at together: 5 columns belong to complex mode and
             // 4 to real mode, and a leftover heading would show even if the flag were right.
             return std::string(d.t.complex ? "complex|" : "real|") + std::to_string(d.t.grid1[0].size());
         },
         "complex|5", "real|4", "3.25"},
        {"imaginary parts, then no rows", head + intrinsic + " 1 \r\n2  2  7  3.25\r\n", head + intrinsic + " 0 \r\n",
         [](const SmData& d) {
             // The size includes the heading, so "complex|2" is one row and "real|1" is an empty
             // table. With no row to judge by, the mode has to go back to real.
             return std::string(d.t.complex ? "complex|" : "real|") + std::to_string(d.t.grid1.size());
         },
         "complex|2", "real|1", "3.25"},
        {"imaginary parts, then no Bkq section", head + intrinsic + " 1 \r\n2  2  7  3.25\r\n", head,
         [](const SmData& d) { return std::string(d.t.complex ? "complex" : "real"); }, "complex", "real", "3.25"},
        {"lattice section", head + intrinsic + cf + lattice, head + intrinsic + cf,
         [](const SmData& d) { return d.lattice.latticeabctext; }, "0.42  0.42  0.42  ", "", "0.42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // One object takes both reads. A fresh one for the second file would have nothing left
        // over and the test would prove nothing.
        SmData d;
        std::string err;
        ASSERT_TRUE(readsmdatafile(c.fileA, d, err)) << err;
        EXPECT_EQ(c.shown(d), c.afterA);
        ASSERT_TRUE(readsmdatafile(c.fileB, d, err)) << err;
        EXPECT_EQ(c.shown(d), c.afterB);
        std::string text;
        // The save is checked as well as the one part shown, so a leftover in another field that
        // reaches the file is caught too.
        ASSERT_TRUE(writesmdatafile(d, text, err)) << err;
        EXPECT_EQ(text.find(c.markOfA), std::string::npos) << text;
    }
}

// Every cell the window's tables hold, written and read back: the same text, cell for cell. An
// empty cell that a line can leave off its end reads back empty; one its line cannot leave off
// refuses the save, naming the row and the column, and nothing is written.
TEST(SmDataFile, EveryCellReadsBackAsWrittenOrTheSaveNamesIt) {
    // Builds complete data afresh for each case, in complex mode and with coordinates for all six
    // ligands, so one case's change cannot reach the next.
    auto base = [] {
        SmData d;
        d.t = octahedronTables();
        d.text1 = "Er3+:MgO";
        d.text2 = "ref";
        d.text3 = "site";
        d.t.complex = true;
        d.t.grid1 = {{"No.", "k", "q", "Real Bkq", "Im Bkq"}, {"1", "2", "0", "12.5", "0"}, {"2", "4", "2", "-3.25", "1"},
                     {"3", "4", "4", "7", "1.5"}};
        d.lattice.latticeabc = {0, 0.42, 0.42, 0.42};
        d.lattice.latticeangles = {0, 90, 90, 90};
        d.lattice.centralion = {0, 0.5, 0.5, 0.5};
        d.lattice.ligandlattice = {{}, {0, 0.5, 0.5, 1}, {0, 0.5, 0.5, 0}, {0, 0.5, 1, 0.5}, {0, 0.5, 0, 0.5}, {0, 1, 0.5, 0.5}, {0, 0, 0.5, 0.5}, {}};
        return d;
    };
    struct Case {
        const char* what;
        std::function<void(SmData&)> change;
        // Only the start is compared, so an entry may end before the advice that follows in the
        // message.
        std::string refused;   // the start of the refusal; "" when the file is written
    };
    const Case cases[] = {
        {"as it stands", [](SmData&) {}, ""},
        {"an empty phi", [](SmData& d) { d.t.grid2[3][3] = ""; }, ""},
        {"an empty theta and phi", [](SmData& d) { d.t.grid2[3][2] = d.t.grid2[3][3] = ""; }, ""},
        {"an empty last ligand", [](SmData& d) { d.t.grid2[6] = {"6", "", "", ""}; }, ""},
        {"a ligand row left empty between others", [](SmData& d) { d.t.grid2[3] = {"3", "", "", ""}; }, ""},
        {"an empty distance", [](SmData& d) { d.t.grid2[3][1] = ""; },
         "Save SM parameters: ligand 3, R: the cell is empty, yet a cell after it is filled"},
        {"an empty theta before phi", [](SmData& d) { d.t.grid2[2][2] = ""; },
         "Save SM parameters: ligand 2, Theta: the cell is empty, yet a cell after it is filled"},
        {"an empty Bk", [](SmData& d) { d.t.grid3[2][1] = ""; },
         "Save SM parameters: intrinsic parameters, row 2, Intrinsic Bk: the cell is empty where a number belongs"},
        {"an empty rank", [](SmData& d) { d.t.grid3[3][0] = ""; },
         "Save SM parameters: intrinsic parameters, row 3, Rank k: the cell is empty"},
        {"an empty Ro", [](SmData& d) { d.t.refdistance = ""; }, "Save SM parameters: the reference distance Ro is empty"},
        // the first row's cell as every other row's: the file no longer ends before it, with
        // the other ranks, Ro and every crystal-field row lost, and reads back "Ok"
        {"an empty first Bk", [](SmData& d) { d.t.grid3[1][1] = ""; },
         "Save SM parameters: intrinsic parameters, row 1, Intrinsic Bk: the cell is empty where a number belongs"},
        {"an empty first Bk and tk", [](SmData& d) { d.t.grid3[1][1] = d.t.grid3[1][2] = ""; },
         "Save SM parameters: intrinsic parameters, row 1, Intrinsic Bk: the cell is empty where a number belongs"},
        {"every Bk and tk empty, Ro and the crystal field kept", [](SmData& d) {
             // The rank column is left filled. Emptying the other two columns in every row must
             // still be refused, because Ro and the crystal-field rows come after them and would
             // be lost.
             for (std::size_t i = 1; i < d.t.grid3.size(); ++i) d.t.grid3[i][1] = d.t.grid3[i][2] = "";
         }, "Save SM parameters: intrinsic parameters, row 1, Intrinsic Bk: the cell is empty where a number belongs"},
        {"an empty first k", [](SmData& d) { d.t.grid1[1][1] = ""; },
         "Save SM parameters: crystal-field rows, row 1, k: the cell is empty"},
        {"an empty first k and q", [](SmData& d) { d.t.grid1[1][1] = d.t.grid1[1][2] = ""; },
         "Save SM parameters: crystal-field rows, row 1, k: the cell is empty"},
        {"an empty q", [](SmData& d) { d.t.grid1[2][2] = ""; }, "Save SM parameters: crystal-field rows, row 2, q: the cell is empty"},
        {"an empty real part", [](SmData& d) { d.t.grid1[1][3] = ""; },
         "Save SM parameters: crystal-field rows, row 1, Real Bkq: the cell is empty"},
        {"an empty imaginary part", [](SmData& d) { d.t.grid1[2][4] = ""; }, ""},
        {"an empty last imaginary part", [](SmData& d) { d.t.grid1[3][4] = ""; },
         "Save SM parameters: crystal-field rows, row 3, Im Bkq: the cell is empty"},
        {"values with uncertainties", [](SmData& d) { d.t.grid3[1][1] = "400(20)"; d.t.grid1[1][3] = "12.5(1.0)"; }, ""},
        {"a brace in the title", [](SmData& d) { d.text1 = "Er{3+}"; }, "Save SM parameters: the ion and crystal text may not hold a brace"},
        {"a quote in the features", [](SmData& d) { d.text3 = "a \"b\""; }, "Save SM parameters: the texts of the window may not hold"},
        {"a line break in the reference", [](SmData& d) { d.text2 = "one\r\ntwo"; }, ""},
        {"braces in the features", [](SmData& d) { d.text3 = "{C4v} site"; }, ""},
        {"blanks at the ends of the title", [](SmData& d) { d.text1 = "  Er3+:MgO   "; }, ""},
        {"blanks at the ends of the reference and features", [](SmData& d) {
             d.text2 = " ref  ";
             d.text3 = " site ";
         }, ""},
        // the lattice conversion not made: no coordinate lines, none read
        {"no lattice coordinates", [](SmData& d) { d.lattice.ligandlattice.clear(); }, ""},
        // a ligand added to the table after the conversion: written, and read, at 0 0 0
        {"a ligand without lattice coordinates", [](SmData& d) { d.lattice.ligandlattice.resize(6); }, ""},
        // a new window's tables: no ligand cell, no intrinsic parameter; the file reads back
        {"nothing filled", [](SmData& d) {
             d.t = SmTables{};
             d.lattice = LatticeState{};
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmData d = base();
        c.change(d);
        std::string text, err;
        // Kept in a variable since both outcomes are wanted: a refusal is checked against its
        // wording, a success goes on to the read.
        const bool written = writesmdatafile(d, text, err);
        if (!c.refused.empty()) {
            EXPECT_FALSE(written);
            EXPECT_EQ(err.rfind(c.refused, 0), 0u) << err;
            continue;
        }
        ASSERT_TRUE(written) << err;
        SmData back;
        ASSERT_TRUE(readsmdatafile(text, back, err)) << err << "\n" << text;
        EXPECT_EQ(back.text1, d.text1);
        EXPECT_EQ(back.text2, d.text2);
        EXPECT_EQ(back.text3, d.text3);
        // The ligands up to the last one that holds a cell.
        int last = 0;
        for (int i = 1; i < static_cast<int>(d.t.grid2.size()); ++i)
            for (int col = 1; col <= 3; ++col)
                if (!vb::Trim(d.t.grid2[i][col]).empty()) last = i;
        // Empty ligands at the end are not written, so the count read back is the last filled row
        // and not the count in the window. With ligand 6 emptied it is 5; with ligand 3 emptied it
        // is still 6, since the gap must keep its line for the later ligands to keep their
        // numbers.
        ASSERT_EQ(back.t.nligand, std::to_string(last));
        for (int i = 1; i <= last; ++i)
            for (int col = 1; col <= 3; ++col) EXPECT_EQ(vb::Trim(back.t.grid2[i][col]), vb::Trim(d.t.grid2[i][col])) << i << "," << col;
        ASSERT_EQ(back.t.grid3.size(), d.t.grid3.size());
        // The comparison starts at column 0 here because the rank is a cell of its own that goes
        // into the file; in the other tables column 0 is the running number.
        for (std::size_t i = 1; i < d.t.grid3.size(); ++i)
            for (int col = 0; col <= 2; ++col) EXPECT_EQ(vb::Trim(back.t.grid3[i][col]), vb::Trim(d.t.grid3[i][col])) << i << "," << col;
        EXPECT_EQ(back.t.refdistance, d.t.refdistance);
        EXPECT_EQ(back.t.complex, d.t.complex);
        ASSERT_EQ(back.t.grid1.size(), d.t.grid1.size());
        for (std::size_t i = 1; i < d.t.grid1.size(); ++i)
            for (int col = 1; col <= 4; ++col) EXPECT_EQ(vb::Trim(back.t.grid1[i][col]), vb::Trim(d.t.grid1[i][col])) << i << "," << col;
        // The lattice coordinates of every ligand written, or none.
        const auto& lig = d.lattice.ligandlattice;
        // Two entries or fewer are just the fillers at the ends, so there is no coordinate to
        // write. Without any ligand there is no line to put one on either.
        if (lig.size() <= 2 || last == 0) {
            EXPECT_TRUE(back.lattice.ligandlattice.empty());
        } else {
            // The size follows the ligands written, not the list saved. After the resize to 6
            // entries, index 5 counts as the end filler, so ligands 1 to 4 keep their coordinates
            // and ligands 5 and 6 come back at 0, while the list read has 8 entries.
            ASSERT_EQ(back.lattice.ligandlattice.size(), static_cast<std::size_t>(last) + 2);
            for (int i = 1; i <= last; ++i)
                for (int col = 1; col <= 3; ++col)
                    EXPECT_EQ(back.lattice.ligandlattice[i][col], static_cast<std::size_t>(i) + 1 < lig.size() ? lig[i][col] : 0.0)
                        << i << "," << col;
        }
        // And the file written again from what was read is the same file.
        std::string again;
        ASSERT_TRUE(writesmdatafile(back, again, err)) << err;
        // This catches what the cell comparisons let pass, such as blanks that were trimmed away
        // before comparing.
        EXPECT_EQ(again, text);
    }
}

// The lattice section holds one coordinate line for each ligand, or none: a file that ends after
// the lines of some of its ligands is refused, naming the line and the ligand whose line is
// missing, rather than taking that ligand at 0 0 0.
TEST(SmDataFile, FewerCoordinateLinesThanLigandsAreRefusedNamingTheLine) {
    const std::string head = "\"Er3+:MgO {octahedral site}\"\r\n\"ref\"\r\n 3 \r\n0.21  0  0\r\n0.21  180  0\r\n0.21  90  0\r\n"
                             " 3 \r\n2  400  5\r\n4  60  8\r\n6  30  8\r\n0.24\r\n 1 \r\n2  0  123.5\r\n"
                             "#Lattice parameters and ligand coordinates\r\n0.42  0.42  0.42  \r\n90  90  90  \r\n"
                             "0.5  0.5  0.5  \r\n";   // lines 1 to 17
    // Numbers without a leading zero have to be accepted. The third line has its 1 in the second
    // place, so a swapped column would show.
    const std::string coordinates[] = {".5  .5  1\r\n", ".5  .5  0\r\n", ".5  1  .5\r\n"};
    struct Case {
        int lines;
        // No lines at all is a file without a conversion and is read, in contrast to one or two
        // lines out of three.
        std::string refused;   // "" when the file is read
    } cases[] = {
        {0, ""},
        {1, "Line 19 (lattice coordinates of ligand 2): the file ends after the coordinate lines of 1 of the 3 ligands (line 3 declares 3"},
        {2, "Line 20 (lattice coordinates of ligand 3): the file ends after the coordinate lines of 2 of the 3 ligands (line 3 declares 3"},
        {3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string file = head;
        for (int i = 0; i < c.lines; ++i) file += coordinates[i];
        SmData d;
        d.text1 = "kept";
        std::string err;
        const bool read = readsmdatafile(file, d, err);
        if (!c.refused.empty()) {
            EXPECT_FALSE(read);
            EXPECT_EQ(err.rfind(c.refused, 0), 0u) << err;
            EXPECT_EQ(d.text1, "kept");
            continue;
        }
        ASSERT_TRUE(read) << err;
        // Three ligands and the two fillers make 5; without coordinate lines the list is empty and
        // holds no fillers either.
        EXPECT_EQ(d.lattice.ligandlattice.size(), c.lines == 0 ? 0u : 5u);
        if (c.lines == 3) {
            EXPECT_EQ(d.lattice.ligandlattice[3][2], 1);
        }
        // Saved and read again: the same coordinates.
        std::string again;
        ASSERT_TRUE(writesmdatafile(d, again, err)) << err;
        SmData back;
        ASSERT_TRUE(readsmdatafile(again, back, err)) << err << "\n" << again;
        // Whole lists are compared, fillers included, so the shape has to survive the round trip
        // as well as the numbers.
        EXPECT_EQ(back.lattice.ligandlattice, d.lattice.ligandlattice);
    }
}

// A word in a cell of the window's tables and the same word in its field of a data file: one
// verdict, in the same words (the window's rule is the reader's).
TEST(SmDataFile, AWordTypedAndTheSameWordInTheFileGetOneVerdict) {
    // The words mix sound numbers, numbers with an uncertainty, overflow, infinity and plain text.
    // The first literal is split in two because a hex escape takes in every hex digit that
    // follows, and would otherwise swallow the digits of 1970.
    const char* const words[] = {"\xE2\x88\x92" "1970", "12abc", "1,5", "1.6756.5.", "(1.6756)", "1e999", "true", "inf",
                                 "\xC2\xBD", "\xEF\xBC\x95", "400(20)", "400(x)", "12.5", "-3.25", "0", "1e-3"};
    // The cells: ligand 2 (R, theta, phi), intrinsic row 2 (Bk, tk), crystal-field row 1 (re).
    struct Field {
        const char* what;
        // The line form given to the check of a typed cell. It has to be that of the line on which
        // the cell is written, since the two messages are compared as text.
        const char* form;
        std::function<void(SmData&, const std::string&)> put;
    };
    const Field fields[] = {
        {"R", kSmLigandLineForm, [](SmData& d, const std::string& w) { d.t.grid2[2][1] = w; }},
        {"theta", kSmLigandLineForm, [](SmData& d, const std::string& w) { d.t.grid2[2][2] = w; }},
        {"phi", kSmLigandLineForm, [](SmData& d, const std::string& w) { d.t.grid2[2][3] = w; }},
        {"Bk", kSmIntrinsicLineForm, [](SmData& d, const std::string& w) { d.t.grid3[2][1] = w; }},
        {"tk", kSmIntrinsicLineForm, [](SmData& d, const std::string& w) { d.t.grid3[2][2] = w; }},
        {"re", kSmCfLineForm, [](SmData& d, const std::string& w) { d.t.grid1[1][3] = w; }},
    };
    int refused = 0;
    for (const Field& f : fields)
        for (const char* word : words) {
            SCOPED_TRACE(std::string(f.what) + ": " + word);
            SmData d;
            d.t = octahedronTables();
            d.text1 = "Er3+:MgO";
            // A real table with one row, so the real part is the last field of its line.
            d.t.grid1 = {{"No.", "k", "q", "Real Bkq"}, {"1", "2", "0", "12.5"}};
            f.put(d, word);
            // The verdict on the typed word is taken before anything is written; an empty result
            // means that the word is accepted.
            const std::string typed = smCellProblem(word, f.form);
            std::string text, err;
            // The save must succeed even for a bad word: the writer refuses empty cells but leaves
            // the judgement of a filled one to the reader, which is what allows the comparison.
            ASSERT_TRUE(writesmdatafile(d, text, err)) << err;
            SmData back;
            const bool read = readsmdatafile(text, back, err);
            // Agreement is needed both ways: a word accepted in the cell has to be read, and a
            // word refused there has to fail.
            EXPECT_EQ(read, typed.empty()) << err;
            if (!typed.empty()) {
                ++refused;
                // The reader may put the line and the place around it, but the typed message has
                // to appear in it unchanged.
                EXPECT_NE(err.find(typed), std::string::npos) << err << " | typed: " << typed;
            }
        }
    // There are 6 fields and 16 words, so 96 pairs. Without a lower bound the test would also pass
    // if both sides accepted every word.
    EXPECT_GT(refused, 40);
}
