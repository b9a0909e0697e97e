/*
 * Lists call sessions as rows with a direction image, area, name, detail text and up to three
 * buttons, and posts clicks on them to a notify window. CSCallSessionRows holds the row records
 * and works out boxes, offered buttons, counted seconds and selection without a window.
 * CSCallSessionListCtrl wraps it: a change goes into the row, ConfigureAllListRect lays the rows
 * out again where boxes or buttons depend on it, SyncButtons carries the result to the button
 * objects and tips, and OnPaint draws from the stored boxes. Rows and their buttons are held apart
 * and joined by row id, so both have to be added and removed together.
 */
#include "SCallSessionList.h"

#include "win/module.h"

#include <algorithm>

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kRowFill = RGB(244, 232, 176);
constexpr COLORREF kRowFrame = RGB(245, 200, 146);
// One window timer serves the whole list; which rows count is decided by their bTimer flag.
constexpr UINT_PTR kTimerId = 1;

// Takes back what an earlier layout offered. It has to run before Offer, or a button from the
// previous action would stay beside the new ones.
void ClearOffers(tagSCallSessionItem& row)
{
    for (int b = 0; b < 3; ++b) {
        row.bOffered[b] = false;
        row.rcButton[b].SetRectEmpty();
        row.strTip[b].Empty();
    }
}

// The slot stored here is used three times: for placing the button, as the paint test in DrawItem
// and as the tip's area.
void Offer(tagSCallSessionItem& row, int button, const CRect& slot, const wchar_t* tip)
{
    row.bOffered[button] = true;
    row.rcButton[button] = slot;
    row.strTip[button] = tip;
}

// Only rows of these two directions get an image and buttons.
bool KnownDirection(const tagSCallSessionItem& row)
{
    return row.nDirect == eSLDirectOut || row.nDirect == eSLDirectIn;
}

} // namespace

// Looks the bitmap up in the module that contains this very function, so the id is found in this
// library's resources even when another module is the running program. If that module has no such
// bitmap, LoadBitmapEx gets the id instead.
BOOL PlexonLoadBitmap(CBitmapEx& bitmap, UINT id)
{
    const HMODULE own = vl::ModuleOfAddress(reinterpret_cast<const void*>(&PlexonLoadBitmap));
    if (HBITMAP picture = own ? ::LoadBitmapW(own, MAKEINTRESOURCEW(id)) : nullptr) {
        return bitmap.Attach(picture);
    }
    return bitmap.LoadBitmapEx(id);
}

// Cuts a strip of three equal pictures with one pixel column between them. A strip 71 wide gives w
// = (71 - 2) / 3 = 23, with the pictures starting at x = 0, 24 and 48. On a failed load the old
// sizes and source boxes stay.
BOOL CSCallSessionListButton::LoadOwnStateImages(UINT id)
{
    if (!PlexonLoadBitmap(m_image, id))
        return FALSE;
    const int w = (m_image.Width() - 2) / 3, h = m_image.Height();
    m_nImageWidth = w;
    m_nImageHeight = h;
    for (int i = 0; i < 3; ++i)
        m_rcSource[i].SetRect(i * (w + 1), 0, i * (w + 1) + w, h);
    return TRUE;
}

// ---- the rows ------------------------------------------------------------------------------------

CString CSCallSessionRows::FormatTime(UINT seconds)
{
    // Minutes are not folded into hours: 65 gives "01:05" and 3600 gives "60:00". The width of two
    // is a minimum, so 6000 seconds show as "100:00".
    CString text;
    text.Format(L"%02d:%02d", int(seconds / 60), int(seconds % 60));
    return text;
}

// Numbering starts over, so ids and command numbers handed out before will be given to new rows.
// Whatever is keyed by them, such as tips and buttons, has to be dropped at the same time.
void CSCallSessionRows::Reset()
{
    m_rows.clear();
    m_nLast = -1;
    m_nNextCmd = kFirstCommand;
    m_nNextId = 0;
}

// Returns the new row's id, or -1 for a direction other than 0 or 1 or for an empty name; a
// refused row uses up no id and no command. Ids count upwards and are not reused after Remove, so
// they are not positions in the list.
int CSCallSessionRows::Insert(int direct, const CString& area, const CString& name, const CString& detail, int action)
{
    if ((direct != 0 && direct != 1) || name.IsEmpty())
        return -1;
    tagSCallSessionItem row;
    row.nId = m_nNextId++;
    row.nAction = action;
    row.nDirect = direct;
    row.strArea = area;
    row.strName = name;
    row.strDetail = detail;
    // Three commands in a row belong to one session: the first row gets kFirstCommand to
    // kFirstCommand + 2, the second starts at kFirstCommand + 3. FindByCommand turns them back
    // into row and button.
    row.uCmd[eSLBtnAnswer] = m_nNextCmd++;
    row.uCmd[eSLBtnHangUp] = m_nNextCmd++;
    row.uCmd[eSLBtnResume] = m_nNextCmd++;
    m_rows.push_back(row);
    return row.nId;
}

bool CSCallSessionRows::Remove(int id)
{
    const size_t before = m_rows.size();
    m_rows.remove_if([id](const tagSCallSessionItem& r) { return r.nId == id; });
    return m_rows.size() != before;
}

// The pointer refers to the stored record and is good until that row is removed or the list is
// reset; adding or removing other rows does not move it.
tagSCallSessionItem* CSCallSessionRows::Find(int id)
{
    if (id < 0)
        return nullptr;
    for (auto& r : m_rows)
        if (r.nId == id)
            return &r;
    return nullptr;
}

// Takes a position from the top, as HitRow returns it, not a row id. The two differ as soon as an
// earlier row has been removed.
tagSCallSessionItem* CSCallSessionRows::At(int index)
{
    if (index < 0)
        return nullptr;
    for (auto& r : m_rows)
        if (index-- == 0)
            return &r;
    return nullptr;
}

// The button index is written only when a row is found, and the caller may pass null if it does
// not need it.
tagSCallSessionItem* CSCallSessionRows::FindByCommand(UINT cmd, int* button)
{
    for (auto& r : m_rows)
        for (int b : {eSLBtnAnswer, eSLBtnResume, eSLBtnHangUp})
            if (r.uCmd[b] == cmd) {
                if (button)
                    *button = b;
                return &r;
            }
    return nullptr;
}

// Places rows from the top down and decides from direction and action which buttons each one
// offers. It touches only the records; SyncButtons must follow before buttons and tips agree with
// them.
void CSCallSessionRows::Layout(const CRect& client)
{
    const int L = client.left, R = client.right, B = client.bottom;
    int y = client.top + kTop;
    int index = 0;
    m_nLast = -1;
    for (auto& row : m_rows) {
        // A row that starts above the bottom edge is still laid out, even if it is cut off. Rows
        // after the break keep the boxes of an earlier layout, so users of the boxes have to stop
        // at m_nLast.
        if (y >= B)
            break;
        row.rcItem.SetRect(L, y, R, y + kRowHeight);
        row.rcImage.SetRect(L, y + 4, L + 30, y + 24);
        row.rcArea.SetRect(L + 30, y + 6, L + 100, y + 21);
        row.rcName.SetRect(L + 100, y + 6, L + 180, y + 21);
        row.rcDetail.SetRect(L + 180, y + 6, L + 250, y + 21);
        // Answer and resume share the middle slot, since no state offers both. It lies inside the
        // detail box, 217 to 240 against 180 to 250, while the right slot is measured from the
        // right edge and moves with the width.
        const CRect middle(L + 217, y + 4, L + 240, y + 24);
        const CRect right(R - 33, y + 4, R - 10, y + 24);
        const bool known = KnownDirection(row);
        row.bToolsKept = false;
        if (known && (row.nAction == eSLActionNew || row.nAction == eSLActionHangUpOnly)) {
            ClearOffers(row);
            row.bDetailShown = true;
            // Only a new incoming call can be answered. A new outgoing call, or one that allows
            // hanging up only, gets the right-hand button alone.
            if (row.nDirect == eSLDirectIn && row.nAction == eSLActionNew) {
                Offer(row, eSLBtnAnswer, middle, L"接听来电");
                Offer(row, eSLBtnHangUp, right, L"拒绝来电");
            } else {
                Offer(row, eSLBtnHangUp, right, L"挂断通话");
            }
        } else if (known && row.nAction == eSLActionHeld) {
            ClearOffers(row);
            row.bDetailShown = true;
            Offer(row, eSLBtnResume, middle, L"解除保持");
            Offer(row, eSLBtnHangUp, right, L"挂断通话");
        } else if (known && row.nAction == eSLActionNoTools) {
            ClearOffers(row);
            row.bDetailShown = false;
        } else {
            // No rule for it: nothing painted, the tips stay as they were.
            row.bDetailShown = false;
            // Tells SyncButtons to leave the registered tips alone. The loop below empties the
            // boxes but, unlike ClearOffers, not the tip texts.
            row.bToolsKept = true;
            for (int b = 0; b < 3; ++b) {
                row.bOffered[b] = false;
                row.rcButton[b].SetRectEmpty();
            }
        }
        // Ends as the position of the last row placed, or -1 if there was no room or no row.
        m_nLast = index++;
        y += kRowStep;
    }
}

// Returns a position for At, or -1 when the point is on no row. The check against m_nLast keeps
// outdated boxes of rows below the visible part from being hit.
int CSCallSessionRows::HitRow(CPoint pt) const
{
    int index = 0;
    for (const auto& r : m_rows) {
        if (index > m_nLast)
            break;
        if (r.rcItem.PtInRect(pt))
            return index;
        ++index;
    }
    return -1;
}

// Adds one second to the counting rows and rewrites their detail text, so a detail set by hand
// lasts only until the next tick on such a row. The ids are returned because this class has no
// window to repaint.
std::vector<int> CSCallSessionRows::Tick()
{
    std::vector<int> changed;
    for (auto& r : m_rows)
        if (r.bTimer) {
            ++r.uSeconds;
            r.strDetail = FormatTime(r.uSeconds);
            changed.push_back(r.nId);
        }
    return changed;
}

int CSCallSessionRows::TimerRows() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const auto& r) { return r.bTimer; }));
}

int CSCallSessionRows::SelectNext(std::vector<int>* changed)
{
    return Select(true, changed);
}

int CSCallSessionRows::SelectPrevious(std::vector<int>* changed)
{
    return Select(false, changed);
}

// Moves the selection by one and wraps at both ends. With three rows, next from position 2 gives
// (2 + 1) % 3 = 0, and previous from 0 gives (0 + 3 - 1) % 3 = 2. With nothing selected, next
// starts at the first row and previous at the last.
int CSCallSessionRows::Select(bool next, std::vector<int>* changed)
{
    if (m_rows.empty())
        return -1;
    std::vector<tagSCallSessionItem*> rows;
    for (auto& r : m_rows)
        rows.push_back(&r);
    const int n = int(rows.size());
    int current = -1;
    for (int i = 0; i < n; ++i)
        if (rows[size_t(i)]->uState & eSLRowSelected) {
            current = i;
            break;
        }
    int target;
    if (current < 0)
        target = next ? 0 : n - 1;
    else
        target = next ? (current + 1) % n : (current + n - 1) % n;
    // With a single selected row the target is the row itself: nothing changes and nothing is
    // reported, but its id is still returned.
    if (target != current) {
        if (current >= 0) {
            rows[size_t(current)]->uState &= ~UINT(eSLRowSelected);
            if (changed)
                changed->push_back(rows[size_t(current)]->nId);
        }
        rows[size_t(target)]->uState |= eSLRowSelected;
        if (changed)
            changed->push_back(rows[size_t(target)]->nId);
    }
    return rows[size_t(target)]->nId;
}

// ---- the window ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSCallSessionListCtrl, CWnd)

BEGIN_MESSAGE_MAP(CSCallSessionListCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CSCallSessionListCtrl::CSCallSessionListCtrl()
{
    LOGFONTW lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"宋体");
    m_font.CreateFontIndirect(&lf);
}

CSCallSessionListCtrl::~CSCallSessionListCtrl()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    // Runs while the window still exists, so that the tips can be taken out of the tip control by
    // their command numbers.
    Reset();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CSCallSessionListCtrl::CreateCtrl(DWORD style, const RECT& rect, CWnd* parent, UINT id, void*)
{
    // Double clicks on rows are notices of their own.
    return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW), L"", style, rect, parent, id);
}

int CSCallSessionListCtrl::OnCreate(LPCREATESTRUCT cs)
{
    // Returning -1 makes the window's creation fail. The tip control is made only after the base
    // has succeeded, which is why other methods test its handle before using it.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    EnableToolTips(TRUE);
    m_tip.Create(this);
    m_tip.Activate(TRUE);
    return 0;
}

// The direction picture is loaded at once, but for the buttons only the ids are noted. InsertItem
// loads them per row, so rows already in the list keep the images they have; call this before
// filling the list.
void CSCallSessionListCtrl::LoadListCtrlBitmap(int directId, int answerId, int hangupId, int resumeId)
{
    PlexonLoadBitmap(m_bmpDirect, UINT(directId));
    m_uButtonImage[eSLBtnAnswer] = UINT(answerId);
    m_uButtonImage[eSLBtnHangUp] = UINT(hangupId);
    m_uButtonImage[eSLBtnResume] = UINT(resumeId);
}

// Returns the row's array of three, indexed by the eSLBtn values, or null if the id has none. The
// list keeps ownership.
CSCallSessionListButton* CSCallSessionListCtrl::Buttons(int id)
{
    for (auto& [rowId, buttons] : m_buttons)
        if (rowId == id)
            return buttons.get();
    return nullptr;
}

// Empties the list under the lock that OnPaint also takes. The tips go first because their command
// numbers are known only from the rows. A running timer is left to OnTick, which stops it when it
// finds no rows.
void CSCallSessionListCtrl::Reset()
{
    std::lock_guard l(m_lock);
    if (m_tip.GetSafeHwnd())
        for (auto& row : m_rows.Rows())
            for (UINT cmd : row.uCmd)
                m_tip.DelTool(this, cmd);
    m_rows.Reset();
    m_buttons.clear();
}

int CSCallSessionListCtrl::InsertItem(int direct, CString area, CString name, CString detail, int action)
{
    const int id = m_rows.Insert(direct, area, name, detail, action);
    if (id < 0)
        return -1;
    tagSCallSessionItem* row = m_rows.Find(id);
    std::unique_ptr<CSCallSessionListButton[]> buttons(new CSCallSessionListButton[3]);
    for (int b = 0; b < 3; ++b) {
        // The handle may still be null when rows are added before the window is created;
        // SyncButtons sets it again at each layout.
        buttons[b].m_hHost = GetSafeHwnd();
        buttons[b].m_nCommand = row->uCmd[b];
        if (m_uButtonImage[b])
            buttons[b].LoadOwnStateImages(m_uButtonImage[b]);
    }
    m_buttons.emplace_back(id, std::move(buttons));
    ConfigureAllListRect();
    if (GetSafeHwnd())
        Invalidate(FALSE);
    return id;
}

void CSCallSessionListCtrl::DropButtons(int id)
{
    m_buttons.remove_if([id](const auto& entry) { return entry.first == id; });
}

BOOL CSCallSessionListCtrl::RemoveItem(int id)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    if (!row)
        return FALSE;
    // Has to come before Remove, which destroys the row and with it the command numbers needed
    // here.
    if (m_tip.GetSafeHwnd())
        for (UINT cmd : row->uCmd)
            m_tip.DelTool(this, cmd);
    m_rows.Remove(id);
    DropButtons(id);
    // The removed row may have been the last one counting, so this can only be judged once it is
    // gone.
    StopTimerIfIdle();
    if (GetSafeHwnd())
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    return TRUE;
}

BOOL CSCallSessionListCtrl::SetItemData(int id, void* data)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    if (!row)
        return FALSE;
    row->pData = data;
    return TRUE;
}

void* CSCallSessionListCtrl::GetItemData(int id)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    return row ? row->pData : nullptr;
}

CString CSCallSessionListCtrl::GetDetailText(int id)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    return row ? row->strDetail : CString();
}

BOOL CSCallSessionListCtrl::UpdateIOTypeByIndex(int id, int direct)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    if (!row)
        return FALSE;
    // Direction decides the offered buttons as well as the image, hence the full layout. Unlike
    // Insert this takes any value; one that is neither in nor out leaves the row without image and
    // buttons.
    row->nDirect = direct;
    ConfigureAllListRect();
    RepaintRow(id);
    return TRUE;
}

BOOL CSCallSessionListCtrl::UpdateAreaAndNameTipByIndex(int id, CString area, CString name)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    if (!row)
        return FALSE;
    row->strArea = area;
    row->strName = name;
    RepaintRect(row->rcArea);
    RepaintRect(row->rcName);
    return TRUE;
}

BOOL CSCallSessionListCtrl::UpdateDetailTipByIndex(int id, CString detail)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    if (!row)
        return FALSE;
    row->strDetail = detail;
    RepaintRect(row->rcDetail);
    return TRUE;
}

BOOL CSCallSessionListCtrl::UpdateItemActionProcessByIndex(int id, int action)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    if (!row)
        return FALSE;
    row->nAction = action;
    ConfigureAllListRect();
    RepaintRow(id);
    // A session in this state no longer counts, and Layout hides its detail text. The seconds
    // reached stay in the row.
    if (action == eSLActionNoTools) {
        row->bTimer = FALSE;
        StopTimerIfIdle();
    }
    return TRUE;
}

// Starts counting up from the given value, which is shown at once: 65 shows "01:05", and the first
// tick makes it "01:06".
BOOL CSCallSessionListCtrl::StartItemTimerByIndex(int id, UINT seconds)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    if (!row)
        return FALSE;
    row->uSeconds = seconds;
    row->bTimer = TRUE;
    row->strDetail = CSCallSessionRows::FormatTime(seconds);
    RepaintRect(row->rcDetail);
    if (GetSafeHwnd()) {
        // The timer is set anew so that the first tick comes a full second after the start value
        // was shown.
        KillTimer(kTimerId);
        SetTimer(kTimerId, 1000, nullptr);
    }
    m_bTimer = true;
    return TRUE;
}

// The seconds passed in replace the counted ones, so the caller decides the final time shown.
BOOL CSCallSessionListCtrl::StopItemTimerByIndex(int id, UINT seconds)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    if (!row)
        return FALSE;
    row->uSeconds = seconds;
    row->bTimer = FALSE;
    row->strDetail = CSCallSessionRows::FormatTime(seconds);
    RepaintRect(row->rcDetail);
    // Must follow the clearing of bTimer, or this row would still be counted as running.
    StopTimerIfIdle();
    return TRUE;
}

BOOL CSCallSessionListCtrl::CheckItemNeedTimerFlag(int id)
{
    tagSCallSessionItem* row = m_rows.Find(id);
    return row ? row->bTimer : FALSE;
}

void CSCallSessionListCtrl::StopTimerIfIdle()
{
    if (m_rows.TimerRows() == 0) {
        if (GetSafeHwnd())
            KillTimer(kTimerId);
        m_bTimer = false;
    }
}

void CSCallSessionListCtrl::OnTimer(UINT_PTR id)
{
    if (id == kTimerId)
        OnTick();
    CWnd::OnTimer(id);
}

void CSCallSessionListCtrl::OnTick()
{
    if (m_rows.Count() == 0) {
        if (GetSafeHwnd())
            KillTimer(kTimerId);
        m_bTimer = false;
        return;
    }
    // Tick hands out ids rather than pointers, so each row is looked up again and only its time
    // box is repainted.
    for (int id : m_rows.Tick())
        if (tagSCallSessionItem* row = m_rows.Find(id))
            RepaintRect(row->rcDetail);
    StopTimerIfIdle();
}

void CSCallSessionListCtrl::RepaintRect(const CRect& rect)
{
    // Rows that were never laid out have empty boxes and are passed over. Erasing is not asked
    // for, since OnPaint fills the background itself.
    if (GetSafeHwnd() && !rect.IsRectEmpty())
        InvalidateRect(&rect, FALSE);
}

void CSCallSessionListCtrl::RepaintRow(int id)
{
    if (tagSCallSessionItem* row = m_rows.Find(id))
        RepaintRect(row->rcItem);
}

// Brings buttons and tips into line with the boxes Layout has stored. It is called only for rows
// the current layout has reached.
void CSCallSessionListCtrl::SyncButtons(tagSCallSessionItem& row)
{
    CSCallSessionListButton* buttons = Buttons(row.nId);
    if (!buttons)
        return;
    for (int b = 0; b < 3; ++b) {
        buttons[b].m_hHost = GetSafeHwnd();
        buttons[b].MoveTo(row.rcButton[b]);
        if (!m_tip.GetSafeHwnd() || row.bToolsKept)
            continue;
        // The tool is removed and added again so that its area and text follow the layout. A
        // button no longer offered just loses its tip.
        m_tip.DelTool(this, row.uCmd[b]);
        if (row.bOffered[b])
            m_tip.AddTool(this, LPCWSTR(row.strTip[b]), &row.rcButton[b], row.uCmd[b]);
    }
}

void CSCallSessionListCtrl::ConfigureAllListRect()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // With no client height the last layout is kept instead of being replaced by one without rows.
    if (client.Height() <= 0)
        return;
    m_rows.Layout(client);
    int index = 0;
    for (auto& row : m_rows.Rows()) {
        // The count is compared before it is raised: with a last position of 1, rows 0 and 1 pass
        // and the third ends the loop. With -1 it ends at the first row.
        if (index++ > m_rows.LastLaidOut())
            break;
        SyncButtons(row);
    }
}

void CSCallSessionListCtrl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    ConfigureAllListRect();
}

// Draws into the kept bitmap and copies only the clip box to the screen. Boxes that merely touch
// the clip are drawn whole and may spill over it in the bitmap; this does not show, because a
// later paint fills its own clip before drawing and copying.
void CSCallSessionListCtrl::OnPaint()
{
    CPaintDC paint(this);
    std::lock_guard l(m_lock);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    // The off-screen picture lives as long as the list keeps its size: a tick repaints
    // small boxes every second and should not make a page-sized bitmap each time.
    const CSize size(std::max(1, client.Width()), std::max(1, client.Height()));
    if (!m_bmpBuffer.GetSafeHandle() || size != m_szBuffer) {
        m_bmpBuffer.DeleteObject();
        m_bmpBuffer.CreateCompatibleBitmap(&paint, size.cx, size.cy);
        m_szBuffer = size;
    }
    CBitmap* old = mem.SelectObject(&m_bmpBuffer);
    // Only what the update region holds is drawn again: a tick touches the time boxes alone.
    CRect clip(paint.m_ps.rcPaint);
    if (clip.IsRectEmpty())
        clip = client;
    mem.FillSolidRect(&clip, m_crBkgnd);
    int index = 0;
    for (auto& row : m_rows.Rows()) {
        if (index++ > m_rows.LastLaidOut())
            break;
        DrawItem(&mem, row, clip);
    }
    paint.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &mem, clip.left, clip.top, SRCCOPY);
    // The bitmap outlives this DC and cannot be deleted while selected into one, so it has to be
    // released before the DC goes.
    mem.SelectObject(old);
}

// Draws from back to front: highlight, direction image, texts, then buttons, which therefore come
// over the detail text where the boxes overlap. Parts outside the clip are skipped.
void CSCallSessionListCtrl::DrawItem(CDC* dc, tagSCallSessionItem& row, const CRect& clip)
{
    CRect common;
    auto visible = [&](const CRect& r) { return common.IntersectRect(&r, &clip) != FALSE; };
    if (!visible(row.rcItem))
        return;
    if (row.uState & (eSLRowHover | eSLRowSelected)) {
        CRect frame(row.rcItem.left + 5, row.rcItem.top, row.rcItem.right - 5, row.rcItem.bottom);
        CPen pen(PS_SOLID, 1, kRowFrame);
        CBrush brush(kRowFill);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->RoundRect(&frame, CPoint(5, 5));
        // Pen and brush are locals and must be out of the DC before they are destroyed at the end
        // of this block.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
    const bool known = KnownDirection(row);
    if (m_bmpDirect.GetSafeHandle() && known && visible(row.rcImage)) {
        // The bitmap holds two pictures side by side with one pixel column between them, outgoing
        // first. A width of 41 would give w = 20 and start the second picture at x = 21.
        const int w = (m_bmpDirect.Width() - 1) / 2, h = m_bmpDirect.Height();
        const int x = row.rcImage.left + (row.rcImage.Width() - w) / 2;
        const int y = row.rcImage.top + (row.rcImage.Height() - h) / 2;
        m_bmpDirect.DrawTransparent(dc, x, y, row.nDirect == eSLDirectOut ? 0 : w + 1, 0, w, h, kKey);
    }
    CFont* oldFont = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    dc->SetTextColor(RGB(0, 0, 0));
    if (visible(row.rcArea))
        dc->DrawText(row.strArea, &row.rcArea, format);
    if (visible(row.rcName))
        dc->DrawText(row.strName, &row.rcName, format);
    if (row.bDetailShown && visible(row.rcDetail)) {
        dc->SetTextColor(m_crDetail);
        dc->DrawText(row.strDetail, &row.rcDetail, format);
    }
    dc->SelectObject(oldFont);
    if (CSCallSessionListButton* buttons = Buttons(row.nId))
        for (int b : {eSLBtnAnswer, eSLBtnResume, eSLBtnHangUp})
            if (row.bOffered[b] && visible(row.rcButton[b]))
                buttons[b].Draw(dc);
}

void CSCallSessionListCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // A non-null m_pTrack means that leave tracking is armed. Windows reports leaving once per
    // request, so OnMouseLeave frees it and the next move arms it again.
    if (!m_pTrack) {
        m_pTrack = new TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        ::TrackMouseEvent(m_pTrack);
    }
    const int hit = m_rows.HitRow(point);
    int index = 0;
    for (auto& row : m_rows.Rows()) {
        // Over empty space hit is -1 and matches no row, so the old highlight is cleared as well.
        // Only rows whose state changes are repainted.
        const bool over = index++ == hit;
        const bool was = (row.uState & eSLRowHover) != 0;
        if (over != was) {
            row.uState = over ? (row.uState | eSLRowHover) : (row.uState & ~UINT(eSLRowHover));
            RepaintRect(row.rcItem);
        }
    }
    CWnd::OnMouseMove(flags, point);
}

void CSCallSessionListCtrl::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    for (auto& row : m_rows.Rows())
        if (row.uState & eSLRowHover) {
            row.uState &= ~UINT(eSLRowHover);
            RepaintRect(row.rcItem);
            // OnMouseMove keeps at most one row highlighted, so the search can end here.
            break;
        }
}

// Makes the row under the point the only selected one; a click on empty space clears the
// selection. A right click also sends a notice, after the selection has moved.
void CSCallSessionListCtrl::SelectAt(CPoint point, bool right)
{
    const int hit = m_rows.HitRow(point);
    int index = 0;
    for (auto& row : m_rows.Rows()) {
        const bool target = index++ == hit;
        const bool was = (row.uState & eSLRowSelected) != 0;
        if (target && !was) {
            row.uState |= eSLRowSelected;
            RepaintRect(row.rcItem);
        } else if (!target && was) {
            row.uState &= ~UINT(eSLRowSelected);
            RepaintRect(row.rcItem);
        }
    }
    if (right && hit >= 0) {
        tagSCallSessionItem* row = m_rows.At(hit);
        RepaintRect(row->rcItem);
        Notify(*row, eSLRightClick);
    }
}

void CSCallSessionListCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    SelectAt(point, false);
    CWnd::OnLButtonDown(flags, point);
}

void CSCallSessionListCtrl::OnRButtonDown(UINT flags, CPoint point)
{
    SelectAt(point, true);
    CWnd::OnRButtonDown(flags, point);
}

void CSCallSessionListCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    const int hit = m_rows.HitRow(point);
    if (hit >= 0)
        Notify(*m_rows.At(hit), eSLDoubleClick);
    CWnd::OnLButtonDblClk(flags, point);
}

// Posts to the notify window, or to the parent if none is set or it no longer exists. The high
// word of wParam carries the row id and the low word the code, so row 3 gives 0x30000 plus the
// code. lParam is the row's data pointer as it was when posting; the row itself may be gone when
// the message is handled.
void CSCallSessionListCtrl::Notify(tagSCallSessionItem& row, int code)
{
    HWND target = (m_hNotify && ::IsWindow(m_hNotify)) ? m_hNotify : ::GetParent(GetSafeHwnd());
    if (target)
        ::PostMessageW(target, WM_SESSIONLIST_NOTIFY, WPARAM((UINT(row.nId) << 16) | UINT(code)),
                       reinterpret_cast<LPARAM>(row.pData));
}

BOOL CSCallSessionListCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT cmd = LOWORD(wParam);
    if (cmd >= CSCallSessionRows::kFirstCommand && cmd <= CSCallSessionRows::kLastCommand) {
        int button = -1;
        if (tagSCallSessionItem* row = m_rows.FindByCommand(cmd, &button))
            Notify(*row, button == eSLBtnAnswer ? eSLAnswer : button == eSLBtnResume ? eSLResume : eSLHangUp);
        // Commands of the button range end here even when no row owns them any more, as after a
        // removal between click and command.
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// Lets the owner pass on keys while the focus is elsewhere. Only the down and up arrow keys act;
// they move the selection but send no notice.
void CSCallSessionListCtrl::RelayEvent(MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return;
    std::vector<int> changed;
    if (msg->wParam == VK_DOWN)
        m_rows.SelectNext(&changed);
    else if (msg->wParam == VK_UP)
        m_rows.SelectPrevious(&changed);
    // Holds the row that lost the selection and the one that gained it, or nothing for other keys.
    for (int id : changed)
        RepaintRow(id);
}

// Shows each message to the offered buttons and then to the tip control before normal handling.
// What the buttons do with it does not stop it: the message goes on to the base class in either
// case.
BOOL CSCallSessionListCtrl::PreTranslateMessage(MSG* msg)
{
    if (m_rows.Count() > 0) {
        for (auto& row : m_rows.Rows())
            if (CSCallSessionListButton* buttons = Buttons(row.nId))
                for (int b : {eSLBtnAnswer, eSLBtnHangUp, eSLBtnResume})
                    if (row.bOffered[b])
                        buttons[b].HandleMouseMessage(msg);
        if (m_tip.GetSafeHwnd())
            m_tip.RelayEvent(msg);
    }
    return CWnd::PreTranslateMessage(msg);
}
