// The call-window server's tests run on Qt's GUI thread, on the offscreen platform; the
// engine's side fires from threads of its own.
#include "VLLogClient.h"

#include "com/com.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

VL_LOG_CLIENT_MODULE(20)

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
