// screen.h - the size of the offscreen screen the window-geometry tests run on.
#pragma once

#include <QSize>

namespace windowgeometry {
QSize& screenSize();
}  // namespace windowgeometry
