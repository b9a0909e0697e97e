// The views of the window layer in one window: a contact tree (check boxes, images, lines,
// an expanded organisation, a selected person), a tab strip with images over the pages a
// conversation window shows with a report list over its page, a rich edit with a picture
// object and an HTML view of a conversation. The program saves a PNG of the window, then drags a
// person from the tree (the drag image over the tabs) and saves a PNG of the screen, and
// closes.
//
//   vlmfc_views_gallery [out.png] [screen.png]
//   (examples/views_gallery/run-xvfb.sh runs it under Xvfb)

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"
#include "richedit_html_panes.h"

#include <cstdio>
#include <string>

namespace {

// The window sets no other timer, which is why OnTimer can ignore the id it is given.
constexpr UINT_PTR kScriptTimer = 1;

// Child ids count up from 100, clear of the 901 and 902 that the rich edit and HTML view take;
// kList also routes the custom-draw notification in the message map.
enum Ids {
    kTree = 100,
    kTabs,
    kList,
};

// Two 16x16 pictures drawn here: an organisation (a blue building) and a person (a green head).
HIMAGELIST MakeImages()
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC, because a bitmap compatible with a fresh memory DC would be
    // monochrome. Its 32x16 pixels hold both pictures side by side.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    // Magenta marks the transparent pixels, so no shape below may use this exact colour.
    const COLORREF key = RGB(255, 0, 255);
    HBRUSH keyBrush = CreateSolidBrush(key);
    RECT all{0, 0, 32, 16};
    FillRect(dc, &all, keyBrush);
    HBRUSH blue = CreateSolidBrush(RGB(0x2D, 0x6C, 0xDF));
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT building{2, 2, 14, 15};
    FillRect(dc, &building, blue);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col) {
            // Each pane is 3x2 pixels, 5 apart across and 4 apart down: row 1, column 1 gives the
            // rectangle 9, 8, 12, 10, inside the building.
            RECT w{4 + col * 5, 4 + row * 4, 7 + col * 5, 6 + row * 4};
            FillRect(dc, &w, white);
        }
    HBRUSH green = CreateSolidBrush(RGB(0x2E, 0x9E, 0x4F));
    HPEN none = CreatePen(PS_NULL, 0, 0);
    HGDIOBJ oldPen = SelectObject(dc, none);
    HGDIOBJ oldBrush = SelectObject(dc, green);
    Ellipse(dc, 16 + 4, 1, 16 + 12, 9);
    // The shoulders reach down to y 20 in a bitmap 16 high, so only the upper part of the ellipse
    // is seen.
    Ellipse(dc, 16 + 1, 8, 16 + 15, 20);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // The bitmap has to leave the DC before the image list can use it, and the brushes and pen
    // before they can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // The list cuts the strip by its own image width of 16: the building becomes image 0 and the
    // person image 1, the indexes used by the tree, tabs and list.
    ImageList_AddMasked(list, bmp, key);
    for (HGDIOBJ o : {HGDIOBJ(bmp), HGDIOBJ(keyBrush), HGDIOBJ(blue), HGDIOBJ(white), HGDIOBJ(green), HGDIOBJ(none)})
        DeleteObject(o);
    return list;
}

// The gallery window: OnCreate builds and fills the controls and starts a timer, and OnTimer then
// plays a four-step script that ends by closing the window. The two paths must be set before the
// script reaches its saving steps.
class CGallery : public CWnd {
public:
    std::string m_png;
    std::string m_screenPng;
    int m_step = 0;
    CFont m_font;
    CTreeCtrl m_tree;
    CTabCtrl m_tabs;
    CListCtrl m_list;
    CImageList m_images;
    // The person that step 3 drags; FillTree sets it.
    HTREEITEM m_dragged = nullptr;

protected:
    void Label(int x, int y, LPCWSTR text, int w = 240)
    {
        HWND h = CreateWindowExW(0, L"Static", text, WS_CHILD | WS_VISIBLE, x, y, w, 18, m_hWnd, nullptr, nullptr,
                                 nullptr);
        ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), FALSE);
    }

    int OnCreate(LPCREATESTRUCT cs)
    {
        // Returning -1 makes the window's creation fail, and with it InitInstance.
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        LOGFONTW lf{};
        // A negative height asks for the character height, not the cell height with its internal
        // leading.
        lf.lfHeight = -13;
        wcscpy(lf.lfFaceName, L"微软雅黑");
        m_font.CreateFontIndirect(&lf);
        m_images.Attach(MakeImages());

        // --- the tree view ---
        Label(12, 8, L"树形视图 Tree view");
        m_tree.CreateEx(WS_EX_CLIENTEDGE,
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                            TVS_CHECKBOXES | TVS_SHOWSELALWAYS | TVS_INFOTIP | TVS_EDITLABELS,
                        CRect(12, 28, 262, 498), this, kTree);
        m_tree.SetFont(&m_font, FALSE);
        m_tree.SetImageList(&m_images, TVSIL_NORMAL);
        FillTree();

        // --- the tab strip ---
        Label(276, 8, L"选项卡 Tab control");
        m_tabs.Create(WS_VISIBLE | WS_TABSTOP | TCS_TABS, CRect(276, 28, 748, 300), this, kTabs);
        m_tabs.SetFont(&m_font, FALSE);
        m_tabs.SetImageList(&m_images);
        m_tabs.InsertItem(0, L"通话记录 Calls", 1);
        m_tabs.InsertItem(1, L"联系人", 0);
        m_tabs.InsertItem(2, L"短信 SMS");
        m_tabs.InsertItem(3, L"会议 Meetings");
        m_tabs.SetCurSel(1);

        // --- the list view: a report list over the tab's page ---
        CRect page;
        // The list is a child of the gallery, not of the strip, so its rectangle needs two
        // conversions: AdjustRect shrinks the strip's client area to the page below the tabs, then
        // the offset by the strip's corner (276, 28) moves it into gallery coordinates. Moving the
        // strip means changing that offset too.
        m_tabs.GetClientRect(&page);
        m_tabs.AdjustRect(FALSE, &page);
        page.OffsetRect(276, 28);
        m_list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, page, this, kList);
        // A new child goes below its older siblings: the page's list is lifted above the strip.
        ::SetWindowPos(m_list.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
        m_list.SetFont(&m_font, FALSE);
        m_list.SetImageList(&m_images, LVSIL_SMALL);
        FillList();

        // --- the rich edit with a picture object and the HTML view of a conversation ---
        Label(276, 308, L"富文本 Rich edit");
        Label(516, 308, L"网页视图 HTML view");
        AddRichEditAndHtmlView(m_hWnd, CRect(276, 328, 508, 498), CRect(516, 328, 748, 498));

        // The first step comes after about half a second of message loop, which leaves the
        // controls time to paint.
        SetTimer(kScriptTimer, 500, nullptr);
        return 0;
    }

    void FillList()
    {
        // The columns come first, since the texts of subitems 1 and 2 need them.
        m_list.InsertColumn(0, L"姓名", LVCFMT_LEFT, 110);
        m_list.InsertColumn(1, L"号码", LVCFMT_LEFT, 130);
        m_list.InsertColumn(2, L"部门", LVCFMT_LEFT, 120);
        struct Row {
            const wchar_t* name;
            const wchar_t* phone;
            const wchar_t* dept;
        } rows[] = {
            {L"张伟", L"138 0013 8000", L"我的好友"}, {L"王芳", L"139 1234 5678", L"我的好友"},
            {L"陈静", L"010 8888 6666", L"研发部 R&D"}, {L"未知号码", L"010-12345678", L"陌生人"},
            {L"黄敏", L"186 2020 3030", L"研发部 R&D"}, {L"吴刚", L"021 5555 0101", L"市场部"},
            {L"郑爽", L"135 7000 1234", L"市场部"},     {L"Zhao Lei 赵磊", L"137 0000 0002", L"研发部 R&D"},
        };
        int i = 0;
        for (auto& row : rows) {
            m_list.InsertItem(i, row.name, 1);
            m_list.SetItemText(i, 1, row.phone);
            m_list.SetItemText(i, 2, row.dept);
            ++i;
        }
        // Rows count from 0: the third row (陈静) is checked, the second (王芳) selected and focused.
        m_list.SetCheck(2, TRUE);
        m_list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }

    // The stranger's row in red, as the call-record list shows a missed number.
    void OnListCustomDraw(NMHDR* hdr, LRESULT* result)
    {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        *result = CDRF_DODEFAULT;
        // Item stages are sent only if the control's first paint stage is answered with
        // CDRF_NOTIFYITEMDRAW. The 3 below is the row index of 未知号码 in FillList, so reordering the
        // rows there moves the red text to another person.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
            *result = CDRF_NOTIFYITEMDRAW;
        } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == 3) {
            cd->clrText = RGB(0xD0, 0x30, 0x30);
            *result = CDRF_NEWFONT;
        }
    }

    void FillTree()
    {
        struct Org {
            const wchar_t* name;
            std::initializer_list<const wchar_t*> people;
        } orgs[] = {
            {L"我的好友", {L"张伟 (13800138000)", L"王芳", L"李娜 Lina", L"刘洋"}},
            {L"研发部 R&D", {L"陈静", L"Zhao Lei 赵磊", L"黄敏", L"周杰"}},
            {L"市场部", {L"吴刚", L"郑爽"}},
            {L"陌生人", {L"未知号码 010-12345678"}},
        };
        HTREEITEM first = nullptr, selected = nullptr;
        for (auto& org : orgs) {
            HTREEITEM o = m_tree.InsertItem(org.name, 0, 0);
            m_tree.SetItemState(o, TVIS_BOLD, TVIS_BOLD);
            if (!first)
                first = o;
            int k = 0;
            for (auto* person : org.people) {
                HTREEITEM h = m_tree.InsertItem(person, 1, 1, o);
                // k is 0 for the first person, so this picks the second one of the first
                // organisation, 王芳. The increment has happened by the next test, where k == 3
                // means the third person: 李娜 and 黄敏 are checked, while the two shorter
                // organisations get no check.
                if (k++ == 1 && o == first)
                    selected = h;
                if (k == 3)
                    m_tree.SetCheck(h, TRUE);
            }
        }
        // Expanding waits until the people are in, because an item without children has nothing to
        // open. The first two organisations are opened.
        m_tree.Expand(first, TVE_EXPAND);
        m_tree.Expand(m_tree.GetNextSiblingItem(first), TVE_EXPAND);
        m_tree.SetCheck(first, TRUE);
        m_tree.SelectItem(selected);
        // The sibling after 王芳 is 李娜, who sits in an expanded organisation and so can be seen when
        // dragged.
        m_dragged = m_tree.GetNextSiblingItem(selected);
    }

    void OnPaint()
    {
        // CPaintDC validates the update region; without it WM_PAINT would keep coming back.
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, GetSysColor(COLOR_3DFACE));
    }

    void OnTimer(UINT_PTR)
    {
        // One step per tick, so the windows can repaint between an action and the picture of it.
        // Ticks that arrive after step 4 match no case.
        switch (++m_step) {
        case 1:
            m_tree.SetFocus();
            break;
        case 2:
            vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
            std::printf("saved %s\n", m_png.c_str());
            break;
        case 3: {
            // A person dragged out of the tree over the tab strip.
            CImageList* drag = m_dragged ? m_tree.CreateDragImage(m_dragged) : nullptr;
            if (drag) {
                // The hot spot (8, 8) is the middle of a 16x16 picture. With no window given to
                // DragEnter the points are screen coordinates, which is what GetWindowRect
                // delivers.
                drag->BeginDrag(0, CPoint(8, 8));
                CRect tabs;
                m_tabs.GetWindowRect(&tabs);
                CImageList::DragEnter(nullptr, CPoint(tabs.left + 120, tabs.top + 110));
                CImageList::DragMove(CPoint(tabs.left + 160, tabs.top + 130));
                // The caller owns the object from CreateDragImage. The drag itself stays on until
                // step 4, so that the screen picture can show it.
                delete drag;
            }
            break;
        }
        case 4:
            if (!m_screenPng.empty()) {
                vl::mfc::test::SaveScreenPng(m_screenPng);
                std::printf("saved %s\n", m_screenPng.c_str());
            }
            // Comes after the screen picture, since leaving the drag hides its image. The close is
            // posted, so the window is destroyed only after this handler has returned.
            CImageList::DragLeave(nullptr);
            CImageList::EndDrag();
            PostMessage(WM_CLOSE);
            break;
        }
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGallery, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_NOTIFY(NM_CUSTOMDRAW, kList, OnListCustomDraw)
END_MESSAGE_MAP()

class CGalleryApp : public CWinApp {
public:
    std::string m_png = "vlmfc-views-gallery.png";
    // Left empty, it makes step 4 skip the screen picture.
    std::string m_screenPng;
    CGallery m_window;

    BOOL InitInstance() override
    {
        // Handed over before CreateEx, which runs OnCreate and starts the timer.
        m_window.m_png = m_png;
        m_window.m_screenPng = m_screenPng;
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        // A popup without caption or border, so client and window size agree: the controls end at
        // 748 and 498, leaving 12 pixels of margin in 760x510.
        if (!m_window.CreateEx(0, cls, L"Velmor views", WS_POPUP | WS_VISIBLE, 20, 20, 760, 510, nullptr, nullptr))
            return FALSE;
        // As the main window, its destruction ends the message loop and thereby the program.
        m_pMainWnd = &m_window;
        return TRUE;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before AfxWinMain, which calls its InitInstance; the paths
    // are therefore stored first.
    CGalleryApp app;
    if (argc > 1)
        app.m_png = argv[1];
    if (argc > 2)
        app.m_screenPng = argv[2];
    return AfxWinMain(argc, argv);
}
