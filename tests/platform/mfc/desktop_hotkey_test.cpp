// Hot key registrations over a replaced backend, and the refusal off X.
#include <gtest/gtest.h>

#include "mfc_test_util.h"
#include "mfc/desktop.h"

#include <set>

namespace {

namespace desk = vl::mfc::desktop;

class FakeGrabs final : public desk::HotKeyBackend {
public:
    bool Grab(UINT mods, UINT vk, std::string* why) override
    {
        if (taken.count({mods, vk})) {
            *why = "taken";
            return false;
        }
        held.insert({mods, vk});
        return true;
    }
    void Release(UINT mods, UINT vk) override { held.erase({mods, vk}); }
    std::set<std::pair<UINT, UINT>> taken, held;
};

TEST(HotKeys, RegistrationsFollowWindowsRules)
{
    FakeGrabs grabs;
    desk::SetHotKeyBackend(&grabs);
    mfctest::WindowGuard a(mfctest::TopLevel());
    mfctest::WindowGuard b(mfctest::TopLevel());
    grabs.taken.insert({MOD_ALT, 'C'});

    struct Step {
        const char* name;
        HWND hwnd;
        int id;
        UINT mods;
        UINT vk;
        bool ok;
        DWORD error;
    };
    const Step steps[] = {
        {"Alt+S", a, 1001, MOD_ALT, 'S', true, 0},
        {"the same id again", a, 1001, MOD_ALT, 'D', false, ERROR_HOTKEY_ALREADY_REGISTERED},
        {"the same keys on another window", b, 1, MOD_ALT | MOD_NOREPEAT, 'S', false, ERROR_HOTKEY_ALREADY_REGISTERED},
        {"keys another program holds", a, 1003, MOD_ALT, 'C', false, ERROR_HOTKEY_ALREADY_REGISTERED},
        {"the same id on another window", b, 1001, MOD_CONTROL, 'S', true, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        SetLastError(0);
        EXPECT_EQ(RegisterHotKey(s.hwnd, s.id, s.mods, s.vk), s.ok ? TRUE : FALSE);
        if (!s.ok) {
            EXPECT_EQ(GetLastError(), s.error);
        }
    }
    EXPECT_EQ(grabs.held, (std::set<std::pair<UINT, UINT>> {{MOD_ALT, 'S'}, {MOD_CONTROL, 'S'}}));

    // A press the backend reports reaches the window that registered it, posted.
    desk::HotKeyPressed(MOD_ALT, 'S');
    MSG m {};
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return PeekMessageW(&m, a, WM_HOTKEY, WM_HOTKEY, PM_REMOVE) != 0; }));
    EXPECT_EQ(m.wParam, WPARAM(1001));
    EXPECT_EQ(m.lParam, MAKELPARAM(MOD_ALT, 'S'));

    EXPECT_TRUE(UnregisterHotKey(a, 1001));
    SetLastError(0);
    EXPECT_FALSE(UnregisterHotKey(a, 1001));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_NOT_REGISTERED));
    EXPECT_TRUE(UnregisterHotKey(b, 1001));
    EXPECT_TRUE(grabs.held.empty());
    desk::SetHotKeyBackend(nullptr);
}

TEST(HotKeys, OffAnXServerTheyAreRefused)
{
    // The offscreen platform has no X server, as a pure Wayland session has no global grab.
    mfctest::WindowGuard a(mfctest::TopLevel());
    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(a, 1, MOD_CONTROL | MOD_ALT, 0xBE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
}

} // namespace
