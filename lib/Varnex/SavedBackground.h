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

    // Copies (0, 0, size) of `from`, replacing an earlier copy.
    void Take(CDC* from, CSize size);
    void Release();
    bool Saved() const { return m_bitmap != nullptr; }
    // Draws the copy at (0, 0) of `to`; nothing without one.
    void Paint(CDC* to, CSize size);

private:
    CDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};
