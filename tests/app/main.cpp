#include <QGuiApplication>
#include <gtest/gtest.h>

// The platform glue needs a Qt application (sockets, images, screens).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
