#include <QGuiApplication>
#include <gtest/gtest.h>

// View models need a Qt application (they are QObjects and some use the GUI palette).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
