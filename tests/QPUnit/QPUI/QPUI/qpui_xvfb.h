// The call windows on a real X display: where the pictures of a run are kept (the build
// folder in CI), and the call fixture inside an apartment of the test's thread, skipped
// where there is no display.
#pragma once

#include "qpui_fakes.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string>

namespace qpuitest {

inline std::string PngPath(const char* name)
{
    const char* dir = std::getenv("VELMOR_PNG_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

struct CallFixtureOnX : CallFixture {
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CallFixture::SetUp();
    }
    void TearDown() override
    {
        if (!object)
            return;
        CallFixture::TearDown();
        CoUninitialize();
    }
};

} // namespace qpuitest
