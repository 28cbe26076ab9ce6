#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QPointer>
#include <QDialog>

#include "platform/paths.h"
#include "platform/qt/dialogs.h"
#include "shell/settings.h"

TEST(Dialogs, ProgramFiltersBecomeQtFilters) {
    EXPECT_EQ(qtdialogs::qtFilter("All Files (*.*)|*.*|Energies (*.eng)|*.eng|Excel|*.xls*"),
              "All Files (*);;Energies (*.eng);;Excel (*.xls*)");
    EXPECT_EQ(qtdialogs::qtFilter(""), "");
}

TEST(Dialogs, ScriptedDialogsAnswerInOrderAndRecordTitles) {
    qtdialogs::ScopedScriptedDialogs d;
    d.script.files = {"/tmp/a.txt", ""};
    EXPECT_EQ(qtdialogs::dialogs().openFile(nullptr, "Open", "", "x"), "/tmp/a.txt");
    EXPECT_EQ(qtdialogs::dialogs().saveFile(nullptr, "Save As", "", "y"), "");
    EXPECT_EQ(qtdialogs::dialogs().saveFile(nullptr, "Save", "", "z"), "");  // empty queue: cancel
    ASSERT_EQ(d.script.asked.size(), 3u);
    EXPECT_EQ(d.script.asked[1].title, "Save As");
    EXPECT_EQ(d.script.asked[1].proposed, "y");
    QPrinter printer;
    d.script.printToPdf = {""};
    const qtdialogs::PrintJob job = qtdialogs::dialogs().print(nullptr, "Print", printer, false);
    EXPECT_FALSE(job);
    EXPECT_FALSE(qtdialogs::dialogs().font(nullptr, "Fonts", QFont()).has_value());
}

// An Open dialog never proposes a file that is not there: a missing file's folder, when the
// name carries one that exists, else nothing; an existing file or folder as it is.
TEST(Dialogs, AnOpenDialogProposesAFileThatExistsOrNoName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString there = dir.filePath("smdata.txt");
    {
        QFile f(there);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    struct Case {
        const char* what;
        QString proposed, expected;
    };
    const Case cases[] = {
        {"an existing file", there, there},
        {"a missing file in an existing folder", dir.filePath("default_Chi.xlsx"), dir.path()},
        {"a missing file in a missing folder", dir.filePath("gone/ceo2.in1"), QString()},
        {"a bare name of no file", "ceo2.in1", QString()},
        {"a folder", dir.path(), dir.path()},
        {"nothing", QString(), QString()},
    };
    // With nothing to propose the dialog opens in the folder last chosen: the home folder first.
    shell::ScopedTestSettings settings;
    qtdialogs::ScopedScriptedDialogs d;
    for (const Case& c : cases) {
        EXPECT_EQ(qtdialogs::DialogService::openProposal(c.proposed), c.expected) << c.what;
        d.script.asked.clear();
        qtdialogs::dialogs().openFile(nullptr, "Open", "", c.proposed);
        ASSERT_EQ(d.script.asked.size(), 1u);
        EXPECT_EQ(d.script.asked[0].proposed, c.expected.isEmpty() ? QDir::homePath() : c.expected) << c.what;
    }
    // A file chosen: the next dialog with nothing to propose opens in its folder.
    d.script.files = {there};
    qtdialogs::dialogs().openFile(nullptr, "Open", "", QString());
    d.script.asked.clear();
    qtdialogs::dialogs().openFile(nullptr, "Open", "", "ceo2.in1");
    qtdialogs::dialogs().saveFile(nullptr, "Save", "", QString());
    ASSERT_EQ(d.script.asked.size(), 2u);
    EXPECT_EQ(d.script.asked[0].proposed, dir.path());
    EXPECT_EQ(d.script.asked[1].proposed, dir.path());
    // A save dialog proposes the name as given (the file it will write).
    d.script.asked.clear();
    qtdialogs::dialogs().saveFile(nullptr, "Save", "", dir.filePath("new.txt"));
    EXPECT_EQ(d.script.asked[0].proposed, dir.filePath("new.txt"));
}

// Whatever a command proposes, an Open dialog never opens in the program's folder: a file or
// folder of it (its own parameter files, ruv/default.par) is proposed in the folder the user
// last chose a file in, the home folder of a fresh home, as shell::proposedUserPath moves it.
TEST(Dialogs, AnOpenDialogNeverOpensInTheProgramsFolder) {
    const QString program = QDir(QString::fromStdString(platform::programFolder())).absolutePath();
    ASSERT_FALSE(program.isEmpty());
    const QString self = QCoreApplication::applicationFilePath();
    ASSERT_TRUE(QFileInfo(self).absoluteFilePath().startsWith(program + "/")) << self.toStdString();
    shell::ScopedTestSettings settings;
    qtdialogs::ScopedScriptedDialogs d;
    for (const QString& proposed : {self, program, program + "/ruv/default.par", program + "/no such file.par"}) {
        d.script.asked.clear();
        qtdialogs::dialogs().openFile(nullptr, "Open", "", proposed);
        qtdialogs::dialogs().openFiles(nullptr, "Open", "", proposed);
        ASSERT_EQ(d.script.asked.size(), 2u);
        for (const auto& a : d.script.asked) EXPECT_EQ(a.proposed, QDir::homePath()) << proposed.toStdString();
    }
    // Once the user chose a file elsewhere, they open in that folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString there = dir.filePath("mine.par");
    {
        QFile f(there);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    d.script.files = {there};
    qtdialogs::dialogs().openFile(nullptr, "Open", "", QString());
    d.script.asked.clear();
    qtdialogs::dialogs().openFile(nullptr, "Open", "", program + "/ruv/default.par");
    ASSERT_EQ(d.script.asked.size(), 1u);
    EXPECT_EQ(d.script.asked[0].proposed, dir.path());
}

namespace {

// A click of the left button at `at` in `w`, delivered as the window system delivers it.
void click(QWidget* w, QPoint at) {
    const QPointF p(at), g(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

}  // namespace

// Every dialog opens as a child of the window the user gave the command in, whichever window the
// code that asks names: the window a button was clicked in, the window of a menu's item.
TEST(Dialogs, ADialogOpensOverTheWindowWhoseCommandAsks) {
    qtdialogs::ScopedScriptedDialogs d;
    shell::ScopedTestSettings settings;
    QMainWindow a, b;
    a.setObjectName("first");
    b.setObjectName("second");
    auto* button = new QPushButton("Open", &a);
    a.setCentralWidget(button);
    QMenu* run = a.menuBar()->addMenu("&Run");
    QAction* item = run->addAction("Plot");
    // The code behind both asks with the other window's name.
    QObject::connect(button, &QPushButton::clicked, [&] { qtdialogs::dialogs().openFile(&b, "Open", "", QString()); });
    QObject::connect(item, &QAction::triggered, [&] { qtdialogs::dialogs().saveFile(&b, "Save", "", QString()); });
    a.show();
    b.show();
    QApplication::processEvents();
    click(button, button->rect().center());
    ASSERT_EQ(d.script.asked.size(), 1u);
    EXPECT_EQ(d.script.asked[0].window, "first");
    // A press in the other window, then the menu dropped from the first one's menu bar, its
    // item chosen with the keyboard.
    click(b.menuBar(), QPoint(1, 1));
    run->popup(a.mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    ASSERT_TRUE(run->isVisible());
    run->setActiveAction(item);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(run, &enter);
    QApplication::processEvents();
    ASSERT_EQ(d.script.asked.size(), 2u);
    EXPECT_EQ(d.script.asked[1].window, "first");
    // With no command of the user's under way in a shown window, the window that asks.
    a.hide();
    qtdialogs::dialogs().openFile(&b, "Open", "", QString());
    ASSERT_EQ(d.script.asked.size(), 3u);
    EXPECT_EQ(d.script.asked[2].window, "second");
}

// A window whose deletion is asked for (deleteLater, as a window's unload does) before its modal
// dialog opens or while it runs is not deleted in the dialog's own event loop, which would delete
// the dialog under its exec (on the stack, a free of memory never allocated): the window outlives
// the dialog, the dialog closes with its own result, and the deletion follows once it has closed.
// Both of the program's ways of running a modal dialog, with the window as the dialog's parent and
// as its grandparent.
TEST(Dialogs, AWindowDeletedLaterOutlivesItsModalDialog) {
    struct Case {
        const char* name;
        bool askedWhileRunning;  // false: asked before the dialog opens, outside any event loop
        bool grandparent;        // the dialog a child of one of the window's widgets
        int (*run)(QDialog&);
    };
    const Case cases[] = {
        {"asked before, showModal", false, false, &qtdialogs::showModal},
        {"asked before, execModal, grandparent", false, true, &qtdialogs::execModal},
        {"asked while it runs, showModal", true, false, &qtdialogs::showModal},
        {"asked while it runs, execModal, grandparent", true, true, &qtdialogs::execModal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QMainWindow> window = new QMainWindow;
        auto* central = new QWidget(window);
        window->setCentralWidget(central);
        window->show();
        if (!c.askedWhileRunning) window->deleteLater();
        int result = -1;
        bool windowThereAtTheEnd = false;
        {
            QDialog dialog(c.grandparent ? central : static_cast<QWidget*>(window.data()));
            QTimer::singleShot(0, &dialog, [&] {
                if (c.askedWhileRunning) window->deleteLater();
                // The window's deletion has its turn in the dialog's loop before the dialog closes.
                QTimer::singleShot(20, &dialog, [&] {
                    windowThereAtTheEnd = !window.isNull();
                    dialog.done(7);
                });
            });
            result = c.run(dialog);
            EXPECT_FALSE(window.isNull()) << "the window outlives the dialog's exec";
        }
        EXPECT_EQ(result, 7);
        EXPECT_TRUE(windowThereAtTheEnd);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "the deletion asked for follows the dialog";
        delete window.data();
    }
}
