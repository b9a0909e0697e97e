/*
 * Implements controls without a window of their own: the owner passes its mouse messages to
 * RelayEvent() and its device context to DrawCtrl(). RelayEvent() keeps m_nState and the two
 * inside flags, posts each change to the parent and asks for a repaint; DrawCtrl() picks picture
 * frames by that state. Resized() computes the tip and text areas that both of them use, so it
 * must run after a change of size or tip picture. Delayed repaints use timers without a window,
 * and m_timeMap leads from a timer id back to its control.
 */
#include "LGStatic.h"
#include "ControlFrame.h"

std::map<UINT_PTR, CLGStatic*> CLGStatic::m_timeMap;

namespace {

// The font must not hold a handle yet, since CreateFont() attaches a new one.
void MakeFont(CFont& font, int weight)
{
    font.CreateFont(13, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, FF_SWISS, L"Tahoma");
}

void DrawFrame(CDC* dc, CGdipImageCtrl* image, const CRect* frames, int state, CRect area, BOOL stretch)
{
    if (!varnex::HasImage(image))
        return;
    // States above 2 use the third frame, so a fourth frame is never drawn here.
    CRect frame = frames[std::clamp(state, 0, 2)];
    if (stretch)
        CImageDrawer::DrawStrtchTranparentBkgnd(dc, image, &area, &frame, RGB(255, 0, 255));
    else
        CImageDrawer::DrawPosImage(dc, image, &area, frame.left, frame.top, frame.Width(), frame.Height());
}

} // namespace

CLGStatic::CLGStatic()
{
    m_eType = eLGCtrlStatic;
    MakeFont(m_font, FW_BOLD);
}

CLGStatic::~CLGStatic()
{
    // A pending delayed show must not find this control after it is gone.
    CancelDelayedShow();
    delete m_pTextImage;
    delete m_pBkImage;
    delete m_pTipImage;
}

void CLGStatic::CancelDelayedShow()
{
    if (!m_nTimerId)
        return;
    m_timeMap.erase(m_nTimerId);
    ::KillTimer(nullptr, m_nTimerId);
    m_nTimerId = 0;
}

// The text changes at once and only the repaint waits. Each call restarts the 100 ms: calls at 0,
// 50 and 90 ms give one repaint at about 190 ms.
void CLGStatic::SetCtrlText(CString text)
{
    m_strText = text;
    if (!m_bDelayShow) {
        Invalidate(TRUE);
        return;
    }
    CancelDelayedShow();
    // Without a window the id passed in is ignored and the system returns a new one; 0 means
    // failure, and the repaint is then done at once.
    m_nTimerId = ::SetTimer(nullptr, 0, 100, &CLGStatic::TimerProc);
    if (m_nTimerId)
        m_timeMap[m_nTimerId] = this;
    else
        Invalidate(TRUE);
}

void CALLBACK CLGStatic::TimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    // A timer message may already be under way when its timer is cancelled; its id is then no
    // longer in the map and it is ignored.
    const auto at = m_timeMap.find(id);
    if (at == m_timeMap.end())
        return;
    CLGStatic* control = at->second;
    m_timeMap.erase(at);
    // Cleared so that CancelDelayedShow() does not later kill a timer that has since been given
    // the same id.
    control->m_nTimerId = 0;
    control->Invalidate(TRUE);
}

void CLGStatic::SetTextColor(COLORREF colour)
{
    m_crText = colour;
    Repaint();
}

void CLGStatic::SetBkgndCorlor(COLORREF colour)
{
    m_crBkgnd = colour;
    Repaint();
}

void CLGStatic::ModifyTextDisplyMode(UINT add, UINT remove)
{
    // A flag named in both arguments ends up cleared. Adding 2 and removing 1 turns the default
    // 0x8825 into 0x8826, right-aligned instead of centred.
    m_uFormat |= add;
    m_uFormat &= ~remove;
}

void CLGStatic::EnableTextBkgndAutoFitLength(BOOL on)
{
    // Compares truth, not value, so 1 and 2 both count as on.
    if (!m_bFitText == !on)
        return;
    m_bFitText = on;
    Repaint();
}

void CLGStatic::EnableDrawStretchBkgnd(BOOL on)
{
    m_bStretch = on;
    Repaint();
}

void CLGStatic::SetOwnerFont(LOGFONTW font)
{
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&font);
}

// The picture is stored through the reference and belongs to this control, whose destructor
// deletes it. MAKEINTRESOURCEW() packs the number into a name pointer, so both overloads share one
// loader.
BOOL CLGStatic::SetBkgndImage(LPCWSTR type, UINT id, int count, int gap)
{
    return varnex::LoadFramedImage(m_pBkImage, type, MAKEINTRESOURCEW(id), count, gap, m_rcBkFrames, m_szBkFrame);
}

BOOL CLGStatic::SetBkgndImage(LPCWSTR type, CString name, int count, int gap)
{
    return varnex::LoadFramedImage(m_pBkImage, type, name.GetString(), count, gap, m_rcBkFrames, m_szBkFrame);
}

BOOL CLGStatic::SetTextBkgndImage(LPCWSTR type, UINT id, int count, int gap)
{
    return varnex::LoadFramedImage(m_pTextImage, type, MAKEINTRESOURCEW(id), count, gap, m_rcTextFrames,
                                   m_szTextFrame);
}

BOOL CLGStatic::SetTextBkgndImage(LPCWSTR type, CString name, int count, int gap)
{
    return varnex::LoadFramedImage(m_pTextImage, type, name.GetString(), count, gap, m_rcTextFrames, m_szTextFrame);
}

BOOL CLGStatic::SetTipBkgndImage(LPCWSTR type, UINT id, int count, int gap)
{
    // The layout is not redone here; a new frame width moves the text only at the next Resized().
    return varnex::LoadFramedImage(m_pTipImage, type, MAKEINTRESOURCEW(id), count, gap, m_rcTipFrames, m_szTipFrame);
}

BOOL CLGStatic::SetTipBkgndImage(LPCWSTR type, CString name, int count, int gap)
{
    return varnex::LoadFramedImage(m_pTipImage, type, name.GetString(), count, gap, m_rcTipFrames, m_szTipFrame);
}

void CLGStatic::Resized()
{
    const CRect& r = m_rect;
    // For a 200 by 24 control at 0,0 with a tip frame 16 wide, the tip area is 0 to 24 across and
    // the text area becomes (24, 4, 197, 20). Without a tip picture the text starts at the left
    // edge.
    m_rcTip = CRect(r.left, r.top, r.left + (m_pTipImage ? m_szTipFrame.cx + 8 : 0), r.bottom);
    m_rcText = CRect(m_rcTip.right, r.top, r.right, r.bottom);
    if (!m_rcText.IsRectEmpty())
        m_rcText = CRect(m_rcTip.right, r.top + 4, r.right - 3, r.bottom - 4);
}

void CLGStatic::PostAction(int code, const CRect& at)
{
    if (!m_hParent)
        return;
    // Id 1001 with code 3 gives wParam 0x03E90003. In lParam the left edge is the high word and
    // the bottom the low word: left 24 and bottom 20 give 0x00180014. Only 16 bits of each are
    // kept, so a receiver must sign-extend negative positions.
    const WPARAM wParam = (WPARAM(LOWORD(m_nCtrlId)) << 16) | WPARAM(code);
    const LPARAM lParam = LPARAM((DWORD(at.left & 0xFFFF) << 16) | DWORD(at.bottom & 0xFFFF));
    ::PostMessageW(m_hParent, WM_LGSTATIC_MOUSEACTION, wParam, lParam);
}

void CLGStatic::RelayEvent(MSG* msg)
{
    if (!msg || m_nShow == SW_HIDE)
        return;
    const CPoint pt = ParentPoint(msg);
    const bool inside = m_rect.PtInRect(pt);
    auto leave = [this] {
        // Leaving is reported once, even when a move outside the control is followed by
        // WM_MOUSELEAVE. The inner areas are reported before the control itself.
        if (m_nState != eBtnHover && m_nState != eBtnPressed)
            return;
        if (m_bInTip) {
            m_bInTip = FALSE;
            PostAction(eLGStaticMouseLeaveTip, m_rcTip);
        }
        if (m_bInText) {
            m_bInText = FALSE;
            PostAction(eLGStaticMouseLeaveText, m_rcText);
        }
        PostAction(eLGStaticMouseLeave, m_rect);
        m_nState = eBtnNormal;
        Repaint();
    };
    switch (msg->message) {
    case WM_MOUSEMOVE:
        if (!inside) {
            leave();
            break;
        }
        if (m_nState != eBtnHover) {
            if (m_hParent) {
                TRACKMOUSEEVENT track;
                // Windows sends one leave notice per request, so it is asked for again on each
                // entry. It covers the pointer leaving the parent, after which no more moves
                // arrive.
                TrackMouseLeave(m_hParent, track);
            }
            m_nState = eBtnHover;
            Repaint();
            PostAction(eLGStaticMouseEnter, m_rect);
        }
        {
            // Leaves are posted before enters, so going straight from tip to text gives LeaveTip,
            // then EnterText. PtInRect() excludes the right edge, so the two adjoining areas never
            // both contain the pointer.
            const bool inTip = m_rcTip.PtInRect(pt), inText = m_rcText.PtInRect(pt);
            if (m_bInTip && !inTip) {
                m_bInTip = FALSE;
                PostAction(eLGStaticMouseLeaveTip, m_rcTip);
            }
            if (m_bInText && !inText) {
                m_bInText = FALSE;
                PostAction(eLGStaticMouseLeaveText, m_rcText);
            }
            if (!m_bInTip && inTip) {
                m_bInTip = TRUE;
                PostAction(eLGStaticMouseEnterTip, m_rcTip);
            }
            if (!m_bInText && inText) {
                m_bInText = TRUE;
                PostAction(eLGStaticMouseEnterText, m_rcText);
            }
        }
        break;
    case WM_MOUSELEAVE:
        leave();
        break;
    case WM_LBUTTONDOWN:
        if (inside) {
            m_nState = m_nState == eBtnPressed ? eBtnNormal : eBtnPressed;
            Repaint();
            // Sent on button down, not on release. With no window to name, lParam is 0.
            if (m_rcText.PtInRect(pt) && m_hParent)
                ::PostMessageW(m_hParent, WM_COMMAND, WPARAM(LOWORD(m_nCtrlId)), 0);
        }
        break;
    default:
        break;
    }
}

void CLGStatic::DrawCtrl(CDC* dc)
{
    if (!dc || m_rect.IsRectEmpty() || m_nShow == SW_HIDE)
        return;
    DrawFrameShape(dc);
    // A background picture takes the place of the drawn hover effect. Later steps paint over
    // earlier ones, so the text comes last.
    if (m_pBkImage)
        DrawFrame(dc, m_pBkImage, m_rcBkFrames, m_nState, m_rect, m_bStretch);
    else if (m_nState == eBtnHover && m_bHoverDraw)
        CXLGButton::DrawHoverBkgnd(dc, m_rect, m_bFitText, m_hParent, m_font, m_strText);
    if (varnex::HasImage(m_pTipImage)) {
        const CSize f = m_szTipFrame;
        // Centred, then moved 2 pixels down: a 16 by 16 frame in a 24 by 24 area lands at 4,6. The
        // first frame is used in every state.
        const int x = m_rcTip.left + (m_rcTip.Width() - f.cx) / 2;
        const int y = m_rcTip.top + (m_rcTip.Height() - f.cy) / 2 + 2;
        CRect at(x, y, x + f.cx, y + f.cy);
        const CRect& first = m_rcTipFrames[0];
        CImageDrawer::DrawPosImage(dc, m_pTipImage, &at, first.left, first.top, first.Width(), first.Height());
    }
    DrawExtra(dc);
    if (!m_strText.IsEmpty() && m_bDrawText) {
        DrawFrame(dc, m_pTextImage, m_rcTextFrames, m_nState, m_rcText, m_bStretch);
        CXLGButton::DrawCtrlText(dc, m_rcText, 2, m_font, m_crText, m_uFormat, m_strText);
    }
}

// --- the bubble ----------------------------------------------------------------------------------

CLGStaticSp::CLGStaticSp()
{
    // The base constructor has already made a bold font, which must go before another can be
    // attached.
    m_font.DeleteObject();
    MakeFont(m_font, FW_NORMAL);
}

void CLGStaticSp::SetCtrlText(CString text)
{
    m_strText = text;
    Invalidate(TRUE);
}

// Only stores the values; the arrow's rectangle follows at the next Resized().
void CLGStaticSp::SetArrow(BOOL show, eLGStaticSpArrowMode mode, int position, int size)
{
    m_bShowArrow = show;
    m_eArrowMode = mode;
    m_nArrowPos = position;
    m_szArrow = CSize(size, size);
}

void CLGStaticSp::SetRound(BOOL on, int radius)
{
    m_bRound = on;
    m_szRound = CSize(radius, radius);
}

// The whole control is text area, and the arrow lies outside m_rect, so the owner must leave room
// for it and clicks on it do not count as inside.
void CLGStaticSp::Resized()
{
    m_rcText = m_rect;
    m_rcTip.SetRectEmpty();
    m_rcArrow.SetRectEmpty();
    if (!m_bShowArrow)
        return;
    const CRect& r = m_rect;
    const int w = m_szArrow.cx, h = m_szArrow.cy, p = m_nArrowPos;
    // -1 centres the arrow; another value is the distance of its middle from the left or top edge.
    // With left 10, width 100 and arrow width 5, -1 gives x 57 and 20 gives x 28.
    const int x = p == -1 ? r.left + (r.Width() - w) / 2 : r.left + p - w / 2;
    const int y = p == -1 ? r.top + (r.Height() - h) / 2 : r.top + p - h / 2;
    switch (m_eArrowMode) {
    case eLGStaticSpArrowTop:
        m_rcArrow = CRect(x, r.top - h, x + w, r.top);
        break;
    case eLGStaticSpArrowLeft:
        m_rcArrow = CRect(r.left - w, y, r.left, y + h);
        break;
    case eLGStaticSpArrowBottom:
        m_rcArrow = CRect(x, r.bottom, x + w, r.bottom + h);
        break;
    case eLGStaticSpArrowRight:
        m_rcArrow = CRect(r.right, y, r.right + w, y + h);
        break;
    default:
        break;
    }
}

void CLGStaticSp::DrawFrameShape(CDC* dc)
{
    if (!m_bRound)
        return;
    CPen pen(PS_SOLID, 1, m_crBkgnd);
    CPen* old = dc->SelectObject(&pen);
    // The outline has the background colour; the inside is filled with whatever brush the caller
    // has selected.
    dc->RoundRect(&m_rect, CPoint(m_szRound.cx, m_szRound.cy));
    dc->SelectObject(old);
}

void CLGStaticSp::DrawExtra(CDC* dc)
{
    if (!m_bShowArrow)
        return;
    const CRect& r = m_rect;
    {
        CPen pen(PS_SOLID, 1, RGB(160, 211, 240));
        CPen* old = dc->SelectObject(&pen);
        // Drawn before the arrow, so a bottom arrow paints over the part of this line where it
        // joins the bubble.
        dc->MoveTo(r.left + m_szRound.cx, r.bottom + 1);
        dc->LineTo(r.right - m_szRound.cx, r.bottom + 1);
        dc->SelectObject(old);
    }
    CPen pen(PS_SOLID, 1, m_crBkgnd);
    CPen* old = dc->SelectObject(&pen);
    const int al = m_rcArrow.left, at = m_rcArrow.top, ar = m_rcArrow.right, ab = m_rcArrow.bottom;
    const bool across = m_eArrowMode == eLGStaticSpArrowTop || m_eArrowMode == eLGStaticSpArrowBottom;
    const bool along = m_eArrowMode == eLGStaticSpArrowLeft || m_eArrowMode == eLGStaticSpArrowRight;
    // Each line is two pixels shorter than the one before it, towards the point.
    for (int k = 0; across && ar - k >= al + k; ++k) {
        // Starts at the bubble's edge. LineTo() leaves out its end point, so an arrow from 57 to
        // 62 gets rows of 5, 3 and 1 pixels, and the loop stops at k = 3, where 59 is less than
        // 60.
        const int y = m_eArrowMode == eLGStaticSpArrowTop ? ab - k : at + k;
        dc->MoveTo(al + k, y);
        dc->LineTo(ar - k, y);
    }
    for (int k = 0; along && ab - k >= at + k; ++k) {
        // The same turned on its side: a left arrow grows leftwards from its right edge, a right
        // arrow rightwards from its left edge.
        const int x = m_eArrowMode == eLGStaticSpArrowLeft ? ar - k : al + k;
        dc->MoveTo(x, at + k);
        dc->LineTo(x, ab - k);
    }
    dc->SelectObject(old);
}
