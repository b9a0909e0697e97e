// The main program loads the skin library before any server; a server built on the call
// windows' controls constructs the control library's own push button (plexon::CButtonSEx, not
// the skin library's button of that name) and the skin library's one edit class, which the
// control library no longer builds a second time.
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
    const struct {
        const char* probe;
        const char* library;
    } cases[] = {{"PlexonProbeButtonClass", "libPlexon.so"}, {"PlexonProbeEditClass", "libVarnex.so"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        auto get = reinterpret_cast<void* (*)()>(dlsym(probe, c.probe));
        ASSERT_NE(get, nullptr);
        Dl_info info {};
        ASSERT_NE(dladdr(get(), &info), 0);
        EXPECT_THAT(info.dli_fname, HasSubstr(c.library));
    }
    dlclose(probe);
}
