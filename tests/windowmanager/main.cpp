// Entry of the window-manager tests: the program's windows on a real X server (Xvfb) under a
// real window manager (openbox), both started here on a free display with one screen of the
// size named by --screen=WIDTHxHEIGHT (1600x1000 when not named), and stopped at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "screen.h"
#include "xsession.h"

namespace windowmanager {
QSize& screenSize() {
    static QSize s(1600, 1000);
    return s;
}
}  // namespace windowmanager

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        int w = 0, h = 0;
        if (std::sscanf(argv[i], "--screen=%dx%d", &w, &h) == 2 && w > 0 && h > 0)
            windowmanager::screenSize() = QSize(w, h);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no screen.
    xsession::Session session;
    if (!GTEST_FLAG_GET(list_tests)) {
        if (!session.start(windowmanager::screenSize())) {
            std::cerr << "window-manager tests: " << session.error() << "\n";
            return 1;
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int rc = 1;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setApplicationName("Tessalin-test");
        QApplication::setOrganizationName("Tessalin-test");
        rc = RUN_ALL_TESTS();
    }
    session.stop();
    return rc;
}
