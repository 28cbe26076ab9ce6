// cfinput_conversions.cpp - the input window's commands that rewrite its tables: crystal-
// field conventions, cubic approximations, energy units, T2/T2', orthogonal electrostatic
// parameters and the Log Book listing of all crystal-field parameters.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <cmath>

#include "core/logbook.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "input/cfinputform.h"
#include "input/model/cfconventions.h"
#include "input/model/cubicapprox.h"
#include "input/model/energyunits.h"
#include "input/model/estransforms.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "input/model/showallruv.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }
}  // namespace

// ---------------------------------------------------------------- T2 / T2'

void CFinputForm::T2changed(bool ichecked) {
    // A box that holds no whole count leaves the count taken last.
    if (electronCountProblem().empty())
        input::nElectronsInput = static_cast<Int16>(input::readParWhole(s(freeionpar[5]->text())).value);
    // The count has already been renewed when it is tested here. With 2 or 12 electrons the call
    // ends with the check mark, the row label and the values unchanged.
    Int16 N = input::nElectronsInput;
    if (N < 3 || N > 11) return;
    mnuoptionsT2p->setChecked(ichecked);
    // Truth is held as -1 here, not 1, and applyParameterSet writes the same two values.
    input::useT2prime = ichecked ? -1 : 0;
    if (Grid2->Rows() > 4) Grid2->setTextMatrix(4, 1, ichecked ? "T2'" : "T2 ");
    StrArray box(0, 3);
    for (int j = 1; j <= 3; ++j) box(j) = s(freeionpar[j]->text());
    // Row 4 is the T2 row, after the header and three others. A shorter table hands over an empty
    // text.
    std::string t2 = Grid2->Rows() > 4 ? s(Grid2->TextMatrix(4, 2)) : "";
    // Elements 1 to 3 of box stand for the boxes of the same index. They are written back only
    // when the helper reports a change, and then only where the text differs.
    if (input::t2SwitchValues(box, t2, N, s(combo1Tag_), ichecked))
        for (int j = 1; j <= 3; ++j)
            if (freeionpar[j]->text() != q(box(j))) freeionpar[j]->setText(q(box(j)));
    Combo1_Click();
}

// ---------------------------------------------------------------- energy units

void CFinputForm::setUnit(int code) {
    // The tables in the old unit are now read in the new one; a table that a conversion of
    // its own has put in another unit keeps it.
    const double was = unitOfWord();
    // With the word at unit 1 and table factors F1, F3, F1, setUnit(2) leaves F2, F3, F2. No
    // number in a table changes. The old factor has to be taken before eunitTag_ is rewritten
    // below, since unitOfWord reads that tag.
    for (double& u : tableUnit_)
        if (input::sameUnit(u, was)) u = input::unitFactor(code);
    for (int u = 1; u <= 4; ++u) mnuoptionEunitItem[u]->setChecked(u == code);
    mnuoptionEunit->setTitle(q(input::unitMenuCaption(code)));
    Grid2->setTextMatrix(0, 2, q(input::unitValueHeader(code)));
    eunitTag_ = QString::number(code);
    input::energyUnitFactor = input::unitFactor(code);
}

// The unit word is kept as text in eunitTag_, and its factor is worked out from there at each
// call, so no second copy can fall out of step.
double CFinputForm::unitOfWord() const { return input::unitFactor(static_cast<int>(vb::Val(s(eunitTag_)))); }

// Declares all three tables to be in the unit of the word without touching a number. It is right
// only when the values were just read in that unit, as at the end of applyParameterSet.
void CFinputForm::settleTableUnits() { tableUnit_.fill(unitOfWord()); }

// Returns true when the caller may go on: at once if the three factors agree with the word,
// otherwise after the user accepted a repair. If all tables share one known unit, the word is
// changed to it; if not, the tables that differ are converted back. checkcfptable calls this
// before it copies the tables, because a conversion rewrites them.
bool CFinputForm::tablesInOneUnit() {
    const int word = static_cast<int>(vb::Val(s(eunitTag_)));
    const double wordFactor = input::unitFactor(word);
    static const char* const names[] = {"the major free-ion table", "the minor free-ion table", "the crystal field table"};
    std::vector<int> off;
    for (int t = 0; t < 3; ++t)
        if (!input::sameUnit(tableUnit_[t], wordFactor)) off.push_back(t);
    if (off.empty()) return true;
    auto unitText = [](double f) {
        // A result of 0 means that the factor is none of the four. That can happen when one table
        // is converted twice in the same direction: its factor is then multiplied by the unit
        // factor two times.
        const int c = input::unitOfFactor(f);
        return c ? input::unitName(c)
                 : "none of the four units (one number is " + formatField(f, "0.0#####", 0) + " cm^-1)";
    };
    std::string held;
    for (int t = 0; t < 3; ++t) held += std::string(t ? ",\r" : "") + names[t] + " holds " + unitText(tableUnit_[t]);
    const bool agree = input::sameUnit(tableUnit_[0], tableUnit_[1]) && input::sameUnit(tableUnit_[1], tableUnit_[2]);
    // Stays 0 when the tables disagree, and also when they agree on a factor outside the four
    // units. Both cases lead to the conversion.
    const int common = agree ? input::unitOfFactor(tableUnit_[0]) : 0;
    std::string offered;
    if (common) {
        offered = "Yes sets the energy unit to " + input::unitName(common);
    } else {
        offered = "Yes converts ";
        // Three entries are joined as "A, B and C": nothing before the first, a comma before the
        // second, and " and " before the last, where i + 1 equals the size.
        for (std::size_t i = 0; i < off.size(); ++i)
            offered += std::string(i == 0 ? "" : i + 1 == off.size() ? " and " : ", ") + names[off[i]];
        offered += " back to " + input::unitName(word);
    }
    const platform::Answer a = platform::msgBox(
        "The tables are not all in the energy unit of the parameters (Options > " + input::unitMenuCaption(word) +
            "):\r" + held + ".\r" + offered + " and goes on; No stops: nothing is saved or run.",
        platform::Buttons::YesNo, platform::Icon::Exclamation, "Energy unit");
    if (a != platform::Answer::Yes) return false;
    if (common) {
        // No table is at the word's old factor in this case, so setUnit leaves the three table
        // factors alone and changes the word and its captions.
        setUnit(common);
        return true;
    }
    const ChangeMark mark(this);
    for (int t : off) {
        // A table factor of 8 and a word factor of 2 give f = 4: one of the table's units is four
        // of the word's. The EUC methods divide the table factor by f, so 8 becomes 2, the factor
        // of the word.
        const double f = tableUnit_[t] / wordFactor;
        if (t == kCfTable) EUCcfp(f);
        if (t == kMajorTable) EUCmajorFI(f);
        if (t == kMinorTable) {
            EUCminorFI(f);
            // A conversion of the minor table alone has put the name of its own unit into this
            // header, so the word's name is put back.
            Grid2->setTextMatrix(0, 2, q(input::unitValueHeader(word)));
        }
    }
    return true;
}

// The four unit items change what the numbers are taken to mean, not the numbers. Converting
// values goes through energyUnitConversion.
void CFinputForm::mnuoptionEunit1_Click() { setUnit(1); }
void CFinputForm::mnuoptionEunit2_Click() { setUnit(2); }
void CFinputForm::mnuoptionEunit3_Click() { setUnit(3); }
void CFinputForm::mnuoptionEunit4_Click() { setUnit(4); }

// The three EUC methods keep one invariant: a number times its table's factor stays the same
// energy. The values are scaled by f and the factor is divided by f, so the two steps must stay
// together.
void CFinputForm::EUCcfp(double f) {
    input::TextTable t = Grid1->texts();
    input::scaleCfTable(t, f);
    Grid1->setTexts(t);
    tableUnit_[kCfTable] /= f;
}

void CFinputForm::EUCminorFI(double f) {
    // Row 0 is the header and is left out. The callers renew the unit name in it, directly or
    // through setUnit.
    for (int r = 1; r < Grid2->Rows(); ++r)
        Grid2->setTextMatrix(r, 2, q(input::scaleMinorEnergyText(s(Grid2->TextMatrix(r, 2)), f, r)));
    tableUnit_[kMinorTable] /= f;
}

void CFinputForm::EUCmajorFI(double f) {
    // This table has no header, so rows 0 to 4 match boxes 0 to 4. Both get the same text, because
    // the user sees the grid while the parameter file is written from the boxes.
    for (int r = 0; r < 5; ++r) {
        QString t = q(input::scaleEnergyText(s(GridFIP->TextMatrix(r, 1)), f));
        GridFIP->setTextMatrix(r, 1, t);
        freeionpar[r]->setText(t);
    }
    tableUnit_[kMajorTable] /= f;
}

// The argument which selects the major (1), minor (2) or crystal-field table (3); other values
// convert all three and the unit word. One of from and to must be unit 1, since the factor is
// built from the other one alone.
void CFinputForm::energyUnitConversion(int from, int to, int which) {
    const ChangeMark mark(this);
    const int unit = from == 1 ? to : from;
    // With a unit factor of 8, going from unit 1 turns 16 into 2 by f = 1/8, and going back turns
    // 2 into 16 by f = 8.
    const double f = from == 1 ? 1.0 / input::unitFactor(to) : input::unitFactor(from);
    // Converting a single table leaves the unit word as it was. The difference stays recorded in
    // tableUnit_, where tablesInOneUnit finds it before a save.
    if (which == 3) return EUCcfp(f);
    if (which == 1) return EUCmajorFI(f);
    if (which == 2) {
        EUCminorFI(f);
        Grid2->setTextMatrix(0, 2, q(input::unitValueHeader(to)));
        return;
    }
    // Going from unit 1 to unit 2 or 3 runs without a question. Going to unit 4, or from another
    // unit, asks first.
    bool asks = !(from == 1 && (to == 2 || to == 3));
    if (asks) {
        static const char* names[] = {"", "cm^-1 (or kayser)", "meV", "K", "mRy"};
        std::string sentence = std::string("You are going to convert the energy unit from ") + names[from] + " to " +
                               names[to] + ".";
        platform::Answer a = platform::msgBox(
            sentence + "\rYou may click No button to change unit name only without conversion of parameter values.",
            platform::Buttons::YesNoCancel, platform::Icon::Question, "Conversion of energy unit");
        if (a == platform::Answer::Cancel) return;
        if (a == platform::Answer::No) return setUnit(to);
    }
    (void)unit;
    // The tables are converted before setUnit. Going from factor 1 to factor 8, each table is
    // already at 8 when setUnit looks for tables at the old factor, so it changes none of them. In
    // the other order setUnit would move them to 8 and the conversion would then make that 64.
    EUCcfp(f);
    EUCminorFI(f);
    EUCmajorFI(f);
    setUnit(to);
}

// ---------------------------------------------------------------- conventions

void CFinputForm::writeCfTableKeepMode(const input::TextTable& t) { Grid1->setTexts(t); }

// The conventions are numbered 0 for Wybourne, 1 for Stevens and 2 for unit operators. The
// conversion works on a copy that includes the header row, so the new convention is set after the
// copy has been written back.
void CFinputForm::mnuconvertCkq2Ukq_Click() {
    const ChangeMark mark(this);
    input::TextTable t = Grid1->texts();
    input::convertWybourneToUnit(t, form2complexcf->isChecked());
    writeCfTableKeepMode(t);
    setcfpconvention(2);
}

void CFinputForm::mnuconvertUkq2Ckq_Click() {
    const ChangeMark mark(this);
    input::TextTable t = Grid1->texts();
    input::convertUnitToWybourne(t, form2complexcf->isChecked());
    writeCfTableKeepMode(t);
    setcfpconvention(0);
}

// On refusal the grid is untouched, because the conversion works on a copy. The convention mark is
// left to the caller, which sets it only after true.
bool CFinputForm::cfpconvertStevens2Wybourne() {
    input::TextTable t = Grid1->texts();
    if (!input::convertStevensToWybourne(t, form2complexcf->isChecked())) return false;
    writeCfTableKeepMode(t);
    return true;
}

bool CFinputForm::cfpconvertwybourne2stevens() {
    input::TextTable t = Grid1->texts();
    if (!input::convertWybourneToStevens(t, form2complexcf->isChecked())) return false;
    writeCfTableKeepMode(t);
    return true;
}

void CFinputForm::mnuconvertwybourne2stevens_Click() {
    const ChangeMark mark(this);
    // The mark follows the table: a refused conversion changes neither, so values and convention
    // stay in agreement.
    if (cfpconvertwybourne2stevens()) setcfpconvention(1);
}

void CFinputForm::mnuconvertstevens_Click() {
    const ChangeMark mark(this);
    if (cfpconvertStevens2Wybourne()) setcfpconvention(0);
}

// ---------------------------------------------------------------- cubic approximations

void CFinputForm::cubicApprox(bool alongC3) {
    const ChangeMark mark(this);
    input::TextTable t = Grid1->texts();
    int convention = ruvTag_ == "Stevens" ? 1 : ruvTag_ == "Unit" ? 2 : 0;
    double s4, s6;
    input::cubicSigns(t, s4, s6);
    // The signs are read from the table's own values; a Stevens or unit table keeps the sign
    // of B40 and B60 through the positive factors c_k and the signs of <3||C(k)||3>.
    if (convention == 2) {
        // Only the sign of the factor matters here. If the factor for rank 6 is negative, a
        // negative s6 becomes positive, the sign the parameter has in the Wybourne convention.
        s4 *= input::unitOperatorFactor(4) > 0 ? 1 : -1;
        s6 *= input::unitOperatorFactor(6) > 0 ? 1 : -1;
    }
    input::Invariants inv;
    double sigma = 0, sigmaErr = 0;
    if (!CalculateInvariantSk(t, inv.sk2, inv.skerr, sigma, sigmaErr)) return;   // the table stays
    // The new set depends on the old table only through its invariants and the two signs, so both
    // must be taken before the rows are overwritten below.
    input::CubicSet c = input::cubicSetFromInvariants(inv, s4, s6, alongC3);
    std::string report = input::cubicReport(c);
    // The report goes to the Log Book before the question, so it stays there when the set is not
    // adopted. No and Cancel both leave the table as it is.
    linePRINT(std::string(39, '#'));
    linePRINT(report);
    if (platform::msgBox(report + "\rAdopt the above crystal field parameters?", platform::Buttons::YesNoCancel,
                         platform::Icon::Question, "Cubic approx. of RUV") != platform::Answer::Yes)
        return;
    // The adopted B40 and B60 are real Wybourne parameters: the table is put into that
    // convention and the real layout, so that values and marks agree.
    bool wasLoading = loading_;
    // The flag is put back to its earlier value rather than to false, so that a caller that is
    // itself loading stays in that state.
    loading_ = true;
    setComplex(false);
    loading_ = wasLoading;
    Grid1->setRows(3);
    // Clears every value column of the two remaining rows, so that no imaginary or correlation
    // value of the old table stays beside B40 and B60. The column counter hides the cubic set c
    // inside this loop only.
    for (int r = 1; r < 3; ++r)
        for (int c = 3; c < Grid1->Cols(); ++c) Grid1->setTextMatrix(r, c, "");
    setcfpconvention(0);
    Grid1->setTextMatrix(1, 0, "1");
    Grid1->setTextMatrix(1, 1, "4");
    Grid1->setTextMatrix(1, 2, "0");
    Grid1->setTextMatrix(1, 3, q(input::cubicAdoptedText(c.B40, c.dB40)));
    Grid1->setTextMatrix(2, 0, "2");
    Grid1->setTextMatrix(2, 1, "6");
    Grid1->setTextMatrix(2, 2, "0");
    Grid1->setTextMatrix(2, 3, q(input::cubicAdoptedText(c.B60, c.dB60)));
    // The fold follows the chosen axis: 3 along C3, 4 along C4.
    freeionpar[6]->setText(alongC3 ? "3" : "4");
    if (!form2cubiccf->isChecked()) form2cubiccf_Click();
}

void CFinputForm::mnuCubicApproxCFPC3_Click() { cubicApprox(true); }
void CFinputForm::mnuCubicApproxCFPC4_Click() { cubicApprox(false); }

// ---------------------------------------------------------------- orthogonal parameters

namespace {
// Old primes are removed first, so repeated use does not pile them up: "E^1 " and "E^1' " both
// give "E^1' ".
QString primed(const QString& caption) {
    QString c = caption;
    c.remove('\'');
    return q(vb::RTrim(s(c))) + "' ";
}
}  // namespace

namespace {
// The electrostatic transforms combine rows of both free-ion tables (Eav and the E^k or F^k
// of the major table with alpha, beta, gamma and T2 of the minor one): the minor rows are read
// in the unit the major table holds and written back in their own, so that a table converted
// alone mixes no numbers of two units. Where the two agree the texts pass as they are.
double minorPerMajor(const CFinputForm& w) {
    // With a minor factor of 8 and a major factor of 2 the result is 4, by which a minor value is
    // scaled to stand in the major table's unit. Units that agree give exactly 1.0, which the two
    // helpers below test for.
    const double minor = w.tableUnit(CFinputForm::kMinorTable), major = w.tableUnit(CFinputForm::kMajorTable);
    return input::sameUnit(minor, major) ? 1.0 : minor / major;
}
std::string minorInMajorUnit(const CFinputForm& w, int row) {
    const std::string t = s(w.Grid2->TextMatrix(row, 2));
    const double f = minorPerMajor(w);
    return f == 1.0 ? t : input::scaleMinorEnergyText(t, f, row);
}
std::string minorFromMajorUnit(const CFinputForm& w, const std::string& text, int row) {
    const double f = minorPerMajor(w);
    return f == 1.0 ? text : input::scaleMinorEnergyText(text, 1.0 / f, row);
}
}  // namespace

void CFinputForm::mnuoptionsracah2ortho_Click() {
    const ChangeMark mark(this);
    if (!refreshN()) return;
    Int16 N = input::nElectronsInput;
    DMatrix M;
    input::esTransformMatrix(M, N, static_cast<Int16>(Combo1->currentIndex()), mnuoptionsT2p->isChecked());
    // All three transforms use this layout, counted from 1: elements 1 to 3 are major rows 1 to 3,
    // 4 to 6 are minor rows 1 to 3, 7 is minor row 4, and 8 is major row 0.
    StrArray x(1, 8), y(1, 8);
    for (int i = 1; i <= 3; ++i) x(i) = s(GridFIP->TextMatrix(i, 1));
    for (int i = 1; i <= 3; ++i) x(i + 3) = minorInMajorUnit(*this, i);
    x(7) = minorInMajorUnit(*this, 4);
    x(8) = s(GridFIP->TextMatrix(0, 1));
    transformWithErrors(y, x, M, 3, "#####.##", "##.###");
    linePRINT(std::string(75, '#'));
    linePRINT("Conversion of two-particle electrostatic interaction parameters for the orthogonalised operators:");
    // The results are logged before the question, whatever the answer. Element 7 is neither listed
    // nor written back, so minor row 4 keeps its text.
    linePRINT(s(GridFIP->TextMatrix(0, 0)) + "\t" + y(8));
    for (int i = 1; i <= 3; ++i) linePRINT(s(GridFIP->TextMatrix(i, 0)) + "\t" + y(i));
    for (int i = 1; i <= 3; ++i) linePRINT(s(Grid2->TextMatrix(i, 1)) + "\t" + y(i + 3));
    if (platform::msgBox("Two-particle electrostatic interaction parameters for the orthogonalised operators have been "
                         "converted into the Logbook.\rAdopt them into this input form?\rWarning - They are not "
                         "suitable input parameters for this package!",
                         platform::Buttons::YesNoCancel, platform::Icon::Exclamation,
                         "Conversion of two-particle electrostatic interaction parameters") != platform::Answer::Yes)
        return;
    // The orthogonal values are shown in the tables only: the committed values in the boxes,
    // which the parameter file and the calculations take, are not replaced by them.
    combo1Tag_ = QString::number(Combo1->currentIndex());
    {
        QSignalBlocker b(Combo1);
        Combo1->setCurrentIndex(0);
    }
    for (int i = 1; i <= 3; ++i) {
        GridFIP->setTextMatrix(i, 1, q(y(i)));
        GridFIP->setTextMatrix(i, 0, primed(GridFIP->TextMatrix(i, 0)));
        fiplabel[i] = GridFIP->TextMatrix(i, 0);
        Grid2->setTextMatrix(i, 2, q(minorFromMajorUnit(*this, y(i + 3), i)));
        Grid2->setTextMatrix(i, 1, primed(Grid2->TextMatrix(i, 1)));
    }
    GridFIP->setTextMatrix(0, 1, q(y(8)));
    GridFIP->setTextMatrix(0, 0, primed(GridFIP->TextMatrix(0, 0)));
    mnuoptionsT2p->setChecked(true);
    // From here on checkcfptable refuses to save, until one of the two back conversions or the
    // loading of a parameter set clears the flag.
    orthogonalShown_ = true;
}

void CFinputForm::mnuoptionracah2conventional_Click() {
    const ChangeMark mark(this);
    if (!refreshN()) return;
    DMatrix B;
    input::orthoToConventionalEkMatrix(B, input::nElectronsInput);
    StrArray x(1, 8), y(1, 8);
    for (int i = 1; i <= 3; ++i) x(i) = s(GridFIP->TextMatrix(i, 1));
    for (int i = 1; i <= 3; ++i) x(i + 3) = minorInMajorUnit(*this, i);
    x(7) = minorInMajorUnit(*this, 4);
    x(8) = s(GridFIP->TextMatrix(0, 1));
    transformWithErrors(y, x, B, 3, "#####.##", "##.###");
    combo1Tag_ = QString::number(Combo1->currentIndex());
    for (int i = 1; i <= 3; ++i) {
        GridFIP->setTextMatrix(i, 1, q(y(i)));
        // Unlike the conversion to orthogonal values, this one also writes the boxes: conventional
        // values are valid input, and the parameter file is written from the boxes.
        freeionpar[i]->setText(q(y(i)));
        GridFIP->setTextMatrix(i, 0, GridFIP->TextMatrix(i, 0).remove('\''));
        fiplabel[i] = GridFIP->TextMatrix(i, 0);
        Grid2->setTextMatrix(i, 1, Grid2->TextMatrix(i, 1).remove('\''));
        Grid2->setTextMatrix(i, 2, q(minorFromMajorUnit(*this, y(i + 3), i)));
    }
    GridFIP->setTextMatrix(0, 1, q(y(8)));
    freeionpar[0]->setText(q(y(8)));
    // Major row 4 takes no part in the transform. Its shown text is copied so that grid and box
    // agree.
    freeionpar[4]->setText(GridFIP->TextMatrix(4, 1));
    GridFIP->setTextMatrix(4, 0, GridFIP->TextMatrix(4, 0).remove('\''));
    Grid2->setTextMatrix(4, 1, Grid2->TextMatrix(4, 1).remove('\''));
    combo1Tag_ = QString::number(Combo1->currentIndex());
    mnuoptionsT2p->setChecked(false);
    orthogonalShown_ = false;
}

// Works like the E^k conversion with another matrix, but also ends on another parameter type:
// entry 2 of the combo is selected once the values are in place.
void CFinputForm::mnuoptionracah2conventionalFk_Click() {
    const ChangeMark mark(this);
    if (!refreshN()) return;
    DMatrix C;
    input::orthoToConventionalFkMatrix(C, input::nElectronsInput);
    StrArray x(1, 8), y(1, 8);
    for (int i = 1; i <= 3; ++i) x(i) = s(GridFIP->TextMatrix(i, 1));
    for (int i = 1; i <= 3; ++i) x(i + 3) = minorInMajorUnit(*this, i);
    x(7) = minorInMajorUnit(*this, 4);
    x(8) = s(GridFIP->TextMatrix(0, 1));
    transformWithErrors(y, x, C, 3, "#####.##", "##.###");
    for (int i = 1; i <= 3; ++i) {
        GridFIP->setTextMatrix(i, 1, q(y(i)));
        freeionpar[i]->setText(q(y(i)));
        GridFIP->setTextMatrix(i, 0, GridFIP->TextMatrix(i, 0).remove('\''));
        Grid2->setTextMatrix(i, 1, Grid2->TextMatrix(i, 1).remove('\''));
        Grid2->setTextMatrix(i, 2, q(minorFromMajorUnit(*this, y(i + 3), i)));
    }
    GridFIP->setTextMatrix(0, 1, q(y(8)));
    freeionpar[0]->setText(q(y(8)));
    freeionpar[4]->setText(GridFIP->TextMatrix(4, 1));
    Grid2->setTextMatrix(4, 1, Grid2->TextMatrix(4, 1).remove('\''));
    mnuoptionsT2p->setChecked(false);
    orthogonalShown_ = false;
    combo1Tag_ = "2";
    // A combo box signals a change only when the index really changes. If entry 2 is already
    // chosen, the handler is therefore called directly.
    if (Combo1->currentIndex() != 2) Combo1->setCurrentIndex(2);
    else Combo1_Click();
}

// ---------------------------------------------------------------- all parameters

void CFinputForm::mnuShowAllRUV_Click() {
    // Reads the window without changing it. The group number comes from the held inputs, the fold
    // from its box.
    std::string block = input::showAllRuvText(Grid1->texts(), s(Text1->text()), form2complexcf->isChecked(),
                                              form2cubiccf->isChecked(), heldInputs().curPtGroup.ptGroupNo,
                                              static_cast<int>(vb::Val(s(freeionpar[6]->text()))));
    linePRINT(std::string(39, '#'));
    linePRINT(block);
    linePRINT(std::string(39, '#'));
}
