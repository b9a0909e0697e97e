// Menus on a real X server: the menu loop holds the pointer, so a real click on an item
// chooses it and one outside every window of the program ends the menu, also when the
// owner is a hidden window (as a tray icon's menu is).
#include <QTimer>
#include <QWindow>

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <functional>

#include "xtest.h"

using namespace vl::mfc::test;
namespace xtest = vl::mfc::xtest;

namespace {

HWND ShowingMenuWindow(int n = 0)
{
    for (HWND h = FindWindowExW(nullptr, nullptr, WC_MENUW, nullptr); h; h = FindWindowExW(nullptr, h, WC_MENUW, nullptr))
        if (IsWindowVisible(h) && n-- == 0)
            return h;
    return nullptr;
}

bool Exposed(HWND hwnd)
{
    return PumpUntil([&] {
        QWindow* w = HostWindow(hwnd);
        return w && w->isExposed();
    });
}

POINT Centre(HMENU m, int pos)
{
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(nullptr, m, UINT(pos), &r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickAt(POINT p)
{
    xtest::MoveTo(p.x, p.y);
    PumpMessages(60);
    xtest::Button(1, true);
    PumpMessages(40);
    xtest::Button(1, false);
    PumpMessages(40);
}

class MenuXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = xtest::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
    }
};

struct Case {
    const char* name;
    bool visibleOwner;
    std::function<void(HMENU menu, HMENU sub)> drive;
    BOOL result;
};

} // namespace

TEST_F(MenuXvfbTest, RealClicksChooseOrCancel)
{
    const Case cases[] = {
        {"a click on an item", true, [](HMENU m, HMENU) { ClickAt(Centre(m, 1)); }, 12},
        {"a click outside every window", true, [](HMENU, HMENU) { ClickAt(POINT{900, 700}); }, 0},
        {"a click on the owner", true, [](HMENU, HMENU) { ClickAt(POINT{120, 400}); }, 0},
        {"resting on a sub-menu item, then a click in it", true,
         [](HMENU m, HMENU sub) {
             POINT p = Centre(m, 2);
             xtest::MoveTo(p.x - 5, p.y);
             PumpMessages(40);
             xtest::MoveTo(p.x, p.y);
             ASSERT_TRUE(PumpUntil([] { return ShowingMenuWindow(1) != nullptr; }, 3000));
             ASSERT_TRUE(Exposed(ShowingMenuWindow(1)));
             ClickAt(Centre(sub, 0));
         },
         21},
        {"hidden owner: a click on an item", false, [](HMENU m, HMENU) { ClickAt(Centre(m, 0)); }, 11},
        {"hidden owner: a click outside", false, [](HMENU, HMENU) { ClickAt(POINT{900, 700}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND owner = CreateWindowExW(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | (c.visibleOwner ? WS_VISIBLE : 0),
                                     50, 50, 400, 500, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        if (c.visibleOwner)
            ASSERT_TRUE(Exposed(owner));
        HMENU sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, 21, L"在线");
        AppendMenuW(sub, MF_STRING, 22, L"离开");
        HMENU m = CreatePopupMenu();
        AppendMenuW(m, MF_STRING, 11, L"打开主面板");
        AppendMenuW(m, MF_STRING, 12, L"设置");
        AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"状态");
        bool ran = false;
        QTimer::singleShot(0, [&] {
            HWND shown = ShowingMenuWindow();
            if (!shown || !Exposed(shown))
                return;
            ran = true;
            c.drive(m, sub);
        });
        BOOL r = TrackPopupMenu(m, TPM_RETURNCMD, 200, 150, 0, owner, nullptr);
        EXPECT_TRUE(ran);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(ShowingMenuWindow(), nullptr);
        DestroyMenu(m);
        DestroyWindow(owner);
        PumpMessages(30);
    }
}
