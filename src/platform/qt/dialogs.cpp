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

#include "platform/prompt.h"
#include "platform/savenames.h"

namespace qtdialogs {

namespace {

class QtDialogs : public DialogService {
public:
    QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& proposed, int shownFilter) override {
        // QFileDialog asks before overwriting an existing file.
        QString selected = filter.split(";;").value(shownFilter - 1);
        const QString f = QFileDialog::getSaveFileName(parent, title, proposed, filter, &selected);
        const int i = filter.split(";;").indexOf(selected);
        lastSaveFilter_ = i >= 0 ? i + 1 : 1;
        return f;
    }
    bool print(QWidget* parent, const QString& title, QPrinter& printer, bool hasSelection) override {
        QPrintDialog d(&printer, parent);
        d.setWindowTitle(title);
        QAbstractPrintDialog::PrintDialogOptions opts = d.options();
        opts &= ~QAbstractPrintDialog::PrintPageRange;
        if (hasSelection) opts |= QAbstractPrintDialog::PrintSelection;
        else opts &= ~QAbstractPrintDialog::PrintSelection;
        d.setOptions(opts);
        if (hasSelection) printer.setPrintRange(QPrinter::Selection);
        else printer.setPrintRange(QPrinter::AllPages);
        return d.exec() == QDialog::Accepted;
    }
    bool pageSetup(QWidget* parent, const QString& title, QPrinter& printer) override {
        QPageSetupDialog d(&printer, parent);
        d.setWindowTitle(title);
        return d.exec() == QDialog::Accepted;
    }
    std::optional<QFont> font(QWidget* parent, const QString& title, const QFont& initial) override {
        bool ok = false;
        QFont f = QFontDialog::getFont(&ok, initial, parent, title);
        if (!ok) return std::nullopt;
        return f;
    }

protected:
    QString chooseFileToOpen(QWidget* parent, const QString& title, const QString& filter,
                             const QString& proposed) override {
        return QFileDialog::getOpenFileName(parent, title, proposed, filter);
    }
};

QtDialogs qtDialogs;

class DialogStateHolder : public QObject {
public:
    using QObject::QObject;
    WindowDialogState state;
};
DialogService* current = nullptr;

}  // namespace

std::optional<QColor> DialogService::color(QWidget* parent, const QString& title, const QColor& initial) {
    QColorDialog d(initial, parent);
    d.setWindowTitle(title);
    d.setOption(QColorDialog::DontUseNativeDialog, false);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.selectedColor();
}

WindowDialogState& windowDialogState(QWidget* window) {
    static WindowDialogState orphan;
    if (!window) return orphan;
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
int showModal(QDialog& dialog) { return dialog.exec(); }

QPrinter& sharedPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

QString qtFilter(const QString& vbFilter) {
    const QStringList parts = vbFilter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        if (pattern == "*.*") pattern = "*";
        const int paren = name.indexOf('(');
        if (paren >= 0) name = name.left(paren).trimmed();
        out << QString("%1 (%2)").arg(name, pattern);
    }
    return out.join(";;");
}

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

int filterShowing(const QString& name, const std::vector<std::string>& filterExtensions) {
    for (std::size_t i = 0; i < filterExtensions.size(); ++i)
        if (platform::hasExtension(name.toStdString(), filterExtensions[i])) return static_cast<int>(i) + 1;
    return 1;
}

QString DialogService::openProposal(const QString& proposed) {
    if (proposed.isEmpty()) return QString();
    const QFileInfo f(proposed);
    if (f.isFile()) return proposed;
    // A name of a file that is not there: its folder, when the name gives one that exists.
    if (f.isDir()) return f.absoluteFilePath();
    if (f.isAbsolute() && f.absoluteDir().exists()) return f.absolutePath();
    return QString();
}

QString ScriptedDialogs::chooseFileToOpen(QWidget*, const QString& title, const QString& filter, const QString& proposed) {
    asked.push_back({"open", title, proposed, 1, filter});
    if (files.empty()) return QString();
    QString f = files.front();
    files.pop_front();
    return f;
}

QString ScriptedDialogs::saveFile(QWidget*, const QString& title, const QString& filter, const QString& proposed,
                                  int shownFilter) {
    asked.push_back({"save", title, proposed, shownFilter, filter});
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

bool ScriptedDialogs::print(QWidget*, const QString& title, QPrinter& printer, bool hasSelection) {
    asked.push_back({"print", title, hasSelection ? "selection" : "all", 1, QString()});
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

bool ScriptedDialogs::pageSetup(QWidget*, const QString& title, QPrinter& printer) {
    asked.push_back({"pagesetup", title, QString(), 1, QString()});
    if (!orientations.empty()) {
        const int o = orientations.front();
        orientations.pop_front();
        if (o == 0) return false;   // cancelled
        printer.setPageOrientation(o == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    return true;
}

std::optional<QColor> ScriptedDialogs::color(QWidget*, const QString& title, const QColor& initial) {
    asked.push_back({"color", title, initial.name(), 1, QString()});
    colorStarts.push_back(initial);
    if (colors.empty()) return std::nullopt;
    auto c = colors.front();
    colors.pop_front();
    return c;
}

std::optional<QFont> ScriptedDialogs::font(QWidget*, const QString& title, const QFont& initial) {
    asked.push_back({"font", title, initial.family(), 1, QString()});
    if (fonts.empty()) return std::nullopt;
    auto f = fonts.front();
    fonts.pop_front();
    return f;
}

}  // namespace qtdialogs
