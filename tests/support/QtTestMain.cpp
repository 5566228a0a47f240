// Test entry point for tests that need widgets: a QApplication on the offscreen platform and the
// host's application object.
#include "host/core/Application.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    host::TApplication hostApplication;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
