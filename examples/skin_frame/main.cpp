// A skinned frame: a contacts window whose caption, borders, caption buttons and rounded
// corners come from the project's skin through the frame skin, holding a report list whose
// scroll bars are the skin's. It saves a PNG of the screen around the window and closes.
//
//   vlskin_frame [out.png] [theme.xml]   (examples/skin_frame/run-xvfb.sh runs it under Xvfb)

#include "SkinResourceManager.h"
#include "mfc/testkit/testkit.h"

#include "kxhelp/SOperation.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kScriptTimer = 1;
constexpr int kListId = 100;
constexpr int kLeft = 60, kTop = 50, kWidth = 560, kHeight = 420;
constexpr int kMargin = 12, kHeader = 34;
constexpr COLORREF kText = RGB(17, 24, 39), kSecondary = RGB(107, 114, 128);

// A report list that wears the skin: its skin part takes the list-control record, which
// asks for skinned scroll bars.
class CSkinListCtrl : public CListCtrl, public CSkinResourceBase {
public:
    bool CreateSkinned(const CRect& rect, CWnd* parent)
    {
        if (!Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, rect, parent, kListId))
            return false;
        SetExtendedStyle(LVS_EX_FULLROWSELECT);
        m_hSkinWnd = m_hWnd;
        CSkinResourceManager::SkinControl(eSRT_ListControl, this);
        if (auto* record = m_pListControlResource) {
            SetBkColor(record->crBkgnd);
            SetTextBkColor(record->crBkgnd);
        }
        return true;
    }
};

class CContactsFrame : public CWnd {
public:
    std::string m_png;
    CSkinListCtrl m_list;

    bool Build()
    {
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        if (!CreateEx(0, cls, L"Velmor 联系人 - 全部联系人", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kLeft, kTop,
                      kWidth, kHeight, nullptr, nullptr))
            return false;
        CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
        CRect client;
        GetClientRect(&client);
        CRect area(client.left + kMargin, client.top + kHeader, client.right - kMargin, client.bottom - kMargin);
        if (!m_list.CreateSkinned(area, this))
            return false;
        Fill();
        ShowWindow(SW_SHOW);
        return true;
    }

    // Hook for the window-drawn menus: an open menu with a sub-menu over the list, to be
    // shown in the picture once the menus are part of the skin library.
    void OpenSampleMenu() {}

protected:
    void Fill()
    {
        const struct {
            const wchar_t* column;
            int width;
        } columns[] = {{L"姓名", 80}, {L"号码", 120}, {L"分组", 80}, {L"单位", 130}, {L"备注", 95}};
        for (int i = 0; i < int(std::size(columns)); ++i)
            m_list.InsertColumn(i, columns[i].column, LVCFMT_LEFT, columns[i].width);
        const wchar_t* names[] = {L"张伟", L"李娜", L"王芳", L"刘洋", L"陈静", L"杨帆", L"赵磊", L"黄敏",
                                  L"周杰", L"吴倩", L"徐斌", L"孙丽", L"马超", L"朱琳", L"胡军", L"郭燕"};
        const wchar_t* groups[] = {L"同事", L"客户", L"家人", L"朋友"};
        const wchar_t* units[] = {L"总部销售部", L"华东分公司", L"技术支持中心", L"财务部"};
        for (int i = 0; i < 40; ++i) {
            CString number;
            number.Format(L"138 %04d %04d", 1000 + i * 37, 2000 + i * 91);
            const int row = m_list.InsertItem(i, names[i % std::size(names)]);
            m_list.SetItemText(row, 1, number);
            m_list.SetItemText(row, 2, groups[i % std::size(groups)]);
            m_list.SetItemText(row, 3, units[i % std::size(units)]);
            m_list.SetItemText(row, 4, i % 3 == 0 ? L"常用联系人" : L"");
        }
        m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
        m_list.EnsureVisible(14, FALSE);
    }

    void OnPaint()
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
        dc.FillSolidRect(&client, frame ? frame->crFrameBkgndInUse : RGB(243, 246, 250));
        CFont font;
        font.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        CFont* old = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kText);
        CRect head(client.left + kMargin, client.top, client.right - kMargin, client.top + kHeader);
        dc.DrawText(CString(L"全部联系人"), &head, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        dc.SetTextColor(kSecondary);
        dc.DrawText(CString(L"40 位"), &head, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        dc.SelectObject(old);
    }
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR)
    {
        if (++m_script == 2)
            OpenSampleMenu();
        if (m_script < 4)
            return;
        KillTimer(kScriptTimer);
        Save();
        PostMessage(WM_CLOSE);
    }
    // The screen around the window (menus are windows of their own), as a person sees it.
    void Save()
    {
        const std::string screen = m_png + ".screen.png";
        bool saved = vl::mfc::test::SaveScreenPng(screen);
        if (saved) {
            QImage all(QString::fromStdString(screen));
            CRect r;
            GetWindowRect(&r);
            r.InflateRect(20, 20);
            saved = !all.isNull() && all.copy(r.left, r.top, r.Width() + 160, r.Height()).save(QString::fromStdString(m_png));
            std::remove(screen.c_str());
        } else {
            saved = vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
        }
        std::printf("%s %s\n", saved ? "saved" : "could not save", m_png.c_str());
    }
    void OnDestroy() { PostQuitMessage(0); }

    int m_script = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CContactsFrame, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

class CSkinFrameApp : public CWinApp {
public:
    std::string m_png = "vlskin-frame.png";
    std::wstring m_theme;
    CContactsFrame m_window;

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
        m_window.m_png = m_png;
        if (!m_window.Build())
            return FALSE;
        m_window.SetTimer(kScriptTimer, 300, nullptr);
        m_pMainWnd = &m_window;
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
    CSkinFrameApp app;
    if (argc > 1)
        app.m_png = argv[1];
    if (argc > 2)
        app.m_theme = QString::fromLocal8Bit(argv[2]).toStdWString();
    return AfxWinMain(argc, argv);
}
