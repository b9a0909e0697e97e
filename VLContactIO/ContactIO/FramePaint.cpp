/*
 * Fixes white as the gradient's start and leaves the painting to PaintFrameBackground.
 */
#include "FramePaint.h"

#include "FrameBackground.h"

namespace contactio {

void PaintImportFrame(CWnd* wnd, CDC* dc, COLORREF gradientEnd)
{
    PaintFrameBackground(wnd, dc, RGB(255, 255, 255), gradientEnd);
}

} // namespace contactio
