#include <gtest/gtest.h>

#include <QApplication>
#include <iostream>

#include "x_display.h"

// The window tests under a real X server: Xvfb starts before the application object, and the
// widgets are shown through Qt's xcb platform. Without Xvfb or xdotool every test skips with
// the reason.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const QString skipped = sondrel::testing::XDisplay::start();
    if (skipped.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        std::cout << "Window tests under X skip: " << skipped.toStdString() << std::endl;
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    sondrel::testing::XDisplay::stop();
    return result;
}
