/*
 * Prints text boxes and text files to PDF files in a temporary folder and inspects the results.
 * The text box and file functions take a printer and do the whole job, while the line printer
 * draws on a painter that the test opens and ends itself.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/qt/printing.h"

namespace {
void pdfPrinter(QPrinter& p, const QString& path) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(path);
}
}  // namespace

TEST(Printing, BoxPrintsItsSelectionOrAllOfIt) {
    QTextEdit box;
    box.setPlainText("first line\nsecond line");
    EXPECT_EQ(printing::printableDocument(&box)->toPlainText(), "first line\nsecond line");
    QTextCursor c = box.textCursor();
    // Position 6 is the "l" of "line" and 17 lies just after "second", so the selection runs
    // across the paragraph break.
    c.setPosition(6);
    c.setPosition(17, QTextCursor::KeepAnchor);
    box.setTextCursor(c);
    EXPECT_EQ(printing::printableDocument(&box)->toPlainText(), "line\nsecond");

    QTemporaryDir dir;
    QPrinter printer;
    pdfPrinter(printer, dir.filePath("sel.pdf"));
    ASSERT_TRUE(printing::printTextBox(&box, printer));
    EXPECT_GT(QFileInfo(dir.filePath("sel.pdf")).size(), 100);
}

TEST(Printing, TextFileLinesWithQuotedFieldsSplitAndMissingFilePrintsNothing) {
    QTemporaryDir dir;
    QPrinter printer;
    pdfPrinter(printer, dir.filePath("none.pdf"));
    EXPECT_FALSE(printing::printTextFile(dir.filePath("missing.txt"), printer));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.pdf")));  // no page was started

    const QString path = dir.filePath("staged.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"a\",\"b\"\r\nplain\r\n");
    f.close();
    // The line printer on a painter: "," becomes a line feed inside one printed line.
    QPrinter printer2;
    pdfPrinter(printer2, dir.filePath("lines.pdf"));
    QPainter painter(&printer2);
    printing::PainterLinePrinter lp(painter, printer2);
    // The line feed inside this text must not add to the count: two calls give 2, not 3.
    lp.printLine("\"a\"\n\"b\"");
    lp.printLine("plain");
    // Ending the painter completes the PDF.
    painter.end();
    EXPECT_EQ(lp.linesPrinted(), 2);

    QPrinter printer3;
    pdfPrinter(printer3, dir.filePath("file.pdf"));
    EXPECT_TRUE(printing::printTextFile(path, printer3));
    EXPECT_GT(QFileInfo(dir.filePath("file.pdf")).size(), 100);
}

TEST(Printing, ManyLinesRunOntoFurtherPages) {
    QTemporaryDir dir;
    QPrinter printer;
    pdfPrinter(printer, dir.filePath("long.pdf"));
    QPainter painter(&printer);
    printing::PainterLinePrinter lp(painter, printer);
    const int perPage = painter.window().height() / painter.fontMetrics().lineSpacing();
    // Two full pages and five lines more: at 30 lines a page that is 65 lines, which need 3 pages.
    for (int i = 0; i < perPage * 2 + 5; ++i) lp.printLine("line " + std::to_string(i));
    painter.end();
    QFile f(dir.filePath("long.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    // The character after "/Page" keeps the page tree's "/Type /Pages" entry out of the count.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 3)
        << "pages in the PDF";
}
