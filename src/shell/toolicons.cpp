// toolicons.cpp - simple line drawings for the toolbar keys (24 x 24, scaled for 2x).
#include "shell/toolicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Paints the toolbar icons and the program's picture in code, with no image files. toolIcon passes
// a button key to draw, which opens a painter on a transparent pixmap, sets a common ink pen and
// runs the branch whose text equals the key. The helpers draw with whatever pen the painter holds
// at that moment, so a branch that wants another colour sets it after its ink parts. Later shapes
// cover earlier ones, which makes the order of the calls part of the picture. A QPixmap needs the
// application object, so icons can be made only once that exists.
const QColor kInk(50, 60, 75);
const QColor kPaper(255, 255, 255);
const QColor kAccent(40, 110, 190);
const QColor kWarm(200, 150, 40);
const QColor kRed(190, 50, 50);

// The fold cuts the top right corner by 5 units and adds two lines for the flap. For "New", a
// sheet from 5.5 to 18.5 across with its top at 3.5, the cut runs from (13.5, 3.5) to (18.5, 8.5).
// Without a fold f is 0 and the outline is a plain rectangle. The brush is left at kPaper for the
// caller.
void page(QPainter& p, QRectF r, bool fold = true) {
    QPainterPath path;
    const qreal f = fold ? 5 : 0;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - f, r.top());
    path.lineTo(r.right(), r.top() + f);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(path);
    if (fold) {
        p.drawLine(QPointF(r.right() - f, r.top()), QPointF(r.right() - f, r.top() + f));
        p.drawLine(QPointF(r.right() - f, r.top() + f), QPointF(r.right(), r.top() + f));
    }
}

// `widths` must hold at least n values. With y 8.5 and the default step, three lines fall at 8.5,
// 12.5 and 16.5.
void lines(QPainter& p, qreal x, qreal y, const qreal* widths, int n, qreal step = 4) {
    for (int i = 0; i < n; ++i) p.drawLine(QPointF(x, y + i * step), QPointF(x + widths[i], y + i * step));
}

void letter(QPainter& p, const QString& s, bool bold, bool italic, bool underline) {
    QFont f("DejaVu Serif");
    // The style hint lets Qt choose another serif face where the named font is not installed.
    f.setStyleHint(QFont::Serif);
    // A size in pixels keeps the letter the same whatever the screen's font resolution.
    f.setPixelSize(17);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 24, 23), Qt::AlignCenter, s);
}

// Bars lie between x 4 and 20; a mode other than 1 or 2 aligns left. A bar of width 10 runs from 4
// to 14 in mode 0, from 7 to 17 in mode 1 and from 10 to 20 in mode 2.
void align(QPainter& p, int mode) {
    const qreal w[] = {16, 10, 16, 10};
    for (int i = 0; i < 4; ++i) {
        qreal x = 4;
        if (mode == 1) x = 4 + (16 - w[i]) / 2;
        if (mode == 2) x = 20 - w[i];
        p.drawLine(QPointF(x, 6 + i * 4), QPointF(x + w[i], 6 + i * 4));
    }
}

QPixmap draw(const QString& key) {
    QPixmap pm(48, 48);
    // With ratio 2 the 48 pixels span 24 logical units, the grid that all coordinates below use.
    pm.setDevicePixelRatio(2.0);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kInk, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // A key that matches no branch leaves the pixmap wholly transparent, not null.
    if (key == "New") {
        page(p, QRectF(5.5, 3.5, 13, 17));
    } else if (key == "Open") {
        p.setBrush(QColor(245, 215, 130));
        QPainterPath back;
        back.moveTo(3.5, 6.5); back.lineTo(9, 6.5); back.lineTo(11, 8.5); back.lineTo(19.5, 8.5);
        back.lineTo(19.5, 18.5); back.lineTo(3.5, 18.5); back.closeSubpath();
        p.drawPath(back);
        p.setBrush(QColor(250, 230, 160));
        // The front flap is drawn second and hides the lower part of the folder's back.
        QPainterPath front;
        front.moveTo(3.5, 18.5); front.lineTo(6.5, 11.5); front.lineTo(21.5, 11.5); front.lineTo(19.5, 18.5);
        front.closeSubpath();
        p.drawPath(front);
    } else if (key == "Save") {
        p.setBrush(kAccent.lighter(160));
        p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7.5, 4.5, 9, 5));
        p.drawRect(QRectF(7.5, 13.5, 9, 6));
    } else if (key == "Print") {
        page(p, QRectF(7.5, 3.5, 9, 6), false);
        p.setBrush(QColor(200, 205, 215));
        p.drawRoundedRect(QRectF(3.5, 9.5, 17, 7), 1.5, 1.5);
        // The printed sheet comes last because it overlaps the printer's body, which reaches down
        // to 16.5, by 2 units.
        page(p, QRectF(7.5, 14.5, 9, 6), false);
    } else if (key == "Cut") {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 17), 2.7, 2.7);
        p.drawEllipse(QPointF(16, 17), 2.7, 2.7);
        // The blades mirror each other about x = 12: 9.6 and 14.4 at the rings, 16.5 and 7.5 at
        // the tips.
        p.drawLine(QPointF(9.6, 14.8), QPointF(16.5, 4));
        p.drawLine(QPointF(14.4, 14.8), QPointF(7.5, 4));
    } else if (key == "Copy") {
        page(p, QRectF(4.5, 3.5, 10, 13), false);
        page(p, QRectF(9.5, 7.5, 10, 13), false);
    } else if (key == "Paste") {
        p.setBrush(QColor(230, 200, 150));
        p.drawRoundedRect(QRectF(4.5, 5.5, 13, 15), 1.5, 1.5);
        p.setBrush(QColor(200, 205, 215));
        p.drawRect(QRectF(8, 3.5, 6, 4));
        page(p, QRectF(10.5, 10.5, 9, 10), false);
    } else if (key == "Bold") {
        letter(p, "B", true, false, false);
    } else if (key == "Italic") {
        letter(p, "I", false, true, false);
    } else if (key == "Underline") {
        letter(p, "U", false, false, true);
    } else if (key == "Align Left") {
        align(p, 0);
    } else if (key == "Center") {
        align(p, 1);
    } else if (key == "Align Right") {
        align(p, 2);
    } else if (key == "Forward") {
        // Calculations with options: a sheet with a run arrow.
        page(p, QRectF(3.5, 3.5, 11, 15));
        const qreal w[] = {6, 6, 4};
        lines(p, 5.5, 8.5, w, 3);
        // page() left the paper brush set, and the sheet and its lines are already drawn in ink,
        // so brush and pen can change now for the arrow alone.
        p.setBrush(kAccent);
        p.setPen(QPen(kAccent.darker(130), 1));
        QPainterPath tri;
        tri.moveTo(12, 11); tri.lineTo(21, 16); tri.lineTo(12, 21); tri.closeSubpath();
        p.drawPath(tri);
    } else if (key == "Delete") {
        p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (key == "Find") {
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QPointF(10, 10), 5.5, 5.5);
        p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.2, 14.2), QPointF(19.5, 19.5));
    } else if (key == "Macro") {
        // Fitting: observed points and a fitted curve.
        p.drawLine(QPointF(4, 4), QPointF(4, 20));
        p.drawLine(QPointF(4, 20), QPointF(20, 20));
        // The axes above keep the common ink; only the curve takes the accent pen.
        p.setPen(QPen(kAccent, 1.6));
        QPainterPath c;
        c.moveTo(5, 18); c.cubicTo(9, 4, 13, 6, 20, 8);
        p.drawPath(c);
        // Without a pen the points are plain filled dots, drawn last so that they lie over the
        // curve.
        p.setPen(Qt::NoPen);
        p.setBrush(kWarm.darker(110));
        for (QPointF pt : {QPointF(7, 13), QPointF(10.5, 8), QPointF(15, 8.5), QPointF(19, 7)})
            p.drawEllipse(pt, 1.6, 1.6);
    } else if (key == "Properties") {
        // Input parameters: a small table.
        p.setBrush(kPaper);
        p.drawRect(QRectF(3.5, 4.5, 17, 15));
        p.setBrush(QColor(210, 225, 245));
        // The heading strip covers the top 4 units of the frame; the lines at 12.5 and 16 divide
        // the rest into three rows.
        p.drawRect(QRectF(3.5, 4.5, 17, 4));
        p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
        p.drawLine(QPointF(3.5, 12.5), QPointF(20.5, 12.5));
        p.drawLine(QPointF(3.5, 16), QPointF(20.5, 16));
    } else if (key == "View Details") {
        // Log Book: a bound book with lines.
        p.setBrush(QColor(120, 150, 190));
        p.drawRoundedRect(QRectF(4.5, 3.5, 15, 17), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7.5, 5.5, 10, 13));
        const qreal w[] = {7, 7, 5, 7};
        lines(p, 9, 8.5, w, 4, 2.8);
    } else if (key == "Help" || key == "Help What's This1") {
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QFont f("DejaVu Sans");
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        // Text is drawn with the pen, which was switched off for the disc, so it must be set again
        // here.
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, "?");
    }
    // The painter is ended before the return, since a local painter would otherwise still be
    // active on the pixmap while the return value is made.
    p.end();
    return pm;
}

}  // namespace

// The program's picture: the seven f orbitals' levels split by a crystal field.
QPixmap programPicture() {
    QPixmap pm(128, 128);
    // 128 pixels at ratio 2 give 64 logical units, so the rounded square from 2 to 62 leaves a
    // margin of 2 on each side.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 80, 140));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setPen(QPen(QColor(255, 255, 255), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 32), QPointF(24, 32));
    QPen thin(QColor(200, 220, 255), 1.2, Qt::DashLine);
    p.setPen(thin);
    // Heights of the seven right-hand levels; the dashed links fan out to them from the single
    // level at y = 32.
    const double ys[] = {14, 20, 27, 34, 41, 47, 52};
    for (double y : ys) p.drawLine(QPointF(24, 32), QPointF(36, y));
    p.setPen(QPen(QColor(255, 210, 90), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Drawn after the links, so the round ends of the levels cover the link ends at x = 36.
    for (double y : ys) p.drawLine(QPointF(36, y), QPointF(54, y));
    p.end();
    return pm;
}

QIcon programIcon() { return QIcon(programPicture()); }

// Each call paints the picture anew; nothing is cached here.
QIcon toolIcon(const QString& key) { return QIcon(draw(key)); }
