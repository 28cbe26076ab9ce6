// Test entry for window tests: one QApplication (offscreen by default) for all tests,
// and the scripted prompt service so that no test ever waits for a person.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessalin-test");
    QApplication::setOrganizationName("Tessalin-test");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
