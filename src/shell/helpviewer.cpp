// helpviewer.cpp - the help window on the HTML pages of help/.
#include "shell/helpviewer.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt/windowplacement.h"
#include "platform/paths.h"

namespace shell {

namespace {

// Keeps one help window and shows in it the HTML page that belongs to a numeric context id.
// showHelp fetches the window, lets showTopic turn the id into a page name and a path, and then
// brings the window to the front whether or not the page was found. The folder is a function
// static shared by helpPath and setHelpPath and read at each lookup, so a new folder counts from
// the next topic shown. Links followed inside the browser bypass showTopic; the sourceChanged
// handler maps their page name back to an id.
QString& helpFolder() {
    static QString folder;
    return folder;
}

HelpViewer* theViewer = nullptr;

struct Topic { int id; const char* page; };
const Topic kTopics[] = {
    {kHelpManual, "manual.html"},      {kHelpMainWindow, "mainwindow.html"},
    {kHelpInput, "input.html"},        {kHelpFitting, "fitting.html"},
    {kHelpOptions, "options.html"},    {kHelpStates, "states.html"},
    {kHelpSupModel, "supmodel.html"},  {kHelpChart, "chart.html"},
    {kHelpDiffEvol, "diffevol.html"},  {kHelpLogBook, "logbook.html"},
    {kHelpDocument, "document.html"},
};

}  // namespace

QString helpPath() {
    // An empty folder counts as not set: the default is worked out at the first call and kept, and
    // setting an empty text brings it back.
    if (helpFolder().isEmpty())
        helpFolder() = QString::fromStdString(platform::programFolder()) + "/help";
    return helpFolder();
}

void setHelpPath(const QString& folder) { helpFolder() = folder; }

QString helpPageFor(int contextId) {
    for (const Topic& t : kTopics)
        if (t.id == contextId) return t.page;
    return QString();
}

HelpViewer* HelpViewer::instance() {
    if (!theViewer) theViewer = new HelpViewer();
    return theViewer;
}

bool HelpViewer::exists() { return theViewer != nullptr; }

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Tessalin Help");
    // Closing only hides the window, so the pointer kept by instance() stays valid and the next
    // help command shows the same object.
    setAttribute(Qt::WA_DeleteOnClose, false);
    browser_ = new QTextBrowser(this);
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    auto* back = new QPushButton("&Back", this);
    auto* home = new QPushButton("&Contents", this);
    auto* close = new QPushButton("Close", this);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    // There is no history yet; from here on backwardAvailable switches the button.
    back->setEnabled(false);
    connect(home, &QPushButton::clicked, this, [this] { showTopic(kHelpManual); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        setWindowTitle("Tessalin Help - " + browser_->documentTitle());
        const QString page = QFileInfo(url.toLocalFile()).fileName();
        // A page outside the table matches nothing and leaves the previous id standing.
        for (const Topic& t : kTopics)
            if (page == QLatin1String(t.page)) current_ = t.id;
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(home);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
    resize(640, 560);
    placement::openWholly(this, "HelpViewer");
}

bool HelpViewer::showTopic(int contextId) {
    const QString page = helpPageFor(contextId);
    const QString path = helpPath() + "/" + page;
    // An unknown id gives an empty page, so path would be just the folder and a slash.
    if (page.isEmpty() || !QFileInfo(path).isFile()) {
        current_ = 0;
        browser_->setHtml(QString("<h2>Help not found</h2><p>There is no help page for topic %1 "
                                  "in %2.</p>")
                              .arg(contextId)
                              .arg(helpPath().toHtmlEscaped()));
        setWindowTitle("Tessalin Help");
        return false;
    }
    browser_->setSearchPaths({helpPath()});
    browser_->setSource(QUrl::fromLocalFile(path));
    current_ = contextId;
    return true;
}

bool showHelp(int contextId) {
    HelpViewer* v = HelpViewer::instance();
    const bool ok = v->showTopic(contextId);
    v->show();
    v->raise();
    v->activateWindow();
    return ok;
}

}  // namespace shell
