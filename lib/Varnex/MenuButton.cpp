/*
 * Draws a skinned push button with an icon, a caption and a small arrow that shows on hover or
 * press. PreSubclassWindow, for an existing control, and OnCreate, for a new one, both turn owner
 * drawing on and store the window in m_hSkinWnd. PlaceArrow works out m_rcArrow ahead of painting,
 * and DrawButton only reads it. Icons and face come from the skin record when there is one;
 * otherwise the CButtonBase versions are used.
 */
#include "MenuButton.h"

#include "Painter.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CMenuButton, CButtonBase)

BEGIN_MESSAGE_MAP(CMenuButton, CButtonBase)
    ON_WM_CREATE()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CMenuButton::~CMenuButton() = default;

void CMenuButton::PreSubclassWindow()
{
    // The style is changed directly: the window is not ours to invalidate yet.
    ::SetWindowLongW(m_hWnd, GWL_STYLE, ::GetWindowLongW(m_hWnd, GWL_STYLE) | BS_OWNERDRAW);
    m_hSkinWnd = m_hWnd;
    // A dialog's button is attached at its final size: no size change would place the arrow.
    PlaceArrow();
    CButtonBase::PreSubclassWindow();
}

void CMenuButton::PlaceArrow()
{
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty() || !m_bArrow)
        return;
    // The arrow stops one arrow width short of the right edge: a client area of 100 by 24 gives
    // left 86, top 10, right 93, bottom 14.
    const int w = m_nArrowRows[0];
    m_rcArrow.left = rc.right - 2 * w;
    m_rcArrow.top = rc.top + (rc.Height() - 4) / 2;
    m_rcArrow.right = m_rcArrow.left + w;
    m_rcArrow.bottom = m_rcArrow.top + 4;
}

int CMenuButton::OnCreate(LPCREATESTRUCT cs)
{
    if (CButtonBase::OnCreate(cs) == -1)
        return -1;
    SetOwnerDraw(true);
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CMenuButton::OnSize(UINT type, int cx, int cy)
{
    CButtonBase::OnSize(type, cx, cy);
    PlaceArrow();
}

CIconEx* CMenuButton::NeedIcon()
{
    tagButtonResource* rec = RecordOf<tagButtonResource>();
    if (!rec)
        return CButtonBase::NeedIcon();
    return m_eState == eBtnHover ? &rec->IconHover : &rec->IconNormal;
}

void CMenuButton::BkgndImageSize(CSize& size)
{
    tagButtonResource* rec = RecordOf<tagButtonResource>();
    if (!rec) {
        CButtonBase::BkgndImageSize(size);
        return;
    }
    size = CSize(rec->rcState[0].Width(), rec->rcState[0].Height());
}

void CMenuButton::DrawArrow(CDC* dc, CRect rect, int style)
{
    if (!dc)
        return;
    CPoint at = rect.TopLeft();
    // The style is compared whole, not as bits: kArrowPlain | kArrowRaised is 48 and draws
    // nothing.
    switch (style) {
    case kArrowPlain:
        break;
    case kArrowRaised:
    case kArrowPressed: {
        CRect inner = rect;
        inner.DeflateRect(1, 1);
        const bool pressed = style == kArrowPressed;
        CPainter::PaintGradiantRect(dc, inner, pressed ? 0xF3E1C0 : 0xFFF9E8, pressed ? 0xFFF9E8 : 0xF3E1C0, 0, 1);
        if (pressed)
            at.Offset(2, 2);
        break;
    }
    default:
        return;
    }
    // Row i starts i pixels further in, so the rows of 7, 5, 3 and 1 pixels share the centre
    // column at.x + 3.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < m_nArrowRows[i]; ++k)
            dc->SetPixel(at.x + i + k, at.y + i, kArrowColor);
}

void CMenuButton::DrawButton()
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CClientDC client(this);
    CMemDC mem(&client, rc);

    FillBackground(&mem, rc);
    tagButtonResource* rec = RecordOf<tagButtonResource>();
    if (rec && rec->BkImageInUse.GetSafeHandle()) {
        // The clamp keeps the index within 0 to 3. An empty cell paints no face, and the internal
        // image does not step in for it.
        CRect src = rec->rcState[std::clamp(int(m_eState), 0, 3)];
        if (!src.IsRectEmpty()) {
            if (m_bStretch)
                rec->BkImageInUse.DrawStrtchTranparentBkgnd(&mem, &rc, &src, kStripKey);
            else
                rec->BkImageInUse.DrawTransparent(&mem, &rc, &src, kStripKey);
        }
    } else {
        DrawBkgndWithInternalImage(&mem, &rc);
    }
    DrawIcon(&mem, NeedIcon(), FALSE);
    DrawOtherEffet(&mem);
    CRect caption = rc;
    // The caption gives up room only while the arrow shows: at width 100 it spans 20 to 100
    // normally and 20 to 80 on hover.
    if (m_bArrow && (m_eState == eBtnHover || m_eState == eBtnPressed)) {
        DrawArrow(&mem, m_rcArrow, kArrowPlain);
        caption.right -= 20;
    }
    if (m_bDrawText) {
        // The icon keeps the left of the button.
        caption.left += 20;
        DrawButtonText(&mem, &caption);
    }
}
