// realdialogs.h - the program's own dialogs and boxes on the screen in a window-manager test (the
// Qt dialog service and prompt service in place of the scripted ones), and a user who answers
// the next one through the X server.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/qtprompts.h"
#include "wmfixture.h"
#include "xsession.h"

// While it lives, open and save dialogs (and, with `boxes`, message and input boxes) are the
// real ones; the scripted services named come back after it.
class RealDialogs {
public:
    RealDialogs(qtdialogs::ScriptedDialogs& dialogs, platform::ScriptedPrompts& prompts, bool boxes)
        : dialogs_(dialogs), prompts_(prompts), boxes_(boxes) {
        qtdialogs::setDialogService(nullptr);
        if (boxes_) platform::setPromptService(&real_);
    }
    ~RealDialogs() {
        qtdialogs::setDialogService(&dialogs_);
        if (boxes_) platform::setPromptService(&prompts_);
    }

private:
    qtdialogs::ScriptedDialogs& dialogs_;
    platform::ScriptedPrompts& prompts_;
    bool boxes_;
    platform::QtPrompts real_;
};

// The user in front of the next modal dialog of kind `Dialog`: once it shows and the window
// manager manages it, `answer` sees it (what the test checks is taken then) and answers it with
// the mouse or the keyboard. The dialog runs its own event loop inside the command that opened
// it, so the answer is given from that loop.
template <class Dialog>
class AnswerTheNext {
public:
    explicit AnswerTheNext(std::function<void(Dialog*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            Dialog* d = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            timer_.stop();
            managed_ = xsession::waitUntilManaged(d, 60000);
            if (!managed_) {
                d->reject();
            } else {
                answer_(d);
            }
            answered_ = true;
        });
        timer_.start();
    }
    // Whether the dialog showed and was answered (within the wait, following its events).
    bool answered(int ms = 60000) {
        return xsession::waitFor([this] { return answered_; }, ms) && managed_;
    }

private:
    std::function<void(Dialog*)> answer_;
    QTimer timer_;
    bool answered_ = false, managed_ = false;
};

// The button of `box` (a dialog's button box) with the role `which`, clicked with the mouse.
inline bool clickButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    for (QDialogButtonBox* b : dialog->findChildren<QDialogButtonBox*>())
        if (QPushButton* p = b->button(which); p && p->isVisible()) return clickOn(p);
    return false;
}

// A file dialog answered as a user does: `path` typed into its name line, then Open (or Save)
// clicked.
inline bool typeNameAndAccept(QFileDialog* d, const QString& path) {
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    if (!edit || !bringToFront(d)) return false;
    edit->setFocus();
    if (!xsession::waitFor([edit] { return edit->hasFocus(); })) return false;
    edit->selectAll();
    if (!xsession::typeText(path)) return false;
    if (!xsession::waitFor([&] { return edit->text() == path; })) return false;
    // The dialog offers the file it completes the name to in a list under the line (once it has
    // read the folder); Escape closes the list, which would take the click on the button.
    if (QCompleter* c = edit->completer(); c && c->popup()) {
        QAbstractItemView* list = c->popup();
        if (xsession::waitFor([list] { return list->isVisible(); })) {
            if (!xsession::typeKeys("Escape") || !xsession::waitFor([list] { return !list->isVisible(); })) return false;
        }
    }
    return clickButton(d, d->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
}
