// The system menu hook over the layer's own pop-up menus: each "#32768" window the thread
// creates is subclassed once, framed with a rounded one-pixel outline, and given its
// procedure back when it is hidden.
#include "MenuWndHook.h"
#include "common/skin_fake.h"

#include "mfc/menu.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vxtest;

namespace {

constexpr COLORREF kOutline = RGB(113, 177, 213);
constexpr COLORREF kPrinted = RGB(113, 186, 229);

struct Shown {
    HWND hwnd = nullptr;
    LONG_PTR proc = 0;
    HANDLE oldProc = nullptr;
    bool hooked = false;
    bool rounded = false;
    COLORREF top = CLR_INVALID;
    COLORREF printed = CLR_INVALID;
    HANDLE oldProcAfterSecondCreate = nullptr;
};

std::vector<HWND> MenuWindows()
{
    std::vector<HWND> out;
    for (HWND h = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); h; h = FindWindowExW(nullptr, h, L"#32768", nullptr))
        if (IsWindowVisible(h))
            out.push_back(h);
    return out;
}

// Opens a menu with a sub-menu under `owner`, lets `look` see it while it shows, then
// closes it with Escape.
void WithOpenMenu(HWND owner, const std::function<void()>& look)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 11, L"Inner");
    AppendMenuW(menu, MF_STRING, 1, L"First");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More");
    QTimer::singleShot(0, [&] {
        kit::PumpUntil([] { return !MenuWindows().empty(); }, 2000);
        look();
        // One Escape per level: the sub-menu, then the menu.
        for (size_t i = MenuWindows().size(); i > 0; --i)
            kit::KeyPress(owner, Qt::Key_Escape);
    });
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, 50, 50, 0, owner, nullptr);
    DestroyMenu(menu);
}

Shown Look(HWND h)
{
    Shown s;
    s.hwnd = h;
    s.proc = GetWindowLongPtrW(h, GWLP_WNDPROC);
    s.oldProc = GetPropW(h, L"CoolMenu_oldProc");
    s.hooked = CMenuWndHook::GetWndHook(h) != nullptr;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    s.rounded = GetWindowRgn(h, rgn) != ERROR && !PtInRegion(rgn, 0, 0);
    DeleteObject(rgn);
    SendMessageW(h, WM_NCPAINT, 1, 0);
    RECT r;
    GetWindowRect(h, &r);
    const int w = r.right - r.left, ht = r.bottom - r.top;
    HDC dc = GetWindowDC(h);
    s.top = GetPixel(dc, w / 2, 0);
    ReleaseDC(h, dc);
    Surface print(w, ht, RGB(0, 0, 0));
    SendMessageW(h, WM_PRINT, reinterpret_cast<WPARAM>(print.dc.GetSafeHdc()), PRF_NONCLIENT | PRF_CLIENT);
    s.printed = print.At(w / 2, 0);
    // The hook seeing the window's creation again leaves it as it is.
    CWPSTRUCT again;
    again.hwnd = h;
    again.message = 0x1E2;
    CMenuWndHook::WindowHook(HC_ACTION, 0, reinterpret_cast<LPARAM>(&again));
    s.oldProcAfterSecondCreate = GetPropW(h, L"CoolMenu_oldProc");
    return s;
}

class MenuHook : public ::testing::Test {
protected:
    void TearDown() override { CMenuWndHook::UnInstallHook(); }
    Spy owner{300, 200, {}};
};

TEST_F(MenuHook, InstallsOnceAndAgainAfterRemoval)
{
    CMenuWndHook::InstallHook();
    HHOOK first = CMenuWndHook::m_hMenuHook;
    ASSERT_NE(first, nullptr);
    CMenuWndHook::InstallHook();
    EXPECT_EQ(CMenuWndHook::m_hMenuHook, first);
    CMenuWndHook::UnInstallHook();
    EXPECT_EQ(CMenuWndHook::m_hMenuHook, nullptr);
    CMenuWndHook::InstallHook();
    EXPECT_NE(CMenuWndHook::m_hMenuHook, nullptr);
}

TEST_F(MenuHook, MenuWindowsGetTheFlatFrameWhileShown)
{
    CMenuWndHook::InstallHook();
    std::vector<Shown> seen;
    WithOpenMenu(owner.hwnd(), [&] {
        HWND top = MenuWindows().front();
        // Open the sub-menu: its window is created while the hook is in place too.
        RECT item{};
        GetMenuItemRect(owner.hwnd(), reinterpret_cast<HMENU>(SendMessageW(top, MN_GETHMENU, 0, 0)), 1, &item);
        POINT c{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        if (HWND cap = GetCapture()) {
            ScreenToClient(cap, &c);
            kit::MouseMove(cap, c.x, c.y);
        }
        kit::PumpUntil([] { return MenuWindows().size() >= 2; }, 2000);
        for (HWND h : MenuWindows())
            seen.push_back(Look(h));
    });
    ASSERT_EQ(seen.size(), 2u) << "the menu and its sub-menu";
    for (const Shown& s : seen) {
        EXPECT_EQ(s.proc, reinterpret_cast<LONG_PTR>(&CMenuWndHook::CoolMenuProc));
        EXPECT_NE(s.oldProc, nullptr);
        EXPECT_TRUE(s.hooked);
        EXPECT_TRUE(s.rounded) << "corners cut by a 5-pixel round rectangle";
        EXPECT_EQ(s.top, kOutline);
        EXPECT_EQ(s.printed, kPrinted);
        EXPECT_EQ(s.oldProcAfterSecondCreate, s.oldProc) << "not subclassed twice";
        // Hidden, the window has its own procedure back and leaves the map.
        if (IsWindow(s.hwnd)) {
            EXPECT_EQ(GetPropW(s.hwnd, L"CoolMenu_oldProc"), nullptr);
            EXPECT_EQ(GetWindowLongPtrW(s.hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(s.oldProc));
        }
        EXPECT_EQ(CMenuWndHook::GetWndHook(s.hwnd), nullptr);
    }
}

TEST_F(MenuHook, OtherWindowsAndUnhookedThreadsAreLeftAlone)
{
    CMenuWndHook::InstallHook();
    HWND plain = owner.Child(L"Static", 0, 0, 0, 50, 20, 3, L"x");
    EXPECT_EQ(GetPropW(plain, L"CoolMenu_oldProc"), nullptr);
    EXPECT_EQ(CMenuWndHook::GetWndHook(plain), nullptr);
    CMenuWndHook::UnInstallHook();
    Shown seen;
    WithOpenMenu(owner.hwnd(), [&] { seen = Look(MenuWindows().front()); });
    EXPECT_NE(seen.proc, reinterpret_cast<LONG_PTR>(&CMenuWndHook::CoolMenuProc));
    EXPECT_EQ(seen.oldProc, nullptr);
    EXPECT_FALSE(seen.hooked);
}

} // namespace
