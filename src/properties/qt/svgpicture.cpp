// svgpicture.cpp - a QPainter paint engine that writes what it is given as SVG elements.
#include "properties/qt/svgpicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>
#include <climits>
#include <cmath>


namespace {

// Fixed notation with two decimals, then trailing zeros and a bare point go: 12.50 gives "12.5"
// and 3.00 gives "3". A tiny negative such as -0.004 prints as "-0.00", is cut to "-0" and is
// returned as "0".
QString num(double v) {
    QString s = QString::number(v, 'f', 2);
    if (s.contains('.')) {
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    return s == "-0" ? "0" : s;
}

// The colour of a brush (a gradient by its first stop) as fill or stroke attributes.
QString paint(const char* what, const QBrush& b, double opacity) {
    QColor c = b.color();
    if (const QGradient* g = b.gradient(); g && !g->stops().isEmpty()) c = g->stops().first().second;
    QString a = QString(" %1=\"%2\"").arg(what, c.name(QColor::HexRgb));
    // The colour's own alpha and the painter's opacity multiply, so 0.5 under an opacity of 0.5 is
    // written as 0.25. At full opacity the attribute is left out, because 1 is the SVG default.
    const double alpha = c.alphaF() * opacity;
    if (alpha < 1) a += QString(" %1-opacity=\"%2\"").arg(what, num(alpha));
    return a;
}

// Qt stores a cubic curve as one CurveToElement followed by two data elements holding the second
// control point and the end point. The branch for curves reads all three and steps over the two it
// has used; the bound on i + 2 keeps an incomplete curve from being read past the end.
QString pathData(const QPainterPath& p) {
    QString d;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) d += "M" + num(e.x) + " " + num(e.y);
        else if (e.type == QPainterPath::LineToElement) d += "L" + num(e.x) + " " + num(e.y);
        else if (e.type == QPainterPath::CurveToElement && i + 2 < p.elementCount()) {
            const QPainterPath::Element c2 = p.elementAt(i + 1), c3 = p.elementAt(i + 2);
            d += "C" + num(e.x) + " " + num(e.y) + " " + num(c2.x) + " " + num(c2.y) + " " + num(c3.x) + " " + num(c3.y);
            i += 2;
        }
    }
    return d;
}

// Turns each drawing call into text appended to body, with clip definitions gathered in defs. It
// declares every feature so that Qt passes primitives on unchanged, and it reads pen, brush,
// transform and clip from the active painter at the moment of drawing, which is why updateState
// has nothing to do.
class SvgEngine : public QPaintEngine {
public:
    SvgEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath& path) override { element(path, true); }
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode mode) override {
        // The path starts from points[0], so an empty list has to leave first. A polyline stays
        // open and unfilled, while the other modes are closed and filled by their winding or
        // odd-even rule.
        if (n < 1) return;
        QPainterPath p(points[0]);
        for (int k = 1; k < n; ++k) p.lineTo(points[k]);
        if (mode != PolylineMode) p.closeSubpath();
        p.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        element(p, mode != PolylineMode);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        // The source rectangle is widened to whole pixels before the copy. The image then goes
        // into the upright bounding box of the transformed target, and preserveAspectRatio "none"
        // lets it stretch to fill that box.
        pm.copy(sr.toAlignedRect()).toImage().save(&buf, "PNG");
        const QRectF d = painter()->combinedTransform().mapRect(r);
        body += "<image" + clip() + " x=\"" + num(d.x()) + "\" y=\"" + num(d.y()) + "\" width=\"" + num(d.width()) +
                "\" height=\"" + num(d.height()) + "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64," +
                QString::fromLatin1(png.toBase64()) + "\"/>\n";
    }

    QString defs, body;

private:
    // The clip in force as a clip-path reference (one clip path per distinct rectangle).
    QString clip() {
        QPainter* p = painter();
        if (!p->hasClipping()) return QString();
        const QRectF r = p->combinedTransform().mapRect(p->clipBoundingRect());
        // Only the latest rectangle is remembered, so clips A, A, B, A produce clip1 for the first
        // two, then clip2 and clip3. The test for an empty id covers a first clip that happens to
        // equal the default rectangle, which would otherwise be referenced without a definition.
        if (r != lastClip_ || lastClipId_.isEmpty()) {
            lastClip_ = r;
            lastClipId_ = "clip" + QString::number(++clips_);
            defs += "<clipPath id=\"" + lastClipId_ + "\"><rect x=\"" + num(r.x()) + "\" y=\"" + num(r.y()) +
                    "\" width=\"" + num(r.width()) + "\" height=\"" + num(r.height()) + "\"/></clipPath>\n";
        }
        return " clip-path=\"url(#" + lastClipId_ + ")\"";
    }

    void element(const QPainterPath& path, bool fill) {
        QPainter* p = painter();
        const QTransform t = p->combinedTransform();
        // Points are mapped to device pixels here, so the SVG needs no transform attribute; the
        // pen width must therefore be scaled separately below.
        const QPainterPath d = t.map(path);
        if (d.isEmpty()) return;
        const QPen pen = p->pen();
        const QBrush brush = p->brush();
        const double opacity = p->opacity();
        QString a;
        if (fill && brush.style() != Qt::NoBrush) {
            a += paint("fill", brush, opacity);
            if (d.fillRule() == Qt::OddEvenFill) a += " fill-rule=\"evenodd\"";
        } else {
            a += " fill=\"none\"";
        }
        if (pen.style() != Qt::NoPen && pen.brush().style() != Qt::NoBrush) {
            double w = pen.widthF();
            // The root of the determinant is the mean scale: a transform of 2 by 8 has determinant
            // 16 and widens the line by 4. Cosmetic pens keep their width under any transform, and
            // a width of zero, Qt's hairline, becomes 1.
            if (!pen.isCosmetic()) w *= std::sqrt(std::fabs(t.determinant()));
            if (w <= 0) w = 1;
            a += paint("stroke", pen.brush(), opacity) + " stroke-width=\"" + num(w) + "\"";
            if (pen.style() != Qt::SolidLine) {
                QStringList dash;
                // Qt gives dash lengths in units of the pen width and SVG wants them in pixels, so
                // a pattern of 4, 2 with a width of 1.5 becomes 6, 3.
                for (qreal v : pen.dashPattern()) dash << num(v * w);
                if (!dash.isEmpty()) a += " stroke-dasharray=\"" + dash.join(',') + "\"";
            }
            a += pen.capStyle() == Qt::RoundCap ? " stroke-linecap=\"round\""
                 : pen.capStyle() == Qt::SquareCap ? " stroke-linecap=\"square\"" : "";
            a += pen.joinStyle() == Qt::RoundJoin ? " stroke-linejoin=\"round\""
                 : pen.joinStyle() == Qt::BevelJoin ? " stroke-linejoin=\"bevel\"" : "";
        }
        body += "<path" + clip() + a + " d=\"" + pathData(d) + "\"/>\n";
    }

    QRectF lastClip_;
    QString lastClipId_;
    int clips_ = 0;
};

// Paint device of a given pixel size that owns its engine. The engine is mutable because
// paintEngine() is const yet must hand out a pointer through which the painter can write.
class SvgDevice : public QPaintDevice {
public:
    explicit SvgDevice(QSize s) : size_(s) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    SvgEngine& engine() { return engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // Millimetres follow from the 96 dots per inch reported below: 960 pixels give 254 mm.
        case PdmWidthMM: return static_cast<int>(std::lround(size_.width() * 25.4 / 96));
        case PdmHeightMM: return static_cast<int>(std::lround(size_.height() * 25.4 / 96));
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSize size_;
    mutable SvgEngine engine_;
};

}  // namespace

bool drawSvgPicture(QSize size, const std::function<void(QPainter&)>& paintOn, QByteArray& out) {
    SvgDevice dev(size);
    {
        QPainter p;
        // When painting cannot start, the function leaves before touching out, so the caller's
        // bytes stay as they were.
        if (!p.begin(&dev)) return false;
        paintOn(p);
        p.end();
    }
    const QString w = QString::number(size.width()), h = QString::number(size.height());
    QString svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                  w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    if (!dev.engine().defs.isEmpty()) svg += "<defs>\n" + dev.engine().defs + "</defs>\n";
    // The white rectangle comes before the body because SVG paints in document order; placed later
    // it would cover the drawing.
    svg += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n" + dev.engine().body + "</svg>\n";
    out = svg.toUtf8();
    return true;
}
