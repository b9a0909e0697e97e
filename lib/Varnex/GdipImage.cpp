#include "GdipImage.h"

#include <cstring>

namespace {

Gdiplus::Bitmap* UsableImage(CDC* dc, CGdipImageCtrl* image)
{
    if (!dc || !dc->GetSafeHdc() || !image)
        return nullptr;
    return image->GetImage();
}

// One scaled copy of a part of the image, tiled flipped where the part runs past its edge.
void DrawPart(Gdiplus::Graphics& g, Gdiplus::Bitmap* image, float x, float y, float cx, float cy, float sx, float sy,
              float scx, float scy)
{
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    g.DrawImage(image, Gdiplus::RectF(x, y, cx, cy), sx, sy, scx, scy, Gdiplus::UnitPixel, &attributes);
}

} // namespace

CGdipImageCtrl::CGdipImageCtrl(const wchar_t* name)
{
    Load(name, RT_RCDATA, nullptr);
}

CGdipImageCtrl::CGdipImageCtrl(const wchar_t* name, const wchar_t* type, HINSTANCE module)
{
    Load(name, type, module);
}

CGdipImageCtrl::CGdipImageCtrl(UINT id, const wchar_t* type, HINSTANCE module)
{
    Load(id, type, module);
}

CGdipImageCtrl::CGdipImageCtrl(UINT id, UINT type, HINSTANCE module)
{
    Load(id, type, module);
}

CGdipImageCtrl::~CGdipImageCtrl()
{
    Empty();
}

void CGdipImageCtrl::Empty()
{
    if (m_hBuffer) {
        GlobalUnlock(m_hBuffer);
        GlobalFree(m_hBuffer);
        m_hBuffer = nullptr;
    }
    delete m_pBitmap;
    m_pBitmap = nullptr;
}

bool CGdipImageCtrl::Load(const wchar_t* name, const wchar_t* type, HINSTANCE module)
{
    Empty();
    if (!module)
        module = AfxGetInstanceHandle();
    HRSRC info = FindResourceW(module, name, type);
    if (!info)
        return false;
    const DWORD size = SizeofResource(module, info);
    HGLOBAL data = size ? LoadResource(module, info) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        return false;
    m_hBuffer = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!m_hBuffer)
        return false;
    void* block = GlobalLock(m_hBuffer);
    if (!block) {
        GlobalFree(m_hBuffer);
        m_hBuffer = nullptr;
        return false;
    }
    std::memcpy(block, bytes, size);
    IStream* stream = nullptr;
    if (SUCCEEDED(CreateStreamOnHGlobal(m_hBuffer, FALSE, &stream)) && stream) {
        m_pBitmap = Gdiplus::Bitmap::FromStream(stream, FALSE);
        stream->Release();
        if (m_pBitmap && m_pBitmap->GetLastStatus() == Gdiplus::Ok)
            return true;
    }
    Empty();
    return false;
}

bool CGdipImageCtrl::Load(UINT id, const wchar_t* type, HINSTANCE module)
{
    return Load(MAKEINTRESOURCEW(id), type, module);
}

bool CGdipImageCtrl::Load(UINT id, UINT type, HINSTANCE module)
{
    return Load(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type), module);
}

bool CGdipImageCtrl::LoadImage(const wchar_t* path)
{
    Empty();
    if (!path)
        return false;
    m_pBitmap = Gdiplus::Bitmap::FromFile(path, FALSE);
    if (m_pBitmap && m_pBitmap->GetLastStatus() == Gdiplus::Ok)
        return true;
    // A holder without a usable image reads 0 x 0 and draws nothing.
    delete m_pBitmap;
    m_pBitmap = nullptr;
    return false;
}

UINT CGdipImageCtrl::Width() const
{
    return m_pBitmap ? m_pBitmap->GetWidth() : 0;
}

UINT CGdipImageCtrl::Height() const
{
    return m_pBitmap ? m_pBitmap->GetHeight() : 0;
}

void CImageDrawer::DrawPosImage(CDC* dc, CGdipImageCtrl* image, CRect* dst)
{
    Gdiplus::Bitmap* bitmap = UsableImage(dc, image);
    if (!bitmap || !dst)
        return;
    Gdiplus::Graphics g(dc->GetSafeHdc());
    DrawPart(g, bitmap, float(dst->left), float(dst->top), float(dst->Width()), float(dst->Height()), 0, 0,
             float(image->Width()), float(image->Height()));
}

void CImageDrawer::DrawPosImage(CDC* dc, CGdipImageCtrl* image, CRect* dst, int sx, int sy, int cx, int cy)
{
    Gdiplus::Bitmap* bitmap = UsableImage(dc, image);
    if (!bitmap || !dst)
        return;
    Gdiplus::Graphics g(dc->GetSafeHdc());
    DrawPart(g, bitmap, float(dst->left), float(dst->top), float(dst->Width()), float(dst->Height()), float(sx),
             float(sy), float(cx), float(cy));
}

void CImageDrawer::DrawPosImage(CDC*, CGdipImageCtrl*, int, int, int, int, int, int)
{
}

void CImageDrawer::DrawTransparent(CDC* dc, CGdipImageCtrl* image, CRect* dst, CRect* src, COLORREF)
{
    if (src)
        DrawPosImage(dc, image, dst, src->left, src->top, src->Width(), src->Height());
}

void CImageDrawer::DrawStrtchTranparentBkgnd(CDC* dc, CGdipImageCtrl* image, CRect* dst, CRect* src, COLORREF)
{
    Gdiplus::Bitmap* bitmap = UsableImage(dc, image);
    if (!bitmap || !dst)
        return;
    const CRect whole(0, 0, int(image->Width()), int(image->Height()));
    const CRect& s = src ? *src : whole;
    const CRect& d = *dst;
    const float L = float(d.left), T = float(d.top), R = float(d.right), B = float(d.bottom);
    const float W = float(d.Width()), H = float(d.Height());
    const float sl = float(s.left), st = float(s.top), sr = float(s.right), sb = float(s.bottom);
    const float w = float(s.Width()), h = float(s.Height());
    Gdiplus::Graphics g(dc->GetSafeHdc());
    // Sizes that come out negative for a small destination are passed on as they are.
    DrawPart(g, bitmap, L, T, 4, 4, sl, st, 4, 4);
    DrawPart(g, bitmap, L + 4, T, W - 8, 4, sl + 4, st, w - 8, 4);
    DrawPart(g, bitmap, R - 4, T, 4, 4, sr - 4, st, 4, 4);
    DrawPart(g, bitmap, L, T + 4, 4, H - 8, sl, st + 4, 4, h - 8);
    DrawPart(g, bitmap, L + 4, T + 4, W - 8, H - 8, sl + 4, st + 4, w - 8, h - 8);
    DrawPart(g, bitmap, R - 4, T + 4, 4, H - 8, sr - 4, st + 4, 4, h - 8);
    DrawPart(g, bitmap, L, B - 4, 4, 4, sl, sb - 4, 4, 4);
    DrawPart(g, bitmap, L + 4, B - 4, W - 8, 4, sl + 4, sb - 4, w - 8, 4);
    DrawPart(g, bitmap, R - 4, B - 4, 4, 4, sr - 4, sb - 4, 4, 4);
}
