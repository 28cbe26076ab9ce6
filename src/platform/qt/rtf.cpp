// rtf.cpp - Rich Text Format reader and writer for the subset the program writes:
// paragraphs and their alignment, fonts, colours, bold/italic/underline, font size.
#include "platform/qt/rtf.h"

#include <QColor>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <new>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/boundedread.h"

namespace rtf {

namespace {

// Windows code page 1252 for bytes 0x80 to 0x9F (other bytes are Latin-1).
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80 to 0x9F differ from Latin-1, so the table is read at byte - 0x80: 0x93 takes entry 19,
// U+201C. Other bytes are already their own code point.
QChar fromCp1252(int byte) {
    if (byte >= 0x80 && byte < 0xA0) return QChar(kCp1252High[byte - 0x80]);
    return QChar(byte);
}

void appendEscaped(QString& out, const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\') out += "\\\\";
        else if (u == '{') out += "\\{";
        else if (u == '}') out += "\\}";
        else if (u == '\t') out += "\\tab ";
        else if (u == QChar::LineSeparator || u == '\n') out += "\\line ";
        else if (u == QChar::Nbsp) out += "\\~";
        else if (u < 32) continue;
        else if (u < 128) out += c;
        else out += QString("\\u%1?").arg(static_cast<int>(static_cast<short>(u)));
    }
}

// Returns the position of the value, appending it when it is new. Entries are never moved or
// removed, so a number already written into the body still fits when the table is written later.
int indexOf(std::vector<QString>& list, const QString& value) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) return static_cast<int>(i);
    list.push_back(value);
    return static_cast<int>(list.size()) - 1;
}

// Compares by rgb(), so two colours given in different ways share one entry when their red, green,
// blue and alpha agree.
int indexOf(std::vector<QColor>& list, const QColor& value) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].rgb() == value.rgb()) return static_cast<int>(i);
    list.push_back(value);
    return static_cast<int>(list.size()) - 1;
}

// Takes the first family of the format's list, or the document's default family when the format
// names none.
QString familyOf(const QTextCharFormat& f, const QFont& base) {
    const QStringList fams = f.fontFamilies().toStringList();
    if (!fams.isEmpty() && !fams.first().isEmpty()) return fams.first();
    return base.family();
}

}  // namespace

// Builds the body first and the header afterwards: the fonts and colours are collected while the
// fragments are written, yet their tables must stand before the text that refers to them. Font 0
// is put in at the start, so that \deff0 means the document's default font.
QString toRtf(const QTextDocument& doc) {
    std::vector<QString> fonts{doc.defaultFont().family()};
    std::vector<QColor> colours;
    QString body;
    bool firstBlock = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Written between paragraphs, not after each one: three blocks give two \par, and the
        // reader, which starts with one block, ends with three.
        if (!firstBlock) body += "\\par\n";
        firstBlock = false;
        // Resets the paragraph first, because a new paragraph otherwise inherits the alignment of
        // the one before it.
        body += "\\pard";
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter) body += "\\qc";
        else if (a & Qt::AlignRight) body += "\\qr";
        else if (a & Qt::AlignJustify) body += "\\qj";
        else body += "\\ql";
        // The space ends the alignment word and is consumed with it by a reader; it does not
        // become text.
        body += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QTextCharFormat f = frag.charFormat();
            // Each fragment has its own braces, so its bold, italic or colour ends with the group
            // and needs no switching off.
            QString group = "{";
            group += QString("\\f%1").arg(indexOf(fonts, familyOf(f, doc.defaultFont())));
            // fontPointSize() is 0 when the format sets no size; the default font's size is then
            // used. That is not positive either for a font sized in pixels, and no \fs is written.
            // RTF counts in half points: 10.5 pt gives \fs21.
            double pt = f.fontPointSize();
            if (pt <= 0) pt = doc.defaultFont().pointSizeF();
            if (pt > 0) group += QString("\\fs%1").arg(qRound(pt * 2));
            if (f.fontWeight() >= QFont::DemiBold) group += "\\b";
            if (f.fontItalic()) group += "\\i";
            if (f.fontUnderline()) group += "\\ul";
            // Text without a colour of its own gets no \cf and stays in the default colour. The +
            // 1 is needed because entry 0 of the colour table is the empty default one, so the
            // first collected colour is \cf1.
            if (f.foreground().style() != Qt::NoBrush)
                group += QString("\\cf%1").arg(indexOf(colours, f.foreground().color()) + 1);
            group += ' ';
            appendEscaped(group, frag.text());
            group += '}';
            body += group;
        }
    }
    QString out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out += QString("{\\f%1\\fnil\\fcharset0 ").arg(i);
        appendEscaped(out, fonts[i]);
        out += ";}";
    }
    // The semicolon right after \colortbl is the empty entry 0, the default colour.
    out += "}\n{\\colortbl ;";
    for (const QColor& c : colours)
        out += QString("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
    out += "}\n\\uc1";
    out += body;
    out += "\n}\n";
    return out;
}

namespace {

struct CharState {
    bool bold = false, italic = false, underline = false;
    int fontSize = 0;  // half points, 0 = default
    int colour = 0;    // index into the colour table, 0 = default
    // Compared with the number declared by \f in the font table, not with a position in the list.
    int font = -1;     // index into the font table, -1 = default
    int ucSkip = 1;
    // Where characters go: into the document, nowhere, or into the font or colour table being
    // read. Inner groups inherit it, so a skipped destination swallows its nested groups too.
    enum Dest { Text, Skip, FontTable, ColourTable } dest = Text;
};

// Reads the text in one pass. run() handles braces and plain characters, controlWord() everything
// that begins with a backslash, and both hand characters to addChar(), which sends them where the
// current destination says. Document text gathers in pending_ until flush() inserts it as one run.
// The reader keeps references to the text and the document, so both must outlive it.
class Reader {
public:
    Reader(const QString& text, QTextDocument& doc) : s_(text), doc_(doc), cursor_(&doc) {}

    void run() {
        doc_.clear();
        cursor_ = QTextCursor(&doc_);
        QTextBlockFormat bf;
        cursor_.setBlockFormat(bf);
        std::vector<CharState> stack;
        CharState st;
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_];
            if (c == '{') {
                flush(st);
                stack.push_back(st);
                ++pos_;
                groupStart_ = true;
                continue;
            }
            if (c == '}') {
                flush(st);
                finishTableEntry(st);
                // A closing brace without an open group ends the reading; what follows it is
                // ignored.
                if (stack.empty()) break;
                st = stack.back();
                stack.pop_back();
                ++pos_;
                groupStart_ = false;
                continue;
            }
            if (c == '\\') {
                controlWord(st);
                groupStart_ = false;
                continue;
            }
            groupStart_ = false;
            ++pos_;
            // Line ends in the file are only layout, which lets the writer put one after \par
            // without adding text.
            if (c == '\r' || c == '\n') continue;
            addChar(st, c);
        }
        // Text still pending when the input stops, for example with a group left open, is inserted
        // here.
        flush(st);
    }

private:
    // The one way in for characters, written plainly or as an escape. Pending fallback characters
    // are counted off before the destination is looked at, so an escape such as \'97 counts as
    // one.
    void addChar(CharState& st, QChar c) {
        if (pendingSkip_ > 0) { --pendingSkip_; return; }
        switch (st.dest) {
            case CharState::Skip: return;
            case CharState::FontTable:
                if (c == ';') { finishTableEntry(st); }
                else fontName_ += c;
                return;
            case CharState::ColourTable:
                if (c == ';') {
                    // An entry without any component, as the leading semicolon makes, is stored as
                    // an invalid colour. It keeps its place so that the \cf numbers fit, and
                    // flush() then leaves the default colour.
                    colours_.push_back(haveColour_ ? QColor(red_, green_, blue_) : QColor());
                    red_ = green_ = blue_ = 0;
                    haveColour_ = false;
                }
                return;
            case CharState::Text:
                // Characters of one format collect into a single run; the first character with a
                // different format makes the earlier ones go out first.
                if (pendingState_.has && !sameFormat(pendingState_.st, st)) flush(st);
                pendingState_.st = st;
                pendingState_.has = true;
                pending_ += c;
                return;
        }
    }

    static bool sameFormat(const CharState& a, const CharState& b) {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
               a.fontSize == b.fontSize && a.colour == b.colour && a.font == b.font;
    }

    // Inserts the pending text with the state noted when it was added, not with the argument: by
    // the time a change is noticed, the caller's state may already be the next one. Without
    // pending text it does nothing.
    void flush(const CharState&) {
        if (pending_.isEmpty()) return;
        const CharState& st = pendingState_.st;
        QTextCharFormat f;
        f.setFontWeight(st.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(st.italic);
        f.setFontUnderline(st.underline);
        if (st.fontSize > 0) f.setFontPointSize(st.fontSize / 2.0);
        // Number 0, a number outside the table and an empty entry all leave the text in the
        // default colour.
        if (st.colour > 0 && st.colour < static_cast<int>(colours_.size()) &&
            colours_[st.colour].isValid())
            f.setForeground(colours_[st.colour]);
        if (st.font >= 0) {
            // There is no early exit, so of two entries with the same number the later one
            // decides.
            for (const auto& [num, name] : fonts_)
                if (num == st.font) f.setFontFamilies(QStringList{name});
        }
        cursor_.insertText(pending_, f);
        pending_.clear();
        pendingState_.has = false;
    }

    // Called both at the semicolon and at the closing brace, so an entry without a semicolon is
    // kept too. Setting the number back to -1 stops the second call from adding the entry twice.
    void finishTableEntry(CharState& st) {
        if (st.dest == CharState::FontTable && fontNumber_ >= 0) {
            const QString name = fontName_.trimmed();
            if (!name.isEmpty()) fonts_.push_back({fontNumber_, name});
            fontNumber_ = -1;
            fontName_.clear();
        }
    }

    void setAlignment(Qt::Alignment a) {
        QTextBlockFormat bf = cursor_.blockFormat();
        bf.setAlignment(a);
        cursor_.setBlockFormat(bf);
    }

    // Expects pos_ on the backslash and leaves it after the whole control: the symbol, or the word
    // with its number and one delimiting space.
    void controlWord(CharState& st) {
        ++pos_;  // the backslash
        if (pos_ >= s_.size()) return;
        const QChar c = s_[pos_];
        if (!c.isLetter()) {
            ++pos_;
            if (c == '\\' || c == '{' || c == '}') { addChar(st, c); return; }
            if (c == '~') { addChar(st, QChar(QChar::Nbsp)); return; }
            if (c == '_') { addChar(st, QChar('-')); return; }
            if (c == '*') { st.dest = CharState::Skip; return; }
            if (c == '\'') {
                const int byte = s_.mid(pos_, 2).toInt(nullptr, 16);
                pos_ += 2;
                addChar(st, fromCp1252(byte));
                return;
            }
            // For CR LF only the CR is taken here; run() then passes over the LF, so one paragraph
            // results.
            if (c == '\n' || c == '\r') {  // "\" at the end of a line: a paragraph
                flush(st);
                if (st.dest == CharState::Text) cursor_.insertBlock();
            }
            return;  // "\-" and other symbols: nothing
        }
        QString word;
        while (pos_ < s_.size() && s_[pos_].isLetter()) word += s_[pos_++];
        bool hasParam = false;
        int param = 0;
        {
            int start = pos_;
            if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
            while (pos_ < s_.size() && s_[pos_].isDigit()) ++pos_;
            // A minus sign without digits is no parameter; going back to start leaves the sign to
            // be read as text.
            if (pos_ > start && !(pos_ == start + 1 && s_[start] == '-')) {
                hasParam = true;
                param = s_.mid(start, pos_ - start).toInt();
            } else {
                pos_ = start;
            }
        }
        // Only one space belongs to the word; a second one is text.
        if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
        // A switch is on without a number or with any number but 0: \b and \b1 turn bold on, \b0
        // turns it off.
        const bool on = !hasParam || param != 0;

        if (word == "fonttbl") { st.dest = CharState::FontTable; return; }
        if (word == "colortbl") { st.dest = CharState::ColourTable; return; }
        // Their contents are not document text. The skipping ends by itself when the closing brace
        // restores the outer state.
        if (word == "stylesheet" || word == "info" || word == "pict" || word == "header" ||
            word == "footer" || word == "headerl" || word == "headerr" || word == "footerl" ||
            word == "footerr" || word == "object" || word == "fldinst" || word == "themedata" ||
            word == "colorschememapping" || word == "latentstyles" || word == "datastore" ||
            word == "xmlnstbl" || word == "listtable" || word == "listoverridetable" ||
            word == "rsidtbl" || word == "generator" || word == "filetbl" || word == "revtbl") {
            st.dest = CharState::Skip;
            return;
        }
        if (st.dest == CharState::FontTable) {
            if (word == "f" && hasParam) { fontNumber_ = param; fontName_.clear(); }
            return;
        }
        if (st.dest == CharState::ColourTable) {
            if (word == "red") { red_ = param; haveColour_ = true; }
            else if (word == "green") { green_ = param; haveColour_ = true; }
            else if (word == "blue") { blue_ = param; haveColour_ = true; }
            return;
        }
        if (st.dest == CharState::Skip) return;
        if (word == "u" && hasParam) {
            // The parameter is a signed 16-bit number: U+F0B7 is written as -3913, and -3913 +
            // 65536 = 61623 = 0xF0B7.
            int code = param < 0 ? param + 65536 : param;
            addChar(st, QChar(static_cast<char16_t>(code)));
            // Set after addChar(), which would otherwise count the character itself as the first
            // fallback to drop.
            pendingSkip_ = st.ucSkip;
            return;
        }
        if (word == "uc") { st.ucSkip = hasParam ? param : 1; return; }
        if (word == "par") {
            // The pending text belongs to the paragraph that ends here, so it must go in before
            // the new block.
            flush(st);
            cursor_.insertBlock();
            return;
        }
        if (word == "line") { addChar(st, QChar(QChar::LineSeparator)); return; }
        if (word == "tab") { addChar(st, QChar('\t')); return; }
        if (word == "emdash") { addChar(st, QChar(0x2014)); return; }
        if (word == "endash") { addChar(st, QChar(0x2013)); return; }
        if (word == "lquote") { addChar(st, QChar(0x2018)); return; }
        if (word == "rquote") { addChar(st, QChar(0x2019)); return; }
        if (word == "ldblquote") { addChar(st, QChar(0x201C)); return; }
        if (word == "rdblquote") { addChar(st, QChar(0x201D)); return; }
        if (word == "bullet") { addChar(st, QChar(0x2022)); return; }
        if (word == "b") { st.bold = on; return; }
        if (word == "i") { st.italic = on; return; }
        if (word == "ul") { st.underline = on; return; }
        if (word == "ulnone") { st.underline = false; return; }
        if (word == "fs") { st.fontSize = hasParam ? param : 0; return; }
        if (word == "cf") { st.colour = hasParam ? param : 0; return; }
        if (word == "f") { st.font = hasParam ? param : -1; return; }
        if (word == "plain") {
            st.bold = st.italic = st.underline = false;
            st.fontSize = 0;
            st.colour = 0;
            st.font = -1;
            return;
        }
        flush(st);
        if (word == "pard") { setAlignment(Qt::AlignLeft); return; }
        if (word == "ql") { setAlignment(Qt::AlignLeft); return; }
        if (word == "qc") { setAlignment(Qt::AlignHCenter); return; }
        if (word == "qr") { setAlignment(Qt::AlignRight); return; }
        if (word == "qj") { setAlignment(Qt::AlignJustify); return; }
        // Anything else is formatting this reader does not keep.
    }

    const QString& s_;
    QTextDocument& doc_;
    QTextCursor cursor_;
    qsizetype pos_ = 0;
    bool groupStart_ = false;
    int pendingSkip_ = 0;
    QString pending_;
    struct { CharState st; bool has = false; } pendingState_;
    std::vector<std::pair<int, QString>> fonts_;
    int fontNumber_ = -1;
    QString fontName_;
    std::vector<QColor> colours_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool haveColour_ = false;
};

}  // namespace

// Only leading blanks may stand before the mark; the caller may pass just the start of a file.
bool looksLikeRtf(const QByteArray& head) {
    return head.trimmed().startsWith("{\\rtf");
}

// The check comes before the reader is made, because run() clears the document at once; on false
// the content is as it was.
bool fromRtf(const QString& text, QTextDocument& doc) {
    if (!text.trimmed().startsWith("{\\rtf")) return false;
    Reader r(text, doc);
    r.run();
    return true;
}

namespace {
// Every save goes through the one atomic writer: the old file stays when a write fails.
bool saveBytes(const QByteArray& bytes, const QString& path, QString* error) {
    const std::string err = platform::writeFileAtomically(path.toStdString(), bytes.toStdString());
    if (err.empty()) return true;
    if (error) *error = QString::fromStdString(err);
    return false;
}
}  // namespace

bool saveRtfFile(const QTextDocument& doc, const QString& path, QString* error) {
    // Latin-1 loses nothing here, since toRtf() has escaped everything outside 7-bit ASCII.
    return saveBytes(toRtf(doc).toLatin1(), path, error);
}

bool savePlainFile(const QTextDocument& doc, const QString& path, QString* error) {
    QString text = doc.toPlainText();
    text.replace(QChar::LineSeparator, '\n');
    text.replace(QChar::ParagraphSeparator, '\n');
    // Last, when every break is a single line feed, so that each gets exactly one CR.
    text.replace("\n", "\r\n");
    return saveBytes(text.toUtf8(), path, error);
}

bool loadTextOrRtfFile(const QString& path, QTextDocument& doc, bool* wasRtf, QString* error, bool* overBound,
                       qint64 maxBytes) {
    // Set before anything can fail, so the caller finds a defined value on every return.
    if (overBound) *overBound = false;
    std::string read;
    try {
        const platform::BoundedFile got =
            platform::readFileWithin(path.toStdString(), static_cast<std::uintmax_t>(maxBytes), read);
        if (got.result != platform::BoundedRead::Read) {
            const bool over = got.result == platform::BoundedRead::TooLarge;
            if (overBound) *overBound = over;
            if (error) {
                const std::uintmax_t bound = static_cast<std::uintmax_t>(maxBytes);
                const std::string why =
                    over ? "The file " + platform::shownPath(path.toStdString()) + " holds " +
                               (got.size > 0 ? platform::byteSizeText(got.size) : "more than " + platform::byteSizeText(bound)) +
                               ": a document window shows files of at most " + platform::byteSizeText(bound) + "."
                         : platform::boundedReadProblem(got, path.toStdString(), "file", bound);
                *error = QString::fromStdString(why);
            }
            return false;
        }
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QString::fromStdString("There is not enough memory to read the file " +
                                            platform::shownPath(path.toStdString()) + ".");
        return false;
    }
    const QByteArray bytes(read.data(), static_cast<qsizetype>(read.size()));
    // Frees the first copy before decoding makes further ones; the byte array holds its own.
    read = std::string();
    if (looksLikeRtf(bytes.left(64))) {
        if (wasRtf) *wasRtf = true;
        return fromRtf(QString::fromLatin1(bytes), doc);
    }
    if (wasRtf) *wasRtf = false;
    // Stateless makes a sequence cut off at the end of the file an error instead of one awaiting
    // more input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence turns the whole file to Latin-1, which accepts any byte: a lone 0xE9 is
    // read as é.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    // The pairs go first; otherwise each CR LF would become two line breaks.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    doc.setPlainText(text);
    return true;
}

}  // namespace rtf
