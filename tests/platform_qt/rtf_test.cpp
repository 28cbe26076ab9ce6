/*
 * Checks the conversion between QTextDocument and RTF, in memory and through files. One test
 * writes a document and reads it back, others feed the reader foreign, damaged or non-RTF text,
 * and the last goes through the load and save functions. Formats are checked by finding a word in
 * the plain text and reading the character format at that position.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/qt/rtf.h"

namespace {

// The character format at a plain-text position (the character after it).
QTextCharFormat formatAt(QTextDocument& doc, int pos) {
    // charFormat() describes the character before the cursor, so the cursor must end at pos + 1 to
    // report the one at pos.
    QTextCursor c(&doc);
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    return c.charFormat();
}

// Gives the first match, or -1 if there is none, so a searched word must occur first where its
// format is meant to be checked.
int find(const QTextDocument& doc, const QString& text) { return doc.toPlainText().indexOf(text); }

}  // namespace

TEST(Rtf, RoundTripKeepsTextFormatsColoursSizesAndAlignment) {
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat plain;
    c.insertText("plain ", plain);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText("bold ", bold);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    c.insertText("italic ", italic);
    QTextCharFormat under;
    under.setFontUnderline(true);
    c.insertText("under", under);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // The new block takes the centring; the block before it keeps its own alignment.
    c.insertBlock(centred);
    QTextCharFormat blue;
    blue.setForeground(QColor(0, 0, 255));
    blue.setFontPointSize(14);
    c.insertText("blue 14pt", blue);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    // Backslash and braces are RTF syntax and must be escaped, and the last three characters lie
    // outside 7-bit text. Passing the plain format keeps the blue from carrying over.
    c.insertText("a\\b {c} \ttab \u00e9\u20ac\u03b6", plain);

    const QString text = rtf::toRtf(doc);
    ASSERT_TRUE(text.startsWith("{\\rtf1"));
    // Written as 7-bit text.
    for (QChar ch : text) ASSERT_LT(ch.unicode(), 128) << text.toStdString();

    QTextDocument back;
    ASSERT_TRUE(rtf::fromRtf(text, back));
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    // A new document already has one block, and the two insertBlock calls make it 3.
    EXPECT_EQ(back.blockCount(), 3);
    EXPECT_EQ(formatAt(back, find(back, "plain")).fontWeight(), QFont::Normal);
    EXPECT_EQ(formatAt(back, find(back, "bold")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(back, find(back, "italic")).fontItalic());
    // The underline starts only at the next word and must not spread backwards.
    EXPECT_FALSE(formatAt(back, find(back, "italic")).fontUnderline());
    EXPECT_TRUE(formatAt(back, find(back, "under")).fontUnderline());
    const QTextCharFormat b = formatAt(back, find(back, "blue"));
    EXPECT_EQ(b.foreground().color(), QColor(0, 0, 255));
    EXPECT_DOUBLE_EQ(b.fontPointSize(), 14.0);
    // The mask drops the vertical alignment bits, so the horizontal part can be compared exactly.
    EXPECT_EQ(back.findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_TRUE(back.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(back.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignRight);
}

TEST(Rtf, ReadsRtfOfOtherWritersSkippingWhatItDoesNotKeep) {
    // As a word processor writes it: style sheet, info group, ignorable destinations,
    // hex escapes, \u with fallbacks, \plain, \line and symbols.
    const QString text =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\fmodern Courier New;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\author Someone}}"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Caf\\'e9 \\b bold\\b0  and "
        "\\cf1 red\\cf0 , \\u8364? euro\\par\r\n"
        "\\pard\\qc\\f1\\fs18 centred\\line next\\tab x \\{y\\}\\par\r\n"
        "{\\pict\\wmetafile8 0123456789abcdef}\\plain done\\par\r\n}\r\n";
    QTextDocument doc;
    ASSERT_TRUE(rtf::fromRtf(text, doc));
    const QString plain = doc.toPlainText();
    EXPECT_TRUE(plain.startsWith(QString::fromUtf8("Caf\u00e9 bold and red, \u20ac euro\n")))
        << plain.toStdString();
    // \line breaks the line inside its paragraph.
    EXPECT_EQ(doc.findBlockByNumber(1).text(), QString("centred") + QChar(QChar::LineSeparator) + "next\tx {y}");
    EXPECT_TRUE(plain.contains("\ndone")) << plain.toStdString();
    // These words stand in the style sheet, the info group, the generator group and the picture
    // data, none of which is document text.
    EXPECT_FALSE(plain.contains("Normal"));
    EXPECT_FALSE(plain.contains("Someone"));
    EXPECT_FALSE(plain.contains("Riched"));
    EXPECT_FALSE(plain.contains("0123"));
    EXPECT_EQ(formatAt(doc, find(doc, "bold")).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(doc, find(doc, "and")).fontWeight(), QFont::Normal);
    // The colour table opens with an empty entry 0, so \cf1 is the red one. "centred" also
    // contains "red", but the first match lies in the first paragraph.
    EXPECT_EQ(formatAt(doc, find(doc, "red")).foreground().color(), QColor(255, 0, 0));
    // value(0) gives an empty string when no family is set, so a lost font fails the check without
    // an out-of-range access.
    EXPECT_EQ(formatAt(doc, find(doc, "Caf")).fontFamilies().toStringList().value(0), "Arial");
    EXPECT_EQ(formatAt(doc, find(doc, "centred")).fontFamilies().toStringList().value(0), "Courier New");
    // \fs counts half points: 18 is 9 pt.
    EXPECT_DOUBLE_EQ(formatAt(doc, find(doc, "centred")).fontPointSize(), 9.0);
    EXPECT_TRUE(doc.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHCenter);
}

TEST(Rtf, RefusesTextThatIsNotRtf) {
    QTextDocument doc;
    doc.setPlainText("kept");
    // An RTF group further on does not make the text RTF; the refusal must also leave the document
    // as it was.
    EXPECT_FALSE(rtf::fromRtf("plain text {\\b x}", doc));
    EXPECT_EQ(doc.toPlainText(), "kept");
    // Leading blanks are allowed, but the backslash before "rtf" is required.
    EXPECT_TRUE(rtf::looksLikeRtf("  {\\rtf1 x}"));
    EXPECT_FALSE(rtf::looksLikeRtf("{rtf"));
}

TEST(Rtf, UnbalancedOrTruncatedInputDoesNotFail) {
    QTextDocument doc;
    // Both groups are still open at the end of the input, yet the text read so far is kept.
    EXPECT_TRUE(rtf::fromRtf("{\\rtf1 abc {\\b def", doc));
    EXPECT_EQ(doc.toPlainText(), "abc def");
    // The first closing brace ends the document, so the surplus brace and " more" add nothing. The
    // earlier "abc def" is replaced, not added to.
    EXPECT_TRUE(rtf::fromRtf("{\\rtf1 abc}} more}", doc));
    EXPECT_EQ(doc.toPlainText(), "abc");
    // Input that stops inside an escape, here after the backslash and below after one of two hex
    // digits, is still accepted.
    EXPECT_TRUE(rtf::fromRtf("{\\rtf1 x\\", doc));
    EXPECT_TRUE(rtf::fromRtf("{\\rtf1 \\'4", doc));
}

TEST(RtfFiles, PlainAndRichFilesLoadByContentAndSaveWithCrLf) {
    QTemporaryDir dir;
    QTextDocument doc;
    doc.setPlainText("line 1\nline 2");
    const QString txt = dir.filePath("a.txt");
    ASSERT_TRUE(rtf::savePlainFile(doc, txt));
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so the CR LF is seen as stored. No line end is
    // added after the last line.
    EXPECT_EQ(f.readAll(), QByteArray("line 1\r\nline 2"));
    f.close();

    QTextCursor c(&doc);
    c.setPosition(0);
    // Selects "line", positions 0 to 3; the check at position 5 then reads the "1" behind it,
    // which must stay normal.
    c.setPosition(4, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.mergeCharFormat(bold);
    // A rich-text file under any name loads as rich text.
    const QString rtfAsGen = dir.filePath("b.gen");
    ASSERT_TRUE(rtf::saveRtfFile(doc, rtfAsGen));
    QTextDocument back;
    bool wasRtf = false;
    ASSERT_TRUE(rtf::loadTextOrRtfFile(rtfAsGen, back, &wasRtf));
    EXPECT_TRUE(wasRtf);
    EXPECT_EQ(back.toPlainText(), "line 1\nline 2");
    EXPECT_EQ(formatAt(back, 0).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(back, 5).fontWeight(), QFont::Normal);

    // Plain text: CR LF and Latin-1 bytes read back.
    const QString latin = dir.filePath("c.eng");
    QFile g(latin);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The byte E9 followed by CR is not valid UTF-8, so it reads back as é only if taken as
    // Latin-1.
    g.write("E\xe9\r\n2\r\n");
    g.close();
    // wasRtf is still true from the load before, so the call must write false itself; the old
    // content of back must go too.
    ASSERT_TRUE(rtf::loadTextOrRtfFile(latin, back, &wasRtf));
    EXPECT_FALSE(wasRtf);
    EXPECT_EQ(back.toPlainText(), QString::fromUtf8("E\u00e9\n2\n"));

    QString err;
    EXPECT_FALSE(rtf::loadTextOrRtfFile(dir.filePath("missing.txt"), back, nullptr, &err));
    EXPECT_FALSE(err.isEmpty());
    // Saving does not create missing folders; it fails.
    EXPECT_FALSE(rtf::saveRtfFile(doc, dir.filePath("no/such/folder/x.rtf"), &err));
}
