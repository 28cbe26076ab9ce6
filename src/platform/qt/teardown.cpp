// teardown.cpp - cutting the children's connections of a window that is being destroyed.
#include "platform/qt/teardown.h"

#include <QObject>

namespace teardown {

void detachChildSignals(QObject* window) {
    if (!window) return;
    const QList<QObject*> children = window->findChildren<QObject*>();
    for (QObject* c : children) QObject::disconnect(c, nullptr, window, nullptr);
}

}  // namespace teardown
