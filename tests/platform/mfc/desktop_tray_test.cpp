// Shell_NotifyIcon over a replaced tray backend: what reaches the tray, the callback
// message's packing, a missing tray host and one that appears.
#include <QIcon>
#include <QString>

#include <gtest/gtest.h>

#include "mfc_test_util.h"
#include "mfc/desktop.h"

#include <map>

namespace {

namespace desk = vl::mfc::desktop;

// A tray held in maps: `shown` has the tips of the icons now visible, and `host` says whether a
// tray host is there. Tests read the maps and flip `host`.
class FakeTray final : public desk::TrayBackend {
public:
    bool Available() override { return host; }
    void Show(uint64_t key, const QIcon& icon, const QString& tip) override
    {
        shown[key] = tip;
        // Notes just whether a picture arrived. Remove leaves this entry alone, so `shown` is the
        // map that tells visibility.
        hasIcon[key] = !icon.isNull();
    }
    void Remove(uint64_t key) override { shown.erase(key); }
    void Balloon(uint64_t, const QString& t, const QString& text, DWORD kind, int ms) override
    {
        balloon = {t, text, kind, ms};
    }
    bool Geometry(uint64_t key, int* x, int* y, int* w, int* h) override
    {
        // An icon that is not shown has no place, which is how a hidden one comes to fail in
        // Shell_NotifyIconGetRect.
        if (!shown.count(key))
            return false;
        *x = 900, *y = 0, *w = 24, *h = 24;
        return true;
    }

    // Kept for the test to call, in the role of a desktop reporting that a host may have come or
    // gone.
    void WatchHost(std::function<void()> maybeChanged) override { hostMaybeChanged = std::move(maybeChanged); }

    bool host = true;
    std::function<void()> hostMaybeChanged;
    std::map<uint64_t, QString> shown;
    std::map<uint64_t, bool> hasIcon;
    struct {
        QString title, text;
        DWORD kind = 0;
        int ms = 0;
    } balloon;
};

struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Posted> g_posted;

LRESULT CALLBACK TrayOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Registered messages such as TaskbarCreated have numbers above WM_USER, so this test records
    // them along with the callback.
    if (msg >= WM_USER)
        g_posted.push_back({msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HICON RedIcon()
{
    std::vector<DWORD> red(16 * 16, 0x00FF0000);
    ICONINFO info;
    info.hbmColor = CreateBitmap(16, 16, 1, 32, red.data());
    // One bit a pixel: 16 pixels take 2 bytes a row, and zero bits mean that the colour shows.
    std::vector<BYTE> mask(16 * 2, 0);
    info.hbmMask = CreateBitmap(16, 16, 1, 1, mask.data());
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they still belong to this function and are freed
    // here.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

constexpr UINT kCallback = WM_USER + 200;

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk::SetTrayBackend(&tray);
        WNDCLASSW wc {};
        wc.lpfnWndProc = TrayOwnerProc;
        wc.lpszClassName = L"VelmorTrayOwner";
        // Runs before each test although the class stays registered after the first; the result is
        // left unchecked for that reason.
        RegisterClassW(&wc);
        owner = CreateWindowExW(0, L"VelmorTrayOwner", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        icon = RedIcon();
        nid.hWnd = owner;
        nid.uID = 1;
        nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        nid.uCallbackMessage = kCallback;
        nid.hIcon = icon;
        // After the window is made, so messages from its creation do not count as the tray's.
        g_posted.clear();
    }
    void TearDown() override
    {
        // Takes the icon out while the window, the icon handle and the fake tray still exist. A
        // test may have deleted it already, so the result is not looked at.
        Shell_NotifyIconW(NIM_DELETE, &nid);
        DestroyWindow(owner);
        DestroyIcon(icon);
        desk::SetTrayBackend(nullptr);
    }

    // The key the tray backend is given: window handle in the upper 32 bits, icon id in the lower.
    // A handle of 0x10 with id 1 gives 0x1000000001. It has to match the packing the tray code
    // uses, or every lookup here misses.
    uint64_t Key() const { return (uint64_t(reinterpret_cast<uintptr_t>(owner)) << 32) | nid.uID; }

    FakeTray tray;
    HWND owner = nullptr;
    HICON icon = nullptr;
    NOTIFYICONDATAW nid;
};

TEST_F(TrayTest, AddModifyDeleteFollowWindowsRules)
{
    std::wstring longTip(200, L'长');
    // Fills 127 of the field's 128 characters and leaves the last as the terminating null.
    wcsncpy(nid.szTip, longTip.c_str(), 127);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    ASSERT_TRUE(tray.shown.count(Key()));
    EXPECT_EQ(tray.shown[Key()].size(), 127);
    EXPECT_TRUE(tray.hasIcon[Key()]);
    RECT r {};
    NOTIFYICONIDENTIFIER which;
    which.hWnd = owner;
    which.uID = 1;
    EXPECT_EQ(Shell_NotifyIconGetRect(&which, &r), S_OK);
    EXPECT_EQ(r.right - r.left, 24);

    struct Step {
        const char* name;
        DWORD what;
        UINT id;
        BOOL ok;
    };
    // One icon stands for one window and id together: adding it twice fails, and so does changing
    // or deleting an id that was not added.
    const Step steps[] = {
        {"the same id again", NIM_ADD, 1, FALSE},
        {"another id", NIM_MODIFY, 2, FALSE},
        {"delete another id", NIM_DELETE, 2, FALSE},
        {"version 4", NIM_SETVERSION, 1, TRUE},
        {"an unknown command", 9, 1, FALSE},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // A copy, so that nid keeps the id and flags the later steps and TearDown use.
        NOTIFYICONDATAW d = nid;
        d.uID = s.id;
        d.uVersion = NOTIFYICON_VERSION_4;
        EXPECT_EQ(Shell_NotifyIconW(s.what, &d), s.ok);
    }

    // Hidden by state, shown again; the tip changes.
    nid.uFlags = NIF_STATE;
    nid.dwState = NIS_HIDDEN;
    // The mask names the state bits the call may change; dwState gives their new values.
    nid.dwStateMask = NIS_HIDDEN;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
    EXPECT_FALSE(tray.shown.count(Key()));
    // Hidden is not deleted: the icon has no rectangle now, yet the next NIM_MODIFY must still
    // find it.
    EXPECT_EQ(Shell_NotifyIconGetRect(&which, &r), E_FAIL);
    nid.uFlags = NIF_STATE | NIF_TIP;
    // The mask is still NIS_HIDDEN from above, so a zero state clears that bit and shows the icon
    // again, with the new tip from the same call.
    nid.dwState = 0;
    wcscpy(nid.szTip, L"Velmor - 在线");
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
    EXPECT_EQ(tray.shown[Key()], QStringLiteral("Velmor - 在线"));

    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    EXPECT_FALSE(tray.shown.count(Key()));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &nid));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
}

TEST_F(TrayTest, TheCallbackCarriesTheMouseMessageAsTheVersionSays)
{
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    // Sent before the version is set, so its lParam is the bare mouse message and wParam carries
    // the id. From version 4 on the low word of lParam is the event and the high word the id: a
    // double click on icon 1 is 0x0203 below 0x0001.
    desk::TrayMouse(Key(), WM_RBUTTONDOWN);
    nid.uVersion = NOTIFYICON_VERSION_4;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &nid));
    desk::TrayMouse(Key(), WM_LBUTTONDBLCLK);
    desk::TrayBalloonClicked(Key());
    ASSERT_TRUE(vl::mfc::test::PumpUntil([] { return g_posted.size() >= 3; }));
    EXPECT_EQ(g_posted[0].msg, kCallback);
    EXPECT_EQ(g_posted[0].wParam, WPARAM(1));
    EXPECT_EQ(g_posted[0].lParam, LPARAM(WM_RBUTTONDOWN));
    EXPECT_EQ(g_posted[1].lParam, MAKELPARAM(WM_LBUTTONDBLCLK, 1));
    EXPECT_EQ(g_posted[2].lParam, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
}

TEST_F(TrayTest, AClickFromAHostThatReportsOneActivationIsTheWholeSequence)
{
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    struct Case {
        const char* host;
        bool reportsDoubleClicks;
        std::vector<LPARAM> messages;
    };
    const Case cases[] = {
        // The program restores its window on the double click: a StatusNotifierItem host's
        // single activation must carry one.
        {"StatusNotifierItem", false, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"XEmbed", true, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        g_posted.clear();
        desk::TrayActivated(Key(), c.reportsDoubleClicks);
        // A fixed time rather than a wait for a count, because a message too many must be caught
        // as well.
        vl::mfc::test::PumpMessages(30);
        std::vector<LPARAM> got;
        for (auto& p : g_posted)
            got.push_back(p.lParam);
        EXPECT_EQ(got, c.messages);
    }
}

TEST_F(TrayTest, BalloonFieldsAreCutToTheirSizes)
{
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    // Just the balloon fields are taken from this call; icon and tip stay as added.
    nid.uFlags = NIF_INFO;
    std::wstring title(100, L'题'), text(400, L'文');
    wcsncpy(nid.szInfoTitle, title.c_str(), 63);
    wcsncpy(nid.szInfo, text.c_str(), 255);
    nid.uTimeout = 3000;
    nid.dwInfoFlags = NIIF_INFO;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
    EXPECT_EQ(tray.balloon.title.size(), 63);
    EXPECT_EQ(tray.balloon.text.size(), 255);
    EXPECT_EQ(tray.balloon.kind, NIIF_INFO);
    EXPECT_EQ(tray.balloon.ms, 10000);  // Windows keeps a balloon at least 10 s
    ASSERT_TRUE(vl::mfc::test::PumpUntil([] { return !g_posted.empty(); }));
    // No version was set in this test, so lParam is the bare notification without the id.
    EXPECT_EQ(g_posted[0].lParam, LPARAM(NIN_BALLOONSHOW));
}

TEST_F(TrayTest, WithoutAHostTheIconWaitsAndTaskbarCreatedComesWithOne)
{
    tray.host = false;
    // Adding succeeds with no host: the icon is remembered and shown later.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    EXPECT_TRUE(tray.shown.empty());
    ASSERT_TRUE(tray.hostMaybeChanged);
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    auto announced = [&] {
        int n = 0;
        for (const auto& p : g_posted)
            n += p.msg == taskbarCreated;
        return n;
    };
    // Waiting for the host wakes nothing: the backend says when one may have come.
    {
        mfctest::WakeCounter counter;
        vl::mfc::test::PumpMessages(1600);
        EXPECT_LE(counter.wakes, 2);
    }
    // A report with no host behind it changes nothing.
    tray.hostMaybeChanged();
    // Time for a wrongly posted announcement to arrive; without it the zero below would prove
    // nothing.
    vl::mfc::test::PumpMessages(50);
    EXPECT_EQ(announced(), 0);
    EXPECT_TRUE(tray.shown.empty());

    // Set before the report, which says just that something may have changed; the tray code has to
    // ask Available to learn that a host is there.
    tray.host = true;
    tray.hostMaybeChanged();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return announced() > 0; }));
    EXPECT_TRUE(tray.shown.count(Key()));
    // The same host reported again is no new host.
    tray.hostMaybeChanged();
    vl::mfc::test::PumpMessages(50);
    EXPECT_EQ(announced(), 1);
}

} // namespace
