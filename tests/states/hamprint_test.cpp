// Layout of the Hamiltonian printout on run file 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "states/hamprint.h"
#include "states/runfiles.h"
#include "states/states_shared.h"
#include "support/scratchdir.h"

namespace {
// Returns the exact bytes printHmatrix writes to run file 3. The run file is closed before the
// read, so buffered output has reached the disk, and binary mode keeps each "\r\n" intact for
// comparison. The text is copied into the returned string before the scratch directory goes out of
// scope.
std::string printed(CalcRun& crun, const DMatrix& h, int n, int mode) {
    const testsupport::ScratchDir dir("hamprint");
    const auto path = dir / "printout.txt";
    RunFile& f = runFile(crun, 3);
    f.open(path.string());
    printHmatrix(crun, h, static_cast<Int16>(n), static_cast<Int16>(mode));
    f.close();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(HamPrint, ComplexModeMarksImaginaryPartsBelowTheDiagonal) {
    CalcRun crun;
    crun.JMbasis.redim(1, 2);
    crun.JMbasis(1) = {1, 1, 2.5f, -0.5f};
    crun.JMbasis(2) = {1, 2, 3.5f, 1.5f};
    // Seven states count as stored by earlier blocks, so the matrix rows and first columns are
    // numbered from 7 + 1 = 8, while the state labels still count from 1 within the block.
    crun.nCFstatesStored = 7;
    DMatrix h(2, 2);
    // Four different values show where each element goes: only h(2, 1), below the diagonal, gets
    // the suffix "i" in mode 2.
    h(1, 1) = 1.5; h(1, 2) = -2.25; h(2, 1) = 0.125; h(2, 2) = 3;
    std::string out = printed(crun, h, 2, 2);
    std::string want =
        "#### State labels: State#,  SL term#,  J-multiplet#,  J value and MJ value  ###\r\n"
        "1    1   1   2.5  -0.5   2    1   2   3.5   1.5  \r\n"
        "### Complex Hamiltonian matrix elements (real/imaginary  ones at upper/lower diagonal) of dim =  2 \r\n"
        "Hamiltonian matrix row =  8  (first element for column= 8 )\r\n"
        " 1.500000   -2.250000  \r\n"
        "Hamiltonian matrix row =  9  (first element for column= 8 )\r\n"
        " 0.125000i   3.000000  \r\n"
        "### End of Hamiltonian matrix elements ###\r\n";
    EXPECT_EQ(out, want);
}

TEST(HamPrint, FreeIonModeHasNoLabelsAndEmptyBlockHasNoRows) {
    CalcRun crun;
    DMatrix h(1, 1);
    h(1, 1) = -1280;
    EXPECT_EQ(printed(crun, h, 1, 0),
              "### Hamiltonian matrix elements of dim =  1 \r\n"
              "Hamiltonian matrix row =  1  (first element for column= 1 )\r\n"
              "-1.2800E3  \r\n"  // the integer part does not fit "#0.000000"
              "### End of Hamiltonian matrix elements ###\r\n");
    // With n = 0 the heading and end lines are still written. Mode 1 also writes the label heading
    // with no labels under it, which mode 0 above leaves out.
    DMatrix none;
    EXPECT_EQ(printed(crun, none, 0, 1),
              "#### State labels: State#,  SL term#,  J-multiplet#,  J value and MJ value  ###\r\n"
              "### Hamiltonian matrix elements of dim =  0 \r\n"
              "### End of Hamiltonian matrix elements ###\r\n");
}
