// GDI+ over QImage and QPainter: pictures through the layer's decoders, drawing through the
// DC's surface (its clip and origins) or into a bitmap's own pixels.

#include "mfc/gdiplus.h"

#include "mfc/gdi_object.h"
#include "mfc/image/image_object.h"
#include "mfc/resource.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Gdiplus {

namespace img = vl::mfc::image;
namespace gdi = vl::mfc::gdi;

// The picture behind an Image. The pixels stay null until a load or a sized Bitmap fills them, so
// users of this struct test isNull() or valid() before drawing or reading.
struct ImageData {
    QImage pixels;  // Format_ARGB32, not premultiplied
};

// A path plus the one thing QPainterPath doesn't record: whether the next segment begins a figure
// of its own or is joined by a line to the end of the last one. Every method that adds to the path
// must leave newFigure right for the next call.
struct PathData {
    QPainterPath path;
    bool newFigure = true;
};

namespace {

// The largest picture stream read whole.
constexpr size_t kMaxStreamBytes = size_t(256) << 20;

// The decoders report only success or failure, so each decode failure ends up as the same status,
// whatever the reason was.
Status StatusOfDecode(bool ok)
{
    return ok ? Ok : UnknownImageFormat;
}

// GDI+ colours and QColor both hold straight alpha, so the channels carry over unchanged; only the
// argument order differs, alpha being last here.
QColor ToQ(const Color& c)
{
    return QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA());
}

// The colour matrix on every pixel of a non-premultiplied image.
void ApplyMatrix(QImage& img, const ColorMatrix& cm)
{
    // scanLine detaches the image from other holders of the same pixels, so only this QImage
    // changes. Rows are read as 32-bit QRgb, so the image must be Format_ARGB32.
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // The pixel is a row vector with a constant 1 as its fifth element, which makes row 4
            // of the matrix an offset: m[4][0] = 0.2 adds 0.2 * 255 = 51 to red.
            const float in[5] = {qRed(row[x]) / 255.f, qGreen(row[x]) / 255.f, qBlue(row[x]) / 255.f,
                                 qAlpha(row[x]) / 255.f, 1.f};
            // Results go to out[] first, because each output channel depends on all the input
            // channels of the same pixel.
            int out[4];
            for (int j = 0; j < 4; ++j) {
                float v = 0;
                for (int i = 0; i < 5; ++i)
                    v += in[i] * cm.m[i][j];
                // Clamping comes after the whole sum, so a large term may be cancelled by a
                // negative one. Red 128 with m[0][0] = 0.5 and nothing else gives 64; a factor of
                // 3 would give 384 and is held at 255.
                out[j] = std::clamp(int(std::lround(v * 255.f)), 0, 255);
            }
            row[x] = qRgba(out[0], out[1], out[2], out[3]);
        }
    }
}

} // namespace

// Nothing is set up here. The token is a fixed non-zero value, and the output structure is neither
// read nor filled, even when the caller passes one.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return InvalidParameter;
    *token = 1;
    return Ok;
}

// Startup acquires nothing, so there is nothing to release, and images may still be destroyed
// after this call.
void GdiplusShutdown(ULONG_PTR) {}

// --- images ----------------------------------------------------------------------------------------

Image::Image() : m_data(std::make_unique<ImageData>()) {}

// Defined here, where ImageData is a complete type, because the unique_ptr needs the full type to
// delete it.
Image::~Image() = default;

// Errors are not returned but left in m_status. A file that can't be read leaves the pixels as
// they were; once decoding has been tried, the status and pixels are both replaced.
void Image::LoadFile(const WCHAR* filename)
{
    std::vector<uint8_t> bytes;
    std::string why;
    if (!img::ReadFileBytes(filename, bytes, why)) {
        img::LogRefusal("GDI+ file", why);
        // A null or empty name is the caller's mistake. Any other read failure, an oversized file
        // included, is reported as FileNotFound.
        m_status = filename && *filename ? FileNotFound : InvalidParameter;
        return;
    }
    img::Picture p;
    m_status = StatusOfDecode(img::Decode(bytes.data(), bytes.size(), p, why));
    m_data->pixels = p.pixels;
}

void Image::LoadStream(IStream* stream)
{
    if (!stream) {
        m_status = InvalidParameter;
        return;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    // Reads from the stream's current position, without rewinding it first. A read that fills less
    // than the whole chunk is taken as the end of the stream.
    for (;;) {
        ULONG got = 0;
        if (FAILED(stream->Read(chunk, sizeof chunk, &got))) {
            m_status = Win32Error;
            return;
        }
        // Must come before the length test below, or the bytes of the last, short read would be
        // lost.
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk)
            break;
        // Tested after each full chunk, so memory use passes the limit by no more than one 64 KB
        // chunk before the load is given up.
        if (bytes.size() > kMaxStreamBytes) {
            img::LogRefusal("GDI+ stream", "more than 256 MB");
            m_status = OutOfMemory;
            return;
        }
    }
    img::Picture p;
    std::string why;
    m_status = StatusOfDecode(img::Decode(bytes.data(), bytes.size(), p, why));
    m_data->pixels = p.pixels;
}

// Returns a new object even when loading fails, so the caller must look at the status rather than
// test for null, and must delete the object either way.
Image* Image::FromFile(const WCHAR* filename, BOOL)
{
    return Bitmap::FromFile(filename);
}

Image* Image::FromStream(IStream* stream, BOOL)
{
    return Bitmap::FromStream(stream);
}

UINT Image::GetWidth()
{
    return UINT(m_data->pixels.width());
}

UINT Image::GetHeight()
{
    return UINT(m_data->pixels.height());
}

// copy() makes a deep copy, so drawing into the clone leaves this image alone. The status is
// carried over too: a clone of a failed image is also a failed image.
Image* Image::Clone()
{
    auto* copy = new Bitmap(0, 0);
    copy->m_data->pixels = m_data->pixels.copy();
    copy->m_status = m_status;
    return copy;
}

Bitmap::Bitmap(const WCHAR* filename, BOOL)
{
    LoadFile(filename);
}

Bitmap::Bitmap(IStream* stream, BOOL)
{
    LoadStream(stream);
}

// The requested pixel format is ignored, since the drawing and pixel methods work on ARGB32. A
// zero width or height is accepted and leaves the picture null.
Bitmap::Bitmap(INT width, INT height, PixelFormat)
{
    // The product is taken in 64 bits because it can overflow an int: 70000 x 70000 is
    // 4,900,000,000.
    if (width < 0 || height < 0 || int64_t(width) * height > img::kMaxPixels) {
        m_status = InvalidParameter;
        return;
    }
    if (width && height) {
        m_data->pixels = QImage(width, height, QImage::Format_ARGB32);
        // QImage leaves new pixels uninitialised, so they are cleared to transparent black.
        m_data->pixels.fill(0);
    }
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL)
{
    return new Bitmap(filename);
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL)
{
    return new Bitmap(stream);
}

Bitmap* Bitmap::FromResource(HINSTANCE hInstance, const WCHAR* bitmapName)
{
    auto* bitmap = new Bitmap(0, 0);
    DWORD size = 0;
    // The resource bytes are only read here; nothing in this method frees them.
    auto* bytes = static_cast<const uint8_t*>(vl::mfc::ResourceBytes(hInstance, bitmapName, RT_BITMAP, &size));
    if (!bytes) {
        bitmap->m_status = InvalidParameter;
        return bitmap;
    }
    img::Picture p;
    std::string why;
    // An RT_BITMAP resource begins at the bitmap header, without the file header a .bmp file has,
    // hence DecodeDib and not Decode.
    bitmap->m_status = StatusOfDecode(img::DecodeDib(bytes, size, p, why));
    bitmap->m_data->pixels = p.pixels;
    return bitmap;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color)
{
    // valid() is false for every position of a null image, so an image that failed to load is
    // refused here as well.
    if (!color || !m_data->pixels.valid(x, y))
        return InvalidParameter;
    *color = Color(ARGB(m_data->pixels.pixel(x, y)));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color)
{
    if (!m_data->pixels.valid(x, y))
        return InvalidParameter;
    // Stores the value as it is, alpha included, without blending. ARGB and QRgb have the same
    // 0xAARRGGBB layout.
    m_data->pixels.setPixel(x, y, color.GetValue());
    return Ok;
}

// Flattens the picture onto the background colour, whose own alpha is ignored. Red at alpha 128
// over white comes out near (255, 127, 127). The picture itself is unchanged, and the new handle
// belongs to the caller.
Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out)
{
    if (!out || m_data->pixels.isNull())
        return InvalidParameter;
    QImage flat(m_data->pixels.size(), QImage::Format_RGB32);
    flat.fill(QColor(background.GetR(), background.GetG(), background.GetB()));
    {
        // The inner scope ends the painter before the finished pixels are handed to NewBitmap.
        QPainter p(&flat);
        p.drawImage(0, 0, m_data->pixels);
    }
    *out = img::NewBitmap(flat, false);
    return *out ? Ok : OutOfMemory;
}

// --- attributes --------------------------------------------------------------------------------------

Status ImageAttributes::SetWrapMode(WrapMode wrap, const Color&, BOOL)
{
    m_wrap = wrap;
    return Ok;
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags, ColorAdjustType)
{
    if (!matrix)
        return InvalidParameter;
    // The matrix is copied, so the caller's may go away after the call. The flags and adjust type
    // are ignored: one matrix serves every kind of drawing.
    m_matrix = *matrix;
    m_hasMatrix = true;
    return Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType)
{
    // Only the flag is cleared. DrawImage tests it before it uses the matrix, so the old values
    // left behind have no effect.
    m_hasMatrix = false;
    return Ok;
}

// --- paths -------------------------------------------------------------------------------------------

GraphicsPath::GraphicsPath() : m_data(std::make_unique<PathData>()) {}

GraphicsPath::~GraphicsPath() = default;

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2)
{
    // In a running figure the first point is reached by a line. After (0,0)-(10,0), adding
    // (10,5)-(0,5) also draws the joining side from (10,0) to (10,5).
    QPainterPath& p = m_data->path;
    if (m_data->newFigure)
        p.moveTo(x1, y1);
    else
        p.lineTo(x1, y1);
    p.lineTo(x2, y2);
    m_data->newFigure = false;
    return Ok;
}

Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2)
{
    return AddLine(REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep)
{
    if (w <= 0 || h <= 0)
        return InvalidParameter;
    QPainterPath& p = m_data->path;
    QRectF r(x, y, w, h);
    // Qt measures angles counter-clockwise, GDI+ clockwise (y down).
    if (m_data->newFigure)
        p.arcMoveTo(r, -start);
    // arcTo itself draws a line from the current point to the start of the arc, which is why a new
    // figure has to move there first. With start 0 and sweep 90 the arc runs from the rightmost
    // point down to the bottom.
    p.arcTo(r, -start, -sweep);
    m_data->newFigure = false;
    return Ok;
}

Status GraphicsPath::AddArc(INT x, INT y, INT w, INT h, REAL start, REAL sweep)
{
    return AddArc(REAL(x), REAL(y), REAL(w), REAL(h), start, sweep);
}

Status GraphicsPath::AddRectangle(const RectF& r)
{
    m_data->path.addRect(QRectF(r.X, r.Y, r.Width, r.Height));
    // A rectangle is a closed figure, so the next line or arc must not be joined to its corner.
    m_data->newFigure = true;
    return Ok;
}

Status GraphicsPath::AddRectangle(const Rect& r)
{
    return AddRectangle(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)));
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL w, REAL h)
{
    m_data->path.addEllipse(QRectF(x, y, w, h));
    m_data->newFigure = true;
    return Ok;
}

Status GraphicsPath::StartFigure()
{
    m_data->newFigure = true;
    return Ok;
}

Status GraphicsPath::CloseFigure()
{
    // Draws the line back to the figure's first point. The flag then makes the next segment move
    // to its own start instead of continuing from there.
    m_data->path.closeSubpath();
    m_data->newFigure = true;
    return Ok;
}

Status GraphicsPath::Reset()
{
    // A fresh QPainterPath also has the default odd-even fill rule, under which a figure inside
    // another cuts a hole in it.
    m_data->path = QPainterPath();
    m_data->newFigure = true;
    return Ok;
}

// --- graphics ----------------------------------------------------------------------------------------

Graphics::Graphics(HDC hdc) : m_hdc(hdc)
{
    // The DC is looked up only to set the status. Paint finds it again for each drawing call, so
    // the handle has to stay valid for as long as it is drawn to.
    if (!gdi::FindDc(hdc))
        m_status = InvalidParameter;
}

// The pointer is kept and not owned: the image must outlive this object, and drawing changes its
// pixels directly.
Graphics::Graphics(Image* image) : m_image(image)
{
    if (!image || image->m_data->pixels.isNull())
        m_status = InvalidParameter;
}

Graphics::~Graphics() = default;

Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    if (mode == SmoothingModeInvalid)
        return InvalidParameter;
    m_smoothing = mode;
    return Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    if (mode == InterpolationModeInvalid)
        return InvalidParameter;
    m_interpolation = mode;
    return Ok;
}

template <typename F>
Status Graphics::Paint(const RectF& bounds, F&& draw)
{
    // Every drawing method but Clear on an image passes through here, with a target chosen once:
    // the image when there is one, otherwise the DC. `draw` works in the caller's coordinates,
    // while `bounds` must cover what it paints, as it decides the area reported as changed.
    const bool antialias = m_smoothing == SmoothingModeAntiAlias || m_smoothing == SmoothingModeHighQuality;
    const bool smoothImages = m_interpolation != InterpolationModeNearestNeighbor;
    auto hints = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, antialias);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smoothImages);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    if (m_image) {
        // Tested again for each call, since the image's pixels can be replaced after the
        // constructor looked at them.
        if (m_image->m_data->pixels.isNull())
            return m_status = InvalidParameter;
        QPainter p(&m_image->m_data->pixels);
        hints(p);
        draw(p);
        return m_status = Ok;
    }
    auto dc = gdi::FindDc(m_hdc);
    gdi::Surface s;
    if (!dc || !gdi::Resolve(*dc, s))
        return m_status = InvalidParameter;
    // The device position of logical (0, 0). Translating the painter by it lets `draw` use logical
    // coordinates as they are.
    const QPoint origin = gdi::ToDevice(*dc, s, 0, 0);
    {
        // The painter lives in its own scope so that drawing has ended before the surface is
        // reported as touched.
        gdi::Painter p(*dc, s);
        p->translate(origin);
        hints(*p);
        draw(*p);
    }
    // Widened to whole pixels and then by 2 for antialiased edges. With the origin at x = 5,
    // bounds from 10.5 to 14.5 become 15.5 to 19.5, then 15 to 20, and 13 to 22 is reported.
    QRectF device = QRectF(bounds.X, bounds.Y, bounds.Width, bounds.Height).normalized().translated(origin);
    gdi::Touched(s, device.toAlignedRect().adjusted(-2, -2, 2, 2));
    return m_status = Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y)
{
    // Needed before the width and height are read below; the full overload's own null test would
    // come too late.
    if (!image)
        return m_status = InvalidParameter;
    return DrawImage(image, RectF(REAL(x), REAL(y), REAL(image->GetWidth()), REAL(image->GetHeight())), 0, 0,
                     REAL(image->GetWidth()), REAL(image->GetHeight()), UnitPixel);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT w, INT h)
{
    return DrawImage(image, RectF(REAL(x), REAL(y), REAL(w), REAL(h)));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h)
{
    return DrawImage(image, RectF(x, y, w, h));
}

Status Graphics::DrawImage(Image* image, const Rect& d)
{
    return DrawImage(image, RectF(REAL(d.X), REAL(d.Y), REAL(d.Width), REAL(d.Height)));
}

Status Graphics::DrawImage(Image* image, const RectF& d)
{
    if (!image)
        return m_status = InvalidParameter;
    return DrawImage(image, d, 0, 0, REAL(image->GetWidth()), REAL(image->GetHeight()), UnitPixel);
}

Status Graphics::DrawImage(Image* image, const Rect& d, INT sx, INT sy, INT sw, INT sh, Unit unit,
                           const ImageAttributes* attrs, void* callback, void* data)
{
    return DrawImage(image, RectF(REAL(d.X), REAL(d.Y), REAL(d.Width), REAL(d.Height)), REAL(sx), REAL(sy), REAL(sw),
                     REAL(sh), unit, attrs, callback, data);
}

// The other overloads end here. The source part is copied, recoloured, mirrored and then scaled
// into the destination. UnitWorld is treated as pixels, and the callback and its data are not
// used.
Status Graphics::DrawImage(Image* image, const RectF& d, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                           const ImageAttributes* attrs, void*, void*)
{
    if (!image || image->m_data->pixels.isNull() || (unit != UnitPixel && unit != UnitWorld))
        return m_status = InvalidParameter;
    // An empty source or destination draws nothing and counts as success.
    if (d.Width == 0 || d.Height == 0 || sw == 0 || sh == 0)
        return m_status = Ok;
    // Only the source part is drawn: pixels outside it never bleed into a scaled edge,
    // which is what the flip-tiling wrap mode is asked for.
    QRect from = QRectF(sx, sy, sw, sh).normalized().toRect();
    // A separate copy, so the colour matrix never alters the source image, and an image can be
    // drawn onto itself. Parts of the rectangle that lie outside the picture are transparent.
    QImage part = image->m_data->pixels.copy(from);
    if (attrs && attrs->m_hasMatrix)
        ApplyMatrix(part, attrs->m_matrix);
    // A negative size on one side mirrors the picture; on both sides the two cancel out. A
    // destination width of -40 with a source width of 40 flips it left to right.
    bool mirrorX = (d.Width < 0) != (sw < 0), mirrorY = (d.Height < 0) != (sh < 0);
    if (mirrorX || mirrorY)
        part = part.mirrored(mirrorX, mirrorY);
    // The mirroring is already in the pixels, so the rectangle is made positive: X = 100 with
    // width -40 covers 60 to 100.
    QRectF to = QRectF(d.X, d.Y, d.Width, d.Height).normalized();
    return Paint(d, [&](QPainter& p) { p.drawImage(to, part); });
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& r)
{
    if (!brush)
        return m_status = InvalidParameter;
    return Paint(r, [&](QPainter& p) { p.fillRect(QRectF(r.X, r.Y, r.Width, r.Height), ToQ(brush->GetColor())); });
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT w, INT h)
{
    return FillRectangle(brush, RectF(REAL(x), REAL(y), REAL(w), REAL(h)));
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path)
{
    if (!brush || !path)
        return m_status = InvalidParameter;
    QRectF b = path->m_data->path.boundingRect();
    return Paint(RectF(REAL(b.x()), REAL(b.y()), REAL(b.width()), REAL(b.height())), [&](QPainter& p) {
        p.fillPath(path->m_data->path, ToQ(brush->GetColor()));
    });
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    if (!pen || !path)
        return m_status = InvalidParameter;
    // Grown by a full pen width on each side. The stroke reaches half the width sideways and about
    // 0.71 of it at the corner of a square cap: 7.1 for a pen of 10.
    QRectF b = path->m_data->path.boundingRect().adjusted(-pen->GetWidth(), -pen->GetWidth(), pen->GetWidth(),
                                                           pen->GetWidth());
    return Paint(RectF(REAL(b.x()), REAL(b.y()), REAL(b.width()), REAL(b.height())), [&](QPainter& p) {
        p.strokePath(path->m_data->path, QPen(ToQ(pen->GetColor()), pen->GetWidth()));
    });
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h)
{
    if (!brush)
        return m_status = InvalidParameter;
    return Paint(RectF(x, y, w, h), [&](QPainter& p) {
        QPainterPath path;
        path.addEllipse(QRectF(x, y, w, h));
        p.fillPath(path, ToQ(brush->GetColor()));
    });
}

Status Graphics::Clear(const Color& color)
{
    if (m_image) {
        // Replaces every pixel, alpha included, so clearing to a transparent colour really empties
        // the image.
        m_image->m_data->pixels.fill(ToQ(color));
        return m_status = Ok;
    }
    RECT box{};
    // A DC has no size of its own to clear, so the clip box, in logical coordinates, is filled
    // instead.
    if (GetClipBox(m_hdc, &box) == ERROR)
        return m_status = InvalidParameter;
    RectF all(REAL(box.left), REAL(box.top), REAL(box.right - box.left), REAL(box.bottom - box.top));
    return Paint(all, [&](QPainter& p) {
        // Paint has set SourceOver just before calling this, under which a transparent colour
        // would change nothing. Source mode overwrites the pixels instead.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRectF(all.X, all.Y, all.Width, all.Height), ToQ(color));
    });
}

} // namespace Gdiplus
