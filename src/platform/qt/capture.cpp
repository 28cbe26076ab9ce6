// capture.cpp - window pictures through the widget's own rendering (works offscreen and
// on every window system); the frame, where the window system can give it, from the screen.
#include "platform/qt/capture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace capture {

QPixmap captureFormClient(QWidget* window) {
    if (!window) return QPixmap();
    return captureWindowRect(window, 1, 0, 0, window->width(), window->height());
}

QPixmap captureWindowRect(QWidget* window, short clientArea, int left, int top, int width,
                          int height) {
    if (!window || width <= 0 || height <= 0) return QPixmap();
    if (clientArea == 0 && window->isWindow() && window->windowHandle()) {
        // The whole window with its frame, from the screen, when the platform offers it.
        QScreen* screen = window->screen();
        const QRect frame = window->frameGeometry();
        if (screen && QGuiApplication::platformName() != "offscreen" &&
            QGuiApplication::platformName() != "minimal") {
            QPixmap shot = screen->grabWindow(0, frame.left() + left, frame.top() + top, width, height);
            if (!shot.isNull()) return shot;
        }
        // No frame available: the client area, shifted by the frame's left and top parts.
        const QPoint inner = window->geometry().topLeft() - frame.topLeft();
        left -= inner.x();
        top -= inner.y();
    }
    QPixmap full = window->grab(QRect(left, top, width, height));
    if (full.size() != QSize(width, height) && !full.isNull()) {
        // An area reaching beyond the window: the part outside stays white.
        QPixmap padded(width, height);
        padded.fill(Qt::white);
        QPainter p(&padded);
        p.drawPixmap(0, 0, full);
        p.end();
        return padded;
    }
    return full;
}

}  // namespace capture
