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
// The largest file a document window shows: a text of this size takes a second or two to lay
// out, and a larger one (the eigenvectors of a large run) is read better in another program.
inline constexpr qint64 kMaxShownFileBytes = qint64{4} << 20;  // 4 MB
// Loads a file into `doc`: rich text when it holds RTF, else plain text (UTF-8 or Latin-1).
// False, with `doc` untouched and `error` saying why, for a file that cannot be read (missing, a
// folder, a named pipe or a device, which are never opened) or that holds more than
// kMaxShownFileBytes; `overBound` is then set true for the last alone.
// `maxBytes` is the bound of a window other than a document window (the old Log Book's).
bool loadTextOrRtfFile(const QString& path, QTextDocument& doc, bool* wasRtf = nullptr,
                       QString* error = nullptr, bool* overBound = nullptr, qint64 maxBytes = kMaxShownFileBytes);
// Writes the plain text of `doc` with CR LF line ends.
bool savePlainFile(const QTextDocument& doc, const QString& path, QString* error = nullptr);

}  // namespace rtf
