/*
 * Draws a small owner-drawn button by hand: face, border, icon and caption are painted in DrawItem
 * from state that the setters store. The setters keep their values even before the window exists
 * and ask for a repaint only once there is one. Mouse messages keep a single hover flag, which
 * DrawItem combines with the pressed and disabled bits Windows passes in to choose colours and
 * offsets. In transparent mode both the erase and the face fill are skipped, so whatever lies
 * under the button stays visible.
 */
#include "ButtonST.h"

IMPLEMENT_DYNAMIC(CButtonST, CButton)

BEGIN_MESSAGE_MAP(CButtonST, CButton)
    ON_WM_SETCURSOR()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

namespace {

// An icon of the program or of a library, at its own size.
HICON LoadOwnIcon(int id)
{
    // The lookup returns the module that really holds the icon. Loading without LR_SHARED gives a
    // private copy, so whoever receives it must destroy it.
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_GROUP_ICON);
    return module ? static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0)) : nullptr;
}

// GetIconInfo hands out copies of both bitmaps, which have to be deleted here or every call would
// leak them. An icon without a colour bitmap stacks its two masks in one, so a 32 by 64 mask means
// a 32 by 32 icon. A null icon gives 0 by 0.
CSize IconSize(HICON icon)
{
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info))
        return CSize(0, 0);
    BITMAP bm{};
    if (info.hbmColor)
        ::GetObject(info.hbmColor, sizeof(bm), &bm);
    else if (info.hbmMask)
        ::GetObject(info.hbmMask, sizeof(bm), &bm);
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    return CSize(bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2);
}

} // namespace

CButtonST::CButtonST() = default;

CButtonST::~CButtonST()
{
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
    if (m_ToolTip.GetSafeHwnd())
        m_ToolTip.DestroyWindow();
}

BOOL CButtonST::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CButton::Create(caption, style | BS_OWNERDRAW, rect, parent, id);
}

void CButtonST::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // The button type is a number in the low bits, not a set of flags, so the old type is cleared
    // before the owner-draw type is put in.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void CButtonST::DrawBorder(BOOL on, BOOL repaint)
{
    m_bDrawBorder = on;
    if (repaint && m_hWnd)
        Invalidate();
}

void CButtonST::SetTooltipText(LPCWSTR text, BOOL activate)
{
    m_strTip = text ? text : L"";
    if (!m_hWnd)
        return;
    // The tip window is created and the button registered with it on the first call that finds a
    // window; later calls only replace the text.
    if (!m_ToolTip.GetSafeHwnd()) {
        m_ToolTip.Create(this);
        m_ToolTip.AddTool(this, m_strTip);
    } else {
        m_ToolTip.UpdateTipText(m_strTip, this);
    }
    m_ToolTip.Activate(activate);
}

// The old icon is destroyed before the new one loads, so a failed load leaves the button without
// an icon, sized 0 by 0, and returns 1. The second id is ignored.
DWORD CButtonST::SetIcon(int iconIn, int)
{
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
    m_hIcon = LoadOwnIcon(iconIn);
    m_sizeIcon = IconSize(m_hIcon);
    if (m_hWnd)
        Invalidate();
    return m_hIcon ? 0 : 1;
}

// A negative id removes the cursor and also returns 1. LoadCursorW returns a shared cursor, which
// is why nothing here or in the destructor destroys it.
DWORD CButtonST::SetBtnCursor(int cursorId, BOOL)
{
    m_hCursor = nullptr;
    if (cursorId >= 0) {
        HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(cursorId), RT_GROUP_CURSOR);
        m_hCursor = module ? ::LoadCursorW(module, MAKEINTRESOURCEW(cursorId)) : nullptr;
    }
    return m_hCursor ? 0 : 1;
}

void CButtonST::DrawTransparent(BOOL repaint)
{
    m_bDrawTransparent = TRUE;
    if (repaint && m_hWnd)
        Invalidate();
}

BOOL CButtonST::PreTranslateMessage(MSG* msg)
{
    // A tool tip control only knows about the mouse through the messages relayed to it.
    if (m_ToolTip.GetSafeHwnd())
        m_ToolTip.RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}

BOOL CButtonST::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_hCursor) {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    return CButton::OnSetCursor(wnd, hitTest, message);
}

BOOL CButtonST::OnEraseBkgnd(CDC* dc)
{
    // Transparent: the erase DC holds the parent's pixels under the button, kept as they are.
    if (m_bDrawTransparent)
        return TRUE;
    return CButton::OnEraseBkgnd(dc);
}

DWORD CButtonST::SetColor(BYTE index, COLORREF colour, BOOL repaint)
{
    if (index >= BTNST_MAX_COLORS)
        return 1;
    m_crColors[index] = colour;
    m_bColorSet[index] = true;
    if (repaint && m_hWnd)
        Invalidate();
    return 0;
}

COLORREF CButtonST::GetColor(BYTE index) const
{
    if (index >= BTNST_MAX_COLORS)
        return 0;
    if (m_bColorSet[index])
        return m_crColors[index];
    const bool face = index == BTNST_COLOR_BK_IN || index == BTNST_COLOR_BK_OUT;
    return ::GetSysColor(face ? COLOR_BTNFACE : COLOR_BTNTEXT);
}

void CButtonST::OnMouseMove(UINT flags, CPoint point)
{
    CButton::OnMouseMove(flags, point);
    if (m_bHover)
        return;
    // A leave request is used up by one WM_MOUSELEAVE, so it is made once per entry; the flag
    // keeps further moves from asking and repainting again.
    m_bHover = TRUE;
    TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    Invalidate();
}

void CButtonST::OnMouseLeave()
{
    m_bHover = FALSE;
    Invalidate();
}

void CButtonST::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect rect = dis->rcItem;
    const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
    // A disabled button keeps its away-from-pointer colours even while the hover flag is set.
    const bool in = m_bHover && !disabled;
    if (!m_bDrawTransparent)
        dc->FillSolidRect(&rect, GetColor(in ? BTNST_COLOR_BK_IN : BTNST_COLOR_BK_OUT));
    if (m_bDrawBorder) {
        if (pressed)
            dc->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        else
            dc->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    }
    CRect content = rect;
    content.DeflateRect(2, 2);
    if (pressed)
        content.OffsetRect(1, 1);
    CString caption;
    GetWindowText(caption);
    // On an 80 by 24 button the content is (2,2)-(78,22). A 16 by 16 icon with a caption lands at
    // x 4, y 4, and the caption then starts at 4 + 16 + 2 = 22. Pressed, everything moves by one
    // pixel, as content was shifted beforehand.
    if (m_hIcon) {
        const int x = caption.IsEmpty() ? content.CenterPoint().x - m_sizeIcon.cx / 2 : content.left + 2;
        const int y = content.CenterPoint().y - m_sizeIcon.cy / 2;
        ::DrawIconEx(dc->GetSafeHdc(), x, y, m_hIcon, m_sizeIcon.cx, m_sizeIcon.cy, 0, nullptr, DI_NORMAL);
        if (!caption.IsEmpty())
            content.left = x + m_sizeIcon.cx + 2;
    }
    if (caption.IsEmpty())
        return;
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF old = dc->SetTextColor(
        disabled ? ::GetSysColor(COLOR_GRAYTEXT) : GetColor(in ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT));
    CFont* oldFont = dc->SelectObject(GetFont());
    dc->DrawText(caption, &content, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | m_dwTextAlign);
    dc->SelectObject(oldFont);
    dc->SetTextColor(old);
    dc->SetBkMode(mode);
}
