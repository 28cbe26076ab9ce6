// screen.h - the size of the screen of the X server the window-manager tests run on.
#pragma once

#include <QSize>

namespace windowmanager {
QSize& screenSize();
}  // namespace windowmanager
