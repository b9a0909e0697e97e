// A test suite with one quick-dial web double for all its tests, started once with COM
// on the suite's thread; each test resets the double's script and log before it runs.
#pragma once

#include "common/web_double_client.h"

#include "com/runtime.h"

#include <gtest/gtest.h>

#include <memory>

namespace vltest {

class WebDoubleSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        s_double = std::make_unique<WebDouble>();
    }
    static void TearDownTestSuite()
    {
        s_double.reset();
        CoUninitialize();
    }

    static inline std::unique_ptr<WebDouble> s_double;
};

} // namespace vltest
