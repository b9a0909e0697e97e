// The bars gallery: the page bar and the outlook bar skinned from the project's own skin,
// a link, the balance line, the information line, the validation steps, the recipients'
// colour list and the callout tip on one window, with the program's icon in the tray. It
// saves a PNG of its window (and, on a real X display, of the whole screen, where the tray
// host shows the icon) and closes. With --expect-tray it fails when no tray host docked the
// icon.
//
//   vlbars_gallery [window.png] [screen.png] [--expect-tray]
//   (examples/bars_gallery/run-xvfb.sh starts a tray host on a virtual X display first)

#include "Balance.h"
#include "HMenuPageControl.h"
#include "HyperLink.h"
#include "InfoTip.h"
#include "ListCtrlCl.h"
#include "OutLookBar.h"
#include "PhoneToolTip.h"
#include "PhoneValidateStepTip.h"
#include "SkinResourceManager.h"
#include "SystemTray.h"
#include "mfc/testkit/testkit.h"

#include "kxhelp/SOperation.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr UINT_PTR kScriptTimer = 1;
constexpr UINT kTrayMessage = WM_APP + 10;
constexpr UINT kTrayId = 1;
constexpr COLORREF kSurface = RGB(243, 246, 250);

// The program's tray icon, drawn here: an accent square with a white handset-like bar.
HICON DrawTrayIcon()
{
    HDC dc = CreateCompatibleDC(nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = ::CreateCompatibleBitmap(dc, 22, 22);
    info.hbmMask = CreateBitmap(22, 22, 1, 1, nullptr);
    HGDIOBJ old = ::SelectObject(dc, info.hbmColor);
    CDC* c = CDC::FromHandle(dc);
    c->FillSolidRect(0, 0, 22, 22, RGB(37, 99, 235));
    c->FillSolidRect(5, 9, 12, 4, RGB(255, 255, 255));
    ::SelectObject(dc, old);
    DeleteDC(dc);
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

class CBarsGallery : public CWnd {
public:
    std::string m_windowPng = "vlbars-gallery.png";
    std::string m_screenPng;
    bool m_expectTray = false;
    bool m_ok = true;
    int m_script = 0;

    CHMenuPageControl m_pages;
    COutLookBar m_outlook;
    CHyperLink m_link;
    CBalance m_balance;
    CInfoTip m_info;
    CPhoneValidateStepTip m_steps;
    CListCtrlCl m_list;
    CPhoneToolTip m_callout;
    CSystemTray m_tray;
    HICON m_trayIcon = nullptr;
    CImageList m_smallImages;

    bool Build()
    {
        LPCWSTR plain = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
        m_pages.CreateEx(0, plain, L"", WS_CHILD | WS_VISIBLE, CRect(200, 12, 500, 48), this, 10);
        CSkinResourceManager::SkinControl(eSRT_HMenuPageControl, &m_pages);
        m_pages.SetNotifyWnd(m_hWnd);
        m_pages.AddPage(1, eHMPageSelected, L"个人通讯录", 1);
        m_pages.AddPage(2, 0, L"企业通讯录", 1);
        m_pages.AddPage(3, 0, L"历史记录", 0);

        m_outlook.CreateEx(0, plain, L"", WS_CHILD | WS_VISIBLE, CRect(12, 12, 180, 400), this, 11);
        CSkinResourceManager::SkinControl(eSRT_PageControl, &m_outlook);
        for (const wchar_t* item : {L"常规", L"热键", L"声音"})
            m_outlook.InsertItem(L"基本设置", item);
        for (const wchar_t* item : {L"接听话机", L"去电号码"})
            m_outlook.InsertItem(L"话机设置", item);
        m_outlook.InsertItem(L"消息设置", L"短信");
        m_outlook.SetItemSel(2, 1);

        HWND link = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 200, 60, 300, 20, m_hWnd,
                                      reinterpret_cast<HMENU>(INT_PTR(12)), nullptr, nullptr);
        m_link.SubclassWindow(link);
        m_link.InitHyplink();
        m_link.SetBkgndColor(kSurface);
        m_link.SetURL(L"https://www.example.com/help");
        m_link.SetWindowTextEx(L"查看帮助 — help and support", 1, 4);

        m_balance.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(200, 88, 500, 112), this, 13);
        m_balance.SetBkgndColor(kSurface);
        m_balance.SetTextBkgndColor(RGB(17, 24, 39), 0);
        m_balance.SetTextBkgndColor(RGB(37, 99, 235), 1);
        m_balance.SetBalanceTipText(12.5f);
        m_balance.SetBalanceTipText(L"充值", 1);
        m_balance.SetMoreTextDraw(1);

        HWND info = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 200, 120, 300, 22, m_hWnd,
                                      reinterpret_cast<HMENU>(INT_PTR(14)), nullptr, nullptr);
        m_info.SubclassWindow(info);
        m_info.SetBkgndColor(kSurface);
        m_info.SetTextColor(RGB(17, 24, 39), RGB(37, 99, 235), RGB(0, 0, 0));
        m_info.SetWindowTextW(L"在线 · 接听话机 13800138000");

        m_steps.CreateEx(0, plain, L"", WS_CHILD | WS_VISIBLE, CRect(200, 150, 520, 220), this, 15);
        m_steps.SetValidateStep(eValidateStep2);

        HWND list = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 200,
                                      232, 220, 160, m_hWnd, reinterpret_cast<HMENU>(INT_PTR(16)), nullptr, nullptr);
        m_list.SubclassWindow(list);
        m_list.Init();
        m_list.SetNameBkg(RGB(240, 240, 240));
        m_list.SetPhoneBkg(RGB(240, 240, 240));
        m_list.SetHeaderTextColor(RGB(20, 20, 20));
        m_list.SetHeaderBKColor(224, 237, 248, 1);
        // A 16 x 16 small image list, as the message window gives it: the names start after it.
        m_smallImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
        m_list.SetImageList(&m_smallImages, LVSIL_SMALL);
        m_list.SetRowHeigt(25);
        m_list.InsertColumn(0, L"姓名", LVCFMT_CENTER, 55);
        m_list.InsertColumn(1, L"号码", LVCFMT_CENTER, 100);
        m_list.InsertColumn(2, L"", LVCFMT_CENTER, 50);
        const wchar_t* names[] = {L"张三", L"李四", L"王五", L"赵六"};
        for (int i = 0; i < 4; ++i) {
            m_list.InsertItem(i, names[i]);
            m_list.SetItemText(i, 1, (L"1380013800" + std::to_wstring(i)).c_str());
        }
        m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);

        m_callout.Create(this);
        m_callout.AppendTipItem(L"接听话机", 1, eMenuTipCaption, -1);
        m_callout.AppendTipItem(L"当前接听来电号码", 2, eMenuTipHeader, -1);
        m_callout.AppendTipItem(L"13800138000", 3, eMenuTipItem, -1);
        m_callout.AppendTipItem(L"02161234567", 4, eMenuTipItem, -1);

        m_trayIcon = DrawTrayIcon();
        m_tray.SetFlashIcon(m_trayIcon);
        m_tray.Create(this, kTrayMessage, L"Velmor", kTrayId);
        m_tray.SetIcon(m_trayIcon);
        return true;
    }

protected:
    BOOL OnEraseBkgnd(CDC* dc)
    {
        CRect rc;
        GetClientRect(&rc);
        dc->FillSolidRect(&rc, kSurface);
        return TRUE;
    }
    void OnTimer(UINT_PTR)
    {
        ++m_script;
        if (m_script == 1) {
            // The callout under the page bar, as the main window shows it over a number.
            CRect pages;
            m_pages.GetWindowRect(&pages);
            ::SetCursorPos(pages.left + 50, pages.top + 20);
            CPoint at(pages.left + 50, pages.top + 20);
            m_callout.SetShowDelay(0);
            m_callout.Show(L"", &at);
            return;
        }
        NOTIFYICONIDENTIFIER which;
        which.hWnd = m_hWnd;
        which.uID = kTrayId;
        RECT r{};
        const bool docked = Shell_NotifyIconGetRect(&which, &r) == S_OK;
        if (!docked && m_script < 20)
            return;  // a tray host may take a moment
        KillTimer(kScriptTimer);
        std::printf("tray icon %s\n", docked ? "docked" : "not docked (no tray host)");
        if (m_expectTray && !docked)
            m_ok = false;
        const bool saved = vl::mfc::test::SaveWindowPng(m_hWnd, m_windowPng);
        std::printf("%s %s\n", saved ? "saved" : "could not save", m_windowPng.c_str());
        m_ok = m_ok && saved;
        if (!m_screenPng.empty()) {
            const bool screen = vl::mfc::test::SaveScreenPng(m_screenPng);
            std::printf("%s %s\n", screen ? "saved" : "could not save", m_screenPng.c_str());
        }
        m_tray.RemoveIcon();
        PostMessage(WM_CLOSE);
    }
    void OnDestroy()
    {
        if (m_trayIcon)
            DestroyIcon(m_trayIcon);
        m_trayIcon = nullptr;
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarsGallery, CWnd)
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

class CBarsGalleryApp : public CWinApp {
public:
    CBarsGallery m_window;

    BOOL InitInstance() override
    {
        CSkinResourceManager::InitaliseVarnex();
        CString path((CSOperation::GetModuleExeFolderPath() + L"/skin/Default/theme.xml").c_str());
        if (!CSkinResourceManager::SetApplicationTheme(path, 0)) {
            std::printf("the skin %ls cannot be read\n", path.GetString());
            return FALSE;
        }
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        if (!m_window.CreateEx(0, cls, L"Velmor bars", WS_POPUP | WS_VISIBLE, 40, 60, 540, 420, nullptr, nullptr))
            return FALSE;
        m_window.Build();
        m_window.SetTimer(kScriptTimer, 250, nullptr);
        m_pMainWnd = &m_window;
        return TRUE;
    }
    int ExitInstance() override
    {
        CSkinResourceManager::UnInitaliseVarnex();
        const int code = CWinApp::ExitInstance();
        return m_window.m_ok ? code : 1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    CBarsGalleryApp app;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--expect-tray") == 0)
            app.m_window.m_expectTray = true;
        else if (positional++ == 0)
            app.m_window.m_windowPng = argv[i];
        else
            app.m_window.m_screenPng = argv[i];
    }
    return AfxWinMain(argc, argv);
}
