// dialogs.cpp - the Qt common dialogs and the scripted ones of the tests.
#include "platform/qt/dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QObject>
#include <QPageLayout>
#include <QFontDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <vector>
#include <QApplication>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/savenames.h"
#include "shell/settings.h"

namespace qtdialogs {

namespace {

// The dynamic property that markAsServiceDialog sets and isServiceDialog reads. A widget without
// it gives an invalid value, which reads as false.
constexpr const char* kServiceDialog = "qtdialogsServiceDialog";

// The program's window `w` belongs to: its top-level window; for a menu (or a menu of a menu)
// the window of the widget it drops from.
QWidget* programWindowOf(QWidget* w) {
    QWidget* top = w ? w->window() : nullptr;
    // Each round climbs from a popup to the window of its parent, so a submenu reaches the window
    // behind the whole menu chain. A popup without a parent ends the loop with nullptr.
    while (top && (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip)) {
        QWidget* from = top->parentWidget();
        top = from ? from->window() : nullptr;
    }
    return top;
}

// The whole parent chain is searched, so a window opened from inside a marked dialog counts as the
// service's own as well.
bool isServiceDialog(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kServiceDialog).toBool()) return true;
    return false;
}

// Follows the user's presses of mouse buttons and keys: the window the last one landed in.
class CommandWindowTracker : public QObject {
public:
    using QObject::QObject;
    // A QPointer, because the window may be destroyed long after the press; it then reads as null
    // and commandWindow goes on to its next choice.
    QPointer<QWidget> last;

protected:
    // Installed on the application, so it sees the events of every object in the GUI thread. It
    // returns false on each path, since it only watches and the press must still reach its
    // receiver.
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::TouchBegin:
            case QEvent::TabletPress:
                // Qt delivers the same press to the QWindow first, which is no widget; the check
                // also makes the static_cast below valid.
                if (o->isWidgetType()) {
                    QWidget* top = programWindowOf(static_cast<QWidget*>(o));
                    // A press in one of the service's dialogs leaves `last` alone; otherwise the
                    // next dialog would take an already closed dialog as its parent.
                    if (top && !isServiceDialog(top)) last = top;
                }
                break;
            default:
                break;
        }
        return false;
    }
};

// The tracker is a child of the application and dies with it; the QPointer then reads null, so a
// later application object gets a new tracker. Without an application the result is nullptr, which
// callers must check.
CommandWindowTracker* tracker() {
    static QPointer<CommandWindowTracker> t;
    if (!t && QCoreApplication::instance()) {
        t = new CommandWindowTracker(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(t);
    }
    return t;
}

// Following starts with the application, before any window takes a press.
void startFollowingCommands() { tracker(); }
// Qt calls the function from the constructor of the application object, so tracker() finds an
// instance there.
Q_COREAPP_STARTUP_FUNCTION(startFollowingCommands)

// Holds back the deferred deletion of the objects it watches while it lives, and asks for each
// held deletion again at its end.
class DeferredDeleteHold : public QObject {
public:
    // Watches the ancestors of `first`, not `first` itself. The dialogs run here mostly live on
    // the stack as children of a window: if that window were deleted while the dialog's event loop
    // runs, it would delete the dialog as its child, and the dialog's own scope would then destroy
    // it a second time.
    explicit DeferredDeleteHold(const QObject* first) {
        for (QObject* o = first ? first->parent() : nullptr; o; o = o->parent()) {
            watched_.emplace_back(o);
            o->installEventFilter(this);
        }
    }
    // The held deletions are posted again, not carried out here, so the objects stay valid until
    // control is back in an event loop. An object that was destroyed directly in the meantime
    // reads as null and is passed over.
    ~DeferredDeleteHold() override {
        for (const QPointer<QObject>& o : watched_)
            if (o) o->removeEventFilter(this);
        for (const QPointer<QObject>& o : held_)
            if (o) o->deleteLater();
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::DeferredDelete) return false;
        // A second request for the same object is swallowed too but not stored twice. Returning
        // true is what keeps the event from the object.
        for (const QPointer<QObject>& h : held_)
            if (h == o) return true;
        held_.emplace_back(o);
        return true;
    }

private:
    std::vector<QPointer<QObject>> watched_, held_;
};

// A dialog run as a child of `window`, marked as the service's own.
template <class Dialog>
int execMarked(Dialog& d) {
    // The mark must be set before the dialog runs, because the tracker looks for it at the first
    // press inside.
    markAsServiceDialog(&d);
    return execModal(d);
}

// The real dialogs. Each one is built on the stack and run through execMarked; anything but
// Accepted becomes an empty name, an empty list, false or nullopt.
class QtDialogs : public DialogService {
protected:
    QString chooseFileToOpen(QWidget* window, const QString& title, const QString& filter,
                             const QString& proposed) override {
        QFileDialog d(window, title, proposed, filter);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        if (execMarked(d) != QDialog::Accepted) return QString();
        // value(0) gives an empty string for an empty list, where an index would be out of range.
        return d.selectedFiles().value(0);
    }
    QStringList chooseFilesToOpen(QWidget* window, const QString& title, const QString& filter,
                                  const QString& proposed) override {
        QFileDialog d(window, title, proposed, filter);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFiles);
        if (execMarked(d) != QDialog::Accepted) return {};
        return d.selectedFiles();
    }
    QString chooseFileToSave(QWidget* window, const QString& title, const QString& filter,
                             const QString& proposed, int shownFilter) override {
        // The dialog asks before overwriting an existing file.
        QFileDialog d(window, title, proposed, filter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        const QStringList filters = filter.split(";;");
        // shownFilter counts from 1, so 2 selects filters[1]. A number outside the list leaves the
        // dialog on its first filter.
        if (shownFilter >= 1 && shownFilter <= filters.size()) d.selectNameFilter(filters[shownFilter - 1]);
        const bool accepted = execMarked(d) == QDialog::Accepted;
        // The filter is noted after a cancelled dialog too, again counted from 1. A filter text
        // not found in the list gives -1 and is noted as 1.
        const int i = filters.indexOf(d.selectedNameFilter());
        lastSaveFilter_ = i >= 0 ? i + 1 : 1;
        return accepted ? d.selectedFiles().value(0) : QString();
    }
    bool setUpPrint(QWidget* window, const QString& title, QPrinter& printer, bool hasSelection) override {
        QPrintDialog d(&printer, window);
        d.setWindowTitle(title);
        QAbstractPrintDialog::PrintDialogOptions opts = d.options();
        // Page ranges are not offered, and "selection" is offered only when the caller has one.
        // With a selection at hand the print range also starts on it.
        opts &= ~QAbstractPrintDialog::PrintPageRange;
        if (hasSelection) opts |= QAbstractPrintDialog::PrintSelection;
        else opts &= ~QAbstractPrintDialog::PrintSelection;
        d.setOptions(opts);
        if (hasSelection) printer.setPrintRange(QPrinter::Selection);
        else printer.setPrintRange(QPrinter::AllPages);
        return execMarked(d) == QDialog::Accepted;
    }
    bool setUpPage(QWidget* window, const QString& title, QPrinter& printer) override {
        QPageSetupDialog d(&printer, window);
        d.setWindowTitle(title);
        return execMarked(d) == QDialog::Accepted;
    }
    std::optional<QFont> chooseFont(QWidget* window, const QString& title, const QFont& initial) override {
        QFontDialog d(initial, window);
        d.setWindowTitle(title);
        if (execMarked(d) != QDialog::Accepted) return std::nullopt;
        return d.selectedFont();
    }
};

QtDialogs qtDialogs;

// Carries a window's state as a child object of that window, so the state is destroyed together
// with it.
class DialogStateHolder : public QObject {
public:
    using QObject::QObject;
    WindowDialogState state;
};
// Not owned; while it is null, dialogs() hands out qtDialogs.
DialogService* current = nullptr;

// Where a dialog for a file opens when it has nothing to propose.
QString folderWhenNothingProposed(const QString& proposal) {
    return proposal.isEmpty() ? QString::fromStdString(shell::lastUserFolder()) : proposal;
}

// What an Open dialog opens on: what the command proposes (the file when it exists, else its
// folder, else nothing; openProposal), moved out of the program's folder by the one rule of
// the user's paths (shell::proposedUserPath), else the folder the user last chose a file in.
QString userProposal(const QString& proposed) {
    QString p = DialogService::openProposal(proposed);
    if (!p.isEmpty()) {
        // A folder moved is the last folder itself, not a folder of its name there.
        const QFileInfo f(p);
        // The trailing "/" marks a folder: "/p/RME" is handed on as "/p/RME/", so its last
        // component is empty and "RME" is not taken for a file name.
        const QString path = f.isDir() ? QDir(f.absoluteFilePath()).absolutePath() + "/" : f.absoluteFilePath();
        // openProposal is applied again because the moved path is a new one: a file of that name
        // may not exist there, and then its folder is proposed.
        p = DialogService::openProposal(QString::fromStdString(shell::proposedUserPath(path.toStdString())));
        // QDir removes the trailing "/" added above.
        if (!p.isEmpty() && QFileInfo(p).isDir()) p = QDir(p).absolutePath();
    }
    return folderWhenNothingProposed(p);
}

}  // namespace

// Picks the parent for a dialog: first the window of the last press, if it is still visible, then
// the program window of the asking widget, then the active window. The result can be nullptr, and
// the dialog then has no parent.
QWidget* commandWindow(const QWidget* asking) {
    if (CommandWindowTracker* t = tracker(); t && t->last && t->last->isVisible()) return t->last;
    if (QWidget* w = programWindowOf(const_cast<QWidget*>(asking)); w && w->isVisible()) return w;
    return QApplication::activeWindow();
}

void markAsServiceDialog(QWidget* dialog) {
    if (dialog) dialog->setProperty(kServiceDialog, true);
}

QString DialogService::openFile(QWidget* parent, const QString& title, const QString& filter, const QString& proposed) {
    // The parent and the starting place are settled here, so an implementation of chooseFileToOpen
    // gets them ready for use, the scripted one included.
    const QString chosen = chooseFileToOpen(commandWindow(parent), title, filter, userProposal(proposed));
    shell::rememberUserFolder(chosen.toStdString());
    return chosen;
}

QStringList DialogService::openFiles(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& proposed) {
    const QStringList chosen = chooseFilesToOpen(commandWindow(parent), title, filter, userProposal(proposed));
    // front() must not be called on the empty list that a cancelled dialog returns.
    if (!chosen.isEmpty()) shell::rememberUserFolder(chosen.front().toStdString());
    return chosen;
}

QString DialogService::saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& proposed,
                                int shownFilter) {
    // Unlike the Open dialogs, the proposal is not passed through userProposal: a name to save
    // under may well not exist yet, and openProposal would reduce it to its folder.
    const QString chosen =
        chooseFileToSave(commandWindow(parent), title, filter, folderWhenNothingProposed(proposed), shownFilter);
    shell::rememberUserFolder(chosen.toStdString());
    return chosen;
}

// The base class runs the real colour dialog itself, and QtDialogs leaves it at that;
// ScriptedDialogs overrides it. The window is used as given, without commandWindow.
std::optional<QColor> DialogService::chooseColor(QWidget* window, const QString& title, const QColor& initial) {
    QColorDialog d(initial, window);
    d.setWindowTitle(title);
    d.setOption(QColorDialog::DontUseNativeDialog, false);
    if (execMarked(d) != QDialog::Accepted) return std::nullopt;
    return d.selectedColor();
}

WindowDialogState& windowDialogState(QWidget* window) {
    // Shared by all callers that pass no window, so what one of them stores the next one finds.
    static WindowDialogState orphan;
    if (!window) return orphan;
    // The holder is found by its object name, so no other direct child of the window may bear that
    // name. Only direct children are searched, otherwise the state of a child window could be
    // returned for its parent.
    auto* h = window->findChild<DialogStateHolder*>("qtdialogsState", Qt::FindDirectChildrenOnly);
    if (!h) {
        h = new DialogStateHolder(window);
        h->setObjectName("qtdialogsState");
    }
    return h->state;
}

DialogService& dialogs() { return current ? *current : qtDialogs; }
void setDialogService(DialogService* service) { current = service; }
DialogService* installedDialogService() { return current; }
int showModal(QDialog& dialog) { return execModal(dialog); }

int execModal(QDialog& dialog) {
    // The hold must be a named object: it has to live until exec() has returned, and a temporary
    // would be gone before the dialog opened.
    const DeferredDeleteHold hold(&dialog);
    return dialog.exec();
}

// One printer for the whole program, so what the user sets in one dialog is still set for the next
// job. Qt needs the application object before a QPrinter is made, so the first call must come
// after that.
QPrinter& sharedPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

// Sends a print to a PDF file through a temporary file beside the target, which finish() later
// puts in place. Build the job after the print dialog and before painting starts, because the
// printer's output name is changed here. When temp_ stays empty (cancelled, a real printer, or
// refused), finish() has nothing to do.
PrintJob::PrintJob(QPrinter& printer, bool accepted) : printer_(&printer), started_(accepted) {
    if (!accepted || printer.outputFileName().isEmpty()) return;  // cancelled, or a printer
    target_ = printer.outputFileName();
    const std::string target = target_.toStdString();
    // Asked before anything is written, because the wording of a later failure message depends on
    // it.
    existed_ = platform::somethingAt(target);
    // After a refusal started_ is false and the printer still has the user's file name, so a
    // caller that painted anyway would write straight to the target.
    auto refuse = [&](const std::string& reason) {
        started_ = false;
        platform::msgBox(platform::saveFailureMessage(target, reason, existed_), platform::Buttons::OK,
                         platform::Icon::Exclamation, "Error in Printing");
    };
    const platform::SaveTarget t = platform::saveTargetFor(target);
    if (!t.refusal.empty()) {
        refuse(t.refusal);
        return;
    }
    platform::TempBeside tmp = platform::createTempBeside(t.file);
    if (!tmp.file) {
        refuse(tmp.error.empty() ? std::string("the file cannot be made") : tmp.error);
        return;
    }
    // Only the name is needed from here on: Qt opens the file itself when painting begins.
    std::fclose(tmp.file);
    tmp.file = nullptr;
    // file_ is where the result goes, as saveTargetFor worked it out; target_ keeps the name the
    // user chose, for messages and for the next dialog.
    file_ = t.file;
    temp_ = tmp.path;
    lockFd_ = ::dup(tmp.lock.fd());  // the lock lives on while a descriptor of it is open
    printer.setOutputFileName(QString::fromStdString(temp_));
}

// The source loses its printer, its temporary name and its lock descriptor, so its destructor
// neither finishes the job early nor closes the lock. temp_ is cleared explicitly because a
// moved-from string has no guaranteed content.
PrintJob::PrintJob(PrintJob&& o) noexcept
    : printer_(o.printer_), started_(o.started_), target_(std::move(o.target_)), file_(std::move(o.file_)),
      temp_(std::move(o.temp_)), lockFd_(o.lockFd_), existed_(o.existed_) {
    o.printer_ = nullptr;
    o.temp_.clear();
    o.lockFd_ = -1;
}

// Finishes a job the caller did not finish; the reason for a failure is then only shown, not
// returned. After an explicit finish() this does nothing.
PrintJob::~PrintJob() { finish(); }

namespace {
// Why the PDF file `bytes` a print left is not whole: "" when it is.
std::string printedFileProblem(const std::string& bytes, const std::string& folder) {
    // Whole means that the bytes begin with "%PDF-" and hold "%%EOF" within the last 1024. For
    // 5000 bytes the search starts at 3976, for 300 bytes at 0, which keeps the unsigned
    // subtraction from wrapping.
    const bool whole = bytes.rfind("%PDF-", 0) == 0 &&
                       bytes.find("%%EOF", bytes.size() > 1024 ? bytes.size() - 1024 : 0) != std::string::npos;
    if (whole) return "";
    // A cut file: where the reason shows, its words.
    struct statvfs fs {};
    // f_bavail counts the blocks open to ordinary users, so the disk counts as full even when some
    // are still reserved for root.
    if (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0) return std::strerror(ENOSPC);
    struct rlimit limit {};
    // A file that has reached the process's own size limit was cut there, since writes beyond it
    // fail with EFBIG.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() >= limit.rlim_cur)
        return std::strerror(EFBIG);
    return "the printed file was cut short";
}
}  // namespace

// Checks the printed file and puts it in place. The painter must have ended before, since the end
// of the PDF is written only then. Returns "" on success and when there was nothing to save, else
// the message that was shown.
std::string PrintJob::finish() {
    if (!printer_ || temp_.empty()) {
        printer_ = nullptr;
        return "";
    }
    QPrinter& printer = *printer_;
    // Cleared before the rest, so that a second call, from the destructor or while the message box
    // below runs its event loop, returns at once.
    printer_ = nullptr;
    printer.setOutputFileName(target_);  // what the dialog shows next time
    const std::string temp = std::move(temp_);
    temp_.clear();
    std::string bytes;
    {
        // A temporary file that cannot be opened reads as empty and is treated like a print in
        // which nothing was drawn.
        std::ifstream in(temp, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        bytes = s.str();
    }
    std::string reason;
    // The printer's state is tested before the content, so a print that stopped without writing a
    // byte is reported and not taken for an empty one.
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
        reason = "the printer stopped while printing";
    } else if (bytes.empty()) {
        // Nothing was drawn (the window said why, or had nothing to print): nothing is saved.
        ::unlink(temp.c_str());
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        return "";
    } else {
        reason = printedFileProblem(bytes, std::filesystem::path(file_).parent_path().string());
    }
    // Reached with an empty reason only for a whole PDF. Up to this call the print has gone to the
    // temporary file alone, so a failed print leaves an existing target as it was.
    if (reason.empty()) reason = platform::putTempInPlace(temp, file_, platform::Durability::Durable);
    if (!reason.empty()) ::unlink(temp.c_str());
    // The lock is held until the temporary file has been moved or removed, and it is released
    // before the message box waits for the user.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    if (reason.empty()) return "";
    const std::string said = platform::saveFailureMessage(target_.toStdString(), reason, existed_);
    platform::msgBox(said, platform::Buttons::OK, platform::Icon::Exclamation, "Error in Printing");
    return said;
}

// Turns name|pattern pairs into Qt's form: "Data (*.dat;*.txt)|*.dat;*.txt|All|*.*" becomes "Data
// (*.dat *.txt);;All (*)".
QString qtFilter(const QString& vbFilter) {
    const QStringList parts = vbFilter.split('|');
    QStringList out;
    // Steps through whole pairs; a last name without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        // In Qt "*.*" matches only names with a dot, while "*" also takes names without an
        // extension.
        if (pattern == "*.*") pattern = "*";
        const int paren = name.indexOf('(');
        // Qt reads the patterns from the parentheses, so those in the name are cut off before the
        // real ones are added.
        if (paren >= 0) name = name.left(paren).trimmed();
        out << QString("%1 (%2)").arg(name, pattern);
    }
    return out.join(";;");
}

// Fits the chosen name to the filter the user picked. Call it straight after saveFile, because the
// filter index is that of the service's latest Save dialog. An index outside the list passes an
// empty extension. The result is empty when the user cancelled or declined to overwrite.
QString nameForChosenFilter(const QString& chosen, const std::vector<std::string>& filterExtensions) {
    if (chosen.isEmpty()) return chosen;
    const int i = dialogs().lastSaveFilterIndex();
    const std::string ext = i >= 1 && i <= static_cast<int>(filterExtensions.size()) ? filterExtensions[i - 1] : std::string();
    const QString named = QString::fromStdString(platform::nameForChosenFilter(chosen.toStdString(), ext));
    // The dialog asked about the name as typed; a name it never saw is asked about here.
    if (named != chosen && QFileInfo::exists(named) &&
        platform::msgBox(named.toStdString() + " already exists.\nDo you want to replace it?", platform::Buttons::YesNo,
                         platform::Icon::Exclamation, "Save") != platform::Answer::Yes)
        return QString();
    return named;
}

// Gives the number, from 1, that saveFile takes as shownFilter: a name with the second extension
// in the list gives 2. The first match wins, and a name that matches none gives 1.
int filterShowing(const QString& name, const std::vector<std::string>& filterExtensions) {
    for (std::size_t i = 0; i < filterExtensions.size(); ++i)
        if (platform::hasExtension(name.toStdString(), filterExtensions[i])) return static_cast<int>(i) + 1;
    return 1;
}

// Reduces a proposal to something that exists. If "/data/new.par" is missing but "/data" is there,
// the result is "/data"; a missing relative name such as "new.par" gives an empty text.
QString DialogService::openProposal(const QString& proposed) {
    if (proposed.isEmpty()) return QString();
    const QFileInfo f(proposed);
    if (f.isFile()) return proposed;
    // A name of a file that is not there: its folder, when the name gives one that exists.
    if (f.isDir()) return f.absoluteFilePath();
    if (f.isAbsolute() && f.absoluteDir().exists()) return f.absolutePath();
    return QString();
}

void ScriptedDialogs::record(const QString& kind, QWidget* window, const QString& title, const QString& proposed,
                             int shownFilter, const QString& filter) {
    // The window is recorded by its object name, which lets a test check the parent commandWindow
    // picked; no window gives an empty text.
    asked.push_back({kind, title, proposed, shownFilter, filter, window ? window->objectName() : QString()});
}

QString ScriptedDialogs::chooseFileToOpen(QWidget* window, const QString& title, const QString& filter,
                                          const QString& proposed) {
    record("open", window, title, proposed, 1, filter);
    // An empty queue plays a cancelled dialog, so a test that forgets to queue a file does not
    // hang.
    if (files.empty()) return QString();
    QString f = files.front();
    files.pop_front();
    return f;
}

QStringList ScriptedDialogs::chooseFilesToOpen(QWidget* window, const QString& title, const QString& filter,
                                               const QString& proposed) {
    // Shares the queue and the "open" record of the single-file dialog, so a script can answer
    // with one file at most.
    const QString f = chooseFileToOpen(window, title, filter, proposed);
    return f.isEmpty() ? QStringList() : QStringList{f};
}

QString ScriptedDialogs::chooseFileToSave(QWidget* window, const QString& title, const QString& filter,
                                          const QString& proposed, int shownFilter) {
    record("save", window, title, proposed, shownFilter, filter);
    // Without a queued filter the one asked for counts as chosen. A queued one is used up even if
    // the file queue is empty and the dialog therefore counts as cancelled.
    lastSaveFilter_ = shownFilter;
    if (!saveFilters.empty()) {
        lastSaveFilter_ = saveFilters.front();
        saveFilters.pop_front();
    }
    if (files.empty()) return QString();
    QString f = files.front();
    files.pop_front();
    return f;
}

bool ScriptedDialogs::setUpPrint(QWidget* window, const QString& title, QPrinter& printer, bool hasSelection) {
    record("print", window, title, hasSelection ? "selection" : "all");
    // An empty name in the queue plays one cancelled dialog and is used up; an empty queue cancels
    // as well. In both cases the queued copies and orientations stay for the next print.
    if (printToPdf.empty() || printToPdf.front().isEmpty()) {
        if (!printToPdf.empty()) printToPdf.pop_front();
        return false;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printToPdf.front());
    if (!copies.empty()) {
        printer.setCopyCount(copies.front());
        copies.pop_front();
    } else {
        // Set back to 1 because the printer may be used again and would keep the count of an
        // earlier job. The orientation, in contrast, stays as it was when none is queued.
        printer.setCopyCount(1);
    }
    if (!orientations.empty()) {
        printer.setPageOrientation(orientations.front() == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
        orientations.pop_front();
    }
    printer.setPrintRange(hasSelection ? QPrinter::Selection : QPrinter::AllPages);
    printToPdf.pop_front();
    return true;
}

bool ScriptedDialogs::setUpPage(QWidget* window, const QString& title, QPrinter& printer) {
    record("pagesetup", window, title, QString());
    // Takes from the same orientations queue as setUpPrint, so the order of the calls decides
    // which dialog gets which entry. Here 0 means cancelled, 2 landscape and other values
    // portrait; an empty queue accepts the page as it is.
    if (!orientations.empty()) {
        const int o = orientations.front();
        orientations.pop_front();
        if (o == 0) return false;   // cancelled
        printer.setPageOrientation(o == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    return true;
}

std::optional<QColor> ScriptedDialogs::chooseColor(QWidget* window, const QString& title, const QColor& initial) {
    record("color", window, title, initial.name());
    // The full colour is kept as well, because name() in the record above leaves out the alpha
    // value.
    colorStarts.push_back(initial);
    if (colors.empty()) return std::nullopt;
    auto c = colors.front();
    colors.pop_front();
    return c;
}

std::optional<QFont> ScriptedDialogs::chooseFont(QWidget* window, const QString& title, const QFont& initial) {
    record("font", window, title, initial.family());
    // As with colours, an empty queue plays Cancel.
    if (fonts.empty()) return std::nullopt;
    auto f = fonts.front();
    fonts.pop_front();
    return f;
}

}  // namespace qtdialogs
