// The background of the import and export windows: a gradient from white down to a light
// colour over the client area, and the skin's frame bottom image tiled along the bottom.
#pragma once

#include "mfc/afx.h"

namespace contactio {

inline constexpr COLORREF kWizardGradientEnd = RGB(231, 245, 250);
inline constexpr COLORREF kNewGroupGradientEnd = RGB(230, 245, 249);
// The buttons of the import and export windows.
inline constexpr COLORREF kDialogButtonColor = RGB(8, 132, 194);

// Paints the window's client area through a memory bitmap onto dc.
void PaintImportFrame(CWnd* wnd, CDC* dc, COLORREF gradientEnd = kWizardGradientEnd);

} // namespace contactio
