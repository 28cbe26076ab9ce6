// teardown.h - a window that connects its children's signals to itself cuts those
// connections before its members go: children hidden during the window's destruction
// emit focus-out and editing-finished signals that must not reach a half-destroyed window.
#pragma once

class QObject;

namespace teardown {

// Cuts every connection from a descendant of `window` to `window` (member slots and
// functors whose context is the window). Call it first in the window's destructor.
void detachChildSignals(QObject* window);

}  // namespace teardown
