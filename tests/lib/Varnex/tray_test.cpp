// The tray icon: which requests reach the shell for each operation, the state icons, the
// animation and the blinking, the menu and the default command, requests from a worker
// thread, and one pass through the window layer's tray.
#include "SystemTray.h"
#include "common/skin_fake.h"

#include "mfc/desktop.h"

#include <QIcon>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace vxtest;

namespace {

// Checks CSystemTray by putting a recorder in place of its shell call and comparing the requests
// that arrive with what the icon reports about itself. TrayBench supplies an application, a main
// window that logs messages, the recorder and the icon; a test usually creates the icon, clears
// the log, performs one operation and reads the log. Clicks go the other way, as callback messages
// sent to the icon's window. The last test uses a tray backend of its own instead of the recorder.
// The recorder and the backend are installed through static or free functions, so the previous one
// is kept and put back.
constexpr UINT kRed = 701, kGreen = 702, kBlue = 703, kWhite = 704;
constexpr UINT kTrayMenu = 500, kBalloonString = 710;
constexpr UINT kCallback = WM_USER + 77;

HICON AppIcon(UINT id)
{
    return AfxGetApp()->LoadIcon(id);
}

// The shell as the icon sees it: every request recorded, each answered with `result`.
struct FakeShell {
    struct Call {
        DWORD message;
        UINT flags;
        HWND hwnd;
        HICON icon;
        // Copied out of the request, because the record it arrives in belongs to the caller and
        // need not outlive the call.
        std::wstring tip, info, title;
        DWORD thread;
    };
    std::vector<Call> calls;
    // Read anew at each request, so a test can set it to FALSE midway and have the next add
    // refused.
    BOOL result = TRUE;
    CSystemTray::ShellCall previous;

    FakeShell()
    {
        // The lambda holds this pointer, so the recorder has to stay at one address for as long as
        // it is installed.
        previous = CSystemTray::SetShellCall([this](DWORD message, NOTIFYICONDATAW* d) {
            calls.push_back({message, d->uFlags, d->hWnd, d->hIcon, d->szTip, d->szInfo, d->szInfoTitle,
                             ::GetCurrentThreadId()});
            return result;
        });
    }
    ~FakeShell() { CSystemTray::SetShellCall(previous); }
    int Count(DWORD message) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.message == message ? 1 : 0;
        return n;
    }
    // The icons shown by modify requests, in order.
    std::vector<HICON> IconsShown() const
    {
        std::vector<HICON> out;
        // A modify may carry only a tip or a balloon, so the NIF_ICON flag decides whether its
        // icon counts.
        for (const Call& c : calls)
            if (c.message == NIM_MODIFY && (c.flags & NIF_ICON))
                out.push_back(c.icon);
        return out;
    }
};

// An application whose main window records commands and menus.
struct TrayBench {
    CWinApp app{L"tray"};
    Spy spy{300, 200, {WM_COMMAND, WM_INITMENUPOPUP, kCallback}};
    CWnd main;
    FakeShell shell;
    // Declared last and so destroyed first, while the recorder is still installed and answers
    // whatever the icon sends on its way out.
    CSystemTray tray;

    TrayBench()
    {
        // main only borrows the spy's window, which lets AfxGetApp's main window be one whose
        // messages are logged.
        main.Attach(spy.hwnd());
        app.m_pMainWnd = &main;
    }
    ~TrayBench()
    {
        // app is declared before main and outlives it, so the pointer is cleared before main goes.
        app.m_pMainWnd = nullptr;
        // A CWnd that still holds a handle destroys that window in its destructor, and this window
        // is the spy's.
        main.Detach();
    }
    // What the shell does on a click: the callback message to the notification window.
    LRESULT Raise(UINT mouse)
    {
        // The icon's id travels in wParam and the mouse message in lParam. The result is the
        // icon's own answer, which the menu test checks.
        return ::SendMessageW(tray.GetSafeHwnd(), kCallback, kTrayMenu, mouse);
    }
};

TEST(TrayPresence, CreateAddsWithMessageIconAndTip)
{
    TrayBench b;
    b.tray.SetMainIcon(kRed, kGreen, kBlue);
    ASSERT_TRUE(b.tray.Create(nullptr, kCallback, L"Velmor", kTrayMenu));
    ASSERT_EQ(b.shell.calls.size(), 1u);
    const auto& add = b.shell.calls[0];
    EXPECT_EQ(add.message, DWORD(NIM_ADD));
    EXPECT_EQ(add.flags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    EXPECT_EQ(add.hwnd, b.tray.GetSafeHwnd()) << "no window given: the icon's own hidden window";
    EXPECT_EQ(add.icon, AppIcon(kGreen)) << "the plain form shows the inactive icon";
    EXPECT_EQ(add.tip, L"Velmor");
    EXPECT_TRUE(b.tray.Enabled());

    // A refused add leaves the icon not enabled, and the operations that need it do nothing.
    CSystemTray refused;
    b.shell.result = FALSE;
    EXPECT_FALSE(refused.Create(&b.main, kCallback, L"x", kTrayMenu));
    EXPECT_FALSE(refused.Enabled());
    // Drops what the refused Create sent, so the empty log below speaks only for the operations
    // after it.
    b.shell.calls.clear();
    EXPECT_FALSE(refused.SetIcon(AppIcon(kRed)));
    EXPECT_FALSE(refused.SetTooltipText(L"y"));
    refused.RemoveIcon();
    EXPECT_TRUE(b.shell.calls.empty());
}

TEST(TrayPresence, HideShowRemoveCallOncePerChange)
{
    TrayBench b;
    CSystemTray never;
    never.RemoveIcon();
    never.ShowIcon();
    never.HideIcon();
    EXPECT_TRUE(b.shell.calls.empty()) << "an icon never added makes no call";

    ASSERT_TRUE(b.tray.Create(&b.main, kCallback, L"tip", kTrayMenu));
    b.shell.calls.clear();
    b.tray.ShowIcon();
    EXPECT_TRUE(b.shell.calls.empty()) << "shown without being hidden";
    b.tray.HideIcon();
    // The second hide finds the icon hidden already and must send nothing, which keeps the delete
    // count at 1.
    b.tray.HideIcon();
    EXPECT_EQ(b.shell.Count(NIM_DELETE), 1);
    EXPECT_FALSE(b.tray.Visible());
    b.tray.ShowIcon();
    EXPECT_EQ(b.shell.Count(NIM_ADD), 1);
    EXPECT_TRUE(b.tray.Visible());
    b.tray.MoveToRight();
    // Moving is a delete followed by an add. The log has not been cleared since the hide, so both
    // counts go from 1 to 2.
    EXPECT_EQ(b.shell.Count(NIM_DELETE), 2);
    EXPECT_EQ(b.shell.Count(NIM_ADD), 2);

    b.tray.RemoveIcon();
    // Only the first removal reaches the shell: deletes go from 2 to 3, not to 4.
    b.tray.RemoveIcon();
    EXPECT_EQ(b.shell.Count(NIM_DELETE), 3);
    EXPECT_FALSE(b.tray.Enabled());
    // The owner's re-add after the tray host came back is sent in any state.
    EXPECT_TRUE(b.tray.AddIcon());
    EXPECT_EQ(b.shell.Count(NIM_ADD), 3);
}

// One row gives the two arguments of SetActive and the resource id of the icon that must appear.
struct ActiveCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    BOOL active;
    int state;
    UINT shown;  // 0: no request
};

class TrayActive : public ::testing::TestWithParam<ActiveCase> {};

TEST_P(TrayActive, ShowsTheStateIcon)
{
    const ActiveCase& c = GetParam();
    TrayBench b;
    b.tray.SetMainIcon(kRed, kGreen, kBlue);
    ASSERT_TRUE(b.tray.Create(&b.main, kCallback, L"tip", kTrayMenu));
    b.shell.calls.clear();
    b.tray.SetActive(c.active, c.state);
    // Fatal on a wrong count, since the lines below index the first call.
    ASSERT_EQ(b.shell.calls.size(), 1u);
    EXPECT_EQ(b.shell.calls[0].message, DWORD(NIM_MODIFY));
    EXPECT_EQ(b.shell.calls[0].flags, NIF_ICON);
    EXPECT_EQ(b.shell.calls[0].icon, AppIcon(c.shown));
}

// While active, states 1 and 4 select the third icon given to SetMainIcon, and 0, 2 and 3 the
// first. While inactive the second is shown whatever the state, tried here with 1 and with 7.
INSTANTIATE_TEST_SUITE_P(States, TrayActive,
                         ::testing::Values(ActiveCase{"active_state0_first", TRUE, 0, kRed},
                                           ActiveCase{"active_state2_first", TRUE, 2, kRed},
                                           ActiveCase{"active_state3_first", TRUE, 3, kRed},
                                           ActiveCase{"active_state1_third", TRUE, 1, kBlue},
                                           ActiveCase{"active_state4_third", TRUE, 4, kBlue},
                                           ActiveCase{"inactive_second", FALSE, 1, kGreen},
                                           ActiveCase{"inactive_any_state_second", FALSE, 7, kGreen}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrayIcons, EmptyInactiveSlotAndMissingIdsLeaveThingsAlone)
{
    TrayBench b;
    b.tray.SetMainIcon(kRed, 0, kBlue);
    ASSERT_TRUE(b.tray.Create(&b.main, kCallback, L"tip", kTrayMenu));
    b.shell.calls.clear();
    b.tray.SetActive(FALSE, 0);
    EXPECT_TRUE(b.shell.calls.empty()) << "no inactive icon: nothing changes";
    EXPECT_FALSE(b.tray.GetActive());

    // The result is 0 even though a slot changes. Ids 999 and 998 load no icon, so the first and
    // third slots keep red and blue, while white fills the slot that was empty.
    EXPECT_FALSE(b.tray.SetMainIcon(999, kWhite, 998)) << "always 0";
    EXPECT_EQ(b.tray.GetStateIcon(0), AppIcon(kRed));
    EXPECT_EQ(b.tray.GetStateIcon(1), AppIcon(kWhite));
    EXPECT_EQ(b.tray.GetStateIcon(2), AppIcon(kBlue));
}

// The record's fields hold 127, 255 and 63 characters: longer texts are cut, not refused.
TEST(TrayTexts, TipBalloonAndTitleAreCut)
{
    TrayBench b;
    ASSERT_TRUE(b.tray.Create(&b.main, kCallback, std::wstring(200, L'提').c_str(), kTrayMenu));
    EXPECT_EQ(b.shell.calls.back().tip, std::wstring(127, L'提'));
    // One character over the limit, the shortest text that gets cut. The getter returns the cut
    // text, not the one passed in.
    ASSERT_TRUE(b.tray.SetTooltipText(std::wstring(128, L'a').c_str()));
    EXPECT_EQ(b.tray.GetTooltipText(), CString(std::wstring(127, L'a').c_str()));

    ASSERT_TRUE(b.tray.ShowBalloonTip(std::wstring(300, L'b').c_str(), std::wstring(100, L't').c_str(), 5000,
                                      NIIF_INFO));
    const auto& balloon = b.shell.calls.back();
    // Only the balloon fields are flagged, so the shell leaves the icon and its tip as they are.
    EXPECT_EQ(balloon.flags, NIF_INFO);
    EXPECT_EQ(balloon.info, std::wstring(255, L'b'));
    EXPECT_EQ(balloon.title, std::wstring(63, L't'));

    // The number form loads its text from the string table, and a null title becomes an empty one.
    ASSERT_TRUE(b.tray.ShowBalloonTip(kBalloonString, nullptr, 5000, NIIF_INFO));
    EXPECT_EQ(b.shell.calls.back().info, L"有新的来电");
    EXPECT_EQ(b.shell.calls.back().title, L"");
    const size_t before = b.shell.calls.size();
    // No string has this id, so the call fails before the shell is asked and the log does not
    // grow.
    EXPECT_FALSE(b.tray.ShowBalloonTip(9999, L"t", 5000, NIIF_INFO));
    EXPECT_EQ(b.shell.calls.size(), before);
}

TEST(TrayAnimation, TwoFramesCycleStopRestoresAndRestartBeginsAtFrameZero)
{
    TrayBench b;
    b.tray.SetMainIcon(kRed, kGreen, kBlue);
    ASSERT_TRUE(b.tray.Create(&b.main, kCallback, L"tip", kTrayMenu));
    HICON frames[2] = {AppIcon(kBlue), AppIcon(kWhite)};
    ASSERT_TRUE(b.tray.SetIconList(frames, 2));
    b.shell.calls.clear();

    ASSERT_TRUE(b.tray.Animate(500, 0));
    EXPECT_EQ(b.tray.m_bAnimating, 1);
    // Three ticks of 500 ms need about 1500 ms, and the limit leaves a second for late timers. A
    // timeout shows up in the size check below.
    kit::PumpUntil([&] { return b.shell.IconsShown().size() >= 3; }, 2500);
    std::vector<HICON> shown = b.shell.IconsShown();
    ASSERT_GE(shown.size(), 3u);
    // The count starts at frame 0 and moves on before an icon is sent, so the first tick shows
    // frame 1. With two frames it then wraps: 1, 0, 1.
    EXPECT_EQ(shown[0], frames[1]);
    EXPECT_EQ(shown[1], frames[0]);
    EXPECT_EQ(shown[2], frames[1]);

    // A new start stops the old one (restoring the icon) and counts from frame 0 again.
    ASSERT_TRUE(b.tray.Animate(500, 0));
    // No messages are pumped between the restart and this check, so no tick can have moved the
    // count yet.
    EXPECT_EQ(b.tray.GetCurrentFrame(), 0);
    EXPECT_EQ(b.shell.IconsShown().back(), AppIcon(kGreen));

    b.shell.calls.clear();
    EXPECT_TRUE(b.tray.StopAnimation());
    // Exactly one request: stopping puts back the icon that was there before the animation, here
    // the inactive one.
    EXPECT_EQ(b.shell.IconsShown(), std::vector<HICON>{AppIcon(kGreen)});
    EXPECT_EQ(b.tray.m_bAnimating, 0);
    EXPECT_FALSE(b.tray.StopAnimation()) << "nothing runs any more";

    HICON one = AppIcon(kWhite);
    b.tray.SetIconList(&one, 1);
    b.shell.calls.clear();
    // Steps by hand, without a timer. With a single frame the next one is the same again, yet each
    // step still sends its request.
    EXPECT_TRUE(b.tray.StepAnimation());
    EXPECT_TRUE(b.tray.StepAnimation());
    EXPECT_EQ(b.shell.IconsShown(), (std::vector<HICON>{one, one}));
    // With an empty list there is no frame to move to, so the step fails.
    b.tray.SetIconList(nullptr, 0);
    EXPECT_FALSE(b.tray.StepAnimation());
}

// Blinking alternates the flash icon with the icon that was there, and the icon stays added.
TEST(TrayFlash, OddTicksShowTheSavedIconAndRemoveStillRemoves)
{
    TrayBench b;
    b.tray.SetMainIcon(kRed, kGreen, kBlue);
    ASSERT_TRUE(b.tray.Create(&b.main, kCallback, L"tip", kTrayMenu));
    EXPECT_FALSE(b.tray.SetFlashIcon(HICON(nullptr)));
    ASSERT_TRUE(b.tray.SetFlashIcon(AppIcon(kWhite)));
    b.shell.calls.clear();
    ASSERT_TRUE(b.tray.BeginFlashIcon(60));
    kit::PumpUntil([&] { return b.shell.IconsShown().size() >= 4; }, 2000);
    ASSERT_TRUE(b.tray.StopFlashIcon());
    std::vector<HICON> shown = b.shell.IconsShown();
    ASSERT_GE(shown.size(), 4u);
    // The last pair is left out because the restore may repeat the icon of the final tick. With 5
    // icons shown, i runs from 0 to 2 and compares up to shown[2] with shown[3].
    for (size_t i = 0; i + 2 < shown.size(); ++i)  // the last one is the stop's restore
        EXPECT_NE(shown[i], shown[i + 1]) << "tick " << i;
    for (HICON icon : shown)
        EXPECT_TRUE(icon == AppIcon(kWhite) || icon == AppIcon(kGreen));
    EXPECT_EQ(shown.back(), AppIcon(kGreen)) << "stopping restores the saved icon";
    for (const auto& c : b.shell.calls)
        EXPECT_NE(c.flags, 0u) << "no empty modify";
    EXPECT_TRUE(b.tray.Enabled());
    b.tray.RemoveIcon();
    // The log still covers the whole blinking, so a count of 1 also shows that no tick deleted the
    // icon.
    EXPECT_EQ(b.shell.Count(NIM_DELETE), 1);
}

TEST(TrayMenu, DefaultItemStoredBeforeCreateAppliesOnTheMenu)
{
    TrayBench b;
    // The call fails because there is no menu to apply it to, but the values are kept, as the
    // getter shows next, and Create's menu picks them up later.
    EXPECT_FALSE(b.tray.SetMenuDefaultItem(2, TRUE)) << "no menu with id 0 yet";
    UINT item = 0;
    BOOL byPos = FALSE;
    b.tray.GetMenuDefaultItem(item, byPos);
    EXPECT_EQ(item, 2u);
    EXPECT_TRUE(byPos);
    EXPECT_TRUE(b.tray.SetMenuDefaultItem(2, TRUE)) << "unchanged: 1 at once";

    ASSERT_TRUE(b.tray.Create(nullptr, kCallback, L"tip", kTrayMenu));
    // With this on, the icon opens the menu and runs the default command itself instead of passing
    // clicks on.
    b.tray.m_bInternalHandling = 1;

    // Right click: the menu opens on the main window with the stored default.
    UINT defaultSeen = UINT(-2);
    // Raise returns only when the menu closes, so the look at the menu and the EndMenu must be
    // queued beforehand. Without EndMenu the test would hang in the menu's own message loop.
    QTimer::singleShot(100, [&] {
        // wParam of WM_INITMENUPOPUP is the menu handle, read while the menu is still open. A menu
        // without a default gives -1, so the starting value -2 means that no menu was seen at all.
        for (const Message& m : b.spy.Of(WM_INITMENUPOPUP))
            defaultSeen = ::GetMenuDefaultItem(reinterpret_cast<HMENU>(m.wParam), FALSE, 0);
        ::EndMenu();
    });
    EXPECT_EQ(b.Raise(WM_RBUTTONUP), 1);
    EXPECT_EQ(defaultSeen, 109u) << "position 2 holds command 109";

    // Double click: the default item's command, by position, then by id.
    b.Raise(WM_LBUTTONDBLCLK);
    ASSERT_EQ(b.spy.Of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(b.spy.Of(WM_COMMAND)[0].wParam, 109u);
    // Now that a menu exists the new default is applied at once, this time looked up by command id
    // and not by position.
    ASSERT_TRUE(b.tray.SetMenuDefaultItem(101, FALSE));
    b.Raise(WM_LBUTTONDBLCLK);
    EXPECT_EQ(b.spy.Of(WM_COMMAND).back().wParam, 101u);

    // Another icon's id or another mouse message: nothing.
    EXPECT_EQ(::SendMessageW(b.tray.GetSafeHwnd(), kCallback, 12, WM_LBUTTONDBLCLK), 0);
    // The result separates the two cases: 1 for this icon's id even when the mouse message does
    // nothing, 0 for a foreign id.
    EXPECT_EQ(b.Raise(WM_MOUSEMOVE), 1);
    EXPECT_EQ(b.spy.Of(WM_COMMAND).size(), 2u);

    // Internal handling off: the notice goes on to the main window.
    b.tray.m_bInternalHandling = 0;
    EXPECT_EQ(b.Raise(WM_LBUTTONUP), 0);
    // The notice arrives under the same callback message with the mouse message still in lParam,
    // so the main window can act on it.
    ASSERT_EQ(b.spy.Of(kCallback).size(), 1u);
    EXPECT_EQ(b.spy.Of(kCallback)[0].lParam, LPARAM(WM_LBUTTONUP));
}

// A worker's request is carried out on the icon window's thread while the worker waits.
TEST(TrayThreads, WorkerRequestsRunOnTheGuiThread)
{
    TrayBench b;
    ASSERT_TRUE(b.tray.Create(&b.main, kCallback, L"tip", kTrayMenu));
    b.shell.calls.clear();
    std::atomic<int> done{0};
    BOOL result = FALSE;
    // SetTooltipText does not return in the worker until this thread has handled the request.
    // Joining before pumping would leave both threads waiting for each other.
    std::thread worker([&] {
        result = b.tray.SetTooltipText(L"from a worker");
        done = 1;
    });
    // Not fatal on purpose: leaving the test before the join would destroy a joinable thread,
    // which ends the program.
    EXPECT_TRUE(kit::PumpUntil([&] { return done.load() == 1; }, 3000));
    worker.join();
    EXPECT_TRUE(result);
    ASSERT_EQ(b.shell.calls.size(), 1u);
    EXPECT_EQ(b.shell.calls[0].thread, ::GetCurrentThreadId());
    EXPECT_EQ(b.shell.calls[0].tip, L"from a worker");
}

// Through the window layer's tray: the desktop's double click runs the default command.
class LayerTray final : public vl::mfc::desktop::TrayBackend {
public:
    bool Available() override { return true; }
    // Showing a key again only replaces its tip, so the map has one entry for each icon now in the
    // tray.
    void Show(uint64_t key, const QIcon&, const QString& tip) override { shown[key] = tip; }
    void Remove(uint64_t key) override { shown.erase(key); }
    void Balloon(uint64_t, const QString&, const QString& text, DWORD, int) override { balloons.push_back(text); }
    bool Geometry(uint64_t, int*, int*, int*, int*) override { return false; }
    std::map<uint64_t, QString> shown;
    std::vector<QString> balloons;
};

TEST(TrayLayer, DesktopDoubleClickRunsTheDefaultCommand)
{
    LayerTray host;
    // Set before the icon is created, so that its add already reaches this backend.
    auto* previous = vl::mfc::desktop::SetTrayBackend(&host);
    {
        // The inner scope destroys the icon and its windows before the backend is taken away.
        CWinApp app(L"tray");
        Spy spy{300, 200, {WM_COMMAND}};
        CWnd main;
        main.Attach(spy.hwnd());
        app.m_pMainWnd = &main;
        CSystemTray tray;
        tray.SetMainIcon(kRed, kGreen, kBlue);
        ASSERT_TRUE(tray.Create(nullptr, kCallback, L"Velmor", kTrayMenu));
        tray.m_bInternalHandling = 1;
        tray.SetMenuDefaultItem(0, TRUE);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown.begin()->second, QString("Velmor"));
        tray.ShowBalloonTip(L"有新的来电", L"Velmor", 10000, NIIF_INFO);
        EXPECT_EQ(host.balloons, std::vector<QString>{QString("有新的来电")});

        // The click is named by the backend's key for the icon, not by the menu id. The command
        // may come only after a posted message, hence the pumping below.
        vl::mfc::desktop::TrayMouse(host.shown.begin()->first, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(kit::PumpUntil([&] { return spy.Of(WM_COMMAND).size() == 1; }, 2000));
        // Position 0 of the menu holds command 101.
        EXPECT_EQ(spy.Of(WM_COMMAND)[0].wParam, 101u);
        tray.RemoveIcon();
        EXPECT_TRUE(host.shown.empty());
        app.m_pMainWnd = nullptr;
        main.Detach();
    }
    vl::mfc::desktop::SetTrayBackend(previous);
}

} // namespace
