#include "FramePaint.h"

#include "BitmapEx.h"
#include "Painter.h"
#include "SkinResource.h"
#include "SkinResourceManager.h"

void PaintImportFrame(CWnd* wnd, CDC* dc, COLORREF gradientEnd)
{
    CRect client;
    wnd->GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    CPainter::PaintGradiantRect(&mem, client, RGB(255, 255, 255), gradientEnd, 0, 1);
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    if (frame && frame->BottomBkImageInUse.Height() > 0) {
        const int h = frame->BottomBkImageInUse.Height();
        frame->BottomBkImageInUse.DrawRangeImage(&mem, 0, client.bottom - h, client.Width(), h, eFillRangeHorz);
    }
    dc->BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}
