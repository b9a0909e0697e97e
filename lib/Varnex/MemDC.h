// An off-screen DC for one paint: the caller draws with the target's own coordinates into a
// bitmap as large as the target's clip box, which reaches the target in one copy when the
// object goes out of scope.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CMemDC : public CDC {
public:
    explicit CMemDC(CDC* target);
    ~CMemDC() override;
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    CMemDC* operator->() { return this; }
    operator CMemDC*() { return this; }
    const CRect& GetClipRect() const { return m_rect; }

private:
    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
    CDC* m_pDC = nullptr;
    CRect m_rect;
    // Off when drawing goes straight to the target; the layer has no printer DCs, so only a
    // target without a DC of its own takes that way.
    BOOL m_bMemDC = FALSE;
};
