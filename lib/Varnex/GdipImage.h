// GDI+ images for the windowless controls: CGdipImageCtrl holds one image loaded from a
// resource of any kind or from a file; CImageDrawer draws such an image into a DC whole, in
// part or as a nine-grid with 4-pixel borders, with the image's own alpha.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CGdipImageCtrl {
public:
    CGdipImageCtrl() = default;
    explicit CGdipImageCtrl(const wchar_t* name);
    CGdipImageCtrl(const wchar_t* name, const wchar_t* type, HINSTANCE module);
    CGdipImageCtrl(UINT id, const wchar_t* type, HINSTANCE module);
    CGdipImageCtrl(UINT id, UINT type, HINSTANCE module);
    ~CGdipImageCtrl();
    // Both would own the same image and memory.
    CGdipImageCtrl(const CGdipImageCtrl&) = delete;
    CGdipImageCtrl& operator=(const CGdipImageCtrl&) = delete;

    void Empty();
    // A resource of the module (null: the program's); a failed load leaves the holder empty.
    bool Load(const wchar_t* name, const wchar_t* type = RT_RCDATA, HINSTANCE module = nullptr);
    bool Load(UINT id, const wchar_t* type, HINSTANCE module = nullptr);
    bool Load(UINT id, UINT type, HINSTANCE module = nullptr);
    bool LoadImage(const wchar_t* path);

    UINT Width() const;
    UINT Height() const;
    Gdiplus::Bitmap* GetImage() const { return m_pBitmap; }

private:
    Gdiplus::Bitmap* m_pBitmap = nullptr;
    // The resource bytes the image was read from, kept for the image's life.
    HGLOBAL m_hBuffer = nullptr;
};

class VL_EXPORT CImageDrawer {
public:
    CImageDrawer() = default;
    ~CImageDrawer() = default;

    static void DrawPosImage(CDC* dc, CGdipImageCtrl* image, CRect* dst);
    static void DrawPosImage(CDC* dc, CGdipImageCtrl* image, CRect* dst, int sx, int sy, int cx, int cy);
    // Draws nothing.
    static void DrawPosImage(CDC* dc, CGdipImageCtrl* image, int x, int y, int cx, int cy, int sx, int sy);
    // The colour is not used: transparency comes from the image's alpha.
    static void DrawTransparent(CDC* dc, CGdipImageCtrl* image, CRect* dst, CRect* src, COLORREF key);
    // Nine-grid of the part `src` (null: the whole image) over dst, 4-pixel borders.
    static void DrawStrtchTranparentBkgnd(CDC* dc, CGdipImageCtrl* image, CRect* dst, CRect* src, COLORREF key);
};
