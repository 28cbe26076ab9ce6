// cfinput_rotations.cpp - the input window's rotations of its crystal-field table (Euler
// angles, garnet sites, [001]/[111] turns, Im Bkq = 0, recovery), the fold of the main axis,
// the rotational invariants and the Log Book calculators of "&Calculate in Logbook".
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>
#include <cmath>

#include "analysis/calculators.h"
#include "core/boxnumbers.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "analysis/esstrength.h"
#include "analysis/invariants.h"
#include "analysis/oneelectron.h"
#include "analysis/rotations.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "input/cfinputform.h"
#include "input/model/cfconventions.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"

namespace {
// The site of the garnet rotation (a whole number, "f" after it for a rotation back to site 1),
// and the k and q of the rotation that sets an ImBkq to zero (parted by blanks, "," or ";").
const core::NumberBox kGarnetSiteBox{"Rotation of Crystal Field Parameters for Equivalent Sites in Garnets", "site",
                                     core::BoxWordKind{core::kParameterBound, true}, {}, "f"};
const core::NumberBox kRotationKqBox{"Rotation to set ImBkq=0", "k q", core::BoxWordKind{core::kParameterBound, true},
                                     ",;"};
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }
// Printed above and below the message of a rotation, so that it stands out in the Log Book.
const std::string kHashes47(47, '#');
}  // namespace

// ---------------------------------------------------------------- menus

void CFinputForm::buildAnalysisMenus(QMenu* fn, QMenu* calc) {
    // The slot parameter is generic so that each handler's own member pointer type can be passed.
    // The action is returned for the two entries whose enabled state is changed later.
    auto act = [this](QMenu* m, const char* caption, auto slot) {
        QAction* a = m->addAction(caption);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnuRotateRUV = new QMenu("&Rotate RUV", fn);
    // If no action has this caption, before stays null and Qt's insertMenu puts the submenu at the
    // end. The comparison needs the exact caption, so renaming that entry moves the submenu.
    QAction* before = nullptr;
    for (QAction* a : fn->actions())
        if (a->text() == "Cubic Approx. of RUV") before = a;
    fn->insertMenu(before, mnuRotateRUV);
    act(mnuRotateRUV, "Rotate Coordinates", &CFinputForm::mnurotatecoordinates_Click);
    act(mnuRotateRUV, "Garnet Equivalent Coordinates", &CFinputForm::mnurotategarnets_Click);
    act(mnuRotateRUV, "Rotate from [001] to [111] axis", &CFinputForm::mnurotatecoordinatesC4toC3_Click);
    act(mnuRotateRUV, "Rotate from [111] to [001] axis", &CFinputForm::mnurotatecoordinatesC3toC4_Click);
    // Kept as a member because mnufunctionRotateRUV_Click switches it each time the submenu opens.
    mnurotatecoordinatesBkqzero =
        act(mnuRotateRUV, "Rotate to set an &ImBkq=0", &CFinputForm::mnurotatecoordinatesBkqzero_Click);
    mnurecovercfp = act(mnuRotateRUV, "Recover to Initial RUV", &CFinputForm::mnurotaterecovercfp_Click);
    // Starts disabled, as the menu is built before a rotation has backed up a table to return to.
    mnurecovercfp->setEnabled(false);
    // Bound to the opening of the submenu, so the entries are brought up to date before one can be
    // picked.
    connect(mnuRotateRUV, &QMenu::aboutToShow, this, &CFinputForm::mnufunctionRotateRUV_Click);

    mnufunctionscalculate = calc;
    act(calc, "&3j symbol", &CFinputForm::mnucalculate3j_Click);
    act(calc, "&6j symbol", &CFinputForm::mnucalculate6j_Click);
    act(calc, "&9j symbol", &CFinputForm::mnucalculate9j_Click);
    act(calc, "&RME <L||C(k)||L'>", &CFinputForm::mnucalculateCkLL_Click);
    act(calc, "Rotation &matrix d(J)(mm')", &CFinputForm::mnucalculaterotationmatrix_Click);
    act(calc, "&One electron crystal field", &CFinputForm::mnuCalculateOneEQrv_Click);
    act(calc, "One electron &Hamiltonian matrix elements ", &CFinputForm::oneElectronHamME_Click);
    act(calc, "&Electrostatic repulsion strength", &CFinputForm::mnucalculateESstrength_Click);
    act(calc, "Orthonormalised electrostatic &parameters", &CFinputForm::mnufunctionsorthESP_Click);
    act(calc, "&Crystal field invariants and strength", &CFinputForm::mnucalculateCFstrength_Click);
    connect(calc, &QMenu::aboutToShow, this, &CFinputForm::mnufunctionscalculate_Click);
}

// The entry acts on an imaginary part, so it is offered only while the table is in complex form.
void CFinputForm::mnufunctionRotateRUV_Click() { mnurotatecoordinatesBkqzero->setEnabled(form2complexcf->isChecked()); }

// Runs when the menu opens, not when an entry is chosen, so the logging call comes before the
// calculator that writes its results.
void CFinputForm::mnufunctionscalculate_Click() { setLogging("1"); }

// ---------------------------------------------------------------- rotations

void CFinputForm::checksymmetryfold() {
    std::string fold = analysis::checkSymmetryFold(heldInputs().curPtGroup.ptGroupNo, Grid1->texts(), s(freeionpar[6]->text()));
    // The box is written only when the checked fold differs from its text, so an unchanged box is
    // left untouched.
    if (q(fold) != freeionpar[6]->text()) freeionpar[6]->setText(q(fold));
}

// Before the first rotation of a series the table is backed up (again after the group changed).
// A table exactly as the last rotation left it continues that series, also when the
// rotation made its group user-defined, so that Recover returns to the start of the series.
void CFinputForm::rotationBackupRule() {
    // Both the group and each cell text must equal what rotateBy stored at its end. One edited
    // cell is enough to break the series.
    const bool continues = rotatedGroup_ == heldInputs().curPtGroup.ptGroupNo && Grid1->texts() == rotatedTable_;
    // Say the tag reads 27 and a rotation gave the group another number. A second rotation finds
    // the stored group and table unchanged and keeps the first backup. After a cell edit, the same
    // call would back up anew. While the tag still equals the group number, an existing backup is
    // kept whatever the cells hold.
    if (!backupTaken_ || (vb::Val(s(ptgpTag_)) != heldInputs().curPtGroup.ptGroupNo && !continues)) backupcfp();
}

// The angles sit at indices 1 to 3 as alpha, beta and gamma, in degrees. For a type other than 1
// it reports success without turning anything, because the type 1 call has already turned both
// sets of values.
bool CFinputForm::rotatecoordinates(const DArray& rotangles, Int16 nCFtype) {
    if (nCFtype != 1) return true;   // the correlation values turned with the crystal-field values
    return rotateBy(rotangles(1), rotangles(2), rotangles(3));
}

// The one path by which the rotation commands change the form: it copies the form's state into a
// RotationState, lets rotateTable work on that copy, then writes the result back. It returns false
// only on a refusal, which it has already shown, so callers just stop. They log their message
// after a true result.
bool CFinputForm::rotateBy(double alpha, double beta, double gamma) {
    analysis::RotationState st;
    st.table = Grid1->texts();
    st.complexMode = form2complexcf->isChecked();
    st.useCCF = heldInputs().useCCF != 0;
    st.cubicMode = cubiccf->isChecked();
    st.stevens = ruvTag_ == "Stevens";
    st.groupNo = heldInputs().curPtGroup.ptGroupNo;
    st.foldText = s(freeionpar[6]->text());
    analysis::RotationResult r = analysis::rotateTable(st, alpha, beta, gamma);
    // Nothing on the form has been changed yet, so a refused rotation leaves table, modes, group
    // and fold as they were.
    if (!r.ok) {
        platform::msgBox(r.refusal, platform::Buttons::OK, platform::Icon::Exclamation, "Error in rotating RUV");
        return false;
    }
    const analysis::RotationState& o = r.state;
    // The flag is raised while the controls are rewritten and then put back to its former value,
    // not to false, so that a rotation called during a load does not end that load's protection.
    bool wasLoading = loading_;
    loading_ = true;
    // The mode is switched before the cells are written, so that the loop below reads the column
    // count that holds after the switch.
    setComplex(o.complexMode);
    // A rotation may return more or fewer rows than it was given, so the grid is resized to fit.
    // The header row 0 is counted in the size but not rewritten.
    Grid1->setRows(static_cast<int>(o.table.size()));
    for (std::size_t row = 1; row < o.table.size(); ++row)
        for (int c = 0; c < Grid1->Cols(); ++c)
            Grid1->setTextMatrix(static_cast<int>(row), c, q(input::cellAt(o.table, row, static_cast<std::size_t>(c))));
    // A rotation can only take the cubic mode away, never switch it on. The blocker keeps cubiccf
    // from signalling the change, while form2cubiccf, cleared just before, still signals as usual.
    if (!o.cubicMode && cubiccf->isChecked()) {
        form2cubiccf->setChecked(false);
        QSignalBlocker b(cubiccf);
        cubiccf->setChecked(false);
    }
    if (o.groupNo != heldInputs().curPtGroup.ptGroupNo) selectGroup(o.groupNo, false);
    // Written after selectGroup, so that the fold left in the box is the one of the rotated table.
    freeionpar[6]->setText(q(o.foldText));
    loading_ = wasLoading;
    relayoutGrid1Columns();
    markEdit();
    // Read back from the grid instead of copied from the result, because rotationBackupRule
    // compares these texts with another reading of the same grid. This must come after the last
    // write to the table, or the next rotation would not be seen as part of the series.
    rotatedTable_ = Grid1->texts();
    rotatedGroup_ = heldInputs().curPtGroup.ptGroupNo;
    return true;
}

void CFinputForm::mnurotatecoordinates_Click() {
    // The backup rule runs before the question, so a backup may be taken even when the box is then
    // cancelled.
    rotationBackupRule();
    std::string answer = platform::inputBox("Give Euler's angles of rotation (Alpha, Beta and Gamma) in degree "
                                            "(separated by a space or a comma ):",
                                            "Rotation of Crystal Field Parameters", "")
                             .value_or("");
    if (answer.empty()) return;
    double a = 0, b = 0, g = 0;
    if (!analysis::parseEulerAngles(answer, a, b, g)) {
        platform::msgBox("Incorrect input of Euler's rotation angles: " + answer, platform::Buttons::OK,
                         platform::Icon::Critical, "Error in Rotation of RUV");
        return;
    }
    // The log message follows the rotation, so a refused one leaves no line that claims it was
    // done.
    if (!rotateBy(a, b, g)) return;
    linePRINT(kHashes47);
    linePRINT("The coordinates frame for the RUV has been rotated by Euler's angles: " + answer);
    linePRINT(kHashes47);
}

// Gives garnetTableLines a copy of the form's state, as rotateBy does, but only prints the lines
// that come back: the table on the form stays unrotated.
void CFinputForm::rotategarnetlogbook() {
    analysis::RotationState st;
    st.table = Grid1->texts();
    st.complexMode = form2complexcf->isChecked();
    st.useCCF = heldInputs().useCCF != 0;
    st.cubicMode = cubiccf->isChecked();
    st.stevens = ruvTag_ == "Stevens";
    st.groupNo = heldInputs().curPtGroup.ptGroupNo;
    st.foldText = s(freeionpar[6]->text());
    for (const std::string& l : analysis::garnetTableLines(st, s(Text1->text()))) linePRINT(l);
}

void CFinputForm::mnurotategarnets_Click() {
    rotationBackupRule();
    const int g = heldInputs().curPtGroup.ptGroupNo;
    // Logged before the prompt opens, because its text sends the user to the Log Book for the
    // transformed values. Groups outside 25 to 27 get the question without this listing.
    if (g >= 25 && g <= 27) rotategarnetlogbook();
    const std::string prompt =
        "For garnets or D2 sites, there are six equivalents which can be transformed with the following Euler's "
        "angles of rotation (Alpha, Beta and Gamma) :\r\rSite #1: (0 0 0) No rotation\rSite #2: (90 0 0)\r"
        "Site #3: (0 90 0)\rSite #4: (0 90 90)\rSite #5: (90 90 0)\rSite #6: (90 90 90)\r"
        "The transformed Crystal Field Parameters are now shown in the Logbook.\r"
        "Give your choice of site (assumed for rotation to that site ; or add 'f' to indicate a rotation from the "
        "specific site to site 1.";
    std::string answer =
        platform::inputBox(prompt, "Rotation of Crystal Field Parameters for Equivalent Sites in Garnets", "").value_or("");
    if (answer.empty()) return;
    // The site is the whole answer, a whole number that may carry the mark "f" ("3f").
    const core::BoxAnswer given = core::readBox(kGarnetSiteBox, answer);
    // The reader's own problem text is shown, so a malformed answer is refused as a whole and not
    // read up to its first bad character.
    if (!given.ok) {
        platform::msgBox("Incorrect input: " + given.problem + ".", platform::Buttons::OK, platform::Icon::Critical,
                         "Error in Rotation of RUV for Garnet System");
        return;
    }
    // Clamping first keeps the conversion from double to int within range. An answer of 250
    // becomes 7 and -40 becomes -1, so both are still refused by the range test below.
    const int site = static_cast<int>(std::clamp(given[0], -1.0, 7.0));
    const bool back = given.marked;
    // Site 1 is the reference orientation, so there is nothing to turn in either direction: "1"
    // and "1f" both end here with no message and no log line.
    if (site == 1) return;
    if (site < 1 || site > 6) {
        platform::msgBox("Incorrect input: ", platform::Buttons::OK, platform::Icon::Critical,
                         "Error in Rotation of RUV for Garnet System");
        return;
    }
    // The same text supplies the angles and the log line, so what is logged is what was applied.
    // For site 4 the prompt gives the forward angles as 0 90 90; the mark "f" selects the way
    // back.
    const std::string text = back ? analysis::garnetAnglesFrom(site) : analysis::garnetAnglesTo(site);
    double a, b, c;
    analysis::anglesOfText(text, a, b, c);
    if (!rotateBy(a, b, c)) return;
    linePRINT(std::string("### ") + (back ? "Rotation to Site 1 from Site " : "Rotation from Site 1 to Site ") +
              std::to_string(site) + " by Euler's angles: " + text);
}

void CFinputForm::mnurotatecoordinatesC4toC3_Click() {
    rotationBackupRule();
    const double b = analysis::magicAngle();
    if (!rotateBy(45, b, 0)) return;
    linePRINT(kHashes47);
    linePRINT("The coordinates frame for the RUV has been rotated from [001] to [111] axis with  Euler's angles: " +
              analysis::angleText(45, b, 0));
    linePRINT(kHashes47);
}

void CFinputForm::mnurotatecoordinatesC3toC4_Click() {
    rotationBackupRule();
    const double b = -analysis::magicAngle();
    // This undoes the [001] to [111] turn. The inverse of a rotation by (alpha, beta, gamma) is
    // (-gamma, -beta, -alpha), so (45, b, 0) becomes (0, -b, -45); the variable b here already
    // carries the minus sign.
    if (!rotateBy(0, b, -45)) return;
    linePRINT(kHashes47);
    linePRINT("The coordinates frame for the RUV has been rotated from [111] to [001] axis with  Euler's angles: " +
              analysis::angleText(0, b, -45));
    linePRINT(kHashes47);
}

// Finds the table row of the chosen k and q, derives from its two parts the angle about z that
// makes the imaginary part vanish, and turns the whole table by it. The other components with q
// not 0 therefore change as well.
void CFinputForm::mnurotatecoordinatesBkqzero_Click() {
    rotationBackupRule();
    std::string proposed;
    // Proposes k and q from the table. The loop does not stop at a hit, so the last row with an
    // imaginary part wins. The part is rounded to a whole number first, so 0.5 counts as zero and
    // 0.6 does not.
    if (complexcf->isChecked() && Grid1->Cols() > 4)
        for (int r = 1; r < Grid1->Rows(); ++r)
            if (vb::roundHalfEven(vb::Val(s(Grid1->TextMatrix(r, 4)))) != 0)
                proposed = vb::Trim(s(Grid1->TextMatrix(r, 1))) + " " + vb::Trim(s(Grid1->TextMatrix(r, 2)));
    std::string answer = platform::inputBox("Give values of k and q to set ImBkq=0 by rotation around the z-axis:",
                                            "Rotation to set ImBkq=0", proposed)
                             .value_or("");
    if (answer.empty()) return;
    // This form with blanks only serves the word count and the messages; the values themselves are
    // read from the untouched answer below.
    const std::string cleaned = vb::Replace(vb::Replace(answer, ",", " "), ";", " ");
    StrArray w = splitWords(cleaned);
    // Tested before the strict reading, so that a lone k gets a message that says q is needed as
    // well.
    if (w.size() < 2) {
        platform::msgBox("Need to provide both k and q value to rotate Im Bkq=0. Your input is just: " + answer);
        return;
    }
    // k and q, the whole answer, each a whole number.
    const core::BoxAnswer kq = core::readBox(kRotationKqBox, answer);
    if (!kq.ok) {
        platform::msgBox("Invalid input: " + kq.problem + ".");
        return;
    }
    const double kw = kq[0], qw = kq[1];
    // A turn by alpha about z multiplies Bkq by a phase of q times alpha. With q = 0 the phase
    // stays zero for any alpha, so no angle could change the imaginary part.
    if (qw == 0) {
        platform::msgBox("No need or impossible to rotate Im B" + answer + " to zero as it should be zero in itself!");
        return;
    }
    // Zero can stand for "not found" because row 0 is the header and the search starts at 1. If k
    // and q occur in more than one row, the last one is used.
    int found = 0;
    for (int r = 1; r < Grid1->Rows(); ++r)
        if (vb::Val(s(Grid1->TextMatrix(r, 1))) == kw && vb::Val(s(Grid1->TextMatrix(r, 2))) == qw) found = r;
    if (found == 0) {
        platform::msgBox("There is no ImB" + cleaned + " found to set it zero!");
        return;
    }
    double re = vb::Val(s(Grid1->TextMatrix(found, 3)));
    // In a real table there is no imaginary column to read, so the part is taken as zero.
    double im = form2complexcf->isChecked() && Grid1->Cols() > 4 ? vb::Val(s(Grid1->TextMatrix(found, 4))) : 0;
    // The angle of the Wybourne form (a Stevens imaginary column has the opposite sign).
    const int k = static_cast<int>(kw), qq = static_cast<int>(qw);
    // Rewrites re and im in place, with code 1 for Stevens, 2 for Unit and 0 for other
    // conventions. It takes the size of q, while the angle below needs q with its sign.
    input::toWybourneValue(ruvTag_ == "Stevens" ? 1 : ruvTag_ == "Unit" ? 2 : 0, k, std::abs(qq), re, im);
    // The phase shifts by q times alpha, so the needed turn is the phase of Bkq divided by q.
    // Equal re and im have a phase of 45 degrees; with q = 4 that takes a turn of 11.25 degrees in
    // size, give or take whole steps of 45.
    const double alpha = analysis::imBkqZeroAngle(re, im, qq);
    if (!rotateBy(alpha, 0, 0)) return;
    linePRINT(kHashes47);
    linePRINT("The coordinates frame for the RUV has been rotated by " + vb::Format(alpha, "###0.0####") +
              " deg. to set ImB" + cleaned + " = 0");
    linePRINT(kHashes47);
}

void CFinputForm::mnurotaterecovercfp_Click() {
    const ChangeMark mark(this);
    recovercfp();
    linePRINT("The coordinates frame for the RUV has been recovered to the initial one.");
}

// ---------------------------------------------------------------- invariants

bool CFinputForm::CalculateInvariantSk(const input::TextTable& gridx, double ECFsk2[7], double ECFskerr[7],
                                       double& sigmaCF, double& sigmaCFerr) {
    // The short form takes the convention and both modes from the form's present state. It suits a
    // table that comes from this form's own grid.
    return CalculateInvariantSk(gridx, s(ruvTag_), form2complexcf->isChecked(), form2cubiccf->isChecked(), ECFsk2,
                                ECFskerr, sigmaCF, sigmaCFerr);
}

// For a table whose convention and modes may differ from those shown on the form. The fold and the
// point group are not parameters: they are still read from the form, so they must fit the table
// passed in.
bool CFinputForm::CalculateInvariantSk(const input::TextTable& gridx, const std::string& convention, bool complexMode,
                                       bool cubicMode, double ECFsk2[7], double ECFskerr[7], double& sigmaCF,
                                       double& sigmaCFerr) {
    analysis::InvariantModes m;
    m.convention = convention;
    m.complexMode = complexMode;
    m.cubicMode = cubicMode;
    // Val reads leading digits and gives 0 for a text without any, so a bad fold is not refused
    // here, unlike in oneElectronCommand.
    m.fold = static_cast<int>(vb::Val(s(freeionpar[6]->text())));
    m.ptGroupNo = heldInputs().curPtGroup.ptGroupNo;
    std::string error;
    if (analysis::calculateInvariantSk(gridx, m, ECFsk2, ECFskerr, sigmaCF, sigmaCFerr, &error)) return true;
    platform::msgBox(error, platform::Buttons::OK, platform::Icon::Exclamation, "Error in calculation of CF invariants");
    return false;
}

void CFinputForm::mnucalculateCFstrength_Click() {
    double sk2[7] = {0, 0, 0, 0, 0, 0, 0}, err[7] = {0, 0, 0, 0, 0, 0, 0}, sigma = 0, sigmaErr = 0;
    // On false the reason has already been shown in a box, so no report is logged.
    if (!CalculateInvariantSk(Grid1->texts(), sk2, err, sigma, sigmaErr)) return;
    for (const std::string& l : analysis::invariantReport(s(Text1->text()), sk2, err, sigma, sigmaErr)) linePRINT(l);
}

// ---------------------------------------------------------------- calculators

void CFinputForm::mnucalculate3j_Click() { analysis::calc3jDialog(); }
void CFinputForm::mnucalculate6j_Click() { analysis::calc6jDialog(); }
void CFinputForm::mnucalculate9j_Click() { analysis::calc9jDialog(); }
void CFinputForm::mnucalculateCkLL_Click() { analysis::calcRMEckDialog(); }
void CFinputForm::mnucalculaterotationmatrix_Click() { analysis::rotationMatrixDialog(); }

// Serves two menu entries that share input and checks and part only at the end: true gives the
// matrix elements, false the crystal-field calculation.
void CFinputForm::oneElectronCommand(bool matrixElements) {
    // Fewer than two rows means a header with no parameters, so there is nothing to calculate.
    if (Grid1->Rows() < 2) return;
    const char* title = "One-electron crystal field calculation";
    analysis::OneElectronInput in;
    std::string error;
    const bool cplx = form2complexcf->isChecked();
    // Fills the input from the grid or explains in error why it cannot. The cubic mode, fold and
    // unit caption are added afterwards, and all must be set before oneElectronCheck.
    if (!analysis::oneElectronTable(Grid1->texts(), cplx, in, error)) {
        platform::msgBox(error, platform::Buttons::OK, platform::Icon::Exclamation, title);
        return;
    }
    in.cubicMode = form2cubiccf->isChecked();
    const std::string foldText = s(freeionpar[6]->text());
    // Needed because Val would quietly turn a text that is not a number into 0 or into its leading
    // digits, and the calculation would then run with a wrong fold.
    if (!vb::IsNumeric(foldText)) {
        platform::msgBox("The fold of symmetry \"" + foldText + "\" is not a number: nothing is calculated.",
                         platform::Buttons::OK, platform::Icon::Exclamation, title);
        return;
    }
    in.fold = vb::CInt(vb::Val(foldText));
    in.unitCaption = s(mnuoptionEunit->title());
    std::string answer =
        platform::inputBox("Give orbital qu. no. of the electron for crystal field calculation:", title, "3").value_or("");
    const auto lv = core::boxNumber(answer);
    // An answer that cannot be read as a number, or is too large for the 16-bit l, ends the
    // command without a message.
    if (!lv || std::fabs(*lv) >= 32768) return;
    // CInt rounds as in VB, with halves going to the even number: 2.5 gives 2, and 0.5 gives 0,
    // which the next test drops.
    const Int16 l = vb::CInt(*lv);
    if (l <= 0) return;
    if (!analysis::oneElectronCheck(l, in, error)) {
        platform::msgBox(error, platform::Buttons::OK, platform::Icon::Exclamation, title);
        return;
    }
    if (matrixElements) {
        analysis::OneElectronQRVME(l, in);
        return;
    }
    DMatrix A;
    DArray e;
    // The flag that decided how the table was read also picks the solver, so both treat the field
    // in the same form, complex or real.
    if (cplx) analysis::OneElectronQRVc(A, e, l, in);
    else analysis::OneElectronQRV(A, e, l, in);
}

void CFinputForm::mnuCalculateOneEQrv_Click() { oneElectronCommand(false); }
void CFinputForm::oneElectronHamME_Click() { oneElectronCommand(true); }

namespace {
// Gathers the form's present entries into one input that both electrostatic reports share, so the
// reports need not touch the window's controls.
analysis::EsInput esInput(CFinputForm* w) {
    analysis::EsInput in;
    in.N = input::nElectronsInput;
    in.type = w->Combo1->currentIndex();
    in.t2prime = w->mnuoptionsT2p->isChecked();
    // The four boxes pair with rows 0 to 3 of GridFIP, value in column 1, so that grid is read
    // from its first row with no header skipped.
    for (int i = 0; i <= 3; ++i) {
        in.boxes[i] = s(w->freeionpar[i]->text());
        in.fip[i] = s(w->GridFIP->TextMatrix(i, 1));
    }
    // Grid2 does have a header, so its rows 1 to 4 go to the same indices of minor and element 0
    // is not set here.
    for (int i = 1; i <= 4; ++i) in.minor[i] = s(w->Grid2->TextMatrix(i, 2));
    in.alphaName = s(w->Grid2->TextMatrix(1, 1));
    in.ionText = s(w->Text1->text());
    return in;
}
}  // namespace

void CFinputForm::mnucalculateESstrength_Click() {
    // refreshN runs first because esInput copies the electron count from nElectronsInput; when it
    // returns false, no report is made.
    if (refreshN()) analysis::esStrengthReport(esInput(this));
}
void CFinputForm::mnufunctionsorthESP_Click() {
    if (refreshN()) analysis::orthonormalEsReport(esInput(this));
}
