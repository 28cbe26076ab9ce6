// helpviewer.h - the help window: HTML pages shipped in help/ beside the program,
// one topic per context id, shown in a browser window opened at the topic.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace shell {

// Context ids of the program's windows.
enum HelpContext : int {
    kHelpManual = 10,
    kHelpMainWindow = 100,
    kHelpInput = 200,
    kHelpFitting = 300,
    kHelpOptions = 400,
    kHelpStates = 500,
    kHelpSupModel = 600,
    kHelpChart = 700,
    kHelpDiffEvol = 800,
    kHelpLogBook = 900,
    kHelpDocument = 1000,
};

// The help folder in use (set at start-up and by Help > "Help Manual").
QString helpPath();
void setHelpPath(const QString& folder);
// The page of a context id ("manual.html" ...); empty for an unknown id.
QString helpPageFor(int contextId);

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    static HelpViewer* instance();
    static bool exists();
    explicit HelpViewer(QWidget* parent = nullptr);
    QTextBrowser* browser() const { return browser_; }
    // Shows the page of the context id; false when it is not there (the window then says so).
    bool showTopic(int contextId);
    int currentContext() const { return current_; }

private:
    QTextBrowser* browser_ = nullptr;
    int current_ = 0;
};

// Opens the help window at a context id (every window's help command).
bool showHelp(int contextId);

}  // namespace shell
