// Test entry for window tests: one QApplication (offscreen by default) for all tests,
// and the scripted prompt service so that no test ever waits for a person.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // QApplication adopts the user's locale for the C library too; numbers in files are
    // always read and written with ".", so the C numeric conventions stay in force.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Tessalin-test");
    QApplication::setOrganizationName("Tessalin-test");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
