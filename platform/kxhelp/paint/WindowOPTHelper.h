// Window size and stacking helpers of the utility library.
#pragma once

#include "mfc/afx.h"

class CWindowOPTHelper {
public:
    // Gives the window (its frame included) that size in pixels, keeping its place.
    static void MakeFitWindowSize(CWnd* wnd, int width, int height);
    // Puts the window above all normal windows (on) or back among them (off), without
    // moving, sizing or activating it.
    static void SetTopWindow(CWnd* wnd, BOOL on);
};
