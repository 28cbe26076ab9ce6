// cfinput_files.cpp - the input window's parameter files: loading (.par), saving with the
// check of the tables, the catalogue log cfpfile.log in the user's data folder, and the import of .ruv lists.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <filesystem>
#include <sstream>

#include "core/cfrank.h"
#include "core/logbook.h"
#include "platform/atomicfile.h"
#include "core/clocktext.h"
#include "core/uncertainty.h"
#include "fitting/fitset.h"
#include "session/heldinputs.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "input/model/ruvimport.h"
#include "input/model/splitlineitems.h"
#include "core/inputchecks.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/savenames.h"
#include "platform/vbtext.h"
#include "shell/settings.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }
}  // namespace

// ---------------------------------------------------------------- loading

bool CFinputForm::loadparfile(const QString& path) {
    // The file is read into a separate set, and the window is touched only when that set is
    // complete. A failure is reported with its reason; a status that is neither failed nor
    // complete returns false without a message.
    input::ParameterSet ps;
    input::ParReadResult r = input::readParameterFile(s(path), ps);
    if (r.status == input::ParReadStatus::Failed) platform::msgBox(r.error);
    if (r.status != input::ParReadStatus::Complete) return false;   // the window keeps its state
    applyParameterSet(ps);
    return true;
}

// Puts a whole set into the window in a fixed order: texts and free-ion values, the crystal-field
// table, then the options, which are reset first and switched on as the file says. loading_ stays
// true throughout. The handlers that depend on several values are run near the end, when those are
// in place.
void CFinputForm::applyParameterSet(const input::ParameterSet& ps) {
    loading_ = true;
    orthogonalShown_ = false;
    Text1->setText(q(ps.ionText));
    checkedIonText_ = Text1->text();
    // Every box shows what the file just read holds: an ion line without "{...}" has no
    // features, a value line without a label carries the standard label of its row.
    Text3->setText(ps.featuresRead ? q(ps.features) : QString());
    ionLineRest_ = ps.ionLineRest;
    Text2->setText(q(ps.reference));
    for (QLineEdit* t : {Text1, Text2, Text3}) t->setCursorPosition(0);
    {
        // The signal is held back because the other values are not there yet. Combo1_Click is
        // called once near the end instead.
        QSignalBlocker b(Combo1);
        Combo1->setCurrentIndex(ps.esType);
    }
    combo1Tag_ = QString::number(ps.esType);
    for (int j = 0; j < 5; ++j) {
        fiplabel[j] = ps.majorLabelRead[j] ? q(ps.majorLabels[j]) : q(input::majorLabelDefault(ps.esType, j));
        freeionpar[j]->setText(q(ps.majorValues[j]));
    }
    if (ps.version == 1)
        linePRINT("## Version #1 parameter file: its first free-ion value (E^0 or Eav) is read as 0.");
    // The boxes share one numbering with fiplabel: 0 to 4 are the major values, 5 the electron
    // count and 6 the fold of the symmetry axis.
    freeionpar[5]->setText(q(ps.electronsText));
    freeionpar[6]->setText(q(ps.foldText));
    input::nElectronsInput = vb::CInt(vb::Val(ps.electronsText));
    // Other free-ion parameters.
    Grid2->setRows(static_cast<int>(ps.minorValues.size()) + 1);
    // Entry i goes into row i + 1, below the header. A value without a name gets the name that
    // belongs to its position.
    for (int i = 0; i < static_cast<int>(ps.minorValues.size()); ++i) {
        Grid2->setTextMatrix(i + 1, 0, QString::number(i + 1));
        Grid2->setTextMatrix(i + 1, 1, q(ps.minorNames[i].empty() ? input::minorPositionName(i + 1) : ps.minorNames[i]));
        Grid2->setTextMatrix(i + 1, 2, q(ps.minorValues[i]));
        Grid2->setCellAlignment(i + 1, 1, Qt::AlignRight | Qt::AlignVCenter);
        Grid2->setCellAlignment(i + 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    }
    bool t2p = Grid2->Rows() > 4 && Grid2->TextMatrix(4, 1).contains("T2'");
    mnuoptionsT2p->setChecked(t2p);
    input::useT2prime = t2p ? -1 : 0;
    // Crystal field.
    if (heldInputs().useCCF) {   // correlation off first, so the columns follow the file
        Checkccf->setChecked(false);
        holdInput([](RunInputs& in) { in.useCCF = 0; });
        mnuoptionsccf->setChecked(false);
    }
    // The table is brought back to the real layout of number, k, q and value before rows are
    // filled. A complex file then switches to the layout with the imaginary part in column 4.
    setComplex(false);
    Grid1->setRows(static_cast<int>(ps.cf.size()) + 1);
    Grid1->setCols(4);
    if (ps.complexCF) setComplex(true);
    for (int j = 0; j < static_cast<int>(ps.cf.size()); ++j) {
        const input::CfRowText& c = ps.cf[j];
        Grid1->setTextMatrix(j + 1, 0, QString::number(j + 1));
        Grid1->setTextMatrix(j + 1, 1, q(c.k));
        Grid1->setTextMatrix(j + 1, 2, q(c.q));
        Grid1->setTextMatrix(j + 1, 3, q(c.re));
        Grid1->setTextMatrix(j + 1, 4, c.hasIm ? q(c.im) : "");
    }
    // Taken before correlation columns are filled, so the backup holds the crystal-field rows
    // alone.
    ruvBackup_ = Grid1->texts();
    setcfpconvention(ps.convention);
    // Options off, then on as the option line says.
    for (QCheckBox* b : {Checkofipone, Checkwrongrankss, Checknoss, Checkusezic, Checkactualshell}) b->setChecked(false);
    mnuoptionsT2p->setChecked(false);
    mnuoptionstruncation->setChecked(false);
    holdSetting([] { fitSet().highestlevel = 0; });
    if (form2cubiccf->isChecked() || cubiccf->isChecked()) {
        form2cubiccf->setChecked(false);
        QSignalBlocker b(cubiccf);
        cubiccf->setChecked(false);
    }
    // Unit 1 is the start for every file, and a file that names a higher unit replaces it below.
    // The values are not converted: they are taken as already written in the unit the file names.
    setUnit(1);
    if (ps.hasOptionLine) {
        Checkofipone->setChecked(ps.opimkpk);
        Checkwrongrankss->setChecked(ps.wrongrankss);
        Checknoss->setChecked(ps.noss);
        Checkusezic->setChecked(ps.usezic);
        if (ps.eunit > 1) setUnit(ps.eunit);
        Checkactualshell->setChecked(ps.actualshell);
        if (ps.t2correction) {
            if (ps.version == 1) {
                // The mark was switched off above, so this turns it on before the handler is
                // called, as a click would. For other versions the mark is set without running the
                // handler.
                mnuoptionsT2p->setChecked(!mnuoptionsT2p->isChecked());
                mnuoptionsT2p_Click();
            }
            mnuoptionsT2p->setChecked(true);
        }
        // The handler of a notation runs only if its item is not yet checked, so a notation
        // already in force is not selected a second time.
        for (Int16 n : ps.olderNotations) {
            if (n == 2 && !mnuIRkoster->isChecked()) mnuIRkoster_Click();
            if (n == 1 && !mnuIRmuliken->isChecked()) mnuIRmuliken_Click();
            if (n == 3 && !mnuIRuser->isChecked()) mnuIRuser_Click();
            if (n == 4 && !mnuIRcqn->isChecked()) mnuIRcqn_Click();
        }
        if (ps.irnotation > 0) {
            // The stored number is set before the matching handler runs. This comes after the
            // older notations, so the file's own notation word has the last say; 1 and values
            // outside 2 to 4 take the default branch.
            holdInput([n = ps.irnotation](RunInputs& in) { in.curPtGroup.irnotation = n; });
            switch (ps.irnotation) {
                case 2: mnuIRkoster_Click(); break;
                case 3: mnuIRuser_Click(); break;
                case 4: mnuIRcqn_Click(); break;
                default: mnuIRmuliken_Click(); break;
            }
        }
        ptgpTag_ = "0";
        // The number in the file is one more than the combo index: index 0 is written as 1, and no
        // selection, index -1, as 0. Selecting 0 therefore clears the group, and a negative number
        // means that the file names none.
        if (ps.ptgp >= 0) selectGroup(ps.ptgp, false);
        else if (ptgpCombo->currentIndex() >= 0) selectGroup(0, false);   // no "/ptgp=": no group, as at a fresh start
        if (ptgpTag_ == "0") ptgpTag_ = "1";
        // The cubic mode as the calculation reads the file: "/cubiccf" and nothing else, for
        // any group (selecting the group above switched it off), so that the set saved again
        // runs as the file did.
        {
            QSignalBlocker b(cubiccf);
            cubiccf->setChecked(ps.cubiccf);
        }
        form2cubiccf->setChecked(ps.cubiccf);
        // A value of -1 stands for no truncation, as currentParameterSet writes it, so 0 still
        // counts as a given multiplicity.
        if (ps.spinmmin >= 0) {
            mnuoptionstruncation->setChecked(true);
            truncationTag_ = QString::number(ps.spinmmin);
            mnuoptionstruncation->setText("Min spin multiplicity: " + truncationTag_);
        } else {
            truncationTag_ = "0";
            mnuoptionstruncation->setText("Truncation of LS basis");
        }
        // The type is reset and its handler run before the file's word is looked at, so nothing of
        // an earlier correlation setting carries over.
        ccftypeCombo->setCurrentIndex(0);
        ccftypeCombo_Change();
        if (!ps.ccfWordPresent) {
            sccfText->clear();
            sccfText->hide();
            holdInput([](RunInputs& in) { in.useCCF = 0; });
        } else {
            Checkccf->setChecked(true);
            ccftypeCombo->show();
            sccfText->setText(q(ps.sccfText));
            {
                // The signal is blocked so that the handler runs once, by the direct call below,
                // and not a second time through the change of index.
                QSignalBlocker b(ccftypeCombo);
                ccftypeCombo->setCurrentIndex(ps.ccfType);
            }
            ccftypeCombo_Change();
            if (ps.ccfType == 0) Checkccf->setChecked(false);
            sccfText->setVisible(true);
            // The text is written again after the handlers have run, so that the file's text
            // stands whatever they left in the box.
            sccfText->setText(q(ps.sccfText));
            // The held flag decides, not the presence of the word in the file. It is read after
            // the type's handler and the check box have had their effect.
            if (heldInputs().useCCF) {
                ccflabel->show();
                mnuoptionsccf->setChecked(true);
                setcfpconvention(-1);
                bool cplx = form2complexcf->isChecked();
                // Correlation values go beside the rows already there, and entries beyond the last
                // row are dropped. A complex table uses columns 5 and 6, because column 4 holds
                // the imaginary part; a real one uses column 4.
                for (int l = 0; l < static_cast<int>(ps.ccf.size()) && l + 1 < Grid1->Rows(); ++l) {
                    if (cplx) {
                        Grid1->setTextMatrix(l + 1, 5, q(ps.ccf[l].re));
                        Grid1->setTextMatrix(l + 1, 6, q(ps.ccf[l].im));
                    } else {
                        Grid1->setTextMatrix(l + 1, 4, q(ps.ccf[l].re));
                    }
                }
            } else {
                ccflabel->hide();
            }
        }
    }
    if (!ps.hasOptionLine && ptgpCombo->currentIndex() >= 0) {
        // No option line: every option off and no group, as at a fresh start, so that the
        // file gives the same run whatever file was loaded before.
        selectGroup(0, false);
        QSignalBlocker b(cubiccf);
        cubiccf->setChecked(false);
        form2cubiccf->setChecked(false);
    }
    // Called once for the whole set, after the type, the values and the options are in the window.
    Combo1_Click();
    relayoutGrid1Columns();
    // Needed even though setUnit has run: setUnit moves only the tables that were at the old unit,
    // so one converted alone before this load would keep its former factor for values just read.
    settleTableUnits();
    loading_ = false;
    // The tag is set last, so that an edit mark caused by the writes above does not make
    // askSaveEdits ask about a file just loaded.
    setTag("load");
    grid1Tag_ = "Edit";
}

bool CFinputForm::askSaveEdits(const std::string& what) {
    // True means that the caller may go on. Any tag but "edit" means there is nothing to ask
    // about.
    if (tag_ != "edit") return true;
    // What each answer does: a run reads the parameter file, so No runs the file as last saved.
    const std::string answers =
        what == "the run"
            ? "Yes saves them and runs the saved file, No runs the file as it was last saved (without the changes), "
              "Cancel starts no run."
            : "Yes saves them first, No goes on without them (the changes are lost), Cancel stops.";
    const platform::Answer a =
        platform::msgBox("The input parameters have unsaved changes. Save them before " + what + "? " + answers,
                         platform::Buttons::YesNoCancel, platform::Icon::Question, "Input Parameters");
    if (a == platform::Answer::Cancel) return false;
    // A save that is refused, cancelled in the file dialog or failed returns false, so the caller
    // stops and the edits are not lost.
    if (a == platform::Answer::Yes) return form2savetext_click();
    return true;
}

// The question about unsaved changes comes before the file dialog. If the user stops there, or
// closes the dialog without a name, the window is left as it was.
void CFinputForm::form2loadfile_Click() {
    if (!askSaveEdits("loading another file")) return;
    QString path = qtdialogs::dialogs().openFile(this, "Get Free-ion and Crystal Field Parameters file",
                                                 qtdialogs::qtFilter("Par files|*.par|All files|*.*"),
                                                 q(shell::proposedUserPath(s(parameterFile()))));
    if (path.isEmpty()) return;
    // A missing, unreadable or folder name is said by the reader, with its reason.
    if (!loadparfile(path)) return;   // refused or failed: the previous parameters, caption and state stay
    // The name, the backup and the caption change only after a complete load, so Save does not
    // propose a file that was refused.
    input::parFileName = s(path);   // the whole path: Save proposes the loaded file
    backupcfp();
    setCaption(path);
    linePRINT("## Input parameters taken from: " + input::parFileName + " at " + core::timeText());
    setTag("load");
}

void CFinputForm::mnuoptionsdefaultp_Click() {
    if (!askSaveEdits("loading the default parameters")) return;
    loadDefaultParameters();
}

// Does not ask about unsaved changes itself. The menu command does so first, and another caller
// has to settle that beforehand.
void CFinputForm::loadDefaultParameters() {
    QString path = q(platform::programFolder()) + "/ruv/default.par";
    // Tested before the reader is called, so that the message can say that it is the
    // installation's own file that is missing. A folder of that name is refused too.
    if (!QFileInfo(path).isFile()) {
        platform::msgBox("File not found: " + s(path) + " (the default parameters of the installation)",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Error in setting default parameters");
        return;
    }
    if (!loadparfile(path)) return;
    setCaption(path);
    input::parFileName = s(path);
    setTag("load");
}

// ---------------------------------------------------------------- saving

input::ParameterSet CFinputForm::currentParameterSet() {
    // Builds the set that is written to the file or printed, but is more than a reader of the
    // window: it ends the editing of a grid cell, fills empty minor cells and can switch
    // correlation off. It does no validation; checkcfptable does that before a save.
    input::ParameterSet ps;
    ps.ionText = s(Text1->text());
    ps.features = s(Text3->text());
    ps.ionLineRest = ionLineRest_;
    ps.reference = s(Text2->text());
    ps.esType = static_cast<Int16>(Combo1->currentIndex());
    // Must run before the loop below reads the boxes, so that whatever leaving the cell passes on
    // to them is included.
    GridFIP_LeaveCell();
    for (int j = 0; j < 5; ++j) {
        ps.majorLabels[j] = s(fiplabel[j]);
        ps.majorValues[j] = s(freeionpar[j]->text());
    }
    ps.electronsText = s(freeionpar[5]->text());
    ps.foldText = s(freeionpar[6]->text());
    int d = 0;
    for (int r = 1; r < Grid2->Rows(); ++r) {
        // Empty cells in rows 1 to 15 take their default in the visible table as well. Later ones
        // stay empty, and d ends at the last row with a text: if row 17 is filled and 18 to 20 are
        // empty, d is 17 and an empty row 16 is still written.
        if (Grid2->TextMatrix(r, 2).isEmpty() && r <= 15) Grid2->setTextMatrix(r, 2, q(input::minorSaveDefault(r)));
        if (!Grid2->TextMatrix(r, 2).isEmpty()) d = r;
    }
    // At least three minor rows are written. If the table has only one, rows 2 and 3 are added
    // without a name and with the value "0".
    if (d < 3) d = 3;
    for (int r = 1; r <= d; ++r) {
        ps.minorNames.push_back(r < Grid2->Rows() ? s(Grid2->TextMatrix(r, 1)) : "");
        ps.minorValues.push_back(r < Grid2->Rows() ? s(Grid2->TextMatrix(r, 2)) : "0");
    }
    // The convention is read from the heading of the value column, so the heading is more than
    // decoration: changing its wording changes what is saved. A heading with neither mark counts
    // as 0, Wybourne.
    QString h = Grid1->TextMatrix(0, 3);
    ps.convention = h.contains("Bkq(U)") ? 2 : h.contains("Akq<r^k>") ? 1 : 0;
    ps.complexCF = form2complexcf->isChecked();
    for (int r = 1; r < Grid1->Rows(); ++r) {
        // The last field says whether column 4 is an imaginary part. In a real table with
        // correlation switched on, that column holds the correlation value instead.
        input::CfRowText c{s(Grid1->TextMatrix(r, 1)), s(Grid1->TextMatrix(r, 2)), s(Grid1->TextMatrix(r, 3)),
                           Grid1->Cols() > 4 ? s(Grid1->TextMatrix(r, 4)) : "", ps.complexCF};
        ps.cf.push_back(c);
    }
    ps.opimkpk = Checkofipone->isChecked();
    ps.noss = Checknoss->isChecked();
    ps.wrongrankss = Checkwrongrankss->isChecked();
    ps.t2correction = mnuoptionsT2p->isChecked();
    ps.usezic = Checkusezic->isChecked();
    ps.actualshell = Checkactualshell->isChecked();
    ps.irnotation = heldInputs().curPtGroup.irnotation;
    ps.eunit = static_cast<Int16>(vb::Val(s(eunitTag_)));
    // No group selected: none written. The cubic mode is written as the window holds it: a
    // cubic group chosen in the window switches it on, a file's group leaves it as the file says.
    ps.ptgp = static_cast<Int16>(ptgpCombo->currentIndex() + 1);
    ps.cubiccf = form2cubiccf->isChecked();
    ps.spinmmin = mnuoptionstruncation->isChecked() ? static_cast<Int16>(vb::Val(s(truncationTag_))) : -1;
    if (Checkccf->isChecked()) {
        int i = ccftypeCombo->currentIndex();
        // Only types 1 to 4 are written. With another entry chosen, the correlation flags and the
        // check box are switched off, so that the window agrees with a set that has no correlation
        // part.
        if (i >= 1 && i <= 4) {
            ps.ccfType = static_cast<Int16>(i);
            ps.sccfText = s(sccfText->text());
            for (int r = 1; r < Grid1->Rows(); ++r) {
                input::CcfRowText c;
                c.k = s(Grid1->TextMatrix(r, 1));
                c.q = s(Grid1->TextMatrix(r, 2));
                if (ps.complexCF) {
                    c.re = Grid1->Cols() > 5 ? s(Grid1->TextMatrix(r, 5)) : "";
                    c.im = Grid1->Cols() > 6 ? s(Grid1->TextMatrix(r, 6)) : "";
                } else {
                    c.re = Grid1->Cols() > 4 ? s(Grid1->TextMatrix(r, 4)) : "";
                }
                ps.ccf.push_back(c);
            }
        } else {
            holdInput([](RunInputs& in) { in.useSCCF = in.useLCCF = in.useOCCF = 0; });
            Checkccf->setChecked(false);
        }
    }
    return ps;
}

// First half of a save. The cleaned texts are built and checked as copies and kept in the pending
// members; applyTidy writes them to the grids once a file name is chosen, so a cancelled dialog
// leaves the tables unshortened. The unit repair and the fold are the exceptions, as they change
// the window at once. True is returned only with a pending set in place.
bool CFinputForm::checkcfptable() {
    if (orthogonalShown_) {
        platform::msgBox("The tables show the parameters of the orthogonalised operators, which are not suitable "
                         "input parameters for this package. Convert them back (Orthogonal to Conventional E^k or "
                         "F^k) before saving.",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Save Parameters");
        // Clears what an earlier check may have left pending, so that applyTidy cannot write
        // outdated copies. The unit check below does the same.
        pendingTidy_ = false;
        return false;
    }
    if (!tablesInOneUnit()) {
        pendingTidy_ = false;
        return false;
    }
    std::string msg;
    auto add = [&](const std::string& t) { msg += "\n\r" + t; };
    input::TextTable t = Grid1->texts();
    bool answer = false;
    pendingTidy_ = false;
    leftOutRows_.clear();
    // The k of the first row decides whether the table counts as filled. The rows are checked only
    // if it is not blank.
    if (t.size() >= 2 && !vb::Trim(input::cellAt(t, 1, 1)).empty()) {
        // The loop head has no step because a dropped row brings the next one to the same index. r
        // advances only past rows that are kept.
        for (std::size_t r = 1; r < t.size();) {
            auto& row = t[r];
            std::string k = input::cellAt(t, r, 1), qq = input::cellAt(t, r, 2);
            // The rank rule of the file's reader, in its words.
            const input::ParWhole kw = input::readParWhole(vb::Trim(k)), qw = input::readParWhole(vb::Trim(qq));
            // One message for k at most: the rank rule is tried only on a text that is a whole
            // number.
            if (!kw.ok) add("Invalid k in entry #" + vb::Str(static_cast<double>(r)) + ": " + kw.problem);
            else if (const std::string why = core::cfRankProblem(kw.value); !why.empty())
                add("Invalid k in entry #" + vb::Str(static_cast<double>(r)) + ": " + why);
            // The limits of q depend on k, so they are tested only when k itself is an accepted
            // rank. A wrong k does not bring a second message about q.
            if (!qw.ok) add("Invalid q in entry #" + vb::Str(static_cast<double>(r)) + ": " + qw.problem);
            else if (kw.ok && core::cfRank(kw.value))
                if (const std::string why = core::cfComponentProblem(kw.value, qw.value); !why.empty())
                    add("Invalid q in entry #" + vb::Str(static_cast<double>(r)) + ": " + why);
            bool allEmpty = true;
            // Blank cells become "0" in the copy, but only a row that is blank in all value
            // columns is dropped. A complex row with an empty real part and 5 as imaginary part is
            // kept as 0 and 5.
            for (std::size_t c = 3; c < row.size(); ++c) {
                // Judged as the readers of the file judge the word, blanks inside it too: what
                // is saved runs, with the value the window shows.
                std::string v = vb::Trim(row[c]);
                if (!v.empty()) {
                    allEmpty = false;
                    if (const input::ParValue p = input::readParValue(v); !p.ok)
                        add("Invalid crystal field value in entry #" + vb::Str(static_cast<double>(r)) + ": " + p.problem);
                } else {
                    v = "0";
                }
                row[c] = v;
            }
            if (allEmpty && row.size() > 3) {
                // Noted before the row is erased, for the message after the save. The reference to
                // the row is no longer valid after the erase, so the loop moves on at once.
                leftOutRows_.push_back("k = " + vb::Trim(k) + ", q = " + vb::Trim(qq));
                t.erase(t.begin() + static_cast<long>(r));
                continue;
            }
            ++r;
        }
    } else if (ptgpCombo->currentIndex() < 32) {
        // An empty table is an error as long as the group index is below 32, which includes no
        // selection at all, index -1. From index 32 on it is accepted.
        msg = "No Crystal Field Parameters entered!";
    }
    input::TextTable fip = GridFIP->texts();
    for (int r = 0; r < 5; ++r) fip[r][1] = vb::Trim(fip[r][1]);
    // Entries 0 to 4 are checked as values in the grid's trimmed texts, not in the boxes;
    // applyTidy later copies them there. The electron count and the fold are whole numbers and
    // come straight from boxes 5 and 6.
    for (int j = 0; j < 7; ++j) {
        std::string v = j < 5 ? fip[j][1] : s(freeionpar[j]->text());
        const std::string problem = j < 5 ? input::readParValue(v).problem : input::readParWhole(v).problem;
        if (!problem.empty()) add("Invalid " + s(fiplabel[j]) + v + " (" + problem + ")");
    }
    input::TextTable g2 = Grid2->texts();
    for (std::size_t r = 1; r < g2.size(); ++r) {
        if (g2[r].size() <= 2) continue;
        g2[r][2] = vb::Trim(g2[r][2]);
        // An empty cell takes its default when the table is tidied.
        if (g2[r][2].empty()) continue;
        if (const input::ParValue p = input::readParValue(g2[r][2], minorRatioOf(static_cast<int>(r))); !p.ok)
            add("Invalid " + vb::Trim(g2[r][1]) + " " + g2[r][2] + " (" + p.problem + ")");
    }
    // Fixed before the fold is looked at. From here on only Cancel in the fold question can still
    // turn it to false.
    answer = msg.empty();
    // The fold.
    QString oldFold = freeionpar[6]->text();

    {
        bool wasLoading = loading_;
        loading_ = true;
        // This may rewrite the fold box, so the old text was kept for the comparison and for
        // putting it back.
        checksymmetryfold();
        loading_ = wasLoading;
        QString newFold = freeionpar[6]->text();
        // Compared as numbers, so a different spelling of the same fold asks nothing. Groups
        // numbered above 32 are not asked about.
        if (vb::Val(s(newFold)) != vb::Val(s(oldFold)) && heldInputs().curPtGroup.ptGroupNo <= 32) {
            platform::Answer a = platform::msgBox("Fold of symmetry axis n should be updated from " + s(oldFold) +
                                                      " to " + s(newFold) + "\rYes/No to update and Save, OR Cancel?",
                                                  platform::Buttons::YesNoCancel, platform::Icon::Question,
                                                  "Check - Fold of symmetry axis");
            // Yes keeps the new fold. No puts the old one back and lets the save go on, while
            // Cancel puts it back and stops the save.
            if (a != platform::Answer::Yes) {
                loading_ = true;
                freeionpar[6]->setText(oldFold);
                loading_ = wasLoading;
            }
            if (a == platform::Answer::Cancel) answer = false;
        }
    }
    if (answer) {
        // The copies are moved, not copied, so t, fip and g2 must not be used after this point.
        // The flag is set last, when all three are in place.
        pendingGrid1_ = std::move(t);
        pendingGridFIP_ = std::move(fip);
        pendingGrid2_ = std::move(g2);
        pendingTidy_ = true;
        return true;
    }
    platform::msgBox(msg + "\n\r", platform::Buttons::OK, platform::Icon::None, "Error in Crystal Field Parameters Table");
    return false;
}

void CFinputForm::applyTidy() {
    // Without a successful check there is nothing to write. The flag is cleared at the end, so a
    // second call does nothing.
    if (!pendingTidy_) return;
    Grid1->setTexts(pendingGrid1_);
    // Rows may have been dropped, so the running numbers in column 0 are written anew.
    for (int r = 1; r < Grid1->Rows(); ++r) Grid1->setTextMatrix(r, 0, QString::number(r));
    for (int r = 0; r < 5; ++r) {
        GridFIP->setTextMatrix(r, 1, q(pendingGridFIP_[r][1]));
        // The boxes get the trimmed texts too, because currentParameterSet takes the major values
        // from them and not from the grid.
        freeionpar[r]->setText(q(pendingGridFIP_[r][1]));
    }
    // Only the value column is written, within the bounds of both tables. Cells still empty here
    // get their default when currentParameterSet runs.
    for (int r = 1; r < Grid2->Rows() && r < static_cast<int>(pendingGrid2_.size()); ++r)
        Grid2->setTextMatrix(r, 2, q(pendingGrid2_[r][2]));
    pendingTidy_ = false;
}

QString CFinputForm::proposedSaveName() const {
    // A new set is named after its ion, in the folder the user last chose.
    if (input::parFileName.empty()) {
        // Characters outside letters, digits and + - . _ become underscores: "Nd3+:LaF3" gives
        // "Nd3+_LaF3.par". The cast is needed because isalnum is undefined for the negative char
        // values that bytes of non-ASCII text can have.
        std::string ion;
        for (char c : s(Text1->text())) {
            bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == '_';
            ion += ok ? c : '_';
        }
        return q(shell::proposedUserPath(shell::lastUserFolder() + "/" + ion + ".par"));
    }
    // The current file is proposed where it is (the installation's default file too: the dialog
    // asks before it is overwritten). A table of the fitting window ("nd_eng.xlsx") gives its
    // parameter file's name: the table's marker at the end of the stem goes, and the extension
    // becomes ".par".
    const std::string& name = input::parFileName;
    // A name that already ends in .par keeps its extension as it is spelled there; any other one
    // gets ".par".
    const std::string ext = platform::hasExtension(name, ".par") ? std::filesystem::path(name).extension().string() : ".par";
    return q(platform::derivedFileName(name, "", {"_par", "_eng"}, ext));
}

// The order matters: check, ask for the name, tidy, write. An empty name, from the dialog or from
// the filter rule, ends the command before the tables are tidied. The dropped rows are told only
// after the file has been written.
bool CFinputForm::form2savetext_click() {
    if (!checkcfptable()) return false;
    QString path = qtdialogs::dialogs().saveFile(this, "Save Parameters",
                                                 qtdialogs::qtFilter("parameter files|*.par|All files|*.*"),
                                                 proposedSaveName());
    if (path.isEmpty()) return false;
    path = qtdialogs::nameForChosenFilter(path, {".par", ""});
    if (path.isEmpty()) return false;
    // Has to come before saveChecked, which builds its set from the grids and boxes and not from
    // the pending copies.
    applyTidy();
    if (!saveChecked(path)) return false;
    tellLeftOutRows();
    return true;
}

// An empty value stands for a parameter left out: the rows the save dropped are named, so
// that a value emptied by mistake does not vanish unseen.
void CFinputForm::tellLeftOutRows() {
    if (leftOutRows_.empty()) return;
    std::string list;
    for (const std::string& r : leftOutRows_) list += "\r" + r;
    platform::msgBox("These crystal field parameters had no value and were left out of the saved file (the "
                     "calculation takes them as 0):" + list,
                     platform::Buttons::OK, platform::Icon::Information, "Save Parameters");
    // Emptied once told, so that the same rows are not named again. checkcfptable starts each
    // check with an empty list as well.
    leftOutRows_.clear();
}

void CFinputForm::save_Click() { form2savetext_click(); }

// The same steps as the Save command for a caller that already has the path. No file dialog
// appears, but the questions and messages of the check still do.
bool CFinputForm::saveTo(const QString& path) {
    if (!checkcfptable()) return false;
    applyTidy();
    if (!saveChecked(path)) return false;
    tellLeftOutRows();
    return true;
}

// Expects tables that have been checked and tidied. It tests the set before the file is opened and
// changes caption, current file name, tag and backup only after the writing succeeded.
bool CFinputForm::saveChecked(const QString& path) {
    input::ParameterSet ps = currentParameterSet();
    std::string bad = input::checkWritable(ps);
    if (!bad.empty()) {
        platform::msgBox("The parameters cannot be saved as they stand:\n" + bad, platform::Buttons::OK,
                         platform::Icon::Exclamation, "Save Parameters");
        return false;
    }
    // The result is an error text, and an empty one means success.
    std::string err = input::writeFileAtomically(s(path), input::writeParameterText(ps));
    if (!err.empty()) {
        platform::msgBox(err, platform::Buttons::OK, platform::Icon::Critical, "Save Parameters");
        return false;   // the old file, caption and state stay
    }
    setCaption(path);
    input::parFileName = s(path);
    linePRINT("## Input parameters saved to: " + input::parFileName + " at " + core::timeText());
    // The catalogue of saved files (created on the first save); the file itself is saved
    // whether or not its line could be added.
    if (const std::string problem = platform::appendCatalogueLine("cfpfile.log", ps.ionText, s(QFileInfo(path).fileName()));
        !problem.empty())
        linePRINT("## " + problem);
    // Ends the "edit" state, so askSaveEdits has nothing to ask until the next change.
    setTag("saved");
    backupcfp();
    return true;
}

// ---------------------------------------------------------------- .ruv import

void CFinputForm::mnuimportcfp_Click() {
    QString path = qtdialogs::dialogs().openFile(this, "Get Crystal Field Parameters file",
                                                 qtdialogs::qtFilter("ruv files|*.ruv|All files|*.*"), "");
    if (path.isEmpty()) return;
    // A file that cannot be read (missing, a folder, a pipe, over the bound) changes nothing.
    std::string bytes;
    if (const std::string problem = core::readInputFile(s(path), "crystal field parameters file",
                                                        core::kMaxSmallInputBytes, bytes);
        !problem.empty()) {
        platform::msgBox(problem);
        setCaption("Input Parameters");
        return;
    }
    // The whole list is parsed before the table is touched, so a bad line near the end cannot
    // leave a half-filled table.
    const input::RuvImport list = input::parseRuvLines(input::splitRuvLines(bytes), s(path));
    // A refused list (a word that is not the number of its field, a line of fewer or more
    // words than its form) leaves the table, the window's state and its backup as they were.
    if (!list.refusal.empty()) {
        platform::msgBox(list.refusal + ". Nothing of the file was taken.", platform::Buttons::OK,
                         platform::Icon::Critical, "Error in Crystal Field Parameters file");
        return;
    }
    loadcfpfile(list);
    // The imported table is an unsaved change: the next run saves it first.
    setTag("edit");
    backupcfp();
}

// Rebuilds the crystal-field table from an accepted list. It starts empty in the real layout and
// turns complex at the first row that has an imaginary part, so a purely real list keeps four
// columns. Notices are shown after the rows are in, and the result is true in every case.
bool CFinputForm::loadcfpfile(const input::RuvImport& list) {
    bool wasLoadingReset = loading_;
    loading_ = true;
    // One row is left, the header.
    Grid1->setRows(1);
    complexcf->setChecked(false);
    if (form2complexcf->isChecked()) setComplex(false);
    Grid1->setCols(4);
    loading_ = wasLoadingReset;
    auto addRow = [&](const std::string& k, const std::string& qq, const std::string& re, const std::string* im) {
        int r = Grid1->Rows();
        Grid1->setRows(r + 1);
        Grid1->setTextMatrix(r, 0, QString::number(r));
        Grid1->setTextMatrix(r, 1, q(k));
        Grid1->setTextMatrix(r, 2, q(qq));
        Grid1->setTextMatrix(r, 3, q(re));
        if (im) {
            {
                // The signal of this box is blocked because the layout is switched by the direct
                // call below.
                QSignalBlocker b(complexcf);
                complexcf->setChecked(true);
            }
            bool wasLoading = loading_;
            loading_ = true;
            // Runs for the first complex row only, since the layout is complex afterwards. It has
            // to come before the imaginary part is written, because the real layout has no column
            // for it.
            if (!form2complexcf->isChecked()) form2complexcf_Click();
            loading_ = wasLoading;
            Grid1->setTextMatrix(r, 4, q(*im));
        }
    };
    // A real row passes a null pointer, which addRow takes as having no imaginary part, so "no
    // value" and "0" stay distinct.
    for (const input::RuvRow& row : list.rows) addRow(row.k, row.q, row.re, row.hasIm ? &row.im : nullptr);
    for (const std::string& notice : list.notices)
        platform::msgBox(notice, platform::Buttons::OK, platform::Icon::Critical, "Error in Crystal Field Parameters file");
    Combo1_Click();
    grid1Tag_ = "Edit";
    relayoutGrid1Columns();
    // The imported values are taken to be in the unit of the word. Only this table's factor is
    // set, because the two free-ion tables were not replaced and may stand in another unit.
    tableUnit_[kCfTable] = unitOfWord();
    return true;
}
