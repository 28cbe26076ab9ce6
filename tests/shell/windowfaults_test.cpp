// windowfaults_test.cpp - the main window, its documents, the options window and the
// input window used as a user does: checkable View commands, the saves of the program
// under a write failure, a reopened output, wide text on the printed page, the options
// window's input file, output names and run status.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>
#include <functional>

#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>

#include "calc/qt/frmoptions.h"
#include "calc/qt/runcommands.h"
#include "calc/rundriver.h"
#include "input/cfinputform.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/qt/printing.h"
#include "shell_fixture.h"
#include "support/defaultpar.h"
#include "support/restore.h"

namespace {

QAction* actionNamed(QMenu* menu, const QString& caption) {
    for (QAction* a : menu->actions()) {
        if (a->text() == caption || a->objectName() == caption) return a;
        if (a->menu())
            if (QAction* s = actionNamed(a->menu(), caption)) return s;
    }
    return nullptr;
}

bool anyTemporaryFile(const QTemporaryDir& d) {
    return !QDir(d.path()).entryList({"*tmp~"}, QDir::Files).isEmpty();
}

}  // namespace

// View > Toolbar and Status Bar, Edit Input Parameters of the options window: a trigger
// (mouse or key) switches them, a second one switches them back.
TEST_F(ShellTest, CheckableViewCommandsSwitchWhenTriggered) {
    frmMain* m = startMain();
    frmOptions* o = frmOptions::instance();
    struct Case {
        const char* name;
        QAction* action;
        std::function<bool()> on;
    };
    const Case cases[] = {
        {"Toolbar", m->toolbarAction(), [m] { return m->toolBar()->isVisibleTo(m); }},
        {"Status Bar", m->statusBarAction(), [m] { return m->statusBar()->isVisibleTo(m); }},
        {"Edit Input Parameters", o->mnueditIP, [o] { return !o->parRichTextBox1->isReadOnly(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before = c.on();
        EXPECT_EQ(c.action->isChecked(), before);
        c.action->trigger();
        EXPECT_EQ(c.on(), !before);
        EXPECT_EQ(c.action->isChecked(), !before);
        c.action->trigger();
        EXPECT_EQ(c.on(), before);
    }
    frmOptions::unload();
}

// Every save of the program under a failing write (a full disk): the old file stays as it
// was, the message names the file and the reason, the window keeps its caption, and no
// temporary file is left behind.
TEST_F(ShellTest, SavesUnderAWriteFailureKeepTheOldFileAndSayWhy) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    linePRINT("a line of the Log Book");
    const QString parSource = QString::fromStdString(platform::programFolder()) + "/ruv/default.par";
    struct Case {
        const char* name;
        std::function<bool()> save;   // saves to the target; true when the caption stayed
    };
    const QString target = dir.filePath("target.txt");
    const Case cases[] = {
        {"new document, File > Save As",
         [&] {
             frmDocument* d = m->LoadNewDoc();
             const QString caption = d->windowTitle();
             d->rtfText()->insertPlainText("an edit");
             dialogs.script.files.push_back(target);
             actionNamed(m->fileMenu(), "Save &As...")->trigger();
             EXPECT_TRUE(d->isModified());
             return d->windowTitle() == caption;
         }},
        {"document showing the file, File > Save",
         [&] {
             frmDocument* d = m->LoadNewDoc(target);
             d->rtfText()->append("an edit");
             dialogs.script.files.push_back(target);
             actionNamed(m->fileMenu(), "&Save")->trigger();
             EXPECT_TRUE(d->isModified());
             return d->windowTitle() == target;
         }},
        {"Log Book, File > Save",
         [&] {
             m->mdiArea()->setActiveSubWindow(book);
             dialogs.script.files.push_back(target);
             actionNamed(m->fileMenu(), "&Save")->trigger();
             return book->windowTitle() == "Log Book";
         }},
        {"options window, preview Save",
         [&] {
             frmOptions* o = frmOptions::instance();
             QFile::copy(parSource, dir.filePath("run.par"));
             o->genfilenames(dir.filePath("run.par"));
             dialogs.script.files.push_back(target);
             o->form2save_click();
             const bool kept = o->cfinputfiletext->text() == dir.filePath("run.par");
             frmOptions::unload();
             return kept;
         }},
        {"input window, parameter file",
         [&] {
             CFinputForm* in = CFinputForm::instance();
             const QString caption = in->parameterFile();
             EXPECT_FALSE(in->saveTo(target));
             const bool kept = in->parameterFile() == caption;
             delete in;
             return kept;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("target.txt", "the old content\r\n");
        prompts.script.clear();
        bool captionKept = false;
        {
            platform::ScopedWriteFailure full("No space left on device");
            captionKept = c.save();
        }
        EXPECT_EQ(readFile(target), "the old content\r\n");
        ASSERT_FALSE(prompts.script.shown().empty());
        const std::string text = prompts.script.shown().back().text;
        EXPECT_NE(text.find(target.toStdString()), std::string::npos) << text;
        EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
        EXPECT_EQ(text.find("tmp~"), std::string::npos) << text;
        EXPECT_TRUE(captionKept);
        EXPECT_FALSE(anyTemporaryFile(dir));
        for (frmDocument* d : documents()) {
            d->closeWithoutAsking();
            delete d;
        }
    }
    // Without the failure the same save writes the file.
    frmDocument* d = m->LoadNewDoc(target);
    d->rtfText()->setPlainText("new");
    dialogs.script.files.push_back(target);
    actionNamed(m->fileMenu(), "&Save")->trigger();
    EXPECT_EQ(readFile(target), "new");
}

// Every save of the program over a private file (mode 0600) that a symbolic link names: the file
// the link points to is written and keeps its mode, the link stays a link, and no temporary is
// left (the saves put a new file of mode 0644 in place of the link and left the file unchanged).
TEST_F(ShellTest, SavesKeepTheFilesModeAndItsSymbolicLink) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    linePRINT("a line of the Log Book");
    const QString parSource = QString::fromStdString(platform::programFolder()) + "/ruv/default.par";
    ASSERT_TRUE(QDir(dir.path()).mkpath("real"));
    const QString target = dir.filePath("real/target.txt"), link = dir.filePath("link.txt");
    struct Case {
        const char* name;
        std::function<void()> save;   // saves to `link`
    };
    const Case cases[] = {
        {"new document, File > Save As",
         [&] {
             frmDocument* d = m->LoadNewDoc();
             d->rtfText()->insertPlainText("an edit");
             dialogs.script.files.push_back(link);
             actionNamed(m->fileMenu(), "Save &As...")->trigger();
         }},
        {"Log Book, File > Save",
         [&] {
             m->mdiArea()->setActiveSubWindow(book);
             dialogs.script.files.push_back(link);
             actionNamed(m->fileMenu(), "&Save")->trigger();
         }},
        {"options window, preview Save",
         [&] {
             frmOptions* o = frmOptions::instance();
             QFile::remove(dir.filePath("run.par"));
             QFile::copy(parSource, dir.filePath("run.par"));
             o->genfilenames(dir.filePath("run.par"));
             dialogs.script.files.push_back(link);
             o->form2save_click();
             frmOptions::unload();
         }},
        {"input window, parameter file",
         [&] {
             CFinputForm* in = CFinputForm::instance();
             EXPECT_TRUE(in->saveTo(link));
             delete in;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(link);
        QFile::remove(target);
        writeFile("real/target.txt", "the old content\r\n");
        ASSERT_EQ(::chmod(target.toLocal8Bit().constData(), 0600), 0);
        ASSERT_TRUE(QFile::link("real/target.txt", link));
        prompts.script.clear();
        c.save();
        for (const auto& shown : prompts.script.shown()) ADD_FAILURE() << shown.title << ": " << shown.text;
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
        EXPECT_NE(readFile(target), "the old content\r\n");
        EXPECT_FALSE(readFile(target).isEmpty());
        struct stat st {};
        ASSERT_EQ(::stat(target.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_FALSE(anyTemporaryFile(dir));
        EXPECT_TRUE(QDir(dir.filePath("real")).entryList({"*tmp~"}, QDir::Files).isEmpty());
        for (frmDocument* d : documents()) {
            d->closeWithoutAsking();
            delete d;
        }
    }
}

// A run's outputs that are already open: their windows are reloaded and raised, not
// opened again; a window with unsaved edits of its own is left alone.
TEST_F(ShellTest, OpeningAFileAlreadyShownReloadsItsWindow) {
    frmMain* m = startMain();
    const QString eng = writeFile("x.eng", "first run\n");
    frmDocument* first = m->LoadNewDoc(eng);
    m->LoadNewDoc(writeFile("y.gen", "other"));
    writeFile("x.eng", "second run\n");
    frmDocument* again = m->LoadNewDoc(eng);
    EXPECT_EQ(again, first);
    EXPECT_EQ(documents().size(), 2u);
    EXPECT_EQ(again->rtfText()->toPlainText(), "second run\n");
    EXPECT_EQ(m->activeChild(), again);
    again->rtfText()->append("my note");
    frmDocument* third = m->LoadNewDoc(eng);
    EXPECT_NE(third, first);
    EXPECT_TRUE(first->rtfText()->toPlainText().contains("my note"));
    EXPECT_EQ(documents().size(), 3u);
}

// Lines wider than the page are neither cut nor lost: the page turns, the font shrinks,
// and every laid-out line lies within the page's width.
TEST_F(ShellTest, WideTextFitsThePrintedPage) {
    struct Case { const char* name; int columns; };
    for (const Case& c : {Case{"a short table", 60}, Case{"state vectors of an .eng", 190}, Case{"very wide", 900}}) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        QFont f("Courier New");
        f.setStyleHint(QFont::Monospace);
        f.setPointSizeF(8.25);
        doc.setDefaultFont(f);
        QString text;
        for (int l = 0; l < 40; ++l) {
            QString line;
            while (line.size() < c.columns) line += QString("%1 ").arg(l * 1000 + line.size(), 9);
            text += line + "\n";
        }
        doc.setPlainText(text);
        const QString before = doc.toPlainText();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("page.pdf"));
        printer.setPageOrientation(QPageLayout::Portrait);
        printing::fitToPage(doc, printer);
        EXPECT_EQ(doc.toPlainText(), before);   // nothing lost
        const qreal width = doc.pageSize().width();
        ASSERT_GT(width, 0);
        doc.documentLayout();
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (int i = 0; i < b.layout()->lineCount(); ++i)
            {
                EXPECT_LE(b.layout()->lineAt(i).naturalTextWidth(), width - 2 * doc.documentMargin() + 0.5);
            }
        if (c.columns > 150) {
            EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        }
    }
    // Through File > Print of a document window: the pages are written.
    frmMain* m = startMain();
    QString eng;
    for (int l = 0; l < 80; ++l)
        eng += QString("%1  %2  ").arg(l, 4).arg(l * 123.456, 12, 'f', 3) +
               QString("0.123|4I9/2,-9/2> ").repeated(8) + "\n";
    m->LoadNewDoc(writeFile("wide.eng", eng.toUtf8()));
    const QString pdf = dir.filePath("wide.pdf");
    dialogs.script.printToPdf.push_back(pdf);
    actionNamed(m->fileMenu(), "&Print...")->trigger();
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    EXPECT_EQ(qtdialogs::sharedPrinter().pageLayout().orientation(), QPageLayout::Portrait);   // restored
    if (const char* keep = std::getenv("TESSALIN_KEEP_PRINT")) QFile::copy(pdf, keep);
}

// The options window, opened from the Run menu, takes the input window's file; a typed
// input path fills the output names as Browse does; a run that fails or is cancelled says
// so in the status bar; Cancel in the output-name box cancels.
TEST_F(ShellTest, OptionsWindowInputFileOutputNamesAndRunStatus) {
    frmMain* m = startMain();
    installRunMenus(m);
    openLogBook();
    // The input window on a parameter file of this test's own.
    if (!guitest::loadDefaultPar(dir.filePath("default.par"))) return;
    CFinputForm* in = CFinputForm::instance();
    const QString par = in->parameterFile();
    ASSERT_TRUE(QFileInfo(par).isFile()) << par.toStdString();
    actionNamed(m->runMenu(), "mnurunoptions")->trigger();
    frmOptions* o = frmOptions::instance();
    EXPECT_EQ(o->cfinputfiletext->text(), par);
    EXPECT_EQ(o->cfgeneralfiletext->text(), QString(par).replace(".par", ".gen"));

    const QString mine = dir.filePath("mine.par");
    ASSERT_TRUE(QFile::copy(par, mine));
    o->cfinputfiletext->setText(mine);
    emit o->cfinputfiletext->editingFinished();
    EXPECT_EQ(o->cfgeneralfiletext->text(), dir.filePath("mine.gen"));
    EXPECT_EQ(o->cfenergiesfiletext->text(), dir.filePath("mine.eng"));

    struct Case {
        const char* name;
        bool programSucceeds;
        bool emptyOutputName;
        const char* status;
    };
    const Case cases[] = {
        {"completed", true, false, "Work completed."},
        {"failed", false, false, "Calculation failed."},
        {"output name cancelled", true, true, "Calculation cancelled."},
    };
    int runs = 0;
    const testsupport::RestoreSetting<rundriver::CalcProgram> keptProgram{rundriver::realProgram, rundriver::setRealProgram};
    rundriver::setRealProgram([&](rundriver::RunRequest&) { return ++runs, true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs = 0;
        prompts.script.clear();
        m->setStatusText("Status");
        rundriver::setRealProgram([&, ok = c.programSucceeds](rundriver::RunRequest&) {
            ++runs;
            return ok;
        });
        o->genfilenames(mine);
        if (c.emptyOutputName) {
            o->cfgeneralfiletext->clear();
            prompts.script.pushInput(std::nullopt);   // Cancel in the box asking for the name
        }
        o->cmdrun->click();
        EXPECT_EQ(m->statusText().toStdString(), c.status);
        EXPECT_EQ(runs, c.emptyOutputName ? 0 : 1);
        for (const auto& s : prompts.script.shown()) EXPECT_EQ(s.text.find("Path not found"), std::string::npos);
    }
    frmOptions::unload();
    delete in;
}
