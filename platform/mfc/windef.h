// The handles and base types that the window manager (winuser.h) and GDI (wingdi.h) share.
// Painting stands on this header, not on winuser.h: nothing here calls into the windows.
#pragma once

#include "mfc/geometry.h"
#include "win/kernel.h"
#include "mfc/ui_names.h"

#if !defined(VL_MFC_AFX_ENTRY) && !defined(VL_MFC_BUILDING)
#error "code above the window layer includes mfc/afx.h"
#endif

// --- handles --------------------------------------------------------------------------------

#define VL_DECLARE_HANDLE(name) \
    struct name##__;            \
    using name = name##__*
VL_DECLARE_HANDLE(HDC);
VL_DECLARE_HANDLE(HBITMAP);
VL_DECLARE_HANDLE(HBRUSH);
VL_DECLARE_HANDLE(HPEN);
VL_DECLARE_HANDLE(HFONT);
VL_DECLARE_HANDLE(HRGN);
VL_DECLARE_HANDLE(HICON);
VL_DECLARE_HANDLE(HMENU);
VL_DECLARE_HANDLE(HHOOK);
VL_DECLARE_HANDLE(HPALETTE);
VL_DECLARE_HANDLE(HMONITOR);
using HCURSOR = HICON;
using HGDIOBJ = void*;

// A name that is a small number (a resource id, a class atom) rather than a string.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
