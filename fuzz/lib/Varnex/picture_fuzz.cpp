// Outside pictures: the GIF block walker and the player must end cleanly on any bytes,
// read nothing past the data and refuse what is too large; the picture reader must keep
// or drop its picture as it says, never fault.
#include "picture_fuzz_entry.h"

#include "GifPlayer.h"
#include "GifWalker.h"
#include "ImageReader.h"

#ifndef VARNEX_FUZZ_REPLAY
#include "common/asan_options.h"
#include "common/quiet_log.h"
#endif

#include <QGuiApplication>
#include <QImageReader>

#include <cstdlib>
#include <cstring>
#include <string>

namespace varnexfuzz {

namespace {

// The player paints into a bitmap of the GIF's logical screen, which a 13-byte header can make
// a quarter of a gigabyte wide: filling it took a thousand times longer than reading the bytes
// and found nothing a small screen does not. Screens above the player's own limit still go
// in, as it refuses them before allocating anything.
constexpr int64_t kScreenBudget = 256 * 256;

bool WorthPlaying(const varnex::gif::Layout& layout, bool isGif)
{
    if (!isGif)
        return true;
    const int64_t pixels = int64_t(layout.width) * layout.height;
    return pixels <= kScreenBudget || pixels > CGifPalyer::kMaxFramePixels;
}

} // namespace

int FuzzPicture(const uint8_t* data, size_t size)
{
    varnex::gif::Layout layout;
    std::string why;
    const bool isGif = varnex::gif::Walk(data, size, layout, why);
    if (isGif) {
        for (const varnex::gif::Frame& f : layout.frames)
            (void)varnex::gif::CutFrame(data, layout, f);
    }

    if (size > 0 && WorthPlaying(layout, isGif)) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (block) {
            std::memcpy(GlobalLock(block), data, size);
            GlobalUnlock(block);
            CGifPalyer player;
            if (player.Load(block, DWORD(size)))
                player.Play();
            GlobalFree(block);
        }
    }

    CImageReader reader;
    reader.Load(data, int(size));
    CSize imageSize;
    reader.GetImageSize(nullptr, imageSize);
    const std::string text(reinterpret_cast<const char*>(data), size);
    reader.LoadAndDecodebyBase64(text.c_str(), int(text.size()));
    return 0;
}

} // namespace varnexfuzz

#ifndef VARNEX_FUZZ_REPLAY
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    // Every refused picture or theme value wrote a line, which cost more than reading it.
    vlfuzz::QuietLog();
    // A PNG or BMP header claiming thousands of pixels each way made the decoders allocate and
    // clear that much for every such input; a megabyte holds any picture a skin carries, and
    // larger ones take the decoders' refusal path instead.
    QImageReader::setAllocationLimit(1);
    return 0;
}
#endif

VARNEX_FUZZ_TARGET(varnexfuzz::FuzzPicture)
