// commandstart.h - the status bar's text belongs to the last command: a command the user
// starts (a button pressed, a menu item chosen, a shortcut key) empties it before it runs, so
// a text left by an earlier command ("AutoMatch completed at ...") never stands beside a later
// one. Buttons of message boxes and dialogs start no command.
#pragma once

#include <QObject>
#include <functional>

class QEvent;

namespace shell {

class CommandStartWatch : public QObject {
public:
    // `clear` empties the status text; the watch sees the application's events from now on.
    CommandStartWatch(QObject* parent, std::function<void()> clear);
    ~CommandStartWatch() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::function<void()> clear_;
};

}  // namespace shell
