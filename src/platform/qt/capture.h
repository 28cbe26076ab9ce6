// capture.h - pictures of windows: the client area of a window, or an area of it in
// device pixels, as a pixmap that the clipboard and the printer accept.
#pragma once

#include <QPixmap>

class QWidget;

namespace capture {

// The picture of the window's client area at its current size.
QPixmap captureFormClient(QWidget* window);
// The picture of an area (pixels) of the client area (clientArea != 0) or of the whole
// window with its frame (0; where the window system gives no frame, the client area).
QPixmap captureWindowRect(QWidget* window, short clientArea, int left, int top, int width, int height);

}  // namespace capture
