// Whole-window transparency of a top-level window, switched on and off through its layered
// attributes. Both answer whether the window took the change.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CAlphaBlend {
public:
    CAlphaBlend() = default;
    ~CAlphaBlend() = default;

    static int SetTransparent(HWND hWnd, BYTE bAlpha, int bOn);
    static int SetTransparentDialog(HWND hWnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags, int bOn);
};
