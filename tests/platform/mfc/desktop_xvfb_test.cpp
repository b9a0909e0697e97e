// The desktop services that only a real X server shows: global hot keys grabbed on it,
// and the tray icon docked in a tray host.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "mfc_test_util.h"
#include "xvfb/xtest.h"

#include <xcb/xcb.h>

namespace {

using vl::mfc::test::PumpUntil;

#define SKIP_WITHOUT_X()                                                   \
    do {                                                                   \
        if (!vl::mfc::xtest::Unavailable().empty())                        \
            GTEST_SKIP() << vl::mfc::xtest::Unavailable();                 \
        if (QGuiApplication::platformName() != QLatin1String("xcb"))       \
            GTEST_SKIP() << "not on X";                                    \
    } while (0)

struct Recorded {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Recorded> g_messages;

LRESULT CALLBACK RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_HOTKEY || msg >= WM_USER)
        g_messages.push_back({msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND RecordingWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc {};
        wc.lpfnWndProc = RecordProc;
        wc.lpszClassName = L"VelmorDesktopRecorder";
        RegisterClassW(&wc);
        registered = true;
    }
    g_messages.clear();
    return CreateWindowExW(0, L"VelmorDesktopRecorder", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}

// keysyms
constexpr unsigned long kControlL = 0xFFE3, kAltL = 0xFFE9, kShiftL = 0xFFE1, kPeriod = 0x2E, kF9 = 0xFFC6;

void Chord(std::initializer_list<unsigned long> keys)
{
    for (unsigned long k : keys)
        vl::mfc::xtest::Key(k, true);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        vl::mfc::xtest::Key(*it, false);
}

TEST(GlobalHotKeys, AGrabbedCombinationArrivesAsWmHotkey)
{
    SKIP_WITHOUT_X();
    mfctest::WindowGuard w(RecordingWindow());
    // Ctrl+Alt+'.', the default "oldest message" key.
    ASSERT_TRUE(RegisterHotKey(w, 2, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 0xBE));
    Chord({kControlL, kAltL, kPeriod});
    ASSERT_TRUE(PumpUntil([] { return !g_messages.empty(); }, 5000));
    EXPECT_EQ(g_messages[0].msg, UINT(WM_HOTKEY));
    EXPECT_EQ(g_messages[0].wParam, WPARAM(2));
    EXPECT_EQ(g_messages[0].lParam, MAKELPARAM(MOD_CONTROL | MOD_ALT, 0xBE));

    // Another combination on the same key is not ours; once unregistered, nothing comes.
    g_messages.clear();
    Chord({kControlL, kShiftL, kPeriod});
    EXPECT_TRUE(UnregisterHotKey(w, 2));
    Chord({kControlL, kAltL, kPeriod});
    vl::mfc::test::PumpMessages(300);
    EXPECT_TRUE(g_messages.empty());
}

TEST(GlobalHotKeys, ACombinationAnotherProgramHoldsFails)
{
    SKIP_WITHOUT_X();
    mfctest::WindowGuard w(RecordingWindow());
    // Another X client grabs Ctrl+Shift+F9 first.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_get_keyboard_mapping_cookie_t mc = xcb_get_keyboard_mapping(
        other, xcb_get_setup(other)->min_keycode,
        uint8_t(xcb_get_setup(other)->max_keycode - xcb_get_setup(other)->min_keycode + 1));
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(other, mc, nullptr);
    ASSERT_NE(map, nullptr);
    xcb_keycode_t f9 = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map) && !f9; ++i) {
        if (syms[i] == kF9)
            f9 = xcb_keycode_t(xcb_get_setup(other)->min_keycode + i / map->keysyms_per_keycode);
    }
    free(map);
    ASSERT_NE(f9, 0);
    xcb_void_cookie_t c = xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, f9,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(other, c), nullptr);

    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(w, 1, MOD_CONTROL | MOD_SHIFT, VK_F9));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
    // Free again once the other program lets go.
    xcb_disconnect(other);
    vl::mfc::test::PumpMessages(100);
    EXPECT_TRUE(RegisterHotKey(w, 1, MOD_CONTROL | MOD_SHIFT, VK_F9));
    EXPECT_TRUE(UnregisterHotKey(w, 1));
}

} // namespace
