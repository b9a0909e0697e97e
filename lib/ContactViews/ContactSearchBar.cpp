/*
 * Turns typing into a contact search and shows its results. Each edit update restarts a wait on a
 * timer; when it ends, RunQuery reads the edit again and hands the text to the host through Ask,
 * and the host's ShowFound sizes and places the drop-down below the bar. Keys reach the bar first,
 * which passes row movement and Enter on to the drop-down, so the focus can stay in the edit. Both
 * windows decide whether to close by comparing the pointer, read through PointerAt, with their
 * rectangles. The bar's background is copied in OnEraseBkgnd and painted back in OnPaint.
 */
#include "ContactSearchBar.h"

#include "EditEx.h"
#include "mfc/memdc.h"

#include <algorithm>
#include <cwctype>

namespace {

constexpr COLORREF kBarFrame = RGB(29, 159, 219);
constexpr COLORREF kDropFrame = RGB(113, 177, 213);
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWVARIABLE |
                             LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;

// The window's own timer.
class WindowDelay final : public ISearchDelay {
public:
    // Setting the timer anew pushes the query back by the full wait: with 100 ms, keys at 0 and 80
    // ms give one query at about 180 ms.
    void Start(CWnd* bar, UINT ms) override
    {
        bar->KillTimer(kSearchBarTimer);
        bar->SetTimer(kSearchBarTimer, ms, nullptr);
    }
    void Stop(CWnd* bar) override { bar->KillTimer(kSearchBarTimer); }
};

// Space, tab and the full-width space only; other white space, such as a line break, counts as
// text.
bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\x3000';
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

// On false `pt` must not be used; the callers then take the pointer to be outside.
bool PointerAt(POINT& pt)
{
    auto& hook = CContactSearchBar::CursorHook();
    return hook ? hook(pt) : ::GetCursorPos(&pt) != FALSE;
}

} // namespace

// ---- what lies under a bar ----------------------------------------------------------------------------

CUnderSnapshot::~CUnderSnapshot()
{
    // Members are destroyed in reverse order, the bitmap before the DC that still has it selected,
    // so the release in the right order is made by hand.
    Release();
}

void CUnderSnapshot::Release()
{
    // The DC goes first, so the bitmap is no longer selected when it is deleted.
    m_dc.DeleteDC();
    m_bitmap.DeleteObject();
    m_bTaken = false;
}

// A refused call leaves an earlier copy as it was.
bool CUnderSnapshot::Take(CDC* dc, int cx, int cy)
{
    if (!m_bEnabled || !dc || cx <= 0 || cy <= 0)
        return false;
    // The bitmap is kept between erases and remade only for the first copy or a new size.
    if (!m_bTaken || m_size != CSize(cx, cy)) {
        Release();
        m_dc.CreateCompatibleDC(dc);
        // Made from the window's DC, not from m_dc: a new memory DC holds a monochrome bitmap, and
        // one compatible with it would lose the colours.
        m_bitmap.CreateCompatibleBitmap(dc, cx, cy);
        m_dc.SelectObject(&m_bitmap);
        m_size = CSize(cx, cy);
    }
    m_dc.BitBlt(0, 0, cx, cy, dc, 0, 0, SRCCOPY);
    m_bTaken = true;
    return true;
}

// The fill goes first because the copy may be smaller than the window: a copy 200 wide in a window
// now 240 wide leaves the last 40 pixels in `fill`.
void CUnderSnapshot::Paint(CDC* dc, int cx, int cy, COLORREF fill) const
{
    dc->FillSolidRect(0, 0, cx, cy, fill);
    if (m_bTaken)
        dc->BitBlt(0, 0, std::min(cx, int(m_size.cx)), std::min(cy, int(m_size.cy)), const_cast<CDC*>(&m_dc), 0, 0,
                   SRCCOPY);
}

// ---- the drop-down ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CContactSearchDropDown, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CContactSearchDropDown::CContactSearchDropDown(UINT listId, bool plain) : m_listId(listId), m_bPlain(plain) {}

CContactSearchDropDown::~CContactSearchDropDown()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// CreateEx runs OnCreate, and so the virtual CreateRows and Rows, before it returns. It therefore
// has to be called from the class that implements them, not from this base's constructor. The 300
// by 300 size only lasts until ShowDropDown sets the real one.
void CContactSearchDropDown::MakeWindow()
{
    const CString cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    CreateEx(WS_EX_TOOLWINDOW, cls, L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr);
}

int CContactSearchDropDown::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CreateRows();
    return 0;
}

// Does nothing without a list, without the popup's window or when the list already has its window,
// so it may be called again.
void CContactSearchDropDown::CreateRows()
{
    CListBox* list = Rows();
    if (!list || list->GetSafeHwnd() || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    client.DeflateRect(5, 5);
    if (list->Create(kListStyle, client, this, m_listId))
        list->ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
}

// The extra row leaves room for the 5-pixel margins around the list: 0 rows give 25 pixels, 12
// give 325 and 13 give 200. A negative count is taken as 0.
int CContactSearchDropDown::Height(int rows)
{
    return rows <= 12 ? (std::max(rows, 0) + 1) * kSearchRowHeight : 200;
}

int CContactSearchDropDown::RowCount() const
{
    CListBox* list = Rows();
    return list && list->GetSafeHwnd() ? list->GetCount() : 0;
}

// The height is read from the list, so the list must be filled before this is called. Showing
// without activation leaves the focus in the edit, and the size change lays out the list through
// OnSize.
void CContactSearchDropDown::ShowDropDown(int x, int y, int width)
{
    const int height = Rows() ? Height(RowCount()) : kSearchRowHeight;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    Invalidate(FALSE);
}

void CContactSearchDropDown::HideDropDown()
{
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

bool CContactSearchDropDown::Showing() const
{
    return GetSafeHwnd() && IsWindowVisible();
}

// The kept margin only raises the top edge: with a top of 400 and a margin of 30, the pointer
// counts as inside from 370 down. An unknown pointer position hides the drop-down.
void CContactSearchDropDown::HideIfMouseOutside()
{
    if (!Showing() || RowMenuOpen())
        return;
    CRect r;
    GetWindowRect(&r);
    r.top -= m_nKeepAbove;
    POINT pt;
    if (PointerAt(pt) && r.PtInRect(pt))
        return;
    HideDropDown();
}

// The region's right and bottom edges are exclusive, hence the added 1. The system owns the region
// once it is set, so it is not deleted here.
void CContactSearchDropDown::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0)
        return;
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 5, 5), TRUE);
    if (CListBox* list = Rows(); list && list->GetSafeHwnd())
        list->MoveWindow(5, 5, std::max(0, cx - 10), std::max(0, cy - 10));
}

void CContactSearchDropDown::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_crBkgnd);
    CPen pen(PS_SOLID, 1, kDropFrame);
    CPen* old = dc.SelectObject(&pen);
    // The empty brush keeps RoundRect from painting over the fill. The old pen goes back before
    // `pen` is destroyed, as a selected pen cannot be deleted.
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    dc.RoundRect(0, 0, rc.Width(), rc.Height(), 5, 5);
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);
}

void CContactSearchDropDown::OnKillFocus(CWnd* next)
{
    CWnd::OnKillFocus(next);
    // While the menu flag of this drop-down's flavour is set, losing the focus does not close it.
    if (m_bPlain ? CMenuBase::s_m_bPlainMenuEnable : CMenuBase::s_m_bMenuEnable)
        return;
    HideIfMouseOutside();
}

BOOL CContactSearchDropDown::PreTranslateMessage(MSG* msg)
{
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// ---- the bar ------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CContactSearchBar, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_MESSAGE(WM_SEARCHBAR_POPUP_CLOSE, OnPopupClose)
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditNotify)
END_MESSAGE_MAP()

CContactSearchBar::CContactSearchBar(Options options)
    : m_options(std::move(options)), m_ownDelay(std::make_unique<WindowDelay>())
{
    m_pDelay = m_ownDelay.get();
    m_snapshot.Enable(m_options.snapshot);
    // The flavour is chosen before OnCreate makes the edit's window.
    if (m_options.plain)
        m_edit.SetFlavour(varnex::Flavour::Plain);
}

CContactSearchBar::~CContactSearchBar()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// One hook shared by the bars and the drop-downs; while it is empty the real pointer is read.
std::function<bool(POINT&)>& CContactSearchBar::CursorHook()
{
    static std::function<bool(POINT&)> hook;
    return hook;
}

BOOL CContactSearchBar::CreateBar(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    const CString cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CreateEx(0, cls, L"", style, rect, parent, id);
}

// Blanks go from inside the text too: "ab c" is searched as "abc". The prompt is stripped the same
// way before the comparison, so typing the prompt itself, even with spaces in it, counts as no
// text.
std::wstring CContactSearchBar::SearchText(const std::wstring& typed, const std::wstring& prompt)
{
    std::wstring text;
    for (wchar_t c : typed)
        if (!IsBlank(c))
            text += c;
    std::wstring bare;
    for (wchar_t c : prompt)
        if (!IsBlank(c))
            bare += c;
    return SameIgnoringCase(text, bare) ? std::wstring() : text;
}

std::wstring CContactSearchBar::EditText() const
{
    CString text;
    m_edit.GetWindowTextW(text);
    return std::wstring(text.GetString());
}

// The stored prompt is also what CurrentSearchText compares with, so it changes together with the
// edit's. Before the edit exists only the stored one is set, and OnCreate passes it on.
void CContactSearchBar::SetPromptText(const CString& text)
{
    if (text.IsEmpty())
        return;
    m_options.prompt = text;
    if (m_edit.GetSafeHwnd())
        m_edit.SetPromptText(text);
}

int CContactSearchBar::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_crBkgnd = RGB(255, 255, 255);
    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 10, 10), this,
                  kSearchBarEditId);
    m_edit.SetPromptText(m_options.prompt);
    m_edit.SetPromptColor(RGB(128, 128, 128));
    m_edit.EnableLBDNotify(TRUE);
    m_edit.SetNotifyWnd(m_hWnd);
    // Comes last, so the hosts' parts can rely on the edit's window being there.
    CreateParts();
    return 0;
}

void CContactSearchBar::OnSize(UINT type, int, int)
{
    // Hosts post WM_SIZE without a size to lay out again for a new mode: the size is the
    // window's own, never the message's.
    CRect client;
    GetClientRect(&client);
    CWnd::OnSize(type, client.Width(), client.Height());
    if (client.Width() > 0 && client.Height() > 0) {
        ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, client.Width() + 1, client.Height() + 1, 2, 2), TRUE);
        // Each resize brings the rounded region back; the flag tells the next erase to replace it
        // once a copy is taken.
        m_bRoundRegion = true;
    }
    // Also called with an empty rectangle, which the hosts' layouts have to cope with.
    Layout(client);
    Invalidate(FALSE);
}

BOOL CContactSearchBar::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    // The erase DC holds what lies under the bar; once that is kept, the bar's own painting
    // rounds its corners, so the window no longer needs the rounded region.
    if (m_snapshot.Take(dc, rc.Width(), rc.Height()) && m_bRoundRegion) {
        ::SetWindowRgn(m_hWnd, ::CreateRectRgn(0, 0, rc.Width(), rc.Height()), FALSE);
        m_bRoundRegion = false;
    }
    // Nothing is erased here; OnPaint draws the whole background.
    return TRUE;
}

void CContactSearchBar::OnPaint()
{
    CPaintDC paint(this);
    CRect c;
    GetClientRect(&c);
    const int w = std::max(1, c.Width()), h = std::max(1, c.Height());
    CMemDC dc(&paint, c);
    m_snapshot.Paint(&dc, w, h, m_crBkgnd);
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    CPen outer(PS_SOLID, 1, kBarFrame);
    CPen* oldPen = dc.SelectObject(&outer);
    dc.RoundRect(c.left, c.top, c.right, c.bottom, 2, 2);
    // Declared outside the condition so that it outlives its time in the DC; made inside, it would
    // be destroyed while still selected.
    CPen inner(PS_SOLID, 1, m_options.innerFrame == CLR_NONE ? kBarFrame : m_options.innerFrame);
    if (m_options.innerFrame != CLR_NONE) {
        dc.SelectObject(&inner);
        dc.RoundRect(c.left + 1, c.top + 1, c.right - 1, c.bottom - 1, 2, 2);
    }
    CPen box(PS_SOLID, 1, m_crBorder);
    CBrush fill(m_crBkgnd);
    dc.SelectObject(&box);
    dc.SelectObject(&fill);
    dc.RoundRect(c.left + 2, c.top + 2, BoxRight(c), c.bottom - 2, 2, 2);
    // The original pen and brush go back before the local ones are destroyed.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

bool CContactSearchBar::DropDownVisible()
{
    CContactSearchDropDown* drop = SearchDropDown();
    return drop && drop->Showing();
}

void CContactSearchBar::StartWait()
{
    m_pDelay->Start(this, kSearchBarDelay);
    m_bQueryPending = true;
}

void CContactSearchBar::HideDropDown()
{
    if (CContactSearchDropDown* drop = SearchDropDown())
        drop->HideDropDown();
}

// A hidden bar or one without a drop-down window is treated like empty text: the wait is dropped
// and the bar returns to rest. TextMode is told on every update, not only when the mode changes.
void CContactSearchBar::OnEditUpdate()
{
    const bool live = IsWindowVisible() && SearchDropDown() && SearchDropDown()->GetSafeHwnd();
    if (live && !CurrentSearchText().empty()) {
        m_bHasText = true;
        StartWait();
        TextMode(true);
        return;
    }
    m_pDelay->Stop(this);
    m_bQueryPending = false;
    m_bHasText = false;
    HideDropDown();
    SearchActive(false);
    TextMode(false);
}

void CContactSearchBar::OnTimer(UINT_PTR id)
{
    if (id != kSearchBarTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed; without this the query would run again every 100
    // ms.
    m_pDelay->Stop(this);
    m_bQueryPending = false;
    RunQuery();
}

void CContactSearchBar::RunQuery()
{
    const std::wstring text = CurrentSearchText();
    if (text.empty()) {
        HideDropDown();
        SearchActive(false);
        return;
    }
    // Set before Ask, since the host may answer from within it. It stays set after the answer,
    // until the text is emptied.
    SearchActive(true);
    Ask(CString(text.c_str()));
}

// The count only chooses between showing and hiding; the drop-down takes its height from the list
// itself.
void CContactSearchBar::ShowFound(int rows)
{
    CContactSearchDropDown* drop = SearchDropDown();
    if (!drop)
        return;
    if (rows <= 0) {
        drop->HideDropDown();
        return;
    }
    CRect bar;
    GetWindowRect(&bar);
    drop->ShowDropDown(bar.left + m_options.dropLeft, bar.bottom, DropWidth(bar));
    drop->NextRow();
}

void CContactSearchBar::ClearText()
{
    m_bHasText = false;
    HideDropDown();
    m_edit.Reset();
    SearchActive(false);
    TextMode(false);
}

bool CContactSearchBar::CursorIn(HWND hwnd) const
{
    // A hidden window still has a rectangle, which would otherwise catch the pointer.
    if (!hwnd || !::IsWindowVisible(hwnd))
        return false;
    POINT pt;
    if (!PointerAt(pt))
        return false;
    CRect rc;
    ::GetWindowRect(hwnd, &rc);
    return rc.PtInRect(pt);
}

void CContactSearchBar::HideDropDownIfMouseOutside()
{
    CContactSearchDropDown* drop = SearchDropDown();
    if (!drop || !drop->Showing() || drop->RowMenuOpen())
        return;
    if (CursorIn(m_edit.GetSafeHwnd()) || CursorIn(drop->GetSafeHwnd()))
        return;
    // KeepRect gets the bar's rectangle and changes it in place. By default it empties it, so the
    // pointer over the bar but beside the edit does not keep the drop-down open.
    CRect keep;
    GetWindowRect(&keep);
    KeepRect(keep);
    POINT pt;
    if (!keep.IsRectEmpty() && PointerAt(pt) && keep.PtInRect(pt))
        return;
    drop->HideDropDown();
}

void CContactSearchBar::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CWnd::OnActivate(state, other, minimized);
    HideDropDownIfMouseOutside();
}

LRESULT CContactSearchBar::OnPopupClose(WPARAM, LPARAM)
{
    HideDropDownIfMouseOutside();
    return 0;
}

LRESULT CContactSearchBar::OnEditNotify(WPARAM wParam, LPARAM)
{
    if (wParam == VK_RETURN) {
        EditEnter();
    } else if (wParam == WM_LBUTTONDOWN) {
        // A click into an edit that still has text brings back a closed drop-down by asking again
        // after the usual wait.
        if (IsWindowVisible() && SearchDropDown() && SearchDropDown()->GetSafeHwnd() && !DropDownVisible() &&
            !CurrentSearchText().empty() && CursorIn(m_edit.GetSafeHwnd()))
            StartWait();
    }
    return 0;
}

BOOL CContactSearchBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // An edit sends both notifications for one change. Both are taken, but only EN_UPDATE acts, so
    // a keystroke starts one wait.
    if (LOWORD(wParam) == kSearchBarEditId && (HIWORD(wParam) == EN_UPDATE || HIWORD(wParam) == EN_CHANGE)) {
        if (HIWORD(wParam) == EN_UPDATE)
            OnEditUpdate();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// False lets Enter go on to the edit.
bool CContactSearchBar::EnterKey()
{
    if (!DropDownVisible())
        return false;
    SearchDropDown()->EnterRow();
    return true;
}

BOOL CContactSearchBar::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN) {
        // The arrows are taken only while the drop-down shows; otherwise they move the caret as
        // usual.
        if (DropDownVisible() && (msg->wParam == VK_DOWN || msg->wParam == VK_UP)) {
            if (msg->wParam == VK_DOWN)
                SearchDropDown()->NextRow();
            else
                SearchDropDown()->PreviousRow();
            return TRUE;
        }
        if (msg->wParam == VK_RETURN && EnterKey())
            return TRUE;
    }
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}
