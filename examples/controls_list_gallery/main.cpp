// The list and combo boxes and the common controls of the window layer in their states:
// plain, multiple-selection and owner-drawn list boxes, the three combo box kinds, progress
// bars, an up-down with its buddy, a hot-key control, enabled and disabled. The program
// saves a PNG of the window, then drops a combo box's list and shows a tool tip and saves
// a PNG of the screen, and closes.
//
// A date-time picker shows a fixed date.
//
//   vlmfc_controls_list_gallery [out.png] [screen.png]
//   (examples/controls_list_gallery/run-xvfb.sh runs it under Xvfb)

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <cstdio>
#include <string>

namespace {

// Builds one popup window full of list boxes, combo boxes and common controls, photographs it on a
// timer and closes it. CGalleryApp carries the output paths from main into CGallery, whose
// OnCreate makes and fills the controls and starts the timer as its last act. OnTimer then walks a
// fixed script, one step per tick, so that messages and painting can run between steps. The colour
// list is painted by its parent: OnCreate stores a colour in each row's item data and
// OnDrawItemMessage reads it back.
constexpr UINT_PTR kScriptTimer = 1;

// Values run on from 100, so kColours is 102 and kDate is 115. OnDrawItemMessage picks out the
// colour list by its id, so the ids must stay unique.
enum Ids {
    kList = 100,
    kMulti,
    kColours,
    kDropList,
    kDropDown,
    kSimple,
    kProgress,
    kProgressColour,
    kProgressVertical,
    kProgressDisabled,
    kBuddy,
    kSpin,
    kHotKey,
    kDisabledList,
    kDisabledCombo,
    kDate,
};

// Pairs with kSwatchNames by index. The loop in OnCreate runs to a literal 5, so another colour
// needs a name and a new bound too.
const COLORREF kSwatches[] = {RGB(0xD9, 0x3A, 0x3A), RGB(0x2E, 0x9E, 0x4F), RGB(0x2D, 0x6C, 0xDF),
                              RGB(0xF0, 0x8C, 0x1E), RGB(0x7B, 0x3F, 0xB5)};
const wchar_t* const kSwatchNames[] = {L"红色 Red", L"绿色 Green", L"蓝色 Blue", L"橙色 Orange", L"紫色 Purple"};

class CGallery : public CWnd {
public:
    std::string m_png;
    std::string m_screenPng;
    // Ticks seen so far. OnTimer raises it before choosing a step, so the first tick runs case 1.
    int m_step = 0;
    // WM_SETFONT hands over a handle, not a copy, so the font must outlive the controls. Declared
    // above them, it is destroyed after them.
    CFont m_font;
    CListBox m_list, m_multi, m_colours, m_disabledList;
    CComboBox m_dropList, m_dropDown, m_simple, m_disabledCombo;
    CProgressCtrl m_progress, m_progressColour, m_progressVertical, m_progressDisabled;
    CSpinButtonCtrl m_spin;
    CHotKeyCtrl m_hotKey;
    CToolTipCtrl m_tips;
    CDateTimeCtrl m_date;

protected:
    void Label(int x, int y, LPCWSTR text)
    {
        HWND h = CreateWindowExW(0, L"Static", text, WS_CHILD | WS_VISIBLE, x, y, 200, 18, m_hWnd, nullptr, nullptr,
                                 nullptr);
        ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), FALSE);
    }

    int OnCreate(LPCREATESTRUCT cs)
    {
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        LOGFONTW lf{};
        // A negative height asks for a character height of 13 pixels; a positive one would mean
        // the whole cell.
        lf.lfHeight = -13;
        wcscpy(lf.lfFaceName, L"微软雅黑");
        m_font.CreateFontIndirect(&lf);
        auto font = [this](CWnd& w) { w.SetFont(&m_font, FALSE); };

        Label(12, 8, L"列表框 List boxes");
        m_list.Create(WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, CRect(12, 28, 172, 148), this, kList);
        // The edge is added after creation, so SWP_FRAMECHANGED is needed to have the frame worked
        // out again.
        m_list.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
        font(m_list);
        for (auto* s : {L"张三 Zhang San", L"李四 Li Si", L"王五 Wang Wu", L"赵六 Zhao Liu", L"钱七 Qian Qi",
                        L"孙八 Sun Ba", L"周九 Zhou Jiu", L"吴十 Wu Shi"})
            m_list.AddString(s);
        m_list.SetCurSel(1);

        m_multi.Create(WS_VISIBLE | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT, CRect(180, 28, 320, 148), this, kMulti);
        m_multi.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
        font(m_multi);
        for (auto* s : {L"会议室 A", L"会议室 B", L"会议室 C", L"会议室 D", L"会议室 E"})
            m_multi.AddString(s);
        // Both ends count: indexes 1 to 3 select rooms B, C and D.
        m_multi.SelItemRange(TRUE, 1, 3);

        // LBS_HASSTRINGS keeps the text in the list although the parent draws it; the draw handler
        // fetches it with GetText. There is no LBS_SORT, so row i is the string just added and
        // SetItemData(i) reaches the right one.
        m_colours.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, CRect(328, 28, 488, 148),
                         this, kColours);
        m_colours.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
        font(m_colours);
        for (int i = 0; i < 5; ++i) {
            m_colours.AddString(kSwatchNames[i]);
            m_colours.SetItemData(i, kSwatches[i]);
        }
        m_colours.SetCurSel(2);

        m_disabledList.Create(WS_VISIBLE | LBS_NOINTEGRALHEIGHT, CRect(496, 28, 620, 148), this, kDisabledList);
        m_disabledList.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
        font(m_disabledList);
        m_disabledList.AddString(L"已禁用 Disabled");
        m_disabledList.AddString(L"不可选 Greyed");
        m_disabledList.SetCurSel(0);
        m_disabledList.EnableWindow(FALSE);

        Label(12, 160, L"组合框 Combo boxes");
        // The height of 150 covers the dropped list as well as the closed box, which is why the
        // rectangle may run over the progress label at y = 300.
        m_dropList.Create(WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, CRect(12, 180, 172, 330), this, kDropList);
        font(m_dropList);
        for (auto* s : {L"在线 Online", L"忙碌 Busy", L"离开 Away", L"隐身 Invisible"})
            m_dropList.AddString(s);
        m_dropList.SetCurSel(0);

        m_dropDown.Create(WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, CRect(180, 180, 340, 330), this,
                          kDropDown);
        font(m_dropDown);
        for (auto* s : {L"13800138000", L"010-12345678", L"+86 21 5555 0000"})
            m_dropDown.AddString(s);
        m_dropDown.SetCurSel(1);

        m_disabledCombo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(348, 180, 488, 300), this, kDisabledCombo);
        font(m_disabledCombo);
        m_disabledCombo.AddString(L"已禁用 Disabled");
        m_disabledCombo.SetCurSel(0);
        m_disabledCombo.EnableWindow(FALSE);

        m_simple.Create(WS_VISIBLE | CBS_SIMPLE, CRect(496, 180, 620, 290), this, kSimple);
        font(m_simple);
        for (auto* s : {L"北京", L"上海", L"广州", L"深圳"})
            m_simple.AddString(s);
        m_simple.SetCurSel(2);

        Label(12, 300, L"进度条 Progress");
        m_progress.Create(WS_VISIBLE, CRect(12, 320, 232, 340), this, kProgress);
        m_progress.SetPos(60);
        m_progressColour.Create(WS_VISIBLE | PBS_SMOOTH, CRect(12, 348, 232, 368), this, kProgressColour);
        // Position 150 in a range of 0 to 200 fills three quarters of the bar. The other bars keep
        // the default range of 0 to 100.
        m_progressColour.SetRange32(0, 200);
        m_progressColour.SetPos(150);
        m_progressColour.SetBarColor(RGB(0x2E, 0x9E, 0x4F));
        m_progressColour.SetBkColor(RGB(0xFF, 0xFF, 0xFF));
        m_progressDisabled.Create(WS_VISIBLE, CRect(12, 376, 232, 396), this, kProgressDisabled);
        m_progressDisabled.SetPos(30);
        m_progressDisabled.EnableWindow(FALSE);
        m_progressVertical.Create(WS_VISIBLE | PBS_VERTICAL | PBS_SMOOTH, CRect(240, 320, 260, 396), this,
                                  kProgressVertical);
        m_progressVertical.SetPos(70);

        Label(280, 300, L"微调与热键 Up-down, hot key");
        // Must come directly before the up-down: UDS_AUTOBUDDY takes the previous window in
        // z-order as the buddy, so a control made in between would be taken instead.
        HWND buddy = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_NUMBER, 280, 320, 90,
                                     24, m_hWnd, reinterpret_cast<HMENU>(UINT_PTR(kBuddy)), nullptr, nullptr);
        ::SendMessageW(buddy, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), FALSE);
        // The position given here hardly matters, since UDS_ALIGNRIGHT moves the control to the
        // buddy's right edge. UDS_SETBUDDYINT makes SetPos32 below write the number into the edit
        // box.
        m_spin.Create(WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, CRect(0, 0, 16, 24),
                      this, kSpin);
        m_spin.SetRange32(0, 99999);
        m_spin.SetPos32(1024);
        m_hotKey.Create(WS_VISIBLE | WS_BORDER, CRect(280, 352, 470, 376), this, kHotKey);
        font(m_hotKey);
        m_hotKey.SetHotKey('K', HOTKEYF_CONTROL | HOTKEYF_SHIFT);

        Label(480, 300, L"日期 Date");
        m_date.Create(WS_VISIBLE, CRect(480, 320, 620, 344), this, kDate);
        font(m_date);
        m_date.SetFormat(L"yyyy-MM-dd HH:mm");
        SYSTEMTIME st{};
        st.wYear = 2026;
        st.wMonth = 12;
        st.wDay = 14;
        st.wHour = 9;
        st.wMinute = 30;
        m_date.SetTime(&st);

        m_tips.Create(this);
        // Setting a maximum width also turns on multi-line tips, which the line break in the text
        // below relies on.
        m_tips.SetMaxTipWidth(300);
        m_tips.AddTool(&m_list, L"联系人列表：双击拨号\nContacts: double-click to call");
        m_tips.SetFont(&m_font, FALSE);
        SetTimer(kScriptTimer, 500, nullptr);
        return 0;
    }

    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, GetSysColor(COLOR_3DFACE));
    }

    // The colour list draws its own rows: a swatch and the name.
    LRESULT OnDrawItemMessage(WPARAM, LPARAM lParam)
    {
        auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        // An item id of -1 means there is no row to draw, as in an empty list that gets the focus.
        if (dis->CtlID != kColours || dis->itemID == UINT(-1))
            return FALSE;
        CDC* dc = CDC::FromHandle(dis->hDC);
        CRect r(dis->rcItem);
        bool selected = dis->itemState & ODS_SELECTED;
        // The whole row is repainted whatever the reason for the message, so a change of selection
        // leaves nothing behind.
        dc->FillSolidRect(&r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        CRect swatch(r.left + 3, r.top + 3, r.left + 23, r.bottom - 3);
        dc->FillSolidRect(&swatch, COLORREF(dis->itemData));
        CString text;
        m_colours.GetText(int(dis->itemID), text);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        CRect tr(r.left + 28, r.top, r.right, r.bottom);
        // The DC belongs to the list box, so its own font goes back in before returning.
        CFont* old = dc->SelectObject(&m_font);
        dc->DrawText(text, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        dc->SelectObject(old);
        return TRUE;
    }

    void OnTimer(UINT_PTR)
    {
        // Ticks come every 500 ms. After step 4 no case matches, so a late tick does nothing.
        switch (++m_step) {
        case 1:
            m_list.SetFocus();
            break;
        case 2:
            vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
            std::printf("saved %s\n", m_png.c_str());
            break;
        case 3: {
            m_dropList.ShowDropDown(TRUE);
            CRect r;
            // The tip belongs to the list, so the pointer is put 30 pixels inside it first. The
            // picture waits for the next tick, which lets the dropped list and the tip paint.
            m_list.GetWindowRect(&r);
            SetCursorPos(r.left + 30, r.top + 30);
            m_tips.Popup();
            break;
        }
        case 4:
            if (!m_screenPng.empty()) {
                vl::mfc::test::SaveScreenPng(m_screenPng);
                std::printf("saved %s\n", m_screenPng.c_str());
            }
            m_dropList.ShowDropDown(FALSE);
            // Posted, not sent, so this handler returns before the window is destroyed.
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
ON_MESSAGE(WM_DRAWITEM, OnDrawItemMessage)
END_MESSAGE_MAP()

class CGalleryApp : public CWinApp {
public:
    std::string m_png = "vlmfc-controls-list-gallery.png";
    std::string m_screenPng;
    CGallery m_window;

    BOOL InitInstance() override
    {
        // Copied before CreateEx, because OnCreate runs inside that call and starts the script.
        m_window.m_png = m_png;
        m_window.m_screenPng = m_screenPng;
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        // A popup without a border has a client area as large as the window: the rightmost
        // controls end at 620, leaving a margin of 12.
        if (!m_window.CreateEx(0, cls, L"Velmor controls", WS_POPUP | WS_VISIBLE, 40, 20, 632, 410, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = &m_window;
        return TRUE;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // AfxWinMain is not handed the application object, so it must exist before the call, with its
    // paths already set for InitInstance.
    CGalleryApp app;
    if (argc > 1)
        app.m_png = argv[1];
    if (argc > 2)
        app.m_screenPng = argv[2];
    return AfxWinMain(argc, argv);
}
