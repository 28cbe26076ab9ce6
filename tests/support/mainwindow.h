// mainwindow.h - the main window as the window tests start it: shown, with the Log Book in its
// document area and the Run menu's commands installed.
#pragma once

#include <gtest/gtest.h>

#include <QMdiArea>

#include <string>

#include "calc/qt/runcommands.h"
#include "shell/display.h"
#include "shell/frmmain.h"

namespace guitest {

namespace detail {

// What showMainWindow changes for the program (the main window's close rule, the Log Book's
// Tag) as the test found it, put back when that test ends.
class MainWindowPutBack : public ::testing::EmptyTestEventListener {
public:
    static MainWindowPutBack& instance() {
        static MainWindowPutBack* listener = [] {
            auto* l = new MainWindowPutBack;
            ::testing::UnitTest::GetInstance()->listeners().Append(l);  // owned by the listeners
            return l;
        }();
        return *listener;
    }
    // Keeps the values the running test's first call found: the close rule before the call
    // changes it, the Tag of the Log Book the call shows.
    void keep(bool quitOnClose, const Display& book) {
        if (kept_) return;
        kept_ = true;
        quitOnClose_ = quitOnClose;
        tag_ = book.tag();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!kept_) return;
        kept_ = false;
        frmMain::quitOnClose = quitOnClose_;
        if (Display::exists()) Display::instance()->setTag(tag_);
    }

private:
    bool kept_ = false;
    bool quitOnClose_ = true;
    std::string tag_;
};

}  // namespace detail

// `logTag` is the Log Book's Tag ("1" logs, "0" does not; nullptr leaves it as it is). The close
// rule and the Tag the test found go back when the test ends.
inline frmMain* showMainWindow(const char* logTag = "1", bool show = true) {
    const bool quitOnClose = frmMain::quitOnClose;
    frmMain::quitOnClose = false;
    frmMain* main = frmMain::instance() ? frmMain::instance() : new frmMain();
    if (show) main->show();
    Display* book = Display::instance();
    detail::MainWindowPutBack::instance().keep(quitOnClose, *book);
    if (!book->mdiArea()) main->mdiArea()->addSubWindow(book);
    if (logTag) book->setTag(logTag);
    installRunMenus(main);
    return main;
}

}  // namespace guitest
