/*
 * Builds one window that holds the periphery controls and dresses some of them through the skin
 * engine. ApplySkin comes first, because CreatePage asks the engine to skin the tree and the
 * separator. CreatePage then makes the page window, its children and their sample content, and
 * finally pushes the two group frames to the bottom of the z-order. It leaves the clock unstarted
 * and the calendar closed; the caller runs the first and opens the second with DropCalendar.
 */
#include "periphery_page.h"

BEGIN_MESSAGE_MAP(CPeripheryPage, CWnd)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPeripheryPage::CPeripheryPage() = default;

CPeripheryPage::~CPeripheryPage()
{
    // The body runs before the members are destroyed, so the child windows go while their control
    // objects still exist.
    if (GetSafeHwnd())
        DestroyWindow();
}

bool CPeripheryPage::ApplySkin(const std::wstring& skinFolder)
{
    // The engine has to be up before a theme can be set. The result of loading the theme is what
    // the caller gets.
    CSkinResourceManager::InitaliseVarnex();
    CString theme((skinFolder + L"/theme.xml").c_str());
    return CSkinResourceManager::SetApplicationTheme(theme, 0);
}

BOOL CPeripheryPage::CreatePage()
{
    if (!CreateEx(0, AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW)), L"Periphery gallery",
                  WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN, CRect(40, 40, 600, 460), nullptr, 0))
        return FALSE;
    // A stock font belongs to the system, so nothing here has to delete it.
    CFont* font = CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    SetFont(font);

    m_banner.CreateEx(0, AfxRegisterWndClass(0), L"Periphery controls", WS_CHILD | WS_VISIBLE,
                      CRect(0, 0, 560, m_banner.Height()), this, 100);
    m_title.Create(L"Contacts", WS_CHILD | WS_VISIBLE, CRect(10, 36, 270, 58), this, 101);
    m_title.SetTextColor(RGB(255, 255, 255));

    m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_SHOWSELALWAYS, CRect(10, 62, 270, 262), this, 102);
    CSkinResourceManager::SkinControl(eSRT_TreeControl, &m_tree);
    m_tree.InsertItemEx(L"Friends", L"alice", nullptr, 0, 1);
    // Kept so that the caller can find this row and hover it.
    m_member = m_tree.InsertItemEx(L"Friends", L"bob", nullptr, 1, 1);
    m_tree.InsertItemEx(L"Friends", L"carol", nullptr, 2, 1);
    m_tree.InsertItemEx(L"Colleagues", L"dave", nullptr, 0, 1);
    m_tree.InsertItemEx(L"Colleagues", L"erin", nullptr, 1, 1);
    // Members must be visible for GetItemRect to give a rectangle, so the top-level items are all
    // opened.
    for (HTREEITEM group = m_tree.GetRootItem(); group; group = m_tree.GetNextSiblingItem(group))
        m_tree.Expand(group, TVE_EXPAND);

    m_separator.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 270, 550, 282), this,
                         103);
    CSkinResourceManager::SkinControl(eSRT_SeparatorControl, &m_separator);

    HWND box = ::CreateWindowExW(0, L"Static", L"Date and time", WS_CHILD | WS_VISIBLE, 280, 36, 270, 110, m_hWnd,
                                 reinterpret_cast<HMENU>(INT_PTR(104)), nullptr, nullptr);
    // The frame is created as a plain Static window first, then m_dateBox takes over its messages.
    m_dateBox.SubclassWindow(box);
    m_date.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(296, 66, 450, 88), this, 105);
    m_date.SetNonEditable(FALSE);
    SYSTEMTIME day{};
    day.wYear = 2026;
    day.wMonth = 12;
    day.wDay = 14;
    // A fixed day, so the date field looks the same on every run.
    m_date.SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    // Built here and not with the page object, because it needs the handle of an existing window.
    m_clock = std::make_unique<CTimer>(m_hWnd);
    m_clock->MoveWindow(460, 66, 80, 22);
    m_clock->SetBkgndColor(RGB(37, 99, 235));
    m_clock->SetTimeBegin(0, 1, 30);

    m_colourBox.Create(L"Colour", WS_CHILD | WS_VISIBLE, CRect(10, 290, 550, 380), this, 106);
    // The height of a drop-down combo box includes its opened list, hence 180 pixels for a
    // one-line field.
    m_colour.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                    CRect(26, 320, 200, 500), this, 107);
    m_colour.SetDefaultColorItemList();
    m_strip.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(220, 318, 520, 346), this, 108);
    m_strip.ModifyStyleCS(3, CColorWnd::kHueStrip);
    m_colourBox.SetDrawLineColor(RGB(148, 163, 184));
    m_colourBox.SetBkgndColor(RGB(248, 250, 252));
    for (CWnd* w : {static_cast<CWnd*>(&m_date), static_cast<CWnd*>(&m_colour)})
        w->SetFont(font);
    // The frames lie under the controls they hold.
    for (CWnd* frame : {static_cast<CWnd*>(&m_dateBox), static_cast<CWnd*>(&m_colourBox)})
        ::SetWindowPos(frame->GetSafeHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

void CPeripheryPage::DropCalendar()
{
    // Goes through the field's own command handling, so CreatePage must have succeeded before.
    m_date.SendMessage(WM_COMMAND, 2, 0);
}

BOOL CPeripheryPage::OnEraseBkgnd(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(rc, RGB(248, 250, 252));
    // TRUE reports the background as erased, so no default erase follows. WS_CLIPCHILDREN keeps
    // the fill off the controls.
    return TRUE;
}
