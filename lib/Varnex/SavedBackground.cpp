/*
 * Keeps a copy of a DC area in a bitmap that stays selected into a memory DC from Take until
 * Release, so Paint is a plain blit.
 */
#include "SavedBackground.h"

void CSavedBackground::Take(CDC* from, CSize size, CPoint origin)
{
    Release();
    if (!from || size.cx <= 0 || size.cy <= 0)
        return;
    m_dc.CreateCompatibleDC(from);
    m_bitmap = ::CreateCompatibleBitmap(from->GetSafeHdc(), size.cx, size.cy);
    m_old = ::SelectObject(m_dc, m_bitmap);
    m_dc.BitBlt(0, 0, size.cx, size.cy, from, origin.x, origin.y, SRCCOPY);
}

void CSavedBackground::Release()
{
    // GDI does not delete a bitmap still selected into a DC, so the old one goes back first.
    if (m_dc.GetSafeHdc()) {
        ::SelectObject(m_dc, m_old);
        m_dc.DeleteDC();
    }
    if (m_bitmap) {
        ::DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }
}

void CSavedBackground::Paint(CDC* to, CSize size, CPoint at)
{
    if (to && m_bitmap)
        to->BitBlt(at.x, at.y, size.cx, size.cy, &m_dc, 0, 0, SRCCOPY);
}
