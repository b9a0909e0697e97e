// A copy of what lies under a control, taken from the DC of its erase: controls with a
// "transparent" background paint it back under their text.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CSavedBackground {
public:
    CSavedBackground() = default;
    ~CSavedBackground() { Release(); }
    CSavedBackground(const CSavedBackground&) = delete;
    CSavedBackground& operator=(const CSavedBackground&) = delete;

    // Copies (origin, size) of `from`, replacing an earlier copy; an empty size only drops
    // the earlier one.
    void Take(CDC* from, CSize size, CPoint origin = CPoint(0, 0));
    void Release();
    bool Saved() const { return m_bitmap != nullptr; }
    // Draws the copy at `at` of `to`; nothing without one.
    void Paint(CDC* to, CSize size, CPoint at = CPoint(0, 0));

private:
    CDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};
