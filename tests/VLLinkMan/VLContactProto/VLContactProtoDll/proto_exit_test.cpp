// A process that ends without giving the library back (the display went away, exit() from
// inside the event loop) must end cleanly: the library's request object still holds the
// real access channel when the statics go.
#include "VLContactProtoDll.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ProtoExit, ExitingWithTheChannelStillHeldEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The channel's library is loaded here, after the request object's holder exists,
            // so its statics go first at exit, as in the program.
            if (InitDllData() != 0)
                std::_Exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
