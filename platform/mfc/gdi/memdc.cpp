#include "mfc/memdc.h"

CMemDC::CMemDC(CDC* target) : m_pDC(target)
{
    if (target && target->GetSafeHdc())
        target->GetClipBox(&m_rect);
    Open(target, Start::Blank);
}

CMemDC::CMemDC(CDC* target, const CRect& area, Start start) : m_pDC(target), m_rect(area)
{
    Open(target, start);
}

void CMemDC::Open(CDC* target, Start start)
{
    // Without a DC of its own the target takes nothing back, and drawing goes nowhere.
    if (!target || !target->GetSafeHdc())
        return;
    CreateCompatibleDC(target);
    if (m_rect.IsRectEmpty()) {
        // A bitmap of one pixel keeps the drawing calls working on a DC nobody sees.
        m_bitmap.CreateCompatibleBitmap(target, 1, 1);
        m_oldBitmap = SelectObject(&m_bitmap);
        return;
    }
    CRect device = m_rect;
    target->LPtoDP(&device);
    m_bitmap.CreateCompatibleBitmap(target, device.Width(), device.Height());
    m_oldBitmap = SelectObject(&m_bitmap);
    SetMapMode(target->GetMapMode());
    SetWindowOrg(m_rect.left, m_rect.top);
    m_copyBack = true;
    if (start == Start::Background)
        FillSolidRect(&m_rect, target->GetBkColor());
    else if (start == Start::TargetOrigin)
        BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), target, 0, 0, SRCCOPY);
}

CMemDC::~CMemDC()
{
    if (!GetSafeHdc())
        return;
    if (m_copyBack)
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                      SRCCOPY);
    // The bitmap is deleted with this object: it must not be in the DC then.
    SelectObject(m_oldBitmap);
}
