// printing.cpp - text boxes and staged text files on the printer.
#include "platform/qt/printing.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <memory>

namespace printing {

// Prints a text box or a plain text file on a printer the caller owns. For a box, printTextBox
// works on the copy made by printableDocument, so that fitToPage can change wrapping, fonts and
// page size without touching the text on screen, and afterwards puts the printer's range and
// orientation back. For a file, printTextFile begins a painter on the printer and
// PainterLinePrinter sets each line at a running baseline, turning pages as they fill. A null box
// gives a null document, and nothing is printed.
std::unique_ptr<QTextDocument> printableDocument(QTextEdit* box) {
    if (!box) return nullptr;
    const QTextCursor sel = box->textCursor();
    std::unique_ptr<QTextDocument> doc(box->document()->clone());
    if (sel.hasSelection()) {
        doc->clear();
        QTextCursor c(doc.get());
        c.insertFragment(sel.selection());
    }
    return doc;
}

namespace {

// The printable area of a page in the document's units (pixels at the screen's resolution,
// the units QTextDocument::print scales from).
QSizeF pageInDocumentUnits(QPrinter& printer) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 units per inch are assumed: a printable width of 7.5 inches is then 720
    // units.
    const qreal dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return printer.pageLayout().paintRect(QPageLayout::Inch).size() * dpi;
}

// Multiplies every font size of the document by `factor`, never below `minPt` points.
void scaleFonts(QTextDocument& doc, qreal factor, qreal minPt) {
    auto scaled = [&](qreal pt) { return std::max(minPt, pt * factor); };
    QFont base = doc.defaultFont();
    // A font sized in pixels reports a point size of -1; 10 points stand in for it.
    const qreal basePt = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    base.setPointSizeF(scaled(basePt));
    doc.setDefaultFont(base);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            const qreal pt = f.charFormat().fontPointSize();
            QTextCharFormat fmt;
            // A fragment without a size of its own reports 0 and is scaled from the base size.
            // With factor 0.7 and a minimum of 5, 10 pt becomes 7 and 6 pt becomes 5, not 4.2.
            fmt.setFontPointSize(scaled(pt > 0 ? pt : basePt));
            QTextCursor c(&doc);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.mergeCharFormat(fmt);
        }
    }
}

}  // namespace

void fitToPage(QTextDocument& doc, QPrinter& printer) {
    QTextOption opt = doc.defaultTextOption();
    // Wrapping, page size and text width are all lifted first, so that idealWidth() below measures
    // the longest line unbroken.
    opt.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(opt);
    doc.setPageSize(QSizeF());
    doc.setTextWidth(-1);
    qreal widest = doc.idealWidth();
    QSizeF page = pageInDocumentUnits(printer);
    if (widest > page.width() && printer.pageLayout().orientation() == QPageLayout::Portrait) {
        printer.setPageOrientation(QPageLayout::Landscape);
        // Turning the page changes its printable width, so it is measured again before any font is
        // shrunk.
        page = pageInDocumentUnits(printer);
    }
    if (widest > page.width()) {
        scaleFonts(doc, page.width() / widest * 0.98, 5.0);
        widest = doc.idealWidth();
    }
    // Whatever is still wider than the page wraps rather than being cut.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(opt);
    doc.setPageSize(page);
}

bool printTextBox(QTextEdit* box, QPrinter& printer) {
    std::unique_ptr<QTextDocument> doc = printableDocument(box);
    if (!doc) return false;
    // The whole of `doc` is the range to print.
    const QPrinter::PrintRange range = printer.printRange();
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    printer.setPrintRange(QPrinter::AllPages);
    fitToPage(*doc, printer);
    doc->print(&printer);
    printer.setPrintRange(range);
    // fitToPage may have turned the page to landscape; without this the caller's next job would
    // inherit it.
    printer.setPageOrientation(orientation);
    return printer.printerState() != QPrinter::Error;
}

// drawText takes a baseline, so the first line sits one ascent below the top. The painter must
// have its final font by now, as y_ is measured with it.
PainterLinePrinter::PainterLinePrinter(QPainter& painter, QPrinter& printer)
    : painter_(painter), printer_(printer), y_(painter.fontMetrics().ascent()) {}

void PainterLinePrinter::printLine(const std::string& line) {
    const QString text = QString::fromStdString(line);
    const int height = painter_.window().height();
    for (const QString& piece : text.split('\n')) {
        // The line's descent must fit as well. With height 100, ascent 12, descent 4 and spacing
        // 18, the baselines are 12, 30, 48, 66 and 84; the next, 102, goes to a new page at 12.
        if (height > 0 && y_ + painter_.fontMetrics().descent() > height) {
            printer_.newPage();
            y_ = painter_.fontMetrics().ascent();
        }
        painter_.drawText(0, y_, piece);
        y_ += painter_.fontMetrics().lineSpacing();
    }
    // Counts calls, not the pieces a line feed splits a line into.
    ++lines_;
}

bool printTextFile(const QString& path, QPrinter& printer) {
    if (!QFileInfo(path).isFile()) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    QFont font("Courier New", 10);
    font.setStyleHint(QFont::Monospace);
    painter.setFont(font);
    PainterLinePrinter lp(painter, printer);
    ::printTextFile(path.toStdString(), lp);
    return painter.end();
}

}  // namespace printing
