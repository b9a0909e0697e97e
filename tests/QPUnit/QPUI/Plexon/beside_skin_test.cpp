// The main program loads the skin library before any server; a server built on the call
// windows' controls must still construct those controls, not the skin library's classes of
// the same names (a push button built around a display set, an edit with one more member).
#include "BitmapEx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

using testing::HasSubstr;

TEST(PlexonBesideTheSkinLibrary, AServerOnTheControlsBindsToTheirOwnClasses)
{
    ASSERT_NE(CBitmapEx::GetThisClass(), nullptr); // the skin library is loaded and global
    void* probe = dlopen(PLEXON_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    for (const char* name : {"PlexonProbeButtonClass", "PlexonProbeEditClass"}) {
        SCOPED_TRACE(name);
        auto get = reinterpret_cast<void* (*)()>(dlsym(probe, name));
        ASSERT_NE(get, nullptr);
        Dl_info info {};
        ASSERT_NE(dladdr(get(), &info), 0);
        EXPECT_THAT(info.dli_fname, HasSubstr("libPlexon.so"));
    }
    dlclose(probe);
}
