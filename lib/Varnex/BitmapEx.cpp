/*
 * Loads pictures into GDI bitmaps and paints them, or icons, into device contexts. Files,
 * resources and byte buffers go through an OLE picture that is rendered once into a
 * screen-compatible bitmap, while BITMAP resources are loaded directly by GDI. The handle, its
 * cached size and the flag for a borrowed handle must change together, so the loading paths
 * release the old bitmap before they attach a new one. The drawing overloads mostly narrow down to
 * one worker per kind of copy, which selects the bitmap into a temporary memory DC, copies and
 * restores that DC. Drawing with an empty holder or without a target DC does nothing.
 */
#include "BitmapEx.h"

#include "win/files.h"

#include <climits>
#include <vector>

IMPLEMENT_DYNAMIC(CBitmapEx, CBitmap)

namespace {

// As a fill colour it means that nothing is painted under the picture; as a key it means that no
// colour is transparent. No RGB() value can equal it, because RGB() leaves the top byte zero.
constexpr COLORREF kNoColour = 0xFFFFFFFF;

// A memory DC compatible with `reference` with `bitmap` selected, put back on leaving.
class MemDc {
public:
    // `m_old` stays null when no DC was made or the selection failed, and the destructor uses that
    // to know whether there is anything to put back.
    MemDc(HDC reference, HBITMAP bitmap) : m_dc(CreateCompatibleDC(reference))
    {
        if (m_dc && bitmap)
            m_old = SelectObject(m_dc, bitmap);
    }
    ~MemDc()
    {
        if (!m_dc)
            return;
        // GDI refuses to delete a bitmap that is selected into a DC, and a bitmap can be in only
        // one DC at a time. Restoring the old object first frees the bitmap for whoever owns it.
        if (m_old)
            SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
    }
    // A copy would delete the same DC a second time.
    MemDc(const MemDc&) = delete;
    MemDc& operator=(const MemDc&) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old = nullptr;
};

// Folds a null wrapper and a wrapper without a DC into one null result, so the drawing methods
// need a single test.
HDC Hdc(CDC* dc)
{
    return dc ? dc->GetSafeHdc() : nullptr;
}

} // namespace

// --- holding -------------------------------------------------------------------------------------

CBitmapEx::~CBitmapEx()
{
    // Has to run before the base class destructor, which deletes whatever handle is still
    // attached: a borrowed handle must be detached by then.
    ReleaseBitmap();
}

// Can be called on an empty holder, and repeatedly, which the loaders rely on. Clearing the flag
// makes the next handle attached count as owned unless AttachWithoutDelete sets it again.
void CBitmapEx::ReleaseBitmap()
{
    if (m_bAttachWithoutDelete)
        Detach();
    else
        DeleteObject();
    m_bAttachWithoutDelete = FALSE;
    // Callers test the handle, but a size left from the previous picture would still be
    // wrong for whoever reads it.
    m_nWidth = m_nHeight = 0;
}

// Reads the size from GDI into the cache that the drawing methods use for their default extents.
// Returns 1, or -1 with the cache untouched when there is no handle or GDI can't describe it.
int CBitmapEx::GetBitmapInfomation()
{
    BITMAP bm{};
    if (!m_hObject || ::GetObject(m_hObject, sizeof(bm), &bm) == 0)
        return -1;
    m_nWidth = bm.bmWidth;
    m_nHeight = bm.bmHeight;
    return 1;
}

// Takes ownership: the release clears the borrowed flag, so the new handle is deleted when this
// holder lets go. A null handle is refused before the release, so the current bitmap survives it.
BOOL CBitmapEx::Attach(HBITMAP hBitmap)
{
    if (!hBitmap)
        return 0;
    ReleaseBitmap();
    CGdiObject::Attach(hBitmap);
    GetBitmapInfomation();
    return 1;
}

bool CBitmapEx::AttachWithoutDelete(HBITMAP hBitmap)
{
    if (!hBitmap)
        return false;
    // The dropped handle is never deleted here, even when this holder owned it.
    Detach();
    CGdiObject::Attach(hBitmap);
    // Set after the handle is in place, so that ReleaseBitmap detaches it instead of deleting it.
    // The real owner has to keep the bitmap alive for as long as this holder draws with it.
    m_bAttachWithoutDelete = TRUE;
    GetBitmapInfomation();
    return true;
}

// --- loading -------------------------------------------------------------------------------------

BOOL CBitmapEx::LoadImage(LPCWSTR path, COLORREF background)
{
    // These tests come before the release, which is why a missing file or a directory keeps the
    // current bitmap. Once past them, a failed read or decode leaves the holder empty.
    if (!path || !vl::FileExists(path) || vl::IsDirectory(path))
        return 0;
    ReleaseBitmap();
    std::string bytes;
    if (!vl::ReadWholeFile(vl::ToPath(path).string(), bytes, INT_MAX))
        return 0;
    return LoadImageBytes(reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()), background);
}

BOOL CBitmapEx::LoadImageBytes(const BYTE* bytes, DWORD length, COLORREF background)
{
    ReleaseBitmap();
    if (!bytes || length == 0)
        return 0;
    return LoadFromBuffer(bytes, length, background);
}

// Asks GetResource twice: first without a buffer to learn the length, then with a buffer of that
// length. The holder is emptied before the lookup, so a missing resource does not keep the old
// picture.
BOOL CBitmapEx::LoadImage(UINT id, LPCWSTR type, HMODULE module, COLORREF background)
{
    ReleaseBitmap();
    DWORD length = 0;
    if (!GetResource(MAKEINTRESOURCEW(id), type, module, nullptr, length) || length == 0)
        return 0;
    std::vector<BYTE> bytes(length);
    if (!GetResource(MAKEINTRESOURCEW(id), type, module, bytes.data(), length))
        return 0;
    return LoadFromBuffer(bytes.data(), length, background);
}

BOOL CBitmapEx::LoadBitmapEx(LPCWSTR path)
{
    return LoadImage(path, 0);
}

// Id 0 is tested after the release, so it serves to empty the holder and still returns 0.
BOOL CBitmapEx::LoadBitmapEx(UINT id)
{
    ReleaseBitmap();
    if (id == 0)
        return 0;
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_BITMAP);
    if (!module)
        return 0;
    HBITMAP bitmap = ::LoadBitmapW(module, MAKEINTRESOURCEW(id));
    if (!bitmap)
        return 0;
    CGdiObject::Attach(bitmap);
    GetBitmapInfomation();
    return 1;
}

// With a null `buffer` only the size is reported in `length`. Otherwise `length` holds the
// buffer's capacity on entry and the bytes copied on return; a buffer that is too small gets
// nothing and the call fails.
BOOL CBitmapEx::GetResource(LPCWSTR name, LPCWSTR type, HMODULE module, void* buffer, DWORD& length)
{
    HRSRC info = FindResourceW(module, name, type);
    if (!info)
        return 0;
    HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        return 0;
    const DWORD size = SizeofResource(module, info);
    if (!buffer) {
        length = size;
        return 1;
    }
    if (length < size)
        return 0;
    std::memcpy(buffer, bytes, size);
    length = size;
    return 1;
}

namespace {

// The picture of a file's bytes, or null.
IPicture* PictureOf(const BYTE* bytes, DWORD length)
{
    // CreateStreamOnHGlobal needs a movable block, so the bytes are copied in under a lock rather
    // than through the handle itself.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length);
    if (!block)
        return nullptr;
    if (void* dst = GlobalLock(block)) {
        std::memcpy(dst, bytes, length);
        GlobalUnlock(block);
    }
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last release. Only when no stream
    // was made does the block have to be freed by hand.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        GlobalFree(block);
        return nullptr;
    }
    IPicture* picture = nullptr;
    // The result is read from `picture`, which stays null when the bytes don't decode. The caller
    // receives one reference and must release it.
    OleLoadPicture(stream, LONG(length), FALSE, __uuidof(IPicture), reinterpret_cast<void**>(&picture));
    stream->Release();
    return picture;
}

// `picture` over `background` (kNoColour: none) into `dc`, filling width x height.
HRESULT DrawPicture(HDC dc, IPicture* picture, int width, int height, COLORREF background)
{
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    if (background != kNoColour) {
        HBRUSH brush = CreateSolidBrush(background);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, brush);
        ::DeleteObject(brush);
    }
    // Render takes the source in HIMETRIC units, whose y axis points up. Starting at hmHeight with
    // a height of -hmHeight walks the picture from its top down, so it lands upright in the DC,
    // where y grows downwards.
    return picture->Render(dc, 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight, nullptr);
}

} // namespace

// Attaches without releasing anything, so each caller empties the holder first. The picture is
// only needed until it has been rendered, and its reference is dropped on success and on failure
// alike.
BOOL CBitmapEx::LoadFromBuffer(const BYTE* bytes, DWORD length, COLORREF background)
{
    IPicture* picture = PictureOf(bytes, length);
    if (!picture)
        return 0;
    const BOOL ok = Attach(picture, background);
    picture->Release();
    return ok;
}

// Skips the intermediate bitmap and fills the given size directly, so the picture is scaled to
// `width` x `height` instead of to its own size. The DC stays the caller's.
bool CBitmapEx::DrawImageBytes(HDC dc, const BYTE* bytes, DWORD length, int width, int height, COLORREF background)
{
    IPicture* picture = bytes && length ? PictureOf(bytes, length) : nullptr;
    if (!picture)
        return false;
    const HRESULT hr = DrawPicture(dc, picture, width, height, background);
    picture->Release();
    return SUCCEEDED(hr);
}

// Expects an empty holder whose borrowed flag is already clear: the rendered bitmap is new and has
// to be owned here.
BOOL CBitmapEx::Attach(IPicture* picture, COLORREF background)
{
    HBITMAP bitmap = RenderPicture(picture, background);
    if (!bitmap)
        return 0;
    CGdiObject::Attach(bitmap);
    GetBitmapInfomation();
    return 1;
}

HBITMAP CBitmapEx::RenderPicture(IPicture* picture, COLORREF background)
{
    if (!picture)
        return nullptr;
    // The desktop's DC is the screen's.
    HDC screen = GetDC(nullptr);
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    // HIMETRIC counts hundredths of a millimetre, 2540 to the inch, and MulDiv rounds to the
    // nearest pixel. At 96 dots per inch a picture 1270 units wide becomes 1270 * 96 / 2540 = 48
    // pixels.
    const int width = MulDiv(hmWidth, GetDeviceCaps(screen, LOGPIXELSX), 2540);
    const int height = MulDiv(hmHeight, GetDeviceCaps(screen, LOGPIXELSY), 2540);

    // The bitmap is made compatible with the screen DC, not with a memory DC: a fresh memory DC
    // holds a 1x1 monochrome bitmap, and one compatible with it would be monochrome too.
    HBITMAP bitmap = width > 0 && height > 0 ? ::CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap) {
        HRESULT hr;
        {
            // The inner scope ends the selection before the bitmap is deleted on failure or handed
            // to the caller, since neither works properly while it is still selected.
            MemDc mem(screen, bitmap);
            hr = DrawPicture(mem, picture, width, height, background);
        }
        if (FAILED(hr)) {
            ::DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// --- copies, grey, regions -----------------------------------------------------------------------

void CBitmapEx::CopyBitmap(CBitmapEx& target) const
{
    if (!m_hObject)
        return;
    HDC screen = GetDC(nullptr);
    HBITMAP copy = ::CreateCompatibleBitmap(screen, m_nWidth, m_nHeight);
    if (copy) {
        MemDc to(screen, copy);
        MemDc from(screen, static_cast<HBITMAP>(m_hObject));
        BitBlt(to, 0, 0, m_nWidth, m_nHeight, from, 0, 0, SRCCOPY);
    }
    ReleaseDC(nullptr, screen);
    if (!copy)
        return;
    // Both memory DCs are gone by now, so the copy is free to be attached. `target` owns it from
    // here on, and its previous bitmap is released by Attach.
    target.Attach(copy);
    target.m_nWidth = m_nWidth;
    target.m_nHeight = m_nHeight;
}

void CBitmapEx::ColorBitmapToGray(HDC hdc, CRect* rect)
{
    if (!hdc || !rect)
        return;
    for (int x = rect->left; x < rect->right; ++x) {
        for (int y = rect->top; y < rect->bottom; ++y) {
            const COLORREF c = GetPixel(hdc, x, y);
            // Weights red, green and blue by brightness. The weights add up to 1, so the result
            // stays within 0 to 255: pure red (255, 0, 0) gives 76.245, cut to 76. With two GDI
            // calls per pixel, this is slow on large rectangles.
            const int grey = int(0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c)) & 0xFF;
            SetPixel(hdc, x, y, RGB(grey, grey, grey));
        }
    }
}

HRGN CBitmapEx::BitmapToRegion(COLORREF key, COLORREF tolerance)
{
    return BitmapToRegion(static_cast<HBITMAP>(m_hObject), key, tolerance);
}

// Copies the bitmap into a 32-bit section whose pixels can be read directly, then turns each
// horizontal run of non-key pixels into a rectangle one pixel high and joins them into a region.
// The source bitmap isn't changed, but it must not be selected into another DC during the call.
HRGN CBitmapEx::BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance)
{
    BITMAP bm{};
    if (!bitmap || ::GetObject(bitmap, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return nullptr;
    const int width = bm.bmWidth, height = bm.bmHeight;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memSection = CreateCompatibleDC(nullptr);
    HBITMAP section = memSection ? CreateDIBSection(memSection, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!section || !bits) {
        if (section)
            ::DeleteObject(section);
        if (memSection)
            DeleteDC(memSection);
        return nullptr;
    }
    HRGN result = nullptr;
    {
        HGDIOBJ oldSection = SelectObject(memSection, section);
        {
            // Selected only for the copy: the scope releases the caller's bitmap before the scan,
            // which reads the section alone.
            MemDc source(memSection, bitmap);
            BitBlt(memSection, 0, 0, width, height, source, 0, 0, SRCCOPY);
        }

        auto low = [](int c) { return c; };
        auto high = [](int c, int t) { return std::min(c + t, 255); };
        const int lr = low(GetRValue(key)), lg = low(GetGValue(key)), lb = low(GetBValue(key));
        // The tolerance extends upwards from the key only, per channel, and is capped at 255. A
        // key channel of 100 with tolerance 10 matches 100 to 110 but not 99; 250 with 10 matches
        // 250 to 255.
        const int hr = high(lr, GetRValue(tolerance)), hg = high(lg, GetGValue(tolerance)),
                  hb = high(lb, GetBValue(tolerance));

        // Region data in batches: a header, then the rectangles.
        constexpr DWORD kGrow = 100, kBatch = 2000;
        // Holds the RGNDATAHEADER followed directly by the RECT array, the layout ExtCreateRegion
        // reads. It grows by 100 rectangles at a time, up to the batch limit.
        std::vector<BYTE> data;
        DWORD capacity = 0, count = 0;
        RECT bounds{};
        auto reset = [&]() {
            capacity = kGrow;
            count = 0;
            data.assign(sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity, 0);
            // Starts inside out, so the first rectangle's edges replace these values through min
            // and max.
            bounds = RECT{INT_MAX, INT_MAX, 0, 0};
        };
        // Turns the collected rectangles into a region and merges it into `result`. The first part
        // becomes `result` itself; later ones are combined into it and deleted.
        auto flush = [&]() {
            auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
            header->dwSize = sizeof(RGNDATAHEADER);
            header->iType = RDH_RECTANGLES;
            header->nCount = count;
            header->nRgnSize = 0;
            header->rcBound = bounds;
            HRGN part = ExtCreateRegion(nullptr, DWORD(sizeof(RGNDATAHEADER) + sizeof(RECT) * count),
                                        reinterpret_cast<const RGNDATA*>(data.data()));
            if (!part)
                return;
            if (result) {
                CombineRgn(result, result, part, RGN_OR);
                ::DeleteObject(part);
            } else {
                result = part;
            }
        };
        auto add = [&](int x0, int y, int x1) {
            if (count >= capacity) {
                capacity += kGrow;
                data.resize(sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity);
            }
            // Right and bottom edges are exclusive, as GDI regions expect: a run over pixels 2 to
            // 4 of row 7 becomes {2, 7, 5, 8}.
            RECT r{x0, y, x1, y + 1};
            std::memcpy(data.data() + sizeof(RGNDATAHEADER) + sizeof(RECT) * count, &r, sizeof(r));
            ++count;
            bounds.left = std::min<LONG>(bounds.left, x0);
            bounds.top = std::min<LONG>(bounds.top, y);
            bounds.right = std::max<LONG>(bounds.right, x1);
            bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
            // Reaching the limit emits the batch and starts an empty one. 4500 runs are emitted as
            // 2000, 2000 and, by the flush after the scan, 500.
            if (count == kBatch) {
                flush();
                reset();
            }
        };
        reset();

        const int stride = ((width * 32 + 31) / 32) * 4;
        const BYTE* base = static_cast<const BYTE*>(bits);
        // Walks the image from the top down, so the rectangles are added in order of y and, within
        // a row, of x.
        for (int y = 0; y < height; ++y) {
            // Bottom-up: the image's top row is the last one stored.
            const BYTE* row = base + size_t(height - 1 - y) * size_t(stride);
            int x = 0;
            while (x < width) {
                auto transparent = [&](int px) {
                    // A 32-bit pixel is stored blue, green, red, unused, hence the blue limits are
                    // tested on byte 0 and the red ones on byte 2.
                    const BYTE* p = row + px * 4;
                    return p[0] >= lb && p[0] <= hb && p[1] >= lg && p[1] <= hg && p[2] >= lr && p[2] <= hr;
                };
                // Skips key pixels, then measures the run that follows. In a row of two key
                // pixels, three others and one key pixel, the run starts at 2 and ends at 5; the
                // next pass finds only the last key pixel and adds nothing.
                while (x < width && transparent(x))
                    ++x;
                const int start = x;
                while (x < width && !transparent(x))
                    ++x;
                if (x > start)
                    add(start, y, x);
            }
        }
        flush();
        // The section must leave the DC before it can be deleted.
        SelectObject(memSection, oldSection);
    }
    ::DeleteObject(section);
    DeleteDC(memSection);
    return result;
}

// --- positioned copies ---------------------------------------------------------------------------

void CBitmapEx::DrawPosImage(CDC* dc, int x, int y)
{
    DrawPosImage(dc, x, y, m_nWidth, m_nHeight, 0, 0);
}

void CBitmapEx::DrawPosImage(CDC* dc, CRect* rect)
{
    if (rect)
        DrawPosImage(dc, rect->left, rect->top, m_nWidth, m_nHeight, 0, 0);
}

// The size comes from `dst`; of `src` only the left top corner counts, since nothing is scaled
// here.
void CBitmapEx::DrawPosImage(CDC* dc, CRect* dst, CRect* src)
{
    if (dst && src)
        DrawPosImage(dc, dst->left, dst->top, dst->Width(), dst->Height(), src->left, src->top);
}

void CBitmapEx::DrawPosImage(CDC* dc, CRect* dst, int sx, int sy)
{
    if (dst)
        DrawPosImage(dc, dst->left, dst->top, dst->Width(), dst->Height(), sx, sy);
}

// Of `src` only the corner is used; the extent is that of the whole bitmap.
void CBitmapEx::DrawPosImage(CDC* dc, int x, int y, CRect* src)
{
    if (src)
        DrawPosImage(dc, x, y, m_nWidth, m_nHeight, src->left, src->top);
}

void CBitmapEx::DrawPosImage(CDC* dc, int x, int y, int sx, int sy)
{
    DrawPosImage(dc, x, y, m_nWidth, m_nHeight, sx, sy);
}

// The worker behind the other overloads. Width and height apply to source and target alike, so the
// pixels are copied one to one.
void CBitmapEx::DrawPosImage(CDC* dc, int x, int y, int cx, int cy, int sx, int sy)
{
    HDC target = Hdc(dc);
    if (!m_hObject || !target)
        return;
    MemDc mem(target, static_cast<HBITMAP>(m_hObject));
    BitBlt(target, x, y, cx, cy, mem, sx, sy, SRCCOPY);
}

// Copies from the bitmap's left top corner, with the extent taken from `rect` and not from the
// bitmap.
void CBitmapEx::DrawPosImageEx(HDC hdc, RECT* rect)
{
    if (!m_hObject || !hdc || !rect)
        return;
    MemDc mem(hdc, static_cast<HBITMAP>(m_hObject));
    BitBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, mem, 0, 0, SRCCOPY);
}

// --- key-colour copies ---------------------------------------------------------------------------

void CBitmapEx::DrawTransparent(CDC* dc, int x, int y, COLORREF key)
{
    DrawTransparent(dc, x, y, 0, 0, m_nWidth, m_nHeight, key);
}

void CBitmapEx::DrawTransparent(CDC* dc, CRect* rect, COLORREF key)
{
    if (rect)
        DrawTransparent(dc, rect->left, rect->top, 0, 0, m_nWidth, m_nHeight, key);
}

void CBitmapEx::DrawTransparent(CDC* dc, CPoint dst, CPoint src, CSize size, COLORREF key)
{
    DrawTransparent(dc, dst.x, dst.y, src.x, src.y, size.cx, size.cy, key);
}

// The extent comes from `src`; the right and bottom of `dst` are ignored.
void CBitmapEx::DrawTransparent(CDC* dc, RECT* dst, RECT* src, COLORREF key)
{
    if (dst && src)
        DrawTransparent(dc, dst->left, dst->top, src->left, src->top, src->right - src->left, src->bottom - src->top,
                        key);
}

void CBitmapEx::DrawTransparent(CDC* dc, RECT* dst, int sx, int sy, int cx, int cy, COLORREF key)
{
    if (dst)
        DrawTransparent(dc, dst->left, dst->top, sx, sy, cx, cy, key);
}

// The worker for the holder's own bitmap. The same extent is passed for both sides, so pixels keep
// their exact colours and the key can match. Empty or negative sizes are dropped beforehand
// because TransparentBlt doesn't accept negative ones.
void CBitmapEx::DrawTransparent(CDC* dc, int x, int y, int sx, int sy, int cx, int cy, COLORREF key)
{
    HDC target = Hdc(dc);
    if (!m_hObject || !target || cx <= 0 || cy <= 0)
        return;
    MemDc mem(target, static_cast<HBITMAP>(m_hObject));
    TransparentBlt(target, x, y, cx, cy, mem, sx, sy, cx, cy, key);
}

// Reads from `source` and never touches this holder's bitmap, so it works on an empty holder too.
// NineGrid draws its keyed corners with it.
void CBitmapEx::DrawTransparent(CDC* dc, RECT* dst, CDC* source, RECT* src, COLORREF key)
{
    HDC target = Hdc(dc);
    HDC from = Hdc(source);
    if (!target || !from || !dst || !src)
        return;
    const int cx = src->right - src->left, cy = src->bottom - src->top;
    SetBkColor(from, key);
    if (cx > 0 && cy > 0)
        TransparentBlt(target, dst->left, dst->top, cx, cy, from, src->left, src->top, cx, cy, key);
}

// --- stretched copies ----------------------------------------------------------------------------

void CBitmapEx::StretchDraw(CDC* dc, RECT* dst, RECT* src)
{
    HDC target = Hdc(dc);
    if (!m_hObject || !target || !dst || !src)
        return;
    // Drops surplus rows and columns instead of blending them, which keeps the bitmap's own
    // colours when shrinking. The mode stays set on the target DC afterwards.
    SetStretchBltMode(target, COLORONCOLOR);
    MemDc mem(target, static_cast<HBITMAP>(m_hObject));
    StretchBlt(target, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top, mem, src->left, src->top,
               src->right - src->left, src->bottom - src->top, SRCCOPY);
}

void CBitmapEx::StretchDraw(CDC* dc, int x, int y, int cx, int cy)
{
    RECT dst{x, y, x + cx, y + cy};
    RECT src{0, 0, m_nWidth, m_nHeight};
    StretchDraw(dc, &dst, &src);
}

void CBitmapEx::StretchDraw(CDC* dc, RECT* rect)
{
    if (rect)
        StretchDraw(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

// Leaves the stretch mode alone, so the result depends on the mode the target DC already has,
// unlike StretchDraw.
void CBitmapEx::DirectDrawStrtchBkgnd(CDC* dc, CRect dst, CRect src)
{
    HDC target = Hdc(dc);
    if (!m_hObject || !target)
        return;
    MemDc mem(target, static_cast<HBITMAP>(m_hObject));
    StretchBlt(target, dst.left, dst.top, dst.Width(), dst.Height(), mem, src.left, src.top, src.Width(),
               src.Height(), SRCCOPY);
}

// Cuts source and target alike into corners of b x b pixels, edges stretched along one axis and a
// middle stretched along both. With b = 3, a source 10 wide and a target 100 wide, the top edge
// stretches 4 pixels to 94 while the corners keep their size. Both DCs must be valid; the callers
// check that.
void CBitmapEx::NineGrid(CDC* dc, const CRect& d, CDC* source, const CRect& s, int b, COLORREF key)
{
    HDC target = Hdc(dc);
    HDC from = Hdc(source);
    const int W = d.Width(), H = d.Height(), w = s.Width(), h = s.Height();
    struct Piece {
        int x, y, cx, cy, sx, sy, scx, scy;
        bool corner;
    };
    const Piece pieces[] = {
        {d.left, d.top, b, b, s.left, s.top, b, b, true},
        {d.left + b, d.top, W - 2 * b, b, s.left + b, s.top, w - 2 * b, b, false},
        {d.right - b, d.top, b, b, s.right - b, s.top, b, b, true},
        {d.left, d.top + b, b, H - 2 * b, s.left, s.top + b, b, h - 2 * b, false},
        {d.left + b, d.top + b, W - 2 * b, H - 2 * b, s.left + b, s.top + b, w - 2 * b, h - 2 * b, false},
        {d.right - b, d.top + b, b, H - 2 * b, s.right - b, s.top + b, b, h - 2 * b, false},
        {d.left, d.bottom - b, b, b, s.left, s.bottom - b, b, b, true},
        {d.left + b, d.bottom - b, W - 2 * b, b, s.left + b, s.bottom - b, w - 2 * b, b, false},
        {d.right - b, d.bottom - b, b, b, s.right - b, s.bottom - b, b, b, true},
    };
    for (const Piece& p : pieces) {
        // A destination smaller than twice the border leaves no room for the edges and
        // the middle: only the corners are drawn, where they fall.
        if (p.cx <= 0 || p.cy <= 0 || p.scx <= 0 || p.scy <= 0)
            continue;
        // Only corners honour the key. They are copied at their own size, while edges and middle
        // are stretched opaquely, so key-coloured pixels in those parts show up as they are.
        if (p.corner && key != kNoColour) {
            RECT dst{p.x, p.y, p.x + p.cx, p.y + p.cy};
            RECT src{p.sx, p.sy, p.sx + p.scx, p.sy + p.scy};
            DrawTransparent(dc, &dst, source, &src, key);
        } else {
            StretchBlt(target, p.x, p.y, p.cx, p.cy, from, p.sx, p.sy, p.scx, p.scy, SRCCOPY);
        }
    }
}

void CBitmapEx::DrawStrtchBkgnd(CDC* dc, CRect dst)
{
    DrawStrtchBkgnd(dc, dst, CRect(0, 0, m_nWidth, m_nHeight));
}

void CBitmapEx::DrawStrtchBkgnd(CDC* dc, CRect dst, CRect src)
{
    HDC target = Hdc(dc);
    if (!m_hObject || !target)
        return;
    // NineGrid takes a CDC, so the memory DC is wrapped in one, which deletes it on leaving. The
    // old object has to be selected back before that to free the holder's bitmap.
    CDC mem;
    mem.Attach(CreateCompatibleDC(target));
    HGDIOBJ old = SelectObject(mem, m_hObject);
    NineGrid(dc, dst, &mem, src, 3, kNoColour);
    SelectObject(mem, old);
}

void CBitmapEx::DrawStrtchBkgnd(CDC* dc, CRect dst, CDC* source, CRect src)
{
    if (!Hdc(dc) || !Hdc(source))
        return;
    NineGrid(dc, dst, source, src, 3, kNoColour);
}

void CBitmapEx::DrawStrtchTranparentBkgnd(CDC* dc, CRect* dst, CRect* src, COLORREF key)
{
    HDC target = Hdc(dc);
    if (key == kNoColour || !m_hObject || !target || !dst)
        return;
    const CRect whole(0, 0, m_nWidth, m_nHeight);
    CDC mem;
    mem.Attach(CreateCompatibleDC(target));
    HGDIOBJ old = SelectObject(mem, m_hObject);
    // Without a source rectangle the whole bitmap is the source.
    NineGrid(dc, *dst, &mem, src ? *src : whole, 4, key);
    SelectObject(mem, old);
}

void CBitmapEx::DrawStrtchTranparentBkgnd(CDC* dc, CRect* dst, COLORREF key)
{
    DrawStrtchTranparentBkgnd(dc, dst, nullptr, key);
}

// Repeats the bitmap at full size along one axis; any mode other than eFillRangeVert runs across.
// The extent of the other axis isn't used. The guard on the size also keeps the step above zero,
// without which the loops would not end.
void CBitmapEx::DrawRangeImage(CDC* dc, int x, int y, int cx, int cy, int mode)
{
    HDC target = Hdc(dc);
    if (!m_hObject || !target || m_nWidth <= 0 || m_nHeight <= 0)
        return;
    MemDc mem(target, static_cast<HBITMAP>(m_hObject));
    if (mode == eFillRangeVert) {
        for (int at = y; at <= y + cy + m_nHeight; at += m_nHeight)
            BitBlt(target, x, at, m_nWidth, m_nHeight, mem, 0, 0, SRCCOPY);
    } else {
        // With a bitmap 10 wide, x = 0 and cx = 25, the tiles start at 0, 10, 20 and 30 and paint
        // up to 40. A caller that needs a sharp end has to clip the DC.
        for (int at = x; at <= x + cx + m_nWidth; at += m_nWidth)
            BitBlt(target, at, y, m_nWidth, m_nHeight, mem, 0, 0, SRCCOPY);
    }
}

void CBitmapEx::DrawRangeImage(CDC* dc, CRect* rect, int mode)
{
    if (rect)
        DrawRangeImage(dc, rect->left, rect->top, rect->Width(), rect->Height(), mode);
}

void CBitmapEx::DrawRangeImage(CDC* dc, CRect* rect, CRect*, int mode)
{
    DrawRangeImage(dc, rect, mode);
}

void CBitmapEx::DrawMiddleStrctchBkgnd(CDC* dc, CRect* rect, int mode)
{
    if (rect)
        DrawMiddleStrctchBkgnd(dc, rect->left, rect->top, rect->Width(), rect->Height(), mode);
}

// Both the range and the bitmap need more than 8 pixels along the drawn axis for a middle part to
// remain. A mode that is neither of the two draws nothing.
void CBitmapEx::DrawMiddleStrctchBkgnd(CDC* dc, int x, int y, int cx, int cy, int mode)
{
    HDC target = Hdc(dc);
    if (!m_hObject || !target)
        return;
    const int bw = m_nWidth, bh = m_nHeight;
    MemDc mem(target, static_cast<HBITMAP>(m_hObject));
    // The cross size always comes from the bitmap, in both directions.
    if (mode == eFillRangeHorz) {
        BitBlt(target, x, y, 4, bh, mem, 0, 0, SRCCOPY);
        // For cx = 100 and a bitmap 20 wide, the 12 middle pixels are stretched to 92, between the
        // two ends of 4.
        StretchBlt(target, x + 4, y, cx - 8, bh, mem, 4, 0, bw - 8, bh, SRCCOPY);
        BitBlt(target, x + cx - 4, y, 4, bh, mem, bw - 4, 0, SRCCOPY);
    } else if (mode == eFillRangeVert) {
        BitBlt(target, x, y, bw, 4, mem, 0, 0, SRCCOPY);
        StretchBlt(target, x, y + 4, bw, cy - 8, mem, 0, 4, bw, bh - 8, SRCCOPY);
        BitBlt(target, x, y + cy - 4, bw, 4, mem, 0, bh - 4, SRCCOPY);
    }
}

// --- icons ---------------------------------------------------------------------------------------

CIconEx::~CIconEx()
{
    DeleteObjectEx();
}

CIconEx& CIconEx::operator=(const CIconEx& other)
{
    if (this == &other)
        return *this;
    // Each holder releases its own handle, so the copy gets an icon of its own.
    DeleteObjectEx();
    m_hIcon = other.m_hIcon ? CopyIcon(other.m_hIcon) : nullptr;
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    return *this;
}

// Nulling the handle makes a second call harmless. The draw size stays as it was until a new icon
// sets it.
void CIconEx::DeleteObjectEx()
{
    if (m_hIcon)
        DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
}

BOOL CIconEx::LoadIconEx(UINT id, int cx, int cy)
{
    if (id == 0)
        return 0;
    DeleteObjectEx();
    CWinApp* app = AfxGetApp();
    m_hIcon = app ? app->LoadIcon(id) : LoadIconW(AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_GROUP_ICON),
                                                    MAKEINTRESOURCEW(id));
    if (!m_hIcon)
        return 0;
    // The size given is only the size to draw at; it plays no part in choosing the icon above.
    m_nWidth = cx;
    m_nHeight = cy;
    return 1;
}

BOOL CIconEx::LoadIconFromFile(LPCWSTR path, int cx, int cy)
{
    if (!path || !vl::FileExists(path))
        return 0;
    DeleteObjectEx();
    // With LR_DEFAULTSIZE a zero cx or cy means the system's icon size, not the size stored in the
    // file.
    m_hIcon = static_cast<HICON>(LoadImageW(nullptr, path, IMAGE_ICON, cx, cy, LR_DEFAULTSIZE | LR_LOADFROMFILE));
    if (!m_hIcon)
        return 0;
    m_nWidth = cx;
    m_nHeight = cy;
    return 1;
}

BOOL CIconEx::CopyIconEx(HICON icon, int cx, int cy)
{
    DeleteObjectEx();
    m_hIcon = icon ? CopyIcon(icon) : nullptr;
    if (!m_hIcon)
        return 0;
    m_nWidth = cx;
    m_nHeight = cy;
    return 1;
}

// On success the holder takes `icon` over and destroys it later. On failure the caller still owns
// it, though the previous icon is gone by then. Passing null just empties the holder and counts as
// success.
BOOL CIconEx::AttachEx(HICON icon)
{
    DeleteObjectEx();
    if (!icon)
        return 1;
    ICONINFO info;
    if (!GetIconInfo(icon, &info))
        return 0;
    BITMAP bm{};
    // A monochrome icon has no colour bitmap, so no size can be read from it and it is refused.
    const bool sized = info.hbmColor && ::GetObject(info.hbmColor, sizeof(bm), &bm) != 0;
    // GetIconInfo creates both bitmaps for the caller, so they are deleted on each path, after the
    // size has been read.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    if (!sized)
        return 0;
    m_hIcon = icon;
    m_nWidth = bm.bmWidth;
    m_nHeight = bm.bmHeight;
    return 1;
}

void CIconEx::DrawPosIcon(CDC* dc, CRect* rect)
{
    if (rect)
        DrawPosIcon(dc, rect->left, rect->top);
}

void CIconEx::DrawPosIcon(CDC* dc, int x, int y)
{
    if (!m_hIcon || !Hdc(dc))
        return;
    // Scales the icon to the stored draw size; a stored 0 makes DrawIconEx use the icon's actual
    // size.
    DrawIconEx(dc->GetSafeHdc(), x, y, m_hIcon, m_nWidth, m_nHeight, 0, nullptr, DI_NORMAL);
}

void CBitmapEx::DrawTransparent(CDC* dc, int x, int y)
{
    DrawTransparent(dc, x, y, RGB(255, 0, 255));
}

void CBitmapEx::DrawTransparent(CDC* dc, RECT* dst, RECT* src)
{
    DrawTransparent(dc, dst, src, RGB(255, 0, 255));
}
