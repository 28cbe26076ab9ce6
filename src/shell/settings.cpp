// settings.cpp - the settings store on QSettings (INI format, per user).
#include "shell/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/paths.h"

namespace shell {

namespace {

QString organization() {
    const QString org = QCoreApplication::organizationName();
    return org.isEmpty() ? QStringLiteral("Tessalin") : org;
}

QString application() {
    const QString app = QCoreApplication::applicationName();
    // A program started without a name of its own keeps the store of "Tessalin".
    if (app.isEmpty() || app == "tessalin") return QStringLiteral("Tessalin");
    return app;
}

QSettings store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, organization(), application());
}

QString keyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + "/" + QString::fromStdString(key);
}

}  // namespace

std::string getSetting(const std::string& section, const std::string& key,
                       const std::string& defaultValue) {
    QSettings s = store();
    const QVariant v = s.value(keyOf(section, key));
    if (!v.isValid()) return defaultValue;
    return v.toString().toStdString();
}

std::string lastUserFolder() {
    const std::string stored = getSetting("Files", "lastfolder", "");
    if (!stored.empty() && QFileInfo(QString::fromStdString(stored)).isDir()) return stored;
    return QDir::homePath().toStdString();
}

void rememberUserFolder(const std::string& chosenFile) {
    if (chosenFile.empty()) return;
    const QFileInfo f(QString::fromStdString(chosenFile));
    const QString folder = f.isDir() ? f.absoluteFilePath() : f.absolutePath();
    // A file of the installation leaves the last folder as it was: no dialog proposes the
    // program's own folder.
    const QString program = QFileInfo(QString::fromStdString(platform::programFolder())).absoluteFilePath();
    if (!program.isEmpty() && (folder == program || folder.startsWith(program + "/"))) return;
    if (QFileInfo(folder).isDir()) saveSetting("Files", "lastfolder", folder.toStdString());
}

std::string proposedUserPath(const std::string& path) {
    const QString last = QString::fromStdString(lastUserFolder());
    if (path.empty()) return last.toStdString();
    const QFileInfo f(QString::fromStdString(path));
    const QString program = QFileInfo(QString::fromStdString(platform::programFolder())).absoluteFilePath();
    const QString abs = f.absoluteFilePath();
    if (!program.isEmpty() && (abs == program || abs.startsWith(program + "/")))
        return (last + "/" + f.fileName()).toStdString();
    // A name whose folder is gone (or never was) goes into the last folder too.
    if (!f.absoluteDir().exists()) return (last + "/" + f.fileName()).toStdString();
    return abs.toStdString();
}

void saveSetting(const std::string& section, const std::string& key, const std::string& value) {
    QSettings s = store();
    s.setValue(keyOf(section, key), QString::fromStdString(value));
    s.sync();
}

void deleteSetting(const std::string& section, const std::string& key) {
    QSettings s = store();
    s.remove(keyOf(section, key));
    s.sync();
}

std::string settingsApplication() { return application().toStdString(); }

std::string settingsFile() { return store().fileName().toStdString(); }

ScopedTestSettings::ScopedTestSettings() : dir_(std::make_unique<QTemporaryDir>()) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_->path());
}

ScopedTestSettings::~ScopedTestSettings() {
    // Back to the user's configuration folder (where the test application's own name keeps
    // it apart from the program's store).
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

std::string ScopedTestSettings::folder() const { return dir_->path().toStdString(); }

}  // namespace shell
