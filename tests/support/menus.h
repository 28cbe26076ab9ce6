// menus.h - menu look-ups of the window tests.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

namespace guitest {

// The action named `name` (its object name) in `menu` or any of its submenus; nullptr when none.
inline QAction* findAction(QMenu* menu, const QString& name) {
    for (QAction* a : menu->actions()) {
        if (a->objectName() == name) return a;
        if (a->menu())
            if (QAction* s = findAction(a->menu(), name)) return s;
    }
    return nullptr;
}

}  // namespace guitest
