// printing.h - printing text: a text box's selection or whole document, and staged text
// files line by line (the line printer of core/textfiles.h on a Qt printer).
#pragma once

#include <QString>
#include <memory>

#include "core/textfiles.h"

class QPainter;
class QPrinter;
class QTextDocument;
class QTextEdit;

namespace printing {

// What Print prints of `box`: a copy of its selection, or of its whole content when
// nothing is selected.
std::unique_ptr<QTextDocument> printableDocument(QTextEdit* box);
// Lays `doc` out on the pages of `printer` so that nothing is cut at the right margin: a
// line wider than the page turns the page to landscape, then the fonts shrink to fit the
// widest line (not below 5 pt), and whatever is still too wide wraps. Sets the document's
// page size (in its own units); the printer's orientation may change.
void fitToPage(QTextDocument& doc, QPrinter& printer);
// Prints the selection of `box`, or its whole content when nothing is selected, fitted
// to the page (the printer's orientation is restored afterwards).
bool printTextBox(QTextEdit* box, QPrinter& printer);

// Lines on a painter already begun on a printer (the caller sets the font and ends the
// job): one printed line per line, a line feed inside starting the next printed line,
// a new page when the page is full.
class PainterLinePrinter : public LinePrinter {
public:
    PainterLinePrinter(QPainter& painter, QPrinter& printer);
    void printLine(const std::string& line) override;
    int linesPrinted() const { return lines_; }

private:
    QPainter& painter_;
    QPrinter& printer_;
    int y_ = 0;
    int lines_ = 0;
};

// printTextFile of core/textfiles.h with its own job (font Courier New 10): false when
// the file is missing (no page is started) or the printer fails.
bool printTextFile(const QString& path, QPrinter& printer);

}  // namespace printing
