// savedialog.h - what the program's own save dialog (Qt's, not the tests' script) makes of a
// proposal saved as it stands: the dialog puts the ending of the shown filter's first pattern on
// a name that has an extension, so a pattern that is no extension ("*.xls*") would show up here.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QTimer>

#include "platform/qt/dialogs.h"
#include "support/restore.h"

namespace guitest {

// The name the Qt save dialog returns when it opens on `proposed` under `filter` (Qt form)
// showing filter `shown` (counted from 1) and Save is pressed at once. The service in use before
// is put back afterwards. `proposed` must name no existing file (the dialog would ask).
inline QString savedAsProposed(const QString& filter, const QString& proposed, int shown) {
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) static_cast<QDialog*>(d)->accept();
    });
    press.start(10);
    const testsupport::RestoreSetting<qtdialogs::DialogService*> kept{qtdialogs::installedDialogService,
                                                                       qtdialogs::setDialogService};
    qtdialogs::setDialogService(nullptr);
    return qtdialogs::dialogs().saveFile(nullptr, "Save", filter, proposed, shown);
}

}  // namespace guitest
