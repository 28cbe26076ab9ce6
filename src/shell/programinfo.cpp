// programinfo.cpp - the program's folder and the banner of the Log Book.
#include "shell/programinfo.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include "platform/paths.h"

namespace shell {

QString programFolder() { return QString::fromStdString(platform::programFolder()); }

QString bannerDate() { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat); }

QString bannerTime() {
    // The long time format without the time-zone name.
    QString fmt = QLocale::system().timeFormat(QLocale::LongFormat);
    fmt.remove('t');
    return QTime::currentTime().toString(fmt.trimmed());
}

QString bannerLine(const QString& lead) { return lead + bannerDate() + " at " + bannerTime(); }

}  // namespace shell
