// printing.cpp - text boxes and staged text files on the printer.
#include "platform/qt/printing.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <memory>

namespace printing {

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

bool printTextBox(QTextEdit* box, QPrinter& printer) {
    std::unique_ptr<QTextDocument> doc = printableDocument(box);
    if (!doc) return false;
    // The whole of `doc` is the range to print.
    const QPrinter::PrintRange range = printer.printRange();
    printer.setPrintRange(QPrinter::AllPages);
    doc->print(&printer);
    printer.setPrintRange(range);
    return printer.printerState() != QPrinter::Error;
}

PainterLinePrinter::PainterLinePrinter(QPainter& painter, QPrinter& printer)
    : painter_(painter), printer_(printer), y_(painter.fontMetrics().ascent()) {}

void PainterLinePrinter::printLine(const std::string& line) {
    const QString text = QString::fromStdString(line);
    const int height = painter_.window().height();
    for (const QString& piece : text.split('\n')) {
        if (height > 0 && y_ + painter_.fontMetrics().descent() > height) {
            printer_.newPage();
            y_ = painter_.fontMetrics().ascent();
        }
        painter_.drawText(0, y_, piece);
        y_ += painter_.fontMetrics().lineSpacing();
    }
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
