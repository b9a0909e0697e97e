/*
 * Drawing meant for a target DC collects in a memory bitmap: the constructor prepares the bitmap,
 * callers draw in the target's own coordinates, and the destructor copies the area back. The
 * target must therefore outlive the object.
 */
#include "MemDC2.h"

namespace plexon {

CMemDC2::CMemDC2(CDC* target, const CRect* area, BOOL copyTarget) : m_pDC(target)
{
    if (!target || !target->GetSafeHdc())
        return;
    // The layer has no printing DCs: every target takes the off-screen way.
    m_bMemDC = TRUE;
    if (area)
        m_rect = *area;
    else
        target->GetClipBox(&m_rect);
    if (m_bMemDC) {
        CreateCompatibleDC(target);
        // The bitmap is sized in device units, so the rectangle is converted for its creation and
        // then back for drawing. The window origin maps the area's top-left corner to the bitmap's
        // first pixel.
        target->LPtoDP(&m_rect);
        m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height());
        m_oldBitmap = SelectObject(&m_bitmap);
        SetMapMode(target->GetMapMode());
        target->DPtoLP(&m_rect);
        SetWindowOrg(m_rect.left, m_rect.top);
    } else {
        m_hDC = target->m_hDC;
        m_hAttribDC = target->m_hAttribDC;
    }
    SetBkMode(TRANSPARENT);
    if (copyTarget)
        BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), target, 0, 0, SRCCOPY);
    else
        FillSolidRect(&m_rect, target->GetBkColor());
}

CMemDC2::~CMemDC2()
{
    if (!m_pDC)
        return;
    if (m_bMemDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                      SRCCOPY);
        // A bitmap cannot be deleted while it is selected, so the old one goes back first.
        SelectObject(m_oldBitmap);
    } else {
        m_hDC = nullptr;
        m_hAttribDC = nullptr;
    }
}

} // namespace plexon

// The library's log lines go out as the call windows'.
#include "VLLogClient.h"
#include "VLLogFile_i.h"

VL_LOG_CLIENT_MODULE(eQPUIModle)
