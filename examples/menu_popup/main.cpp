// A context menu of the window layer on a real display: Chinese items with a shortcut
// column, a check mark, a default item, a greyed item and a cascaded sub-menu. The
// program opens the menu itself, walks into the sub-menu with the keyboard, saves a PNG
// of the screen and closes.
//
//   vlmfc_menu_example [out.png]     (examples/menu_popup/run-xvfb.sh runs it under Xvfb)

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kOpenTimer = 1;
constexpr UINT_PTR kScriptTimer = 2;

// OnTimer runs nested here: the open tick stays inside TrackPopupMenu while the menu is up, and
// the menu's own message loop delivers the script ticks that walk through it and close it.
class CMainWindow : public CWnd {
public:
    std::string m_png;
    int m_step = 0;
    UINT m_chosen = 0;

protected:
    int OnCreate(LPCREATESTRUCT cs)
    {
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        SetTimer(kOpenTimer, 300, nullptr);
        return 0;
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(0xF4, 0xF6, 0xFA));
        CRect band(0, 0, r.Width(), 36);
        dc.FillSolidRect(&band, RGB(0x1F, 0x2A, 0x44));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        band.DeflateRect(12, 0);
        dc.DrawText(CString(L"Velmor 右键菜单示例 — context menu"), &band, DT_SINGLELINE | DT_VCENTER);
    }
    void OnTimer(UINT_PTR id)
    {
        if (id == kOpenTimer) {
            // Killed before the menu opens, because this handler does not return until the menu
            // closes and a repeating timer would open a second one.
            KillTimer(kOpenTimer);
            // Started before TrackPopupMenu, which blocks; started after it, the script could
            // never drive the menu.
            SetTimer(kScriptTimer, 300, nullptr);
            CMenu status;
            status.CreatePopupMenu();
            status.AppendMenu(MF_STRING | MF_CHECKED, 201, L"在线(&N)");
            status.AppendMenu(MF_STRING, 202, L"忙碌(&B)");
            status.AppendMenu(MF_STRING, 203, L"离开(&A)");
            CMenu menu;
            menu.CreatePopupMenu();
            menu.AppendMenu(MF_STRING, 101, L"拨打电话(&D)\tCtrl+D");
            menu.AppendMenu(MF_STRING, 102, L"发送短信(&M)");
            menu.AppendMenu(MF_STRING | MF_CHECKED, 103, L"置顶显示(&T)");
            menu.AppendMenu(MF_SEPARATOR);
            // MF_POPUP takes the sub-menu handle in place of a command id. Detach hands that
            // handle over, so the destructor of status leaves it alone and it is destroyed
            // together with menu.
            menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(status.Detach()), L"我的状态(&S)");
            menu.AppendMenu(MF_STRING | MF_GRAYED, 104, L"导出联系人(&E)");
            menu.AppendMenu(MF_SEPARATOR);
            menu.AppendMenu(MF_STRING, 105, L"退出(&X)\tAlt+F4");
            menu.SetDefaultItem(101);
            CPoint at(60, 60);
            // TrackPopupMenu wants screen coordinates: the borderless window stands at (40, 40),
            // so (60, 60) becomes (100, 100).
            ClientToScreen(&at);
            // With TPM_RETURNCMD the chosen id is the return value, and 0 means the menu was
            // dismissed without a choice.
            m_chosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, this);
            KillTimer(kScriptTimer);
            std::printf("saved %s (menu closed, command %u)\n", m_png.c_str(), m_chosen);
            PostMessage(WM_CLOSE);
            return;
        }
        // The first tick sees 1. Four Downs select 101, 102, 103 and then the sub-menu item, since
        // the separator is skipped. Tick 6 does nothing and leaves the cascade time to paint
        // before the picture.
        switch (++m_step) {
        case 1:
        case 2:
        case 3:
        case 4:
            vl::mfc::test::KeyPress(m_hWnd, Qt::Key_Down);  // down to the sub-menu item
            break;
        case 5:
            vl::mfc::test::KeyPress(m_hWnd, Qt::Key_Right);  // into it
            vl::mfc::test::KeyPress(m_hWnd, Qt::Key_Down);
            break;
        case 7:
            vl::mfc::test::SaveScreenPng(m_png);
            break;
        case 8:
            // One Escape for the sub-menu and one for the top menu, after which TrackPopupMenu
            // returns.
            vl::mfc::test::KeyPress(m_hWnd, Qt::Key_Escape);
            vl::mfc::test::KeyPress(m_hWnd, Qt::Key_Escape);
            break;
        default:
            break;
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainWindow, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

class CMenuApp : public CWinApp {
public:
    std::string m_png = "vlmfc-menu.png";
    CMainWindow m_window;

    BOOL InitInstance() override
    {
        m_window.m_png = m_png;
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        if (!m_window.CreateEx(0, cls, L"Velmor", WS_POPUP | WS_VISIBLE, 40, 40, 420, 300, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = &m_window;
        return TRUE;
    }
};

} // namespace

int main(int argc, char** argv)
{
    CMenuApp app;
    if (argc > 1)
        app.m_png = argv[1];
    return AfxWinMain(argc, argv);
}
