/*
 * Implements a check box and a radio button that are painted and operated entirely by their own
 * code on top of an owner-drawn Windows button. Both keep the check state in a member, change it
 * on mouse release or on releasing the space bar, and send BN_CLICKED to the parent themselves.
 * Painting goes through one shared routine, which lays down the background, the caption and then a
 * mark cut from an image strip. The background is either a solid colour or pixels captured
 * earlier, so a capture has to come before the paint that uses it.
 */
#include "CheckBoxEx.h"

#include "ButtonBase.h"
#include "ControlFrame.h"

#include "mfc/memdc.h"

#include <algorithm>

namespace {

// The value of BS_OWNERDRAW. OR-ing it in is enough for the automatic types: 0x3 (check box) and
// 0x9 (radio button) both become 0xB.
constexpr UINT kOwnerDrawBits = 0xB;

void MakeOwnerDrawn(HWND hwnd)
{
    ::SetWindowLongW(hwnd, GWL_STYLE, ::GetWindowLongW(hwnd, GWL_STYLE) | LONG(kOwnerDrawBits));
}

// BS_VCENTER is BS_TOP and BS_BOTTOM together, and BS_CENTER is BS_LEFT and BS_RIGHT together.
// Comparing after the mask is therefore needed: testing a single bit would take a centred button
// for a top-aligned or right-aligned one.
bool TopAligned(DWORD style) { return (style & BS_VCENTER) == BS_TOP; }
bool BottomAligned(DWORD style) { return (style & BS_VCENTER) == BS_BOTTOM; }
bool RightAligned(DWORD style) { return (style & BS_CENTER) == BS_RIGHT; }

// In a 20 pixel high control a 12 pixel mark starts at 0 + (20 - 12) / 2 - 1 = 3 when centred, at
// 1 when top-aligned and at 5 when bottom-aligned. The last case ignores markHeight; with 12
// pixels it leaves 3 free below, the same gap the bottom-aligned caption gets in DrawFace.
int MarkTop(const CRect& r, DWORD style, int markHeight)
{
    if (TopAligned(style))
        return r.top + 1;
    if (BottomAligned(style))
        return r.bottom - 15;
    return r.top + (r.Height() - markHeight) / 2 - 1;
}

// This font is only the fallback: DrawFace replaces it with the window's own font when WM_GETFONT
// returns one.
void CreateCaptionFont(CFont& font)
{
    font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

// The mouse and key handlers that decide a click do not leave it to the Windows button, so the
// notification is built here. SendMessage returns only after the parent has handled it, which
// means the parent's handler sees the control in whatever state it has at the call.
void SendClicked(CWnd* wnd)
{
    HWND parent = ::GetParent(wnd->GetSafeHwnd());
    if (parent)
        ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(wnd->GetDlgCtrlID(), BN_CLICKED),
                       reinterpret_cast<LPARAM>(wnd->GetSafeHwnd()));
}

} // namespace

// --- what both share ------------------------------------------------------------------------------

CMarkButtonCore::~CMarkButtonCore() = default;

// Disabled is tested first and hides hover; any non-zero state then counts as checked. Enabled,
// only 0 and 1 have a mark: a state of 2 gives -1, and DrawFace draws no mark for it.
int CMarkButtonCore::MarkIndex(int check, bool hover, bool disabled)
{
    if (disabled)
        return check != 0 ? eMarkDisabledChecked : eMarkDisabledUnchecked;
    if (check == 1)
        return hover ? eMarkCheckedHover : eMarkChecked;
    if (check == 0)
        return hover ? eMarkUncheckedHover : eMarkUnchecked;
    return -1;
}

// The flag is raised only when pixels were really saved, and a failed attempt does not lower it.
// DrawFace therefore checks both the flag and the saved picture.
void CMarkButtonCore::Capture(CDC* from, int x, int y, int w, int h)
{
    m_capture.Take(from, CSize(w, h), CPoint(x, y));
    if (m_capture.Saved())
        m_bCaptured = TRUE;
}

// Callers pass the result of the load as the first argument, so the new image is already in
// m_bmpStrip when its size is read here. After a failed load the mark rectangles stay as they
// were.
void CMarkButtonCore::LoadStrip(BOOL loaded, int count, int separator)
{
    if (!loaded || !m_bmpStrip.GetSafeHandle())
        return;
    CutStrip(m_bmpStrip.Width(), m_bmpStrip.Height(), count, separator, m_rcMark, kMarks);
}

// Paints the whole control in a fixed order: background, caption, focus frame, mark. The mark
// comes last so that it lies over the rest. The caller supplies the state and the mark position;
// recordImage, if given, replaces the control's own strip, and recordRects must then be the cells
// of that image.
void CMarkButtonCore::DrawFace(CWnd* wnd, CDC* target, const CRect& r, UINT itemState, bool useCapture,
                               COLORREF bkgnd, COLORREF text, COLORREF shadow, CFont& font, int check,
                               bool hover, const CRect& mark, CBitmapEx* recordImage, const CRect* recordRects,
                               bool focusRect)
{
    if (!target || r.IsRectEmpty())
        return;
    const DWORD style = wnd->GetStyle();
    CMemDC mem(target, r);
    // Saved here and restored at the end, so that neither the member font nor the window's font is
    // still selected when the memory DC goes away.
    const int saved = mem.SaveDC();
    mem.SelectStockObject(NULL_BRUSH);
    mem.SelectObject(&font);

    // Without a usable capture even a transparent control falls back to the solid colour, so the
    // memory DC never starts with undefined pixels.
    if (useCapture && m_bCaptured && m_capture.Saved())
        m_capture.Paint(&mem, r.Size(), r.TopLeft());
    else
        mem.FillSolidRect(&r, bkgnd);

    CString caption;
    wnd->GetWindowText(caption);
    HFONT windowFont = reinterpret_cast<HFONT>(wnd->SendMessage(WM_GETFONT));
    // The font has to be selected before the caption is measured, or the text rectangle would not
    // fit the text drawn into it.
    if (windowFont)
        ::SelectObject(mem, windowFont);
    const CSize ext = caption.IsEmpty() ? CSize(0, 0) : mem.GetTextExtent(caption);
    const bool leftText = (style & BS_LEFTTEXT) != 0;
    // The marks at the left end by x 14, so a caption at 17 clears them. Right-aligned in a 100
    // pixel wide control, a 40 pixel caption starts at 100 - 40 - 5 = 55; with the mark on the
    // right it starts at 100 - 40 - 22 = 38 and ends short of the mark.
    int x = leftText ? 2 : 17;
    if (RightAligned(style))
        x = r.right - ext.cx - (leftText ? 22 : 5);
    int top = r.top + (r.Height() - ext.cy) / 2;
    if (TopAligned(style))
        top = r.top;
    else if (BottomAligned(style))
        top = r.bottom - ext.cy - 3;
    CRect t(x, top, x + ext.cx + (leftText ? 2 : 0), top + ext.cy);
    if (!caption.IsEmpty()) {
        mem.SetTextColor((itemState & ODS_DISABLED) ? shadow : text);
        mem.SetBkMode(TRANSPARENT);
        mem.DrawText(caption, &t, DT_CENTER | DT_NOPREFIX);
    }
    if (focusRect && (itemState & ODS_FOCUS)) {
        // The frame is slightly larger than the text and is cut to the control, since a caption
        // that fills the height would push it outside.
        CRect f(t.left - 1, t.top - 1, t.right + 1, t.bottom + 2);
        f.IntersectRect(&f, &r);
        mem.DrawFocusRect(&f);
    }

    const int index = MarkIndex(check, hover, (itemState & ODS_DISABLED) != 0);
    CBitmapEx* image = recordImage ? recordImage : &m_bmpStrip;
    const CRect* rects = recordImage ? recordRects : m_rcMark;
    if (index >= 0 && image->GetSafeHandle()) {
        // The cell is clipped to the image, so a strip smaller than expected is not read beyond
        // its edge, and a cell that is wholly outside draws nothing. Only the top left corner of
        // mark is used: the cell keeps its own size and is not stretched to the mark rectangle.
        CRect src = rects[index];
        src.IntersectRect(&src, CRect(0, 0, image->Width(), image->Height()));
        if (!src.IsRectEmpty()) {
            CRect dst(mark.TopLeft(), src.Size());
            image->DrawTransparent(&mem, &dst, src.left, src.top, src.Width(), src.Height(), kStripKey);
        }
    }

    mem.RestoreDC(saved);
}

// --- the check box -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCheckBoxEx, CButton)

BEGIN_MESSAGE_MAP(CCheckBoxEx, CButton)
    ON_WM_CREATE()
    ON_MESSAGE(BM_GETCHECK, OnGetCheckMessage)
    ON_MESSAGE(BM_SETCHECK, OnSetCheckMessage)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCheckBoxEx::CCheckBoxEx()
    : m_crShadow(::GetSysColor(COLOR_BTNSHADOW)), m_crBkgnd(::GetSysColor(COLOR_WINDOWFRAME))
{
    CreateCaptionFont(m_font);
}

CCheckBoxEx::~CCheckBoxEx()
{
    delete m_pTrack;
}

// For a 100 by 20 control, centred, this gives (0,3)-(14,15), or (86,3)-(100,15) with BS_LEFTTEXT.
// Repaints that invalidate only the mark use the same rectangle as DrawItem, so the two must stay
// in step.
CRect CCheckBoxEx::MarkRect(const CRect& r, DWORD style)
{
    const int left = (style & BS_LEFTTEXT) ? r.right - 14 : r.left;
    const int top = MarkTop(r, style, 12);
    return CRect(left, top, left + 14, top + 12);
}

void CCheckBoxEx::PreSubclassWindow()
{
    MakeOwnerDrawn(m_hWnd);
    m_hSkinWnd = m_hWnd;
    CButton::PreSubclassWindow();
}

int CCheckBoxEx::OnCreate(LPCREATESTRUCT cs)
{
    if (CButton::OnCreate(cs) == -1)
        return -1;
    // PreSubclassWindow does the same for windows that are attached to; setting the same bits
    // twice changes nothing.
    MakeOwnerDrawn(m_hWnd);
    m_hSkinWnd = m_hWnd;
    return 0;
}

// A push-like control is repainted whole and at once. Otherwise only the mark's rectangle is
// invalidated, which leaves the caption alone and lets the paint come later.
void CCheckBoxEx::RedrawMark()
{
    if (!GetSafeHwnd())
        return;
    if (GetStyle() & BS_PUSHLIKE) {
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    CRect m = MarkRect(rc, GetStyle());
    InvalidateRect(&m, TRUE);
}

// Sets the state from code: the parent gets no BN_CLICKED, and setting the present value again
// causes no repaint.
void CCheckBoxEx::SetCheck(int check)
{
    if (check == m_nCheck)
        return;
    m_nCheck = check;
    if (GetSafeHwnd()) {
        CRect rc;
        GetClientRect(&rc);
        CRect m = MarkRect(rc, GetStyle());
        InvalidateRect(&m, TRUE);
    }
}

// The owner-drawn button underneath keeps no check state of its own: the messages answer with ours.
LRESULT CCheckBoxEx::OnGetCheckMessage(WPARAM, LPARAM)
{
    return m_nCheck;
}

// Routes BM_SETCHECK, which CheckDlgButton also sends, to the member that painting reads.
LRESULT CCheckBoxEx::OnSetCheckMessage(WPARAM check, LPARAM)
{
    SetCheck(int(check));
    return 0;
}

void CCheckBoxEx::SetCheckStyle(int style)
{
    m_nCheckStyle = style;
    if (GetSafeHwnd()) {
        CRect rc;
        GetClientRect(&rc);
        CRect m = MarkRect(rc, GetStyle());
        InvalidateRect(&m, TRUE);
    }
}

void CCheckBoxEx::SetBold(int bold)
{
    m_nBold = bold;
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

void CCheckBoxEx::SetBkgndImage(UINT id, int count, int separator)
{
    LoadStrip(m_bmpStrip.LoadBitmapEx(id), count, separator);
}

void CCheckBoxEx::SetBkgndImage(CString path, int count, int separator)
{
    LoadStrip(m_bmpStrip.LoadBitmapEx(path.GetString()), count, separator);
}

// Captures what the parent shows under the control, so parentDC must use the parent's client
// coordinates and already hold its background. The window rectangle is mapped from screen to
// parent: with the parent's client area at (200,100) and the control at (230,150), the pixels are
// taken from (30,50).
void CCheckBoxEx::SetBkGnd(CDC* parentDC)
{
    if (!parentDC || !GetSafeHwnd())
        return;
    CRect win;
    GetWindowRect(&win);
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&win), 2);
    CRect rc;
    GetClientRect(&rc);
    Capture(parentDC, win.left, win.top, rc.Width(), rc.Height());
}

void CCheckBoxEx::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect r(dis->rcItem);
    tagCheckBoxResource* rec = RecordOf<tagCheckBoxResource>();
    // The record's image wins as soon as it holds a bitmap; otherwise the null makes DrawFace use
    // the control's own strip and cells.
    CBitmapEx* image = rec && rec->BkImageInUse.GetSafeHandle() ? &rec->BkImageInUse : nullptr;
    DrawFace(this, dc, r, dis->itemState, m_bTransparent || m_bManual, m_crBkgnd, m_crText, m_crShadow, m_font,
             m_nCheck, m_bHover != FALSE, MarkRect(r, GetStyle()), image, rec ? rec->rcState : nullptr, true);
}

// Any non-zero state, 2 included, goes to 0. It neither repaints nor notifies; both handlers that
// call it do so afterwards.
void CCheckBoxEx::Toggle()
{
    m_nCheck = m_nCheck ? 0 : 1;
}

void CCheckBoxEx::Notify()
{
    SendClicked(this);
}

// The capture makes the release arrive here even when the pointer has left the control, so that
// OnLButtonUp can end the press and decide whether it counts.
void CCheckBoxEx::OnLButtonDown(UINT, CPoint)
{
    m_bPressed = TRUE;
    SetFocus();
    SetCapture();
    RedrawMark();
}

void CCheckBoxEx::OnLButtonUp(UINT, CPoint point)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CRect rc;
    GetClientRect(&rc);
    // Only a press that began here and ends inside is a click; dragging out before letting go
    // cancels it. The state changes before the parent is told, so a handler that asks for the
    // check state gets the new one.
    if (m_bPressed && rc.PtInRect(point)) {
        Toggle();
        Notify();
    }
    m_bPressed = FALSE;
    RedrawMark();
}

// Windows sends this in place of the second button-down of a quick pair. Passing it on as a press
// makes two fast clicks toggle twice.
void CCheckBoxEx::OnLButtonDblClk(UINT flags, CPoint point)
{
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CCheckBoxEx::OnKeyDown(UINT key, UINT, UINT)
{
    // A held key repeats WM_KEYDOWN; the pressed flag lets only the first one through.
    if (key != VK_SPACE || m_bPressed)
        return;
    m_bPressed = TRUE;
    RedrawMark();
}

void CCheckBoxEx::OnKeyUp(UINT key, UINT, UINT)
{
    if (key != VK_SPACE)
        return;
    m_bPressed = FALSE;
    Toggle();
    Notify();
    RedrawMark();
}

void CCheckBoxEx::OnMouseMove(UINT flags, CPoint point)
{
    m_bHover = TRUE;
    // The tracker doubles as the mark that leaving is already being watched, so only the first
    // move after entry creates one and repaints. The control owns it and deletes it on leave or in
    // the destructor.
    if (!m_pTrack) {
        m_pTrack = TrackMouseLeave(m_hWnd);
        Invalidate(TRUE);
    }
    CButton::OnMouseMove(flags, point);
}

void CCheckBoxEx::OnMouseLeave()
{
    if (m_bHover) {
        m_bHover = FALSE;
        delete m_pTrack;
        m_pTrack = nullptr;
    }
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

BOOL CCheckBoxEx::OnEraseBkgnd(CDC* dc)
{
    // In transparent mode the first erase supplies the background picture. Once something is
    // captured, including through SetBkGnd, later erases leave it alone. Returning TRUE is enough
    // because DrawFace covers the whole control.
    if (m_bTransparent && !m_bCaptured && !m_bManual && dc) {
        CRect rc;
        GetClientRect(&rc);
        Capture(dc, 0, 0, rc.Width(), rc.Height());
    }
    return TRUE;
}

// --- the radio button ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRadioBtnEx, CButton)

BEGIN_MESSAGE_MAP(CRadioBtnEx, CButton)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_ERASEBKGND()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CRadioBtnEx::CRadioBtnEx() : m_crShadow(::GetSysColor(COLOR_BTNSHADOW))
{
    CreateCaptionFont(m_font);
}

CRadioBtnEx::~CRadioBtnEx()
{
    delete m_pTrack;
}

// For a 100 by 20 control, centred, this gives (1,3)-(13,15), or (88,3)-(100,15) with BS_LEFTTEXT.
CRect CRadioBtnEx::MarkRect(const CRect& r, DWORD style)
{
    const int left = (style & BS_LEFTTEXT) ? r.right - 12 : r.left + 1;
    const int top = MarkTop(r, style, 12);
    return CRect(left, top, left + 12, top + 12);
}

void CRadioBtnEx::PreSubclassWindow()
{
    MakeOwnerDrawn(m_hWnd);
    m_hSkinWnd = m_hWnd;
    CButton::PreSubclassWindow();
}

int CRadioBtnEx::OnCreate(LPCREATESTRUCT cs)
{
    if (CButton::OnCreate(cs) == -1)
        return -1;
    MakeOwnerDrawn(m_hWnd);
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CRadioBtnEx::RedrawNow()
{
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

// Changes this button only: the others in the group keep their state and the parent is not
// notified. UncheckOtherRadios relies on this, as a call back into the group would never end.
void CRadioBtnEx::SetCheck(int check)
{
    if (check == m_nCheck)
        return;
    m_nCheck = check;
    RedrawNow();
}

// The value -1 means keep the present colour.
void CRadioBtnEx::SetBkgndColor(COLORREF color)
{
    if (color != COLORREF(-1))
        m_crBkgnd = color;
}

void CRadioBtnEx::SetBkgndImage(UINT id, int count, int separator)
{
    LoadStrip(m_bmpStrip.LoadBitmapEx(id), count, separator);
}

void CRadioBtnEx::SetBkgndImage(CString path, int count, int separator)
{
    LoadStrip(m_bmpStrip.LoadBitmapEx(path.GetString()), count, separator);
}

// GetNextDlgGroupItem runs round the group and wraps, so arriving back at this button ends the
// loop. A null item or parent ends it too.
void CRadioBtnEx::UncheckOtherRadios()
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    CWnd* item = parent->GetNextDlgGroupItem(this, FALSE);
    while (item && item->GetSafeHwnd() != m_hWnd) {
        const DWORD style = item->GetStyle() & 0xFFFF;
        // Either bit is enough: radio type 0x9 and owner-drawn 0xB pass, a plain push button with
        // type 0 does not. Items that fail are stepped over and the walk goes on.
        if (style & 0x9) {
            if (auto* radio = dynamic_cast<CRadioBtnEx*>(item))
                radio->SetCheck(0);
            // The style test also matches owner-drawn buttons; a skinned check box in the
            // group is not one of the radios and keeps its state.
            else if (!dynamic_cast<CCheckBoxEx*>(item))
                item->SendMessage(BM_SETCHECK, 0);
        }
        item = parent->GetNextDlgGroupItem(item, FALSE);
    }
}

void CRadioBtnEx::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect r(dis->rcItem);
    // The plain flavour's marks always come from the control's own strip.
    tagRadioBoxResource* rec = IsPlain() ? nullptr : RecordOf<tagRadioBoxResource>();
    CBitmapEx* image = rec && rec->BkImageInUse.GetSafeHandle() ? &rec->BkImageInUse : nullptr;
    DrawFace(this, dc, r, dis->itemState, m_bTransparent != FALSE, m_crBkgnd, m_crText, m_crShadow, m_font,
             m_nCheck, m_bHover != FALSE, MarkRect(r, GetStyle()), image, rec ? rec->rcState : nullptr, false);
}

void CRadioBtnEx::Notify()
{
    SendClicked(this);
}

void CRadioBtnEx::OnLButtonDown(UINT, CPoint)
{
    m_bPressed = TRUE;
    SetFocus();
    SetCapture();
}

void CRadioBtnEx::OnLButtonUp(UINT flags, CPoint point)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CRect rc;
    GetClientRect(&rc);
    if (m_bPressed && rc.PtInRect(point)) {
        // The state is written directly because the repaint follows below. The rest of the group
        // is cleared before Notify, so the parent's handler finds this button as the only radio
        // set by the click. Clicking a button that is already checked notifies again.
        m_nCheck = 1;
        UncheckOtherRadios();
        Notify();
    }
    m_bPressed = FALSE;
    RedrawNow();
    CButton::OnLButtonUp(flags, point);
}

void CRadioBtnEx::OnLButtonDblClk(UINT flags, CPoint point)
{
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CRadioBtnEx::OnKeyDown(UINT key, UINT, UINT)
{
    if (key != VK_SPACE || m_bPressed)
        return;
    m_bPressed = TRUE;
    // The ordinary mark has no pressed look, so only a push-like button is repainted here.
    if (GetStyle() & BS_PUSHLIKE)
        RedrawNow();
}

void CRadioBtnEx::OnKeyUp(UINT key, UINT, UINT)
{
    if (key != VK_SPACE)
        return;
    m_nCheck = 1;
    Notify();
    UncheckOtherRadios();
    m_bPressed = FALSE;
    RedrawNow();
}

void CRadioBtnEx::OnMouseMove(UINT flags, CPoint point)
{
    m_bHover = TRUE;
    if (!m_pTrack) {
        m_pTrack = TrackMouseLeave(m_hWnd);
        RedrawNow();
    }
    CButton::OnMouseMove(flags, point);
}

void CRadioBtnEx::OnMouseLeave()
{
    if (!m_bHover)
        return;
    m_bHover = FALSE;
    delete m_pTrack;
    m_pTrack = nullptr;
    RedrawNow();
}

BOOL CRadioBtnEx::OnEraseBkgnd(CDC* dc)
{
    if (!dc)
        return TRUE;
    CRect rc;
    GetClientRect(&rc);
    // Unlike the check box, the picture is taken anew at each erase, so it follows changes in what
    // lies behind the button.
    Capture(dc, 0, 0, rc.Width(), rc.Height());
    // The region only follows the size: setting it asks for a repaint, and doing that on
    // every erase would never let the window rest.
    if (rc.Size() != m_szRegion) {
        // Stored before the region is set, so an erase brought on by that repaint finds the size
        // unchanged and does not set it again.
        m_szRegion = rc.Size();
        ++m_nRegionSets;
        // After a successful call the system owns the region, which is why the handle is not kept
        // or deleted.
        SetWindowRgn(::CreateRectRgn(0, 0, rc.Width(), rc.Height()), TRUE);
    }
    return TRUE;
}

void CRadioBtnEx::OnSetFocus(CWnd* old)
{
    CButton::OnSetFocus(old);
    // A button being pressed keeps the focus. OnLButtonDown raises m_bPressed before calling
    // SetFocus for this reason; otherwise the focus could jump to another button in the middle of
    // a click.
    if (m_nCheck || m_bPressed)
        return;
    CWnd* parent = GetParent();
    if (!parent)
        return;
    CWnd* item = parent->GetNextDlgGroupItem(this, FALSE);
    while (item && item->GetSafeHwnd() != m_hWnd) {
        // Here the first item without either type bit ends the search, while UncheckOtherRadios
        // only steps over it.
        if (!((item->GetStyle() & 0xFFFF) & 0x9))
            break;
        if (item->SendMessage(BM_GETCHECK) == BST_CHECKED) {
            item->SetFocus();
            break;
        }
        item = parent->GetNextDlgGroupItem(item, FALSE);
    }
}
