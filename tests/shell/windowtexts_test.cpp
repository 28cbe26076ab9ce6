// windowtexts_test.cpp - texts the main window shows: the status text belongs to the last
// command the user started, the Log Book wraps its long lines and keeps its caption when saved
// under a name of the user's choice.
#include <QAbstractButton>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>

#include "core/logbook.h"
#include "shell_fixture.h"

namespace {

void press(QWidget* w, QPointF at = QPointF(-1, -1)) {
    if (at.x() < 0) at = QPointF(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

}  // namespace

TEST_F(ShellTest, AStatusTextStaysOnlyUntilTheUserStartsTheNextCommand) {
    frmMain* m = startMain();
    openLogBook();   // the Log Book passes status texts to the main window
    QMainWindow tool;   // a tool window with two commands: one says nothing, one reports
    auto* quiet = new QPushButton("Run", &tool);
    auto* reporting = new QPushButton("AutoMatch", &tool);
    reporting->move(0, 40);
    QObject::connect(reporting, &QPushButton::clicked, [] { statusPRINT("AutoMatch completed at 01:02:03"); });
    tool.show();

    press(reporting);
    EXPECT_EQ(m->statusText(), "AutoMatch completed at 01:02:03");
    press(quiet);   // a later command that writes no status of its own
    EXPECT_TRUE(m->statusText().isEmpty()) << m->statusText().toStdString();

    // A menu item chosen and a shortcut key start commands too.
    struct Case {
        const char* how;
        std::function<void(QAction*, QMenu*)> start;
    };
    const Case cases[] = {
        {"menu item clicked",
         [](QAction* a, QMenu* menu) {
             menu->popup(QPoint(0, 0));
             QApplication::processEvents();
             press(menu, menu->actionGeometry(a).center());
             menu->hide();
         }},
        {"shortcut key",
         [](QAction* a, QMenu*) {
             QShortcutEvent e(QKeySequence(Qt::Key_F5), 0, false);
             QApplication::sendEvent(a, &e);
         }},
    };
    for (const Case& c : cases) {
        QMenu menu;
        QAction* item = menu.addAction("&Refresh");
        item->setShortcut(QKeySequence(Qt::Key_F5));
        bool ran = false;
        QObject::connect(item, &QAction::triggered, [&] { ran = true; });
        statusPRINT("Update of statevectors completed at 01:02:03");
        c.start(item, &menu);
        EXPECT_TRUE(m->statusText().isEmpty()) << c.how;
        EXPECT_TRUE(ran) << c.how;
    }

    // The buttons of a message box answer a question of the running command: its status stays.
    statusPRINT("Ultimate Fit in progress");
    QMessageBox box(QMessageBox::Question, "Unsuccessful fit", "Show values?", QMessageBox::Yes | QMessageBox::No);
    box.show();
    press(box.button(QMessageBox::No));
    EXPECT_EQ(m->statusText(), "Ultimate Fit in progress");
}

TEST_F(ShellTest, TheLogBookWrapsLongLinesAndKeepsItsCaptionWhenSavedAs) {
    frmMain* m = startMain();
    Display* book = openLogBook();
    book->resize(420, 300);
    const std::string longLine(400, 'x');
    linePRINT("See Logbook for remedial actions after this unsuccessful round of fits. " + longLine);
    QApplication::processEvents();
    QTextBlock first = book->rtfText()->document()->firstBlock();
    ASSERT_NE(first.layout(), nullptr);
    EXPECT_GT(first.layout()->lineCount(), 1);   // wrapped at the window's width
    EXPECT_EQ(book->rtfText()->horizontalScrollBar()->maximum(), 0);

    const QString path = dir.filePath("mylog.rtf");
    dialogs.script.files = {path};
    m->mdiArea()->setActiveSubWindow(book);
    m->mnuFileSaveAs_Click();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(book->windowTitle(), "Log Book");
    // A document window still takes the name it was saved under.
    frmDocument* d = m->LoadNewDoc();
    const QString docPath = dir.filePath("notes.txt");
    dialogs.script.files = {docPath};
    m->mnuFileSaveAs_Click();
    EXPECT_EQ(d->windowTitle(), docPath);
}
