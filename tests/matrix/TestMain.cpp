// The windows need the application object; they run on the offscreen platform, and the About
// window they may create finds no sound device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "matrix/Application.h"
#include "testsupport/VirtualWaveOut.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
    WaveOut::Virtual::SetDevicePresent(false);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
