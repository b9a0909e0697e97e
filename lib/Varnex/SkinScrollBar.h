// The scroll-bar skin's entry points: the process-wide interception of the eight scroll-bar
// functions, and skinning one window's bars from the ScrollBarControl image. The manager and
// the skinned-window base reach the scroll-bar skin only through these four.
#pragma once

#include "BitmapEx.h"

VL_EXPORT bool InstallScrollBarHooks();
VL_EXPORT bool RemoveScrollBarHooks();
// `image` is the in-use copy of the scroll-bar record's image; it is not owned.
VL_EXPORT bool SkinScrollBar(HWND hwnd, CBitmapEx* image);
// False when the window's bars are not skinned.
VL_EXPORT bool UnSkinScrollBar(HWND hwnd);
