// Image lists: equal-sized images with an optional mask each, drawn transparently, over a
// background colour or blended with the highlight colour; CImageList over the calls.

#include "mfc/image/image_object.h"

#include "mfc/gdi_object.h"
#include "win/handle_table.h"

#include <algorithm>

namespace vl::mfc::image {

namespace {

// The two vectors run in parallel: entry i of `colors` and entry i of `masks` are the same image,
// so whatever adds, replaces or removes one must do the same to the other and set `stale`.
struct ImageList {
    int cx = 0, cy = 0;
    UINT flags = 0;
    // Colours (ARGB32; alpha below 255 only in 32-bit lists with alpha images) and masks
    // (true = transparent), one per image.
    std::vector<QImage> colors;
    // Each mask holds cx * cy entries, row by row: in a 16-wide list the pixel at x 3, y 2 is
    // entry 2 * 16 + 3 = 35.
    std::vector<std::vector<bool>> masks;
    // Used when a draw passes CLR_DEFAULT as its background; CLR_NONE leaves the destination
    // showing through masked pixels.
    COLORREF bk = CLR_NONE;
    // The strip GetImageInfo hands out, rebuilt when the images change.
    HBITMAP strip = nullptr;
    HBITMAP stripMask = nullptr;
    // True from the start, so the first GetImageInfo builds the strips.
    bool stale = true;

    bool Masked() const { return flags & ILC_MASK; }
    // ILC_MASK is bit 0, and 0xFE drops it before the depth is compared, so a 32-bit list counts
    // as such with or without a mask.
    bool Alpha() const { return (flags & 0xFE) == ILC_COLOR32; }
    // The list owns both strips, so handles given out by GetImageInfo end with it.
    ~ImageList()
    {
        if (strip)
            DeleteObject(strip);
        if (stripMask)
            DeleteObject(stripMask);
    }
};

HandleTable<ImageList>& Lists()
{
    // Never destroyed, so lists can still be looked up while static objects are being torn down at
    // exit. The base must match the lower bound tested in ListId.
    static auto* table = new HandleTable<ImageList>(0x50000000);
    return *table;
}

// Checks the range before narrowing to 32 bits; otherwise a 64-bit value whose low half looked
// like an id could reach some other list. 0 stands for no list.
uint32_t ListId(HIMAGELIST h)
{
    auto v = reinterpret_cast<uintptr_t>(h);
    return v >= 0x50000000 && v <= 0xFFFFFFFFu ? uint32_t(v) : 0;
}

// The shared pointer keeps the list alive for the caller even if its handle is destroyed
// meanwhile. Null comes with ERROR_INVALID_HANDLE set, so most callers need not set it again.
std::shared_ptr<ImageList> Find(HIMAGELIST h)
{
    uint32_t id = ListId(h);
    auto list = id ? Lists().Get(id) : nullptr;
    if (!list)
        SetLastError(ERROR_INVALID_HANDLE);
    return list;
}

// Stops at the first pixel that is not fully opaque; an opaque picture with an alpha channel is
// scanned to the end and answers false.
bool PartialAlpha(const QImage& img)
{
    if (!img.hasAlphaChannel())
        return false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 255)
                return true;
    return false;
}

// One image of the list cut from a bitmap at column `index`; the mask from a mask bitmap
// (white = transparent), a key colour, or the alpha of a 32-bit image.
void Cut(const ImageList& list, const QImage& src, const QImage* maskSrc, const COLORREF* key, int index,
         QImage& color, std::vector<bool>& mask)
{
    // Decided over the whole source bitmap, not this one cell: an opaque image in a strip that has
    // transparency elsewhere is still cut as an alpha image.
    const bool alpha = list.Alpha() && PartialAlpha(src);
    color = QImage(list.cx, list.cy, QImage::Format_ARGB32);
    // Cells the source does not fully cover stay opaque black and unmasked there.
    color.fill(qRgb(0, 0, 0));
    mask.assign(size_t(list.cx) * size_t(list.cy), false);
    // Image 2 of a 16-wide list starts at source column 32.
    const int x0 = index * list.cx;
    for (int y = 0; y < list.cy && y < src.height(); ++y)
        for (int x = 0; x < list.cx && x0 + x < src.width(); ++x) {
            QRgb c = src.pixel(x0 + x, y);
            bool transparent = false;
            // The first source that applies decides: the mask bitmap, then the key colour, then
            // alpha. In the mask a nonzero red is enough for transparent. The key is rebuilt with
            // qRgb because a COLORREF keeps red in the low byte and a QRgb keeps blue there; alpha
            // is left out of the comparison.
            if (maskSrc && x0 + x < maskSrc->width() && y < maskSrc->height())
                transparent = qRed(maskSrc->pixel(x0 + x, y)) != 0;
            else if (key)
                transparent = (c & 0x00FFFFFFu) == (qRgb(GetRValue(*key), GetGValue(*key), GetBValue(*key)) & 0x00FFFFFFu);
            else if (alpha)
                transparent = qAlpha(c) == 0;
            // Without usable alpha the source's top byte means nothing, so the pixel is forced
            // opaque; left at 0 it would vanish when drawn by alpha.
            if (!alpha)
                c |= 0xFF000000u;
            if (transparent && list.Masked())
                c = alpha ? 0 : qRgb(0, 0, 0);  // as Windows blacks out masked pixels
            color.setPixel(x, y, c);
            // A list without ILC_MASK keeps an all-false mask, so its pixels that match the key
            // stay visible in their own colour.
            mask[size_t(y) * size_t(list.cx) + size_t(x)] = transparent && list.Masked();
        }
}

// Lays the images side by side, image i from column i * cx, the layout GetImageInfo's rectangle
// describes. The old strips are deleted here, so handles from an earlier GetImageInfo do not
// outlive a change to the images.
void Rebuild(ImageList& list)
{
    if (!list.stale)
        return;
    if (list.strip)
        DeleteObject(list.strip);
    if (list.stripMask)
        DeleteObject(list.stripMask);
    // At least one cell wide, since a QImage of zero width is a null image.
    int n = std::max<int>(int(list.colors.size()), 1);
    QImage strip(list.cx * n, list.cy, QImage::Format_ARGB32);
    strip.fill(qRgb(0, 0, 0));
    QImage mask(list.cx * n, list.cy, QImage::Format_RGB32);
    mask.fill(qRgb(0, 0, 0));
    for (size_t i = 0; i < list.colors.size(); ++i)
        for (int y = 0; y < list.cy; ++y)
            for (int x = 0; x < list.cx; ++x) {
                strip.setPixel(int(i) * list.cx + x, y, list.colors[i].pixel(x, y));
                if (list.masks[i][size_t(y) * size_t(list.cx) + size_t(x)])
                    mask.setPixel(int(i) * list.cx + x, y, qRgb(255, 255, 255));
            }
    list.strip = NewBitmap(strip, list.Alpha());
    list.stripMask = NewBitmap(mask, false);
    // NewBitmap makes 32-bit bitmaps; the mask is marked as monochrome for whoever asks for its
    // depth.
    if (auto m = gdi::Find<gdi::Bitmap>(list.stripMask))
        m->bitsPixel = 1;
    list.stale = false;
}

// Common to Add and AddMasked, which pass a mask bitmap or a key colour but not both. Returns the
// index of the first new image, or -1.
int AddBitmap(HIMAGELIST himl, HBITMAP image, HBITMAP maskBitmap, const COLORREF* key)
{
    auto list = Find(himl);
    const QImage* src = list ? BitmapPixels(image) : nullptr;
    const QImage* maskSrc = maskBitmap ? BitmapPixels(maskBitmap) : nullptr;
    if (!list || !src) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // Only whole cells count: a bitmap 70 wide in a 16-wide list gives 4 images and the last 6
    // columns are dropped. One narrower than a cell adds nothing. Height is not checked: extra
    // rows are cropped and missing ones stay black.
    int count = src->width() / list->cx;
    if (count <= 0)
        return -1;
    // Images are appended, so existing indices keep their meaning.
    int first = int(list->colors.size());
    for (int i = 0; i < count; ++i) {
        QImage color;
        std::vector<bool> mask;
        Cut(*list, *src, maskSrc, key, i, color, mask);
        list->colors.push_back(color);
        list->masks.push_back(std::move(mask));
    }
    list->stale = true;
    return first;
}

QColor Highlight()
{
    COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// What one image looks like drawn with these options, as ARGB32 to lay over the DC.
QImage Compose(const ImageList& list, size_t i, COLORREF bk, COLORREF fg, UINT style)
{
    const QImage& color = list.colors[i];
    const std::vector<bool>& mask = list.masks[i];
    QImage out(color.size(), QImage::Format_ARGB32);
    // Masked pixels then get alpha 0, which leaves the destination alone when the result is
    // blended over it.
    const bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE;
    // With both blend bits set, 50 percent wins.
    const int blend = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
    // CLR_NONE also passes through here, but the resulting colour goes unused because the blend
    // step below excludes it.
    QColor over = fg == CLR_DEFAULT ? Highlight() : QColor(GetRValue(fg), GetGValue(fg), GetBValue(fg));
    for (int y = 0; y < color.height(); ++y)
        for (int x = 0; x < color.width(); ++x) {
            bool masked = mask[size_t(y) * size_t(color.width()) + size_t(x)];
            QRgb c = color.pixel(x, y);
            // Tested first: the mask itself is drawn in opaque black and white, whatever the
            // colours, background or blend.
            if (style & ILD_MASK) {
                c = masked ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            } else if (masked && !(style & ILD_IMAGE)) {
                c = transparent ? 0 : qRgb(GetRValue(bk), GetGValue(bk), GetBValue(bk));
            } else if (blend && fg != CLR_NONE) {
                int f = blend;
                // A red of 200 blended with a highlight red of 0 becomes 100 at 50 percent and 150
                // at 25. The pixel's own alpha is kept, so blending does not change its outline.
                c = qRgba((qRed(c) * (100 - f) + over.red() * f) / 100, (qGreen(c) * (100 - f) + over.green() * f) / 100,
                          (qBlue(c) * (100 - f) + over.blue() * f) / 100, qAlpha(c));
            }
            out.setPixel(x, y, c);
        }
    return out;
}

} // namespace

} // namespace vl::mfc::image

using namespace vl::mfc::image;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    // Multiplied in 64 bits, so a huge size cannot wrap round to a small product and pass. The
    // initial and grow counts are ignored; the vectors grow as images are added.
    if (cx <= 0 || cy <= 0 || qint64(cx) * cy > kMaxPixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    uint32_t id = Lists().Add(list);
    return id ? reinterpret_cast<HIMAGELIST>(uintptr_t(id)) : nullptr;
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    // Takes the list out of the table; the object itself goes with its last shared pointer. A
    // second call with the same handle fails.
    uint32_t id = ListId(himl);
    if (!id || !Lists().Remove(id)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
    return AddBitmap(himl, hbmImage, hbmMask, nullptr);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask)
{
    return AddBitmap(himl, hbmImage, nullptr, &crMask);
}

// Index -1 appends and any other must already exist. Returns the index written, or -1.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon)
{
    auto list = Find(himl);
    auto icon = FindIcon(hicon);
    if (!list || !icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (i < -1 || i >= int(list->colors.size()))
        return -1;
    QImage px = icon->pixels;
    // Stretched to the cell without keeping proportions: a 32x16 icon fills a 16x16 cell. The
    // conversion returns the result to the unpremultiplied format that Icon pixels use.
    if (px.width() != list->cx || px.height() != list->cy)
        px = px.scaled(list->cx, list->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32);
    QImage color(list->cx, list->cy, QImage::Format_ARGB32);
    std::vector<bool> mask(size_t(list->cx) * size_t(list->cy), false);
    const bool alpha = list->Alpha();
    for (int y = 0; y < list->cy; ++y)
        for (int x = 0; x < list->cx; ++x) {
            QRgb c = px.pixel(x, y);
            // Only alpha 0 counts as transparent. In a list without alpha, a half-transparent
            // pixel therefore becomes fully opaque in its own colour.
            bool transparent = qAlpha(c) == 0;
            mask[size_t(y) * size_t(list->cx) + size_t(x)] = transparent && list->Masked();
            color.setPixel(x, y, alpha ? c : transparent ? qRgb(0, 0, 0) : (c | 0xFF000000u));
        }
    if (i == -1) {
        list->colors.push_back(color);
        list->masks.push_back(std::move(mask));
        i = int(list->colors.size()) - 1;
    } else {
        list->colors[size_t(i)] = color;
        list->masks[size_t(i)] = std::move(mask);
    }
    list->stale = true;
    return i;
}

BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask)
{
    auto list = Find(himl);
    const QImage* src = list ? BitmapPixels(hbmImage) : nullptr;
    if (!list || !src) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (i < 0 || i >= int(list->colors.size()))
        return FALSE;
    const QImage* maskSrc = hbmMask ? BitmapPixels(hbmMask) : nullptr;
    // Only the first cell of the bitmap is used, however wide it is. Cut overwrites the list's
    // entries directly, so the index had to be checked first.
    Cut(*list, *src, maskSrc, nullptr, 0, list->colors[size_t(i)], list->masks[size_t(i)]);
    list->stale = true;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i)
{
    auto list = Find(himl);
    if (!list)
        return FALSE;
    // -1 empties the list. Removing a single image moves later ones down: after removing 1, the
    // former image 2 is image 1.
    if (i == -1) {
        list->colors.clear();
        list->masks.clear();
    } else if (i >= 0 && i < int(list->colors.size())) {
        list->colors.erase(list->colors.begin() + i);
        list->masks.erase(list->masks.begin() + i);
    } else {
        return FALSE;
    }
    list->stale = true;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    auto list = Find(himl);
    // 0 is the answer for a bad handle as well as an empty list; only the bad handle sets the last
    // error.
    return list ? int(list->colors.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    auto list = Find(himl);
    if (!list || !cx || !cy)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* info)
{
    auto list = Find(himl);
    if (!list || !info || i < 0 || i >= int(list->colors.size()))
        return FALSE;
    // The strips are built only on request, so adding many images in a row costs no rebuilding.
    // The list keeps ownership and the caller must not delete the handles.
    Rebuild(*list);
    info->hbmImage = list->strip;
    info->hbmMask = list->Masked() ? list->stripMask : nullptr;
    // Right and bottom are exclusive: image 3 of a 16-wide list spans columns 48 to 64.
    info->rcImage = RECT{i * list->cx, 0, (i + 1) * list->cx, list->cy};
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk)
{
    auto list = Find(himl);
    // Returns the previous colour. The strips do not contain the background, so they need not go
    // stale.
    return list ? std::exchange(list->bk, clrBk) : CLR_NONE;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl)
{
    auto list = Find(himl);
    return list ? list->bk : CLR_NONE;
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT)
{
    auto list = Find(himl);
    if (!list || i < 0 || i >= int(list->colors.size()))
        return nullptr;
    auto icon = std::make_shared<Icon>();
    // No background and no blend colour, so masked pixels come out with alpha 0 and the rest
    // unchanged. The style argument has no effect.
    icon->pixels = Compose(*list, size_t(i), CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    icon->hotSpot = QPoint(list->cx / 2, list->cy / 2);
    // A new, unshared icon on each call, which the caller has to destroy.
    return AddIcon(icon);
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                      COLORREF rgbFg, UINT fStyle)
{
    auto list = Find(himl);
    if (!list || i < 0 || i >= int(list->colors.size()))
        return FALSE;
    COLORREF bk = rgbBk == CLR_DEFAULT ? list->bk : rgbBk;
    // The background only fills masked pixels, and a list without a mask has none.
    if (!list->Masked())
        bk = CLR_NONE;
    QImage px = Compose(*list, size_t(i), bk, rgbFg, fStyle);
    // Zero or negative means the whole image; a larger size is cut back to the image, so this
    // crops from the top left and never stretches. In a 16-wide list dx 40 draws 16 columns.
    int w = dx > 0 ? std::min(dx, list->cx) : list->cx;
    int h = dy > 0 ? std::min(dy, list->cy) : list->cy;
    // A mask drawing is fully opaque, so it is copied rather than blended.
    Blend mode = (fStyle & ILD_MASK) ? Blend::Copy : Blend::Over;
    return DrawPixels(hdcDst, QRect(x, y, w, h), px, QRect(0, 0, w, h), mode) ? TRUE : FALSE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle)
{
    // Zero sizes stand for the whole image, and CLR_DEFAULT picks the list's background and the
    // system highlight.
    return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

// --- CImageList ---------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CImageList, CObject)

CImageList::~CImageList()
{
    // Destroys an attached list too; Detach first to keep it.
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Attach(HIMAGELIST h)
{
    // A list already held is not replaced: detach or delete it before attaching another. On
    // success the object owns the handle.
    if (!h || m_hImageList)
        return FALSE;
    m_hImageList = h;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    return std::exchange(m_hImageList, nullptr);
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    // Detach clears the member before the list goes, so a repeated call, or the destructor
    // afterwards, finds nothing to destroy.
    return ImageList_Destroy(Detach());
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    // A null image object becomes a null handle, and the call returns -1; a null mask just means
    // no mask.
    return ImageList_Add(m_hImageList, pbmImage ? HBITMAP(*pbmImage) : nullptr, pbmMask ? HBITMAP(*pbmMask) : nullptr);
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    return ImageList_AddMasked(m_hImageList, pbmImage ? HBITMAP(*pbmImage) : nullptr, crMask);
}

int CImageList::Add(HICON hIcon)
{
    return ImageList_ReplaceIcon(m_hImageList, -1, hIcon);
}

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask)
{
    return ImageList_Replace(m_hImageList, nImage, pbmImage ? HBITMAP(*pbmImage) : nullptr,
                             pbmMask ? HBITMAP(*pbmMask) : nullptr);
}

int CImageList::Replace(int nImage, HICON hIcon)
{
    return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon);
}

BOOL CImageList::Remove(int nImage)
{
    return ImageList_Remove(m_hImageList, nImage);
}

int CImageList::GetImageCount() const
{
    return ImageList_GetImageCount(m_hImageList);
}

BOOL CImageList::GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const
{
    return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
}

COLORREF CImageList::SetBkColor(COLORREF cr)
{
    return ImageList_SetBkColor(m_hImageList, cr);
}

COLORREF CImageList::GetBkColor() const
{
    return ImageList_GetBkColor(m_hImageList);
}

HICON CImageList::ExtractIcon(int nImage)
{
    return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL);
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle)
{
    return pDC ? ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle) : FALSE;
}

// --- what the drag image takes from a list ------------------------------------------------------------

namespace vl::mfc::image {

HIMAGELIST SingleImageCopy(HIMAGELIST himl, int i)
{
    auto src = Find(himl);
    if (!src || i < 0 || i >= int(src->colors.size()))
        return nullptr;
    // The strip handles are deliberately not copied: each list deletes its own, and a shared
    // handle would be deleted twice. The copy builds its strips if asked; the caller destroys the
    // list.
    auto copy = std::make_shared<ImageList>();
    copy->cx = src->cx;
    copy->cy = src->cy;
    copy->flags = src->flags;
    copy->bk = src->bk;
    copy->colors.push_back(src->colors[size_t(i)]);
    copy->masks.push_back(src->masks[size_t(i)]);
    uint32_t id = Lists().Add(copy);
    return id ? reinterpret_cast<HIMAGELIST>(uintptr_t(id)) : nullptr;
}

HRGN ShowingShape(HIMAGELIST himl)
{
    auto found = Find(himl);
    if (!found || found->colors.empty())
        return nullptr;
    const ImageList& list = *found;
    const QImage& color = list.colors[0];
    const std::vector<bool>& mask = list.masks[0];
    // Starts empty and gains one rectangle for each horizontal run of showing pixels.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    bool all = true;
    for (int y = 0; y < list.cy; ++y) {
        int x = 0;
        while (x < list.cx) {
            auto shows = [&](int px) {
                return !mask[size_t(y) * size_t(list.cx) + size_t(px)] && qAlpha(color.pixel(px, y)) != 0;
            };
            if (!shows(x)) {
                all = false;
                ++x;
                continue;
            }
            int start = x;
            while (x < list.cx && shows(x))
                ++x;
            // Columns 3 to 7 of row 2 become the rectangle (3, 2, 8, 3), as right and bottom are
            // exclusive.
            HRGN run = CreateRectRgn(start, y, x, y + 1);
            CombineRgn(shape, shape, run, RGN_OR);
            DeleteObject(run);
        }
    }
    // Null tells the caller no shape is needed. An image that shows nothing gives an empty region
    // instead, and a returned region is the caller's to delete.
    if (all) {
        DeleteObject(shape);
        return nullptr;
    }
    return shape;
}

} // namespace vl::mfc::image
