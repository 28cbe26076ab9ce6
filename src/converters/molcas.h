// molcas.h - the MOLCAS converter without its window: the state the window shows (log text,
// output box, five output slots, shell choices, counts) and the stages that turn a RASSCF or
// RASSI log into an effective crystal-field Hamiltonian and crystal-field parameters.
// The window mirrors this state into its controls; tests drive it directly.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "states/calcrun.h"
#include "core/arrays.h"

namespace converters {

// One parameter adopted into the input window's crystal-field table (cm^-1).
struct AdoptedParameter {
    int k = 0, q = 0;
    double re = 0, im = 0;
    bool withImaginary = false;   // |Im| above the minimum: the imaginary cell is written
};

// The fixed real-to-|l m> orbital matrices of the "% MO " rows: U(i, j) = amplitude of
// |l, m = i - l - 1> in the j-th real orbital (l = 2: d2- d1- d0 d1+ d2+; l = 3: f3- ... f3+).
void molcasOrbitalMatrix(Int16 l, DMatrix& Ure, DMatrix& Uim);

// Heff = W E W^-1, W = (Vp Vp^dagger)^(-1/2) Vp, all 2n x 2n in real form; Energym's diagonal
// holds the n energies. False (with the reason) when a numerical step fails.
bool constructHeff(DMatrix& HeffRe, DMatrix& HeffIm, Int16 nHeffroots, const DMatrix& Energym, const DMatrix& VpRe,
                   const DMatrix& VpIm, std::string& failure);

class MolcasSession {
public:
    MolcasSession();

    // --- what the window shows ------------------------------------------------------
    std::string inputText, inputTag;     // the log (inputRTbox) and its path
    std::string outputText, outputTag;   // OutputRTbox: the output shown and its slot ("0".."4")
    std::array<std::string, 6> outputslots;   // 1..5
    std::array<bool, 6> reshowEnabled{};      // 1..5: the Re-show items
    bool cfpEnabled = false;                  // Generate > "Crystal Field Parameters"
    bool sOrbit = false, dOrbit = true, fOrbit = true;
    double unitFactor = 1.0;  // cm^-1 per unit of the energies written (the input window's unit)
    std::string OSLabel = "Ce1", OSNumber = "1", OSroot = "13", OStotalNorbits = "12", MOindices;
    std::string windowTag, caption = "Molcas for RUV";
    long selStart = 0, selLength = 0;   // the selection in the log (0-based start)

    // --- window state ---------------------------------------------------------------
    Int16 mcNorbits = 0, mcNroots = 0;
    Int16 ndorbits = 5, nforbits = 7, nsorbits = 1;
    std::string fshellpqn = "4", dshellpqn, sshellpqn;
    std::string logtype;
    Int16 spinmultiplicity = 0;
    DArray rootenergies;
    DMatrix angmomMatrix;
    StrArray logwords;
    DMatrix mcHre, mcHim;
    std::string openshellterm;

    // Where adopted parameters go (the input window); unset: nothing is adopted.
    std::function<void(const std::vector<AdoptedParameter>&)> adopt;
    // Called after the Ras2 count changed the shell boxes and counts (the window refreshes).
    std::function<void()> changed;

    // --- slots ------------------------------------------------------------------------
    void initoutputslots();
    void storeoutputslot();
    // Re-show slot s (1..5).
    void reshow(int slot);
    // The file name and dialog title that Save Output proposes for the box shown.
    void saveProposal(const std::string& fext, std::string& fileName, std::string& title) const;

    // --- stages -----------------------------------------------------------------------
    // A log text put into the box (line feeds alone become carriage returns) and its path.
    void setLog(const std::string& text, const std::string& path);
    void getmclog();
    void getmcRASSIlog();
    void generatemcEnergymatrix();
    void getmcRootwf();
    void getMOmatrix();
    void combinemcoutput();
    // Code 1 (f and d), 2 (f), 3 (d) for RASSCF logs, 4 for RASSI logs.
    void extractmcRUV(CalcRun& crun, Int16 LQN);
    // The parameters of Heff (orbital mode l = nlorbitchoice < 100; LS-term mode 103), to the
    // Log Book; adopted above a minimum when adoptlogic. False when the run was refused.
    bool MolcasRUV(CalcRun& crun, const DMatrix& MolcasHre, const DMatrix& MolcasHim, Int16 nlorbitchoice, DMatrix& ruvBkq,
                   IMatrix& cfpkqlist, bool adoptlogic);
    // The chain: missing stages, then the extraction (asks the shell code for RASSCF).
    void mnufunctioncfp_Click(CalcRun& crun);

    // --- small commands -----------------------------------------------------------------
    void recountOrbits();
    void setShell(char letter);   // asks for the principal quantum number of the s, d or f shell
    void OSroot_Change();
    void OStotalNorbits_Change();

private:
    bool step(const std::function<void()>& f, bool& stop);
    void readLog();
    std::string refusal_;      // why the log being read is refused ("" while it reads)
    bool readingLog_ = false;  // the log reader collects a refusal in refusal_
    void getMOtable();
    void rassiHeff();
};

}  // namespace converters
