// rtf.h - a small Rich Text Format reader and writer for QTextDocument: the subset the
// program writes (paragraphs, alignment, font table, colour table, bold/italic/underline, size).
#pragma once

#include <QString>

class QTextDocument;

namespace rtf {

// The document as RTF: one font table, one colour table, \par per paragraph;
// characters outside 7-bit ASCII as \uN? escapes.
QString toRtf(const QTextDocument& doc);
// Replaces the content of `doc` by the RTF text. Unknown control words and
// destinations are skipped. False when the text does not begin with "{\rtf".
bool fromRtf(const QString& text, QTextDocument& doc);
// True when the text begins (after blanks) with "{\rtf".
bool looksLikeRtf(const QByteArray& head);

// File forms. The RTF file is written as 7-bit text.
bool saveRtfFile(const QTextDocument& doc, const QString& path, QString* error = nullptr);
// Loads a file into `doc`: rich text when it holds RTF, else plain text (UTF-8 or Latin-1).
bool loadTextOrRtfFile(const QString& path, QTextDocument& doc, bool* wasRtf = nullptr,
                       QString* error = nullptr);
// Writes the plain text of `doc` with CR LF line ends.
bool savePlainFile(const QTextDocument& doc, const QString& path, QString* error = nullptr);

}  // namespace rtf
