// An off-screen DC for one paint: drawing collects in a bitmap the size of an area of the
// target, made with the target's own coordinates, and reaches the target in one copy when
// the object goes out of scope, so a window never shows half a paint.
#pragma once

#include "mfc/dc.h"

class CMemDC : public CDC {
public:
    // What the area holds before the first drawing.
    enum class Start {
        // Whatever a new compatible bitmap holds (black): for a paint that covers the area.
        Blank,
        // The target's background colour.
        Background,
        // The target's pixels from its origin (0,0) on, whatever the area's place.
        TargetOrigin,
    };

    // The target's clip box.
    explicit CMemDC(CDC* target);
    // `area` in the target's logical coordinates. An empty area draws nowhere.
    CMemDC(CDC* target, const CRect& area, Start start = Start::Blank);
    ~CMemDC() override;
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    CMemDC* operator->() { return this; }
    operator CMemDC*() { return this; }
    CDC& GetDC() { return *this; }
    const CRect& GetRect() const { return m_rect; }

private:
    void Open(CDC* target, Start start);

    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
    CDC* m_pDC = nullptr;
    CRect m_rect;
    // Off for an empty area: the drawing goes to a bitmap of its own and is dropped.
    bool m_copyBack = false;
};
