// frmdocument.h - document windows: child windows of the main window showing one text
// or rich-text file each (output files .gen/.ev/.eng, parameter files, any text).
#pragma once

#include <QMdiSubWindow>
#include <QString>
#include <string>

class QTextEdit;

class frmDocument : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit frmDocument(QWidget* parent = nullptr);
    ~frmDocument() override;

    QTextEdit* rtfText() const { return rtfText_; }
    // Loads a file: rich text when it holds rich text, plain text otherwise. False when
    // the file cannot be read or is larger than a document window shows (the box is then left
    // as it was, `error` says why and `overBound` tells the latter).
    bool loadFile(const QString& path, QString* error = nullptr, bool* overBound = nullptr);
    // Writes the box: rich text when the name ends in ".rtf" (any case), else plain text.
    bool saveFile(const QString& path, QString* error = nullptr);
    // The path of the file shown (empty for "Document n").
    bool showsFile() const;
    // Unsaved edits since the last load or save.
    bool isModified() const;
    void setModified(bool modified);

    // Load step: font Courier New, Tag "Document", layout.
    void Form_Load();
    QString Tag;

    // When closed by the user with unsaved edits, asks to save (Yes/No/Cancel).
    // Closing from the program's own code (closeWithoutAsking) does not ask.
    void closeWithoutAsking();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTextEdit* rtfText_ = nullptr;
    bool force_ = false;
};

// The main window's LoadNewDoc: a new document window loading `path` (rich or plain text),
// captioned with the path, or empty and captioned "Document n" when the path is empty.
// Returns nullptr when there is no main window.
frmDocument* LoadNewDoc(const QString& path = QString());
frmDocument* LoadNewDoc(const std::string& path);
frmDocument* LoadNewDoc(const char* path);

// Says why the file at `path` is not shown in a document window: the reason `error` in a box;
// for a file over the window's bound, the box offers to open the file's folder on the desktop,
// where another program can read it.
void sayFileNotShown(const QString& path, const QString& error, bool overBound);

// When `path` is one of a run's outputs (.gen, .ev, .eng) and the outputs beside it name
// different runs (a run stopped while its files were put in place), a message box says which
// file is of which run. Nothing for other files, a set of one run, or files of older versions.
void sayWhenRunOutputsDiffer(const QString& path);
