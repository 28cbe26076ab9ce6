// inputwindowlink.cpp - the input window seen from the run commands, through its
// public operations and the named actions of its menus.
#include "calc/qt/inputwindowlink.h"

#include <QAction>

#include <QFileInfo>

#include "session/session.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"

namespace inputlink {

namespace {

bool checked(const QAction* a) { return a && a->isChecked(); }

}  // namespace

bool exists() { return CFinputForm::exists(); }

std::string currentParameterFile() { return CFinputForm::instance()->parameterFile().toStdString(); }

bool hasUnsavedEdits() {
    return CFinputForm::exists() && CFinputForm::instance()->Tag() == QLatin1String("edit");
}

bool saveWhenEdited(const std::string& what) {
    if (!hasUnsavedEdits()) return true;
    return CFinputForm::instance()->askSaveEdits(what);
}

bool complexMode() { return CFinputForm::exists() && CFinputForm::instance()->complexMode(); }

bool truncationMode() {
    return CFinputForm::exists() && checked(CFinputForm::instance()->mnuoptionstruncation);
}

bool isFreeIonGroup() { return calcRun().curPtGroup.ptGroupNo == input::kFreeIonGroup; }

void show() {
    CFinputForm* f = CFinputForm::instance();
    f->show();
    f->raise();
}

bool loadFile(const std::string& path) {
    CFinputForm* f = CFinputForm::instance();
    const QString p = QString::fromStdString(path);
    if (!f->loadparfile(p)) return false;  // refused: the window keeps its tables and caption
    f->setCaption(p);
    input::parFileName = p.toStdString();   // the whole path: Save proposes the loaded file
    f->setTag("load");
    return true;
}

}  // namespace inputlink
