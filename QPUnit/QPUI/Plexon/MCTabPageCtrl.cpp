/*
 * Lays out, paints and sorts a dialog page of call cards, tool buttons, a log box and a tab
 * control with two contact trees. OnInitDialog creates most children with empty rectangles and
 * leaves their places to Relayout(), which runs again on WM_SIZE and skips children without a
 * window. m_bHideInfoPage ties the clickable bar, the layout and the painting together. The sort
 * orders are free functions on the records that tree items carry as item data; the static
 * callbacks only check pointers and pass the records on.
 */
#include "MCTabPageCtrl.h"

#include "win/codepage.h"
#include "win/image_cells.h"

#include "mfc/memdc.h"

#include <cstring>
#include <string>

// --- the tree orders ---------------------------------------------------------------------------

namespace mcpage {

namespace {

bool IsGroup(const tagTreeItemPMData& item)
{
    return item.nKind == eTreeItemGroup;
}

// The bound stops the comparison at the end of the array, so a name that fills it without a
// terminating zero still compares.
bool Named(const tagTreeItemPMData& item, const wchar_t* name)
{
    return std::wcsncmp(item.szName, name, std::size(item.szName)) == 0;
}

// The name in the system's ANSI code page, the bytes the orders compare.
std::string AnsiName(const tagTreeItemPMData& item)
{
    return vl::WideToGbk(std::wstring_view(item.szName, wcsnlen(item.szName, std::size(item.szName))));
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// strcmp compares bytes as unsigned, so a GBK lead byte, 0x81 or more, sorts after '~', 0x7E.
// Sign() reduces the result to -1, 0 or 1, since strcmp fixes only the sign.
int ByBytes(const std::string& a, const std::string& b)
{
    return Sign(std::strcmp(a.c_str(), b.c_str()));
}

// Compares instead of subtracting, so values far apart cannot overflow into the wrong sign.
int ByOrder(const tagTreeItemPMData& a, const tagTreeItemPMData& b)
{
    return a.nOrder > b.nOrder ? 1 : (a.nOrder < b.nOrder ? -1 : 0);
}

// Whole names compared with the bounds, as bytes: "Za" lies after "Z" and so is no upper-case
// name; GBK lead bytes lie after '~'.
struct NameClass {
    // "Bob" counts as upper, since it lies between "A" and "Z". "zoe" lies after "z" but before
    // "~" and falls in none of the three, as does "123".
    bool upper, lower, wide;
    explicit NameClass(const std::string& n)
        : upper(ByBytes(n, "A") >= 0 && ByBytes(n, "Z") <= 0),
          lower(ByBytes(n, "a") >= 0 && ByBytes(n, "z") <= 0), wide(ByBytes(n, "~") > 0)
    {
    }
    bool letter() const { return upper || lower; }
};

} // namespace

// A negative result puts a first. Contacts come before groups; among groups 我的好友 leads, 陌生人
// closes, and nOrder decides between the others. Contacts are ordered by the class and bytes of
// their names.
int ComparePersonal(const tagTreeItemPMData& a, const tagTreeItemPMData& b)
{
    if (IsGroup(a) != IsGroup(b))
        return IsGroup(a) ? 1 : -1;
    if (IsGroup(a)) {
        if (Named(a, L"我的好友"))
            return -1;
        if (Named(b, L"我的好友"))
            return 1;
        if (Named(a, L"陌生人"))
            return 1;
        if (Named(b, L"陌生人"))
            return -1;
        return ByOrder(a, b);
    }
    const std::string an = AnsiName(a), bn = AnsiName(b);
    const NameClass ac(an), bc(bn);
    // In these pairs byte order alone decides: "Bob" goes before "alice", as 'B' is 0x42 and 'a'
    // is 0x61, and letter names go before wide ones.
    if ((ac.letter() && bc.letter()) || (ac.wide && bc.wide) || (ac.letter() && bc.wide))
        return ByBytes(an, bn);
    if (bc.upper)
        return ByBytes(an, bn);
    if (bc.lower && ac.wide)
        return ByBytes(an, bn);
    if (ac.letter() || ac.wide)
        return -1;
    if (bc.letter() || bc.wide)
        return 1;
    return ByBytes(an, bn);
}

// The tests run from strongest to weakest and the first to decide ends the comparison. The group
// 未分配部门 is tested before contacts and groups are separated, so it sorts behind both; nOrder and
// then the name bytes settle what is left.
int CompareEnterprise(const tagTreeItemPMData& a, const tagTreeItemPMData& b)
{
    if (IsGroup(a) && Named(a, L"未分配部门"))
        return 1;
    if (IsGroup(b) && Named(b, L"未分配部门"))
        return -1;
    if (IsGroup(a) != IsGroup(b))
        return IsGroup(a) ? 1 : -1;
    if (a.pMember && (a.pMember->nStatus & 0xFF) == 0)
        return 1;
    if (b.pMember && (b.pMember->nStatus & 0xFF) == 0)
        return -1;
    if (const int order = ByOrder(a, b))
        return order;
    return ByBytes(AnsiName(a), AnsiName(b));
}

} // namespace mcpage

// --- the page ----------------------------------------------------------------------------------

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kTopBand = RGB(228, 240, 248);
constexpr COLORREF kBody = RGB(254, 254, 254);

// The first card's sample text until the owner sets the seat's.
constexpr const wchar_t* kSampleSeatName = L"我的话机";
constexpr const wchar_t* kSampleSeatNumber = L"13800000000";

} // namespace

IMPLEMENT_DYNAMIC(CMCTabPageCtrl, CDialog)

BEGIN_MESSAGE_MAP(CMCTabPageCtrl, CDialog)
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
    ON_STN_CLICKED(IDC_MCPAGE_INFOBAR, OnStHideInfoPage)
    ON_BN_CLICKED(IDC_MCPAGE_TREEHINT, OnBnClickedBtnTreeHint)
END_MESSAGE_MAP()

CMCTabPageCtrl::CMCTabPageCtrl(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CMCTabPageCtrl::~CMCTabPageCtrl() = default;

BOOL CMCTabPageCtrl::OnInitDialog()
{
    CDialog::OnInitDialog();
    const CRect none(0, 0, 0, 0);

    for (int i = 0; i < kCardCount; ++i)
        m_MCItem[i].CreateCtrl(this, IDC_MCPAGE_CARD0 + i);
    CVLMultiCallItemCtrl& seat = m_MCItem[0];
    seat.SetAdministratorFlag(1);
    seat.Invalidate();
    seat.SetWorkMode(4);
    seat.Invalidate();
    seat.SetCtrlText(kSampleSeatName, kSampleSeatNumber);

    const struct {
        plexon::CButtonSEx& button;
        UINT id;
        int left;
        UINT bitmap;
        const wchar_t* tip;
    } tools[] = {
        {m_btnCalendar, IDC_MCPAGE_CALENDAR, 15, IDB_MCPAGE_CALENDAR, L"日历"},
        {m_btnMemorandum, IDC_MCPAGE_MEMORANDUM, 50, IDB_MCPAGE_MEMORANDUM, L"备忘录"},
        {m_btnRecord, IDC_MCPAGE_RECORD, 85, IDB_MCPAGE_RECORD, L"录音"},
    };
    for (const auto& t : tools) {
        t.button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(t.left, 5, t.left + 35, 40), this, t.id);
        t.button.DeleteAllObj();
        t.button.SetBMPImages(t.bitmap, 5, 4, kKey);
        t.button.AddBKTransColor(kTopBand);
        t.button.SetTooltipText(t.tip, 1);
        t.button.EnableWindow(FALSE);
    }

    m_ActionLog.CreateEx(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY,
                         WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, none, this,
                         IDC_MCPAGE_ACTIONLOG);
    m_ActionLog.SetTextColor(RGB(111, 111, 111));
    m_fontLog.CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
    // WM_SETFONT hands over the handle, not a copy, so the font has to outlive its use by the log
    // box and is a member, not a local.
    m_ActionLog.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(HFONT(m_fontLog)), TRUE);

    m_btnTreeHint.Create(L"双击联系人加入多方通话", WS_CHILD | WS_VISIBLE, none, this, IDC_MCPAGE_TREEHINT);
    m_btnTreeHint.SetFont(L"Arial", 15, 500, 1);
    m_btnTreeHint.SetPressedStyle(2, FALSE);
    for (BYTE slot = 0; slot <= 3; ++slot)
        m_btnTreeHint.SetBKColor(slot, RGB(255, 217, 134), 1);
    m_btnTreeHint.SetRound(2);
    m_btnTreeHint.SetButtonMode(2);
    m_btnTreeHint.SetBitmaps(IDB_MCPAGE_TREEHINT, kKey, 2, 1);
    m_btnTreeHint.AddBKTransColor(RGB(254, 254, 254));
    m_btnTreeHint.SetBtnCursor(IDC_MCPAGE_HANDCURSOR, CRect(0, 0, 1, -1), FALSE);

    m_stHideInfo.Create(L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, none, this, IDC_MCPAGE_INFOBAR);
    m_stHideInfo.SetBkgndBitmap(IDB_MCPAGE_INFOHIDE);
    m_stHideInfo.EnableTransBkgndMode(TRUE);
    m_stHideInfo.EnableToolTipEx(TRUE);
    m_stHideInfo.SetTipText(L"隐藏");
    m_nInfoBarBitmap = IDB_MCPAGE_INFOHIDE;

    m_LMTab.Create(WS_CHILD, none, this, IDC_MCPAGE_LMTAB);
    m_LMTab.AddPage(1, eLMTabSelected, L"个人通讯录", FALSE);
    m_LMTab.AddPage(2, eLMTabMade, L"企业通讯录", FALSE);
    m_LMTab.SetNotifyWnd(m_hWnd);
    const DWORD treeStyle = WS_CHILD | WS_VSCROLL | WS_TABSTOP | TVS_NOHSCROLL | TVS_FULLROWSELECT |
                            TVS_NOTOOLTIPS | TVS_LINESATROOT | TVS_HASLINES;
    const struct {
        CPMTree& tree;
        UINT id;
        // Has to match a page number given to AddPage above.
        UINT page;
    } trees[] = {{m_PersonalTree, IDC_MCPAGE_PERSONALTREE, 1}, {m_EnterpriseTree, IDC_MCPAGE_ENTERPRISETREE, 2}};
    for (const auto& t : trees) {
        t.tree.Create(treeStyle, none, &m_LMTab, t.id);
        t.tree.SendMessage(TVM_SETITEMHEIGHT, 26, 0);
        t.tree.SetNotifyWnd(m_hWnd);
        t.tree.ShowWindow(SW_SHOW);
        m_LMTab.AttachItemPanel(t.page, t.tree.GetSafeHwnd());
    }
    m_LMTab.ShowWindow(SW_SHOW);
    Relayout();
    return TRUE;
}

BOOL CMCTabPageCtrl::PreTranslateMessage(MSG* msg)
{
    // CDialog would turn Escape into IDCANCEL and close the page, so the key is swallowed.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return TRUE;
    CPoint point = msg->pt;
    ScreenToClient(&point);
    // CWP_ALL also finds hidden children, which lets the folded bar reappear when the pointer
    // reaches its place. The result is null only outside the page; over bare page area it is
    // m_hWnd.
    const HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_ALL);
    if (!child)
        return FALSE;
    if (m_stHideInfo.GetSafeHwnd()) {
        if (child == m_stHideInfo.GetSafeHwnd()) {
            m_stHideInfo.ShowWindow(SW_SHOW);
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        } else if (m_bHideInfoPage) {
            m_stHideInfo.ShowWindow(SW_HIDE);
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

// Cards without a window have a null handle, so a null hwnd is refused first or it would match one
// of them.
CVLMultiCallItemCtrl* CMCTabPageCtrl::GetCallItemByWndHandle(HWND hwnd)
{
    for (auto& card : m_MCItem)
        if (hwnd && card.GetSafeHwnd() == hwnd)
            return &card;
    return nullptr;
}

void CMCTabPageCtrl::EnableMemorandumBtn(int enable)
{
    if (m_btnMemorandum.GetSafeHwnd())
        m_btnMemorandum.EnableWindow(enable ? TRUE : FALSE);
}

// --- sorting -----------------------------------------------------------------------------------

void CMCTabPageCtrl::MakePersonalSort(HTREEITEM item)
{
    SortChildren(item, m_PersonalTree, &CMCTabPageCtrl::PersonalSortCompareFunc);
}

void CMCTabPageCtrl::MakeEnterpriseSort(HTREEITEM item)
{
    SortChildren(item, m_EnterpriseTree, &CMCTabPageCtrl::EnterpriseSortCompareFunc);
}

// Sorts the children of item, then goes down into those that are groups. Other children, and items
// without a record, are sorted in place but not entered.
void CMCTabPageCtrl::SortChildren(HTREEITEM item, CPMTree& tree, PFNTVCOMPARE compare)
{
    if (!item || !tree.GetSafeHwnd())
        return;
    TVSORTCB sort;
    sort.hParent = item;
    sort.lpfnCompare = compare;
    // The comparisons do not use the page, but the callbacks return 0 for a null sortParam, which
    // would make all pairs equal.
    sort.lParam = reinterpret_cast<LPARAM>(this);
    tree.SortChildrenCB(&sort);
    for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child)) {
        const auto* record = reinterpret_cast<const tagTreeItemPMData*>(tree.GetItemData(child));
        if (record && record->nKind == eTreeItemGroup)
            SortChildren(child, tree, compare);
    }
}

int CALLBACK CMCTabPageCtrl::PersonalSortCompareFunc(LPARAM first, LPARAM second, LPARAM sortParam)
{
    if (!first || !second || !sortParam)
        return 0;
    return mcpage::ComparePersonal(*reinterpret_cast<const tagTreeItemPMData*>(first),
                                   *reinterpret_cast<const tagTreeItemPMData*>(second));
}

int CALLBACK CMCTabPageCtrl::EnterpriseSortCompareFunc(LPARAM first, LPARAM second, LPARAM sortParam)
{
    if (!first || !second || !sortParam)
        return 0;
    return mcpage::CompareEnterprise(*reinterpret_cast<const tagTreeItemPMData*>(first),
                                     *reinterpret_cast<const tagTreeItemPMData*>(second));
}

// --- images ------------------------------------------------------------------------------------

BOOL CMCTabPageCtrl::LoadHeadList(UINT bitmapId, int count, COLORREF mask)
{
    if (count <= 0)
        return FALSE;
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(bitmapId))
        return FALSE;
    BITMAP bm{};
    bitmap.GetBitmap(&bm);
    const int width = int(vl::CellExtent(bm.bmWidth, count, 0));
    if (width <= 0 || bm.bmHeight <= 0)
        return FALSE;
    // The old list goes only now, so a bad count, a missing bitmap or an empty cell size leaves it
    // in use.
    m_ImageList.DeleteImageList();
    if (!m_ImageList.Create(width, bm.bmHeight, ILC_COLOR24 | ILC_MASK, count, 0))
        return FALSE;
    // Add copies the pixels, so the local bitmap may go; pixels in the mask colour become
    // transparent.
    return m_ImageList.Add(&bitmap, mask) != -1;
}

void CMCTabPageCtrl::GetListImage(CImageList& list, CBitmap& bitmap, int index)
{
    if (index < 0 || index >= list.GetImageCount())
        return;
    IMAGEINFO info{};
    if (!list.GetImageInfo(index, &info))
        return;
    const CRect cell(info.rcImage);
    CClientDC screen(this);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    // A CBitmap can hold one GDI object, so the caller's old bitmap is deleted before the new one
    // is created.
    bitmap.DeleteObject();
    // Made compatible with the screen, not with memory: a new memory DC holds a 1 x 1 monochrome
    // bitmap and would give a monochrome result.
    bitmap.CreateCompatibleBitmap(&screen, cell.Width(), cell.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    list.Draw(&memory, index, CPoint(0, 0), ILD_NORMAL);
    memory.SelectObject(old);
}

// --- the panel ---------------------------------------------------------------------------------

void CMCTabPageCtrl::OnStHideInfoPage()
{
    // Flipped first, as the tip, the message and the bar image all follow the new state.
    m_bHideInfoPage = !m_bHideInfoPage;
    m_stHideInfo.SetTipText(m_bHideInfoPage ? L"展开" : L"隐藏");
    // The sign carries the direction: minus kInfoPageWidth for folding, plus for unfolding. The
    // receiver has to read the WPARAM as a signed number.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_MCPAGE_INFOPAGE, WPARAM(m_bHideInfoPage ? -kInfoPageWidth : kInfoPageWidth), 0);
    OnSetArrowPosByPage();
}

void CMCTabPageCtrl::OnSetArrowPosByPage()
{
    m_nInfoBarBitmap = m_bHideInfoPage ? IDB_MCPAGE_INFOSHOW : IDB_MCPAGE_INFOHIDE;
    m_stHideInfo.SetBkgndBitmap(m_nInfoBarBitmap);
    if (m_stHideInfo.GetSafeHwnd())
        m_stHideInfo.Invalidate();
}

void CMCTabPageCtrl::OnBnClickedBtnTreeHint()
{
    if (!m_btnTreeHint.GetSafeHwnd())
        return;
    CPoint point;
    ::GetCursorPos(&point);
    m_btnTreeHint.ScreenToClient(&point);
    for (int i = 0;; ++i) {
        const CRect r = m_btnTreeHint.GetClickRectEx(point, i);
        if (r.IsRectEmpty())
            return;
        // Only the small image closes the hint, not the whole button.
        if (r.left != 0) {
            m_btnTreeHint.DestroyWindow();
            // Relayout() runs through this message and, finding no hint window, extends the tab to
            // the bottom edge. The zero size does not matter there, since Relayout() reads the
            // client area itself.
            PostMessage(WM_SIZE, SIZE_RESTORED, 0);
            return;
        }
    }
}

// --- layout and painting -----------------------------------------------------------------------

void CMCTabPageCtrl::Relayout()
{
    if (!GetSafeHwnd())
        return;
    CRect c;
    GetClientRect(&c);
    for (int i = 0; i < kCardCount; ++i) {
        if (!m_MCItem[i].GetSafeHwnd())
            continue;
        // Rows of three, 140 apart: card 4 is in column 1 of the second row and lands at x = 21 +
        // 140 = 161, y = 176.
        const int x = c.left + 21 + 140 * (i % 3), y = c.top + (i < 3 ? 59 : 176);
        m_MCItem[i].MoveWindow(x, y, 115, 104);
    }
    if (m_ActionLog.GetSafeHwnd())
        m_ActionLog.MoveWindow(c.left + 28, c.top + 305, 283, c.Height() - 314);
    if (m_stHideInfo.GetSafeHwnd())
        m_stHideInfo.MoveWindow(c.left + 450, c.top + 38, m_bHideInfoPage ? 12 : 10, 338);
    // The trees are created after the tab, so a size change in between leaves the tab where it is.
    if (m_LMTab.GetSafeHwnd() && m_PersonalTree.GetSafeHwnd()) {
        const bool hint = m_btnTreeHint.GetSafeHwnd() != nullptr;
        // With the hint present 27 pixels stay free below the tab: the hint starts 1 below it and
        // is 27 - 2 = 25 high, which leaves 1 pixel at the bottom.
        m_rcTab.SetRect(c.right - 199, c.top + 67, c.right - 1, hint ? c.bottom - 27 : c.bottom);
        m_LMTab.MoveWindow(&m_rcTab, FALSE);
        if (hint)
            m_btnTreeHint.MoveWindow(m_rcTab.left + 1, m_rcTab.bottom + 1, m_rcTab.Width() - 2,
                                     c.bottom - m_rcTab.bottom - 2);
    }
}

void CMCTabPageCtrl::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Relayout();
}

void CMCTabPageCtrl::OnTimer(UINT_PTR id)
{
    CDialog::OnTimer(id);
}

void CMCTabPageCtrl::OnDestroy()
{
    CDialog::OnDestroy();
}

BOOL CMCTabPageCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    return CDialog::OnSetCursor(wnd, hitTest, message);
}

void CMCTabPageCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect c;
    GetClientRect(&c);
    CMemDC dc(&paint, c);

    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    dc.FillSolidRect(L, T + 37, c.Width(), B - (T + 37), kBody);
    dc.FillSolidRect(L, T, c.Width(), 37, kTopBand);
    // This strip lies above the tab, which starts at R - 199, one pixel right of the divider drawn
    // last.
    if (!m_bHideInfoPage)
        dc.FillSolidRect(R - 200, T + 37, 200, 29, RGB(210, 232, 253));
    // The old pen goes back in before pen is destroyed, as GDI does not delete a pen that is still
    // selected.
    auto line = [&dc](COLORREF colour, int x1, int y1, int x2, int y2) {
        CPen pen(PS_SOLID, 1, colour);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
        dc.SelectObject(old);
    };
    line(RGB(174, 194, 208), L, T + 37, R, T + 37);
    line(RGB(201, 226, 249), L, T + 36, R, T + 36);
    // LineTo leaves out its end point, so the upright lines aim at T - 1 to include row T.
    line(RGB(118, 157, 172), L, B, L, T - 1);
    line(RGB(118, 157, 172), R - 1, B, R - 1, T - 1);
    if (!m_bHideInfoPage)
        line(RGB(118, 157, 172), R - 200, T + 37, R - 200, B);
}
