// cffitform_unsaved.cpp - what the fitting window would lose when a calculation or a fit
// set-up unloads it: the tables as last loaded, built or saved, compared with the tables
// now, and the question before the unload.
#include <string>

#include "fitting/qt/cffitform.h"
#include "platform/prompt.h"

namespace {

// The user's part of a table: the given columns of every data row, with the row count.
// Rows whose option cell reads "--" (the statistics rows of the parameter table) are results
// of the refresh, not of the user, and are left out when `skipStatistics` is set.
std::string userPart(const FitTable& t, std::initializer_list<int> cols, bool skipStatistics) {
    std::string out = std::to_string(t.rows()) + "\n";
    for (int r = t.fixedRows; r < t.rows(); ++r) {
        if (skipStatistics && t.text(r, pgrid::Opt) == "--") continue;
        for (int c : cols) {
            out += t.text(r, c);
            out += '\t';
        }
        out += '\n';
    }
    return out;
}

std::string parametersPart(const CFfitModel& m) {
    return userPart(m.Grid1, {pgrid::Opt, pgrid::Initial, pgrid::Final, pgrid::Error}, true);
}

std::string levelsPart(const CFfitModel& m) {
    return userPart(m.Grid2, {egrid::Label, egrid::Obs, egrid::Error, egrid::State}, false) + "\f" +
           userPart(m.gridg, {ggrid::Label, ggrid::Obs, ggrid::Error, ggrid::State}, false);
}

}  // namespace

void CFfitForm::markParametersKept() { keptParameters_ = parametersPart(model_); }
void CFfitForm::markLevelsKept() { keptLevels_ = levelsPart(model_); }

bool CFfitForm::unsavedParameters() const { return parametersPart(model_) != keptParameters_; }
bool CFfitForm::unsavedLevels() const { return levelsPart(model_) != keptLevels_; }

bool CFfitForm::askBeforeUnload() {
    return askAboutUnsaved(", which the run clears. Save them before the run?");
}

bool CFfitForm::askBeforeProgramEnd() {
    return askAboutUnsaved(". Save them before closing Tessalin?");
}

bool CFfitForm::askAboutUnsaved(const std::string& question) {
    if (!loaded()) return true;
    CFfitForm* f = instance();
    if (f->letGo_) return true;
    const bool params = f->unsavedParameters(), levels = f->unsavedLevels();
    if (!params && !levels) return true;
    const std::string what = params && levels ? "the parameter table (fit results) and the energy table"
                             : params        ? "the parameter table (fit results)"
                                             : "the energy table (observed levels and assignments)";
    const platform::Answer a = platform::msgBox(
        "The fitting window has unsaved changes in " + what + question,
        platform::Buttons::YesNoCancel, platform::Icon::Question, "Crystal Field Fitting");
    if (a == platform::Answer::Cancel) return false;
    if (a == platform::Answer::No) {
        f->letGo_ = true;
        return true;
    }
    // Yes: each table with changes through its own save; a cancelled or failed save keeps
    // the window and cancels the command.
    if (params) f->form2savetext_click();
    if (levels && !f->unsavedParameters()) f->form2saveenergies_Click();
    return !f->unsavedParameters() && !f->unsavedLevels();
}
