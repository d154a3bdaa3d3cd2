// The About window runs on the offscreen platform with the virtual sound device.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "testsupport/VirtualWaveOut.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrax matrix calculator"));
    return RUN_ALL_TESTS();
}
