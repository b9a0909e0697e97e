// The background of the import and export windows: a gradient from white down to a light
// colour over the client area, and the skin's frame bottom image tiled along the bottom.
#pragma once

#include "mfc/afx.h"

inline constexpr COLORREF kWizardGradientEnd = RGB(231, 245, 250);
inline constexpr COLORREF kNewGroupGradientEnd = RGB(230, 245, 249);
// The buttons of the import and export windows.
inline constexpr COLORREF kDialogButtonColor = RGB(8, 132, 194);

// Paints the window's client area through a memory bitmap onto dc.
void PaintImportFrame(CWnd* wnd, CDC* dc, COLORREF gradientEnd = kWizardGradientEnd);

// The dialog template `id` of this module (null when it has none). In the client's process
// the resource module is the program, which holds none of the import and export windows'
// templates (or another dialog under the same number), so each window is built from its own.
LPCDLGTEMPLATE OwnDialogTemplate(UINT id);
// A modeless page of a window of this module from the module's own template.
BOOL CreateOwnDialog(CDialog& dialog, UINT id, CWnd* parent);
