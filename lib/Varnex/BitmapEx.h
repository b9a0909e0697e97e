// The image holders of the skin library: CBitmapEx, a GDI bitmap with its size cached at
// load and the copy, key-colour, stretched, nine-grid, tiled and grey drawing the skinned
// windows paint with; CIconEx, an icon with the size it is drawn at.
//
// A CBitmapEx is empty, owning or non-owning. The in-use copy of a skin image is attached
// with AttachWithoutDelete to the bitmap of the loaded or the tinted copy of the same record
// and never deletes it; every other holder deletes what it owns when it lets go.
#pragma once

#include "mfc/afx.h"

enum _EFILLRAGEMODE {
    eFillRangeHorz = 0,  // across, left to right
    eFillRangeVert = 1,  // down, top to bottom
};

class VL_EXPORT CBitmapEx : public CBitmap {
    DECLARE_DYNAMIC(CBitmapEx)
public:
    CBitmapEx() = default;
    ~CBitmapEx() override;

    // --- holding and loading (1 or true: success) ---
    BOOL Attach(HBITMAP hBitmap);
    bool AttachWithoutDelete(HBITMAP hBitmap);
    // A picture file (BMP, PNG, JPEG, GIF, ICO...) rendered over `background`
    // (0xFFFFFFFF: no fill). A missing file leaves the current bitmap; a file that does not
    // decode leaves the holder empty.
    BOOL LoadImage(LPCWSTR path, COLORREF background);
    // The same from resource `id` of kind `type` in `module`.
    BOOL LoadImage(UINT id, LPCWSTR type, HMODULE module, COLORREF background);
    // The same from a picture file's bytes; no bytes leave the holder empty.
    BOOL LoadImageBytes(const BYTE* bytes, DWORD length, COLORREF background);
    // LoadImage(path, 0): transparent parts of the picture come out black.
    BOOL LoadBitmapEx(LPCWSTR path);
    // A BITMAP resource from the first module of the resource chain that has it.
    BOOL LoadBitmapEx(UINT id);
    // The picture rendered at its own size into a new screen-compatible bitmap over
    // `background` (0xFFFFFFFF: no fill); the caller owns it. Null for no picture or on failure.
    static HBITMAP RenderPicture(IPicture* picture, COLORREF background);
    // The picture a file's bytes hold drawn into `dc` as LoadImageBytes draws it into the
    // bitmap it makes, that bitmap being `width` x `height`; false when they hold none.
    static bool DrawImageBytes(HDC dc, const BYTE* bytes, DWORD length, int width, int height, COLORREF background);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    void GetBitmapSize(CSize& size) const { size = CSize(m_nWidth, m_nHeight); }
    void SetWidth(int width) { m_nWidth = width; }
    void SetHeight(int height) { m_nHeight = height; }
    // True while the handle belongs to another holder.
    bool IsAttachedWithoutDelete() const { return m_bAttachWithoutDelete != FALSE; }

    // A new screen-compatible bitmap of this holder's size with its pixels, into `target`.
    void CopyBitmap(CBitmapEx& target) const;
    // The pixels of the rectangle of the DC turned grey.
    static void ColorBitmapToGray(HDC hdc, CRect* rect);
    // The region of the pixels that are not of the key colour (within the tolerance);
    // the caller deletes it. Null without a bitmap.
    HRGN BitmapToRegion(COLORREF key, COLORREF tolerance = 0);
    static HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance = 0);

    // --- positioned copies (SRCCOPY) ---
    void DrawPosImage(CDC* dc, int x, int y);
    void DrawPosImage(CDC* dc, CRect* rect);
    void DrawPosImage(CDC* dc, CRect* dst, CRect* src);
    void DrawPosImage(CDC* dc, CRect* dst, int sx, int sy);
    void DrawPosImage(CDC* dc, int x, int y, CRect* src);
    void DrawPosImage(CDC* dc, int x, int y, int sx, int sy);
    void DrawPosImage(CDC* dc, int x, int y, int cx, int cy, int sx, int sy);
    void DrawPosImageEx(HDC hdc, RECT* rect);

    // --- key-colour copies (the key matched exactly; no stretching) ---
    void DrawTransparent(CDC* dc, int x, int y, COLORREF key);
    void DrawTransparent(CDC* dc, CRect* rect, COLORREF key);
    void DrawTransparent(CDC* dc, CPoint dst, CPoint src, CSize size, COLORREF key);
    void DrawTransparent(CDC* dc, int x, int y, int sx, int sy, int cx, int cy, COLORREF key);
    void DrawTransparent(CDC* dc, RECT* dst, RECT* src, COLORREF key);
    void DrawTransparent(CDC* dc, RECT* dst, int sx, int sy, int cx, int cy, COLORREF key);
    // From another DC instead of this holder's bitmap; that DC's background colour is left
    // set to the key.
    void DrawTransparent(CDC* dc, RECT* dst, CDC* source, RECT* src, COLORREF key);
    // Magenta as the key.
    void DrawTransparent(CDC* dc, int x, int y);
    void DrawTransparent(CDC* dc, RECT* dst, RECT* src);

    // --- stretched copies ---
    void StretchDraw(CDC* dc, RECT* dst, RECT* src);
    void StretchDraw(CDC* dc, int x, int y, int cx, int cy);
    // Stretches into (left, top) with the rectangle's width and height.
    void StretchDraw(CDC* dc, RECT* rect);
    void DirectDrawStrtchBkgnd(CDC* dc, CRect dst, CRect src);
    // Nine-grid, 3-pixel borders, opaque.
    void DrawStrtchBkgnd(CDC* dc, CRect dst);
    void DrawStrtchBkgnd(CDC* dc, CRect dst, CRect src);
    void DrawStrtchBkgnd(CDC* dc, CRect dst, CDC* source, CRect src);
    // Nine-grid, 4-pixel borders, key-colour corners; nothing with key 0xFFFFFFFF.
    void DrawStrtchTranparentBkgnd(CDC* dc, CRect* dst, CRect* src, COLORREF key);
    void DrawStrtchTranparentBkgnd(CDC* dc, CRect* dst, COLORREF key);
    // Tiles the whole bitmap; the last tiles reach past the end of the range.
    void DrawRangeImage(CDC* dc, int x, int y, int cx, int cy, int mode);
    void DrawRangeImage(CDC* dc, CRect* rect, int mode);
    void DrawRangeImage(CDC* dc, CRect* rect, CRect* unused, int mode);
    // Three parts: 4-pixel ends copied, the middle stretched; mode 0 across, 1 down.
    void DrawMiddleStrctchBkgnd(CDC* dc, CRect* rect, int mode);
    void DrawMiddleStrctchBkgnd(CDC* dc, int x, int y, int cx, int cy, int mode);

private:
    // Lets go of the current handle: deletes an owned one, drops a borrowed one.
    void ReleaseBitmap();
    static BOOL GetResource(LPCWSTR name, LPCWSTR type, HMODULE module, void* buffer, DWORD& length);
    BOOL LoadFromBuffer(const BYTE* bytes, DWORD length, COLORREF background);
    BOOL Attach(IPicture* picture, COLORREF background);
    int GetBitmapInfomation();
    // The nine pieces of a nine-grid with `border`-pixel borders.
    void NineGrid(CDC* dc, const CRect& dst, CDC* source, const CRect& src, int border, COLORREF key);

    BOOL m_bAttachWithoutDelete = FALSE;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

class VL_EXPORT CIconEx {
public:
    CIconEx() = default;
    ~CIconEx();
    CIconEx(const CIconEx&) = delete;
    // Copies the handle and the draw size (the handle is then shared).
    CIconEx& operator=(const CIconEx& other);

    void DeleteObjectEx();
    HICON GetSafeHandle() const { return m_hIcon; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    BOOL LoadIconEx(UINT id, int cx, int cy);
    BOOL LoadIconFromFile(LPCWSTR path, int cx, int cy);
    // A copy of `icon`, drawn at cx x cy (the size it was made at); the caller keeps `icon`.
    BOOL CopyIconEx(HICON icon, int cx, int cy);
    BOOL AttachEx(HICON icon);
    void DrawPosIcon(CDC* dc, CRect* rect);
    void DrawPosIcon(CDC* dc, int x, int y);

private:
    HICON m_hIcon = nullptr;
    int m_nWidth = 16;
    int m_nHeight = 16;
};
