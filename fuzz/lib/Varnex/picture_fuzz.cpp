// Outside pictures: the GIF block walker and the player must end cleanly on any bytes,
// read nothing past the data and refuse what is too large; the picture reader must keep
// or drop its picture as it says, never fault.
#include "picture_fuzz_entry.h"

#include "GifPlayer.h"
#include "GifWalker.h"
#include "ImageReader.h"

#ifndef VARNEX_FUZZ_REPLAY
#include "common/asan_options.h"
#endif

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <string>

namespace varnexfuzz {

int FuzzPicture(const uint8_t* data, size_t size)
{
    varnex::gif::Layout layout;
    std::string why;
    if (varnex::gif::Walk(data, size, layout, why)) {
        for (const varnex::gif::Frame& f : layout.frames)
            (void)varnex::gif::CutFrame(data, layout, f);
    }

    if (size > 0) {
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
    return 0;
}
#endif

VARNEX_FUZZ_TARGET(varnexfuzz::FuzzPicture)
