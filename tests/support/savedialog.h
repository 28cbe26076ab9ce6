// savedialog.h - what the program's own save dialog (Qt's, not the tests' script) makes of a
// proposal saved as it stands: the dialog puts the ending of the shown filter's first pattern on
// a name that has an extension, so a pattern that is no extension ("*.xls*") would show up here.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QTimer>

#include "platform/qt/dialogs.h"

namespace guitest {

// The name the Qt save dialog returns when it opens on `proposed` under `filter` (Qt form)
// showing filter `shown` (counted from 1) and Save is pressed at once. The scripted service
// `script` is put back afterwards. `proposed` must name no existing file (the dialog would ask).
inline QString savedAsProposed(qtdialogs::DialogService& script, const QString& filter, const QString& proposed,
                               int shown) {
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) static_cast<QDialog*>(d)->accept();
    });
    press.start(10);
    qtdialogs::setDialogService(nullptr);
    const QString chosen = qtdialogs::dialogs().saveFile(nullptr, "Save", filter, proposed, shown);
    qtdialogs::setDialogService(&script);
    return chosen;
}

}  // namespace guitest
