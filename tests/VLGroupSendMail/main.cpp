// The group-mail window runs on Qt's GUI thread, on the offscreen platform.
#include <QApplication>

#include "com/runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>

// fontconfig keeps the patterns of the skin's fonts for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
