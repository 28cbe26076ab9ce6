// importcfpw90.cpp - the input window's File > Import commands for orbital Hamiltonians of
// Wannier90 ("_hr.dat", headed and block layouts) and WIEN2k ("scfeece"): the file and its
// settings are asked for, the Hamiltonian is projected on C(k)q and the parameters with q >= 0
// fill the crystal-field table in Wybourne's convention. A failure or a Cancel leaves the
// window exactly as it was and says why; an adopted table marks the window edited.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <cmath>

#include "converters/molcas.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "converters/qt/wien2kform.h"
#include "converters/w90ruv.h"
#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "core/textformat.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"
#include "windows/windowaccess.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }
const char* const kNothingChanged = "The crystal-field table was not changed.";
}  // namespace

void CFinputForm::mnuimportcfpw_new_Click() { importcfpw90(converters::kW90Headed); }
void CFinputForm::mnuimportcfpw90_Click() { importcfpw90(converters::kW90Block); }
void CFinputForm::mnuimporteece_Click() { importcfpw90(converters::kWien2kEece); }

void CFinputForm::importcfpw90(Int16 ntype) {
    using converters::W90Result;
    const bool wien = ntype == converters::kWien2kEece;
    const QString title = wien ? "Derive Crystal Field Parameters from Wien2k scfeece file"
                               : "Derive Crystal Field Parameters from Wannier90 file";
    const QString filter = wien ? "eece files|*scfeece*|All files|*.*" : "w90 hr files|*_hr.dat|All files|*.*";
    const QString path = qtdialogs::dialogs().openFile(this, title, qtdialogs::qtFilter(filter),
                                                       w90dialogTag_.size() > 1 ? w90dialogTag_ : QString());
    if (path.isEmpty()) return;
    w90dialogTag_ = path;
    // The file is read in memory; its line ends may be CR, LF or CR LF.
    std::string text;
    if (const std::string why = core::readInputFile(s(path), "file", core::kMaxConverterInputBytes, text); !why.empty()) {
        platform::msgBox(why + "\r\n" + kNothingChanged);
        return;
    }

    const std::optional<std::string> answer =
        wien ? platform::inputBox("Give atom type # and orbital quantum no. for Wien2k EECE Hamiltonian matrix:\r"
                                  "(two whole numbers, e.g. \"1 3\" for the f orbitals of atom type 1)",
                                  "Wien2k EECE file settings", s(w90inputsettings))
             : platform::inputBox("Give no. of atoms and orbital quantum no. for Wannier90 Hamiltonian matrix:\r"
                                  "(two whole numbers, e.g. \"1 3\" for one atom of f orbitals; a third picks the "
                                  "atom whose block is taken, e.g. \"2 3 2\")",
                                  "Wannier 90 file settings", s(w90inputsettings));
    w90inputsettings = answer ? q(*answer) : QString();
    if (!answer || vb::Trim(*answer).empty()) {
        platform::msgBox(std::string("No settings were given: nothing was imported.\r\n") + kNothingChanged);
        return;
    }
    std::string a = *answer;
    for (char& c : a)
        if (c == ',' || c == ';') c = ' ';
    StrArray w;
    splitWords(a, w);
    const std::string usage = wien ? "Give the atom type number and the orbital quantum number l, e.g. \"1 3\"."
                                   : "Give the number of atoms and the orbital quantum number l, e.g. \"1 3\", "
                                     "and optionally the atom whose block is taken, e.g. \"2 3 2\".";
    // Integers only; a third number is the chosen ion (Wannier90; ignored for WIEN2k).
    auto integerWord = [&](long i, long& out) {
        const auto n = core::boxNumber(w(i));
        if (!n) return false;
        double v = *n;
        if (v != std::floor(v) || std::fabs(v) > 32767) return false;
        out = static_cast<long>(v);
        return true;
    };
    long N = 0, l = -1, ion = 1;
    bool usable = w.ubound() >= 2 && integerWord(1, N) && integerWord(2, l) && N >= 1 && l >= 0;
    const bool hasIon = usable && !wien && w.ubound() >= 3;
    if (hasIon && !integerWord(3, ion)) usable = false;
    if (!usable) {
        platform::msgBox("The settings \"" + *answer + "\" cannot be used. " + usage + "\r\n" + kNothingChanged);
        return;
    }
    Int16 iatom = static_cast<Int16>(ion < 1 ? 1 : ion);
    linePRINT(s(title) + ": " + core::shownPath(s(path)));
    linePRINT("for orbital l = " + std::to_string(l) + " of " + std::to_string(N) + " atom(s)");
    if (hasIon) linePRINT("and the chosen open-shell ion is #" + std::to_string(iatom));

    const W90Result r = converters::w90ruv(text, static_cast<Int16>(N), static_cast<Int16>(l), ntype, iatom, s(path));
    if (r.status != W90Result::Status::Done) {
        platform::msgBox(r.message + "\r\n" + kNothingChanged);
        return;
    }
    std::vector<converters::AdoptedParameter> rows;
    for (int p = 1; p <= r.nRUV; ++p) {
        const double re = r.ruvBkq(p, 1), im = r.ruvBkq(p, 2);
        if (std::fabs(re) + std::fabs(im) > 0.001 && r.cfpkqlist(p, 2) >= 0)
            rows.push_back({r.cfpkqlist(p, 1), r.cfpkqlist(p, 2), re, im, std::fabs(im) > 0.001});
    }
    if (rows.empty()) {
        platform::msgBox("No crystal-field parameter of the file exceeds 0.001 cm^-1.\r\n" + std::string(kNothingChanged));
        return;
    }

    // WIEN2k: the Slater integrals of the atom type become the major free-ion parameters (F^k).
    if (wien) {
        if (Combo1->currentIndex() != 2) {
            Combo1->setCurrentIndex(2);   // converts the values shown to F^k
            for (int j = 0; j <= 3; ++j) freeionpar[j]->setText(q(vb::Trim(s(GridFIP->TextMatrix(j, 1)))));
        }
        // Written beside the table's other values (Eav, the spin-orbit parameter), in the unit the
        // major table holds, which a conversion of that table alone may have made another than
        // the window's.
        for (std::size_t c = 0; c < r.slater.size(); ++c)
            if (r.slater[c])
                freeionpar[c]->setText(q(formatField(*r.slater[c] / tableUnit(kMajorTable), "#####0.##", 0)));
        combo1Tag_ = "2";
        Combo1_Click();
    }

    adoptCrystalFieldParameters(rows);
}

void CFinputForm::adoptCrystalFieldParameters(const std::vector<converters::AdoptedParameter>& rows) {
    bool anyImaginary = false;
    for (const auto& p : rows) anyImaginary = anyImaginary || p.withImaginary;
    // Complex mode exactly when an imaginary cell is written.
    const bool wasLoading = loading_;
    loading_ = true;
    Grid1->setRows(1);
    if (form2complexcf->isChecked() != anyImaginary) form2complexcf_Click();
    loading_ = wasLoading;
    int row = 0;
    for (const auto& p : rows) {
        ++row;
        Grid1->setRows(row + 1);
        Grid1->setTextMatrix(row, 0, QString::number(row));
        Grid1->setTextMatrix(row, 1, QString::number(p.k));
        Grid1->setTextMatrix(row, 2, QString::number(p.q));
        Grid1->setTextMatrix(row, 3, q(formatField(p.re / input::energyUnitFactor, "###0.##", 0)));
        if (p.withImaginary) Grid1->setTextMatrix(row, 4, q(formatField(p.im / input::energyUnitFactor, "###0.##", 0)));
    }
    tableUnit_[kCfTable] = unitOfWord();
    // Group "User-defined" keeps the rows; the backup is the adopted set.
    holdInput([](RunInputs& in) { in.curPtGroup.ptGroupNo = 34; });
    ptgpTag_ = "34";
    backupcfp();
    selectGroup(34, true);
    setcfpconvention(0);
    // An unsaved change: the run, the fit and the exit offer to save it first.
    setTag("edit");
}

void CFinputForm::mnuwien2kcfpcalc_Click() {
    Wien2kForm* w = Wien2kForm::instance();
    w->show();
    w->raise();
}

void CFinputForm::mnufunctionmolcas_Click() {
    if (auto open = windowaccess::inputWindowOpeners().molcas) open();
}
