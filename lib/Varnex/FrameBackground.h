// The background of the program's own dialogs: `top` fading down to `bottom` (one colour when
// they are the same) and, when framed, the skin frame's bottom picture across the foot, where
// the dialogs' buttons stand. Drawn in a memory bitmap and copied to the window in one go, so
// the band never flickers over the fill.
//
// Header only: the main program and the import/export server each build their own copy, and
// no symbol of it is exported from the skin library.
#pragma once

#include "BitmapEx.h"
#include "SkinResource.h"
#include "SkinResourceManager.h"
#include "kxhelp/paint/Painter.h"

#include "mfc/memdc.h"

inline void PaintFrameBackground(CWnd* wnd, CDC* dc, COLORREF top, COLORREF bottom, bool framed = true)
{
    CRect client;
    wnd->GetClientRect(&client);
    CMemDC memory(dc, client);
    if (top == bottom)
        memory.FillSolidRect(&client, top);
    else
        CPainter::PaintGradiantRect(&memory, client, top, bottom, FALSE, TRUE);
    // The band is as high as the skin's picture; a skin without one leaves the fill.
    auto* frame = framed ? static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame))
                         : nullptr;
    if (frame && frame->BottomBkImageInUse.Height() > 0) {
        CBitmapEx& band = frame->BottomBkImageInUse;
        const int h = band.Height();
        band.DrawRangeImage(&memory, 0, client.bottom - h, client.Width(), h, eFillRangeHorz);
    }
}
