// An off-screen DC over part of a target: drawing collects in a bitmap of the area, which is
// copied back to the same place when the object goes out of scope.
#pragma once

#include "mfc/afx.h"

namespace plexon {

class VL_EXPORT CMemDC2 : public CDC {
public:
    // `area` null: the target's clip box. `copyTarget`: the area starts as a copy of the
    // target's top-left corner; else it starts filled with the target's background colour.
    CMemDC2(CDC* target, const CRect* area = nullptr, BOOL copyTarget = FALSE);
    ~CMemDC2() override;
    CMemDC2(const CMemDC2&) = delete;
    CMemDC2& operator=(const CMemDC2&) = delete;

    CMemDC2* operator->() { return this; }
    operator CMemDC2*() { return this; }
    const CRect& GetArea() const { return m_rect; }

private:
    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
    CDC* m_pDC = nullptr;
    CRect m_rect;
    BOOL m_bMemDC = FALSE;
};

} // namespace plexon
