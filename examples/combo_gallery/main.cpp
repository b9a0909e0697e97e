// The combo gallery: a page of the library's combo boxes drawn with the project's skin (the
// key/value combo box with its list open, the self-drawn combo box, the skinned system combo
// box of the login dialog). It saves a PNG of the screen, so the open list shows, and closes.
//
//   vlcombo_gallery [out.png] [theme.xml]   (examples/combo_gallery/run-xvfb.sh runs it under Xvfb)

#include "AdvComboBox.h"
#include "ComboBoxExten.h"
#include "ComboBoxExx.h"
#include "SkinResourceManager.h"
#include "mfc/testkit/testkit.h"

#include "kxhelp/SOperation.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Builds one popup page with three combo boxes made in three different ways, then plays a short
// timed script on it. The application object loads the skin, creates the page window, calls Build
// to add the child controls and starts the timer. OnTimer counts its ticks in m_script: the first
// opens the key/value list, a later one saves the picture and posts the close. The output path and
// theme come from the command line, and main sets them before AfxWinMain because InitInstance
// reads them.
constexpr UINT_PTR kScriptTimer = 1;
constexpr COLORREF kBackdrop = RGB(243, 246, 250);

class CComboPage : public CWnd {
public:
    std::string m_png;
    CComboBoxExx m_keyValue;
    CAdvComboBox m_adv{this};
    CComboBoxExten m_exten;
    int m_script = 0;

    bool Build()
    {
        CFont* font = CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        SetFont(font);
        if (!m_keyValue.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(120, 20, 300, 42), this, 101))
            return false;
        const wchar_t* cities[] = {L"北京", L"上海", L"广州", L"深圳", L"杭州", L"成都", L"武汉",
                                   L"南京", L"西安", L"重庆", L"天津", L"苏州"};
        for (int i = 0; i < 12; ++i)
            m_keyValue.AddItemIntoList(i + 1, cities[i], 0);
        m_keyValue.SetCurrentSelItem(2);

        // Starts at y 270 while the first box ends at y 42, which leaves 228 pixels below that box
        // for its open list.
        m_adv.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(120, 270, 300, 292), this, 102);
        for (const wchar_t* s : {L"工作电话", L"手机", L"家庭电话", L"传真"})
            m_adv.AddString(s);
        // Indexes start at 0, so 3 is the last of the four strings and the selection 1 below is
        // the second.
        m_adv.SetItemDisabled(3, TRUE);
        m_adv.SetCurSel(1);

        HWND login = ::CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL, 120,
                                       310, 180, 24, m_hWnd, reinterpret_cast<HMENU>(INT_PTR(103)), nullptr, nullptr);
        // The window comes from a plain Win32 call, so m_exten has no handle until this line. The
        // AddString, SetWindowText and SkinControl calls must follow it.
        m_exten.SubclassWindow(login);
        m_exten.AddString(L"8008001234");
        m_exten.SetWindowText(L"8008001234");
        CSkinResourceManager::SkinControl(4, &m_exten);
        return true;
    }

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, kBackdrop);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(17, 24, 39));
        CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
        const struct {
            int y;
            const wchar_t* text;
        } labels[] = {{20, L"城市 (key/value)"}, {270, L"号码类型"}, {310, L"登录帐号"}};
        for (const auto& l : labels) {
            CRect r(16, l.y, 116, l.y + 22);
            dc.DrawText(l.text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        dc.SelectObject(old);
    }
    void OnTimer(UINT_PTR)
    {
        // With the 300 ms timer the list opens at about 300 ms, ticks 2 and 3 only wait, and tick
        // 4 at about 1200 ms takes the picture. The 900 ms between them give the open list time to
        // be drawn.
        if (++m_script == 1) {
            m_keyValue.PopDropDowList();
            return;
        }
        if (m_script < 4)
            return;
        KillTimer(kScriptTimer);
        // The picture of the window alone is a fallback, tried only when the screen picture fails,
        // because || stops at the first success.
        const bool saved = vl::mfc::test::SaveScreenPng(m_png) || vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
        std::printf("%s %s\n", saved ? "saved" : "could not save", m_png.c_str());
        // Posted, not sent, so this handler returns before the window is destroyed.
        PostMessage(WM_CLOSE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CComboPage, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

class CComboGalleryApp : public CWinApp {
public:
    std::string m_png = "vlcombo-gallery.png";
    std::wstring m_theme;
    // Made once the application runs: the key/value combo box makes its drop window at once.
    std::unique_ptr<CComboPage> m_window;

    BOOL InitInstance() override
    {
        CSkinResourceManager::InitaliseVarnex();
        if (m_theme.empty())
            m_theme = CSOperation::GetModuleExeFolderPath() + L"/skin/Default/theme.xml";
        CString path(m_theme.c_str());
        if (!CSkinResourceManager::SetApplicationTheme(path, 0)) {
            std::printf("the skin %ls cannot be read\n", m_theme.c_str());
            return FALSE;
        }
        m_window = std::make_unique<CComboPage>();
        m_window->m_png = m_png;
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        // The page window must exist before Build, which makes its controls as children of it; ||
        // skips Build when creation fails.
        if (!m_window->CreateEx(0, cls, L"Velmor combo boxes", WS_POPUP | WS_VISIBLE, 20, 20, 340, 360, nullptr,
                               nullptr) ||
            !m_window->Build())
            return FALSE;
        m_window->SetTimer(kScriptTimer, 300, nullptr);
        m_pMainWnd = m_window.get();
        return TRUE;
    }
    int ExitInstance() override
    {
        CSkinResourceManager::UnInitaliseVarnex();
        return CWinApp::ExitInstance();
    }
};

} // namespace

int main(int argc, char** argv)
{
    CComboGalleryApp app;
    if (argc > 1)
        app.m_png = argv[1];
    if (argc > 2)
        app.m_theme = QString::fromLocal8Bit(argv[2]).toStdWString();
    return AfxWinMain(argc, argv);
}
