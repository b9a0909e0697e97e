// Inside the window layer: decoding picture files (BMP and packed DIBs, PNG, JPEG, GIF,
// ICO, CUR, TGA) into one pixel form that bitmaps, icons, OLE pictures and GDI+ images
// share. Every read is bounded; bad input is refused with a reason and a log line, never
// read past its end. Not for callers outside platform/mfc.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::mfc::image {

enum class Format { Unknown, Bmp, Png, Jpeg, Gif, Ico, Cur, Tga };

// Pictures above 2^28 pixels are refused before any pixel memory is taken.
inline constexpr int64_t kMaxPixels = int64_t(1) << 28;

struct Picture {
    Format format = Format::Unknown;
    // Format_ARGB32, not premultiplied; alpha 0 where the picture is transparent.
    QImage pixels;
    // Some pixel is not fully opaque (a GIF's transparent index, an icon's mask, alpha).
    bool transparent = false;
    // The source carries alpha values of its own (32-bit icon, BMP or TGA, PNG).
    bool perPixelAlpha = false;
    QPoint hotSpot;  // cursors only
    int bitsPixel = 32;
};

// What kind of file the bytes start like; TGA, which has no signature, only when its
// header is consistent.
Format Sniff(const uint8_t* data, size_t size);

// Decodes a whole file. `want` chooses among the pictures of an icon or cursor file: the
// exact size, else the smallest larger one, else the largest; of equal sizes the deepest
// colour. An empty size asks for 32 x 32. The entry keeps its own size. On failure `why` says
// what was wrong and a line goes to the layer's log.
bool Decode(const uint8_t* data, size_t size, Picture& out, std::string& why, QSize want = {});

// The size of a BMP file's picture when Decode would read it (short of memory for its
// pixels), from its headers alone; false for any other file. `data` may be the file's first
// `size` bytes of `fileSize`: enough for the headers and colour table (kBmpHeadBytes), the
// rest is only measured.
constexpr size_t kBmpHeadBytes = 14 + 124 + 16 + 256 * 4;
bool MeasureBmp(const uint8_t* data, size_t size, QSize& out, uint64_t fileSize = 0);

// A packed DIB (BITMAPINFOHEADER, colour table, pixels), as bitmap resources hold them.
// `icon`: the height counts the colour image and the 1-bit AND mask below it.
bool DecodeDib(const uint8_t* data, size_t size, Picture& out, std::string& why, bool icon = false);

// One line in the layer's log for a refused picture.
void LogRefusal(const char* where, const std::string& why);

const char* FormatName(Format f);

} // namespace vl::mfc::image
