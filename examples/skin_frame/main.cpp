// A skinned frame: a contacts window whose caption, borders, caption buttons and rounded
// corners come from the project's skin through the frame skin, holding a report list whose
// scroll bars are the skin's. It saves a PNG of the screen around the window and closes.
//
//   vlskin_frame [out.png] [theme.xml]   (examples/skin_frame/run-xvfb.sh runs it under Xvfb)

#include "MenuEx.h"
#include "SkinResourceManager.h"
#include "mfc/testkit/testkit.h"

#include "kxhelp/SOperation.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr UINT_PTR kScriptTimer = 1;
constexpr int kListId = 100;
constexpr int kLeft = 60, kTop = 50, kWidth = 560, kHeight = 420;
// OnPaint writes its heading into the kHeader strip and Build starts the list right below it, so
// both depend on this one value.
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
        // The skin part has a window handle of its own, which is filled in once the list exists
        // and before SkinControl works on it.
        m_hSkinWnd = m_hWnd;
        CSkinResourceManager::SkinControl(eSRT_ListControl, this);
        // Without a record the list keeps its default colours. Row and text background are set
        // together, so that cell text does not stand out as boxes.
        if (auto* record = m_pListControlResource) {
            SetBkColor(record->crBkgnd);
            SetTextBkColor(record->crBkgnd);
        }
        return true;
    }
};

// Runs as a small script: Build shows the filled window, timer ticks open the menu and later save
// the picture, and closing the window ends the message loop through OnDestroy.
class CContactsFrame : public CWnd {
public:
    std::string m_png;
    CSkinListCtrl m_list;

    bool Build()
    {
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        // Created without WS_VISIBLE, so the window first appears at ShowWindow, when it is
        // already skinned and filled.
        if (!CreateEx(0, cls, L"Velmor 联系人 - 全部联系人", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kLeft, kTop,
                      kWidth, kHeight, nullptr, nullptr))
            return false;
        // The frame is skinned before the client area is measured, so the list is laid out in the
        // space the skinned frame leaves.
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

    // The contact's menu over the list, as a right click on a row opens it, with the
    // "call" sub-menu open under the pointer.
    void OpenSampleMenu()
    {
        // Held by a member because the menu has to outlive this call: it opens on the second tick
        // and the picture is taken on the fifth.
        m_menu = std::make_unique<CMenuEx>();
        CMenuEx& menu = *m_menu;
        // The id 301 is what GetSubMenu and FindItem look for below; change it in all three
        // places.
        menu.AppendMenuItem(L"呼叫", 301, eMenuItemType_SubMenu, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"发送短信", 302, eMenuItemType_Item, 0, 2, 'M', L"", -1);
        menu.AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"编辑联系人", 303, eMenuItemType_Item, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"删除联系人", 304, eMenuItemType_Item, kMenuItemDisabled, 0, 0, L"", -1);
        CMenuBase* calls = menu.GetSubMenu(301);
        calls->AppendMenuItem(L"138 1111 2273 (手机)", 311, eMenuItemType_Item, kMenuItemChecked, 0, 0, L"", -1);
        calls->AppendMenuItem(L"010 8888 6666 (办公)", 312, eMenuItemType_Item, 0, 0, 0, L"", -1);
        calls->SetMenuWidth(170);
        // The parent menu's window comes first because the sub-menu is created with its handle. If
        // it fails, the run goes on and the picture shows no menu.
        if (!menu.CreateMeun(m_hWnd, m_hWnd))
            return;
        CSkinResourceManager::SkinControl(eSRT_Menu, &menu);
        calls->CreateSubMeun(menu.GetSafeHwnd());
        CSkinResourceManager::SkinControl(eSRT_Menu, calls);
        CRect row;
        // Row 3 is the one Fill selects. Its rectangle is in list coordinates and the menu is
        // placed on the screen, hence the conversion.
        m_list.GetItemRect(3, &row, LVIR_BOUNDS);
        m_list.ClientToScreen(&row);
        menu.MoveToFitPosition1(row.left + 150, row.bottom - 4);
        // The pointer rests on the sub-menu's row.
        tagMenuItemBase* item = menu.FindItem(301);
        if (item)
            vl::mfc::test::MouseMove(menu.GetSafeHwnd(), 40, item->rcItem.CenterPoint().y);
    }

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
            // Row 3 gives 1000 + 111 and 2000 + 273, so 138 1111 2273, the number the sample menu
            // offers for calling. The last row reaches 2443 and 5549, so both parts stay at four
            // digits.
            number.Format(L"138 %04d %04d", 1000 + i * 37, 2000 + i * 91);
            // The name list has 16 entries and starts again at row 16; groups and units repeat
            // after four rows.
            const int row = m_list.InsertItem(i, names[i % std::size(names)]);
            m_list.SetItemText(row, 1, number);
            m_list.SetItemText(row, 2, groups[i % std::size(groups)]);
            m_list.SetItemText(row, 3, units[i % std::size(units)]);
            m_list.SetItemText(row, 4, i % 3 == 0 ? L"常用联系人" : L"");
        }
        m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
        // FALSE means that a partly visible row is not enough: the list scrolls until row 14 shows
        // completely.
        m_list.EnsureVisible(14, FALSE);
    }

    void OnPaint()
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
        // The fallback colour is for a skin without a frame record.
        dc.FillSolidRect(&client, frame ? frame->crFrameBkgndInUse : RGB(243, 246, 250));
        CFont font;
        font.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        CFont* old = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kText);
        CRect head(client.left + kMargin, client.top, client.right - kMargin, client.top + kHeader);
        dc.DrawText(CString(L"全部联系人"), &head, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        dc.SetTextColor(kSecondary);
        // A fixed text that matches the 40 rows made in Fill; change both together.
        dc.DrawText(CString(L"40 位"), &head, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        // The local font must be out of the device context before it is destroyed at the end of
        // this method.
        dc.SelectObject(old);
    }
    // OnPaint fills the whole client area itself, so erasing first would only cause flicker.
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR)
    {
        // With a 300 ms timer the menu opens after about 0.6 s and the picture is taken after
        // about 1.5 s, which leaves the windows three ticks to paint.
        if (++m_script == 2)
            OpenSampleMenu();
        if (m_script < 5)
            return;
        KillTimer(kScriptTimer);
        Save();
        PostMessage(WM_CLOSE);
    }
    // The screen around the window (menus are windows of their own), as a person sees it.
    void Save()
    {
        // The full screen goes to a helper file beside the result, out.png.screen.png for out.png,
        // which is removed even when cropping fails.
        const std::string screen = m_png + ".screen.png";
        bool saved = vl::mfc::test::SaveScreenPng(screen);
        if (saved) {
            QImage all(QString::fromStdString(screen));
            CRect r;
            GetWindowRect(&r);
            // The window at (60, 50) with 560 x 420 grows to (40, 30) with 600 x 460. The crop
            // below adds 160 on the right, giving 760 x 460, to leave room for menus that reach
            // past the frame.
            r.InflateRect(20, 20);
            saved = !all.isNull() && all.copy(r.left, r.top, r.Width() + 160, r.Height()).save(QString::fromStdString(m_png));
            std::remove(screen.c_str());
        } else {
            // Without a screen picture only this window is saved, so the menus are missing from
            // it.
            saved = vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
        }
        std::printf("%s %s\n", saved ? "saved" : "could not save", m_png.c_str());
    }
    void OnDestroy() { PostQuitMessage(0); }

    int m_script = 0;
    std::unique_ptr<CMenuEx> m_menu;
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
        // The order matters: the engine is started, then the theme is loaded, and only then does
        // Build create controls that take their look from it.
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
        // The timer needs the window's handle, so it can start only after Build has succeeded.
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
    // The application object has to exist before AfxWinMain, which finds it through the framework
    // and calls its InitInstance.
    CSkinFrameApp app;
    if (argc > 1)
        app.m_png = argv[1];
    if (argc > 2)
        app.m_theme = QString::fromLocal8Bit(argv[2]).toStdWString();
    return AfxWinMain(argc, argv);
}
