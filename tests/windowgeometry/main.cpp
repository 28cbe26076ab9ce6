// Entry of the window-geometry tests: the offscreen platform with one screen of the size named
// by --screen=WIDTHxHEIGHT (1600x1000 when not named), so that each window is seen opening on
// the screens users have.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "screen.h"
#include "support/scratchdir.h"

namespace windowgeometry {
QSize& screenSize() {
    static QSize s(1600, 1000);
    return s;
}
}  // namespace windowgeometry

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        int w = 0, h = 0;
        if (std::sscanf(argv[i], "--screen=%dx%d", &w, &h) == 2 && w > 0 && h > 0)
            windowgeometry::screenSize() = QSize(w, h);
    }
    const QSize s = windowgeometry::screenSize();
    const testsupport::ScratchDir folder("screen");
    const std::string config = folder.file("screen-" + std::to_string(s.width()) + "x" + std::to_string(s.height()) + ".json");
    {
        QFile f(QString::fromStdString(config));
        if (f.open(QIODevice::WriteOnly))
            f.write(QString("{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                            "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }")
                        .arg(s.width())
                        .arg(s.height())
                        .toUtf8());
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Tessalin-test");
    QApplication::setOrganizationName("Tessalin-test");
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    return rc;
}
