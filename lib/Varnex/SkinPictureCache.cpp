#include "SkinPictureCache.h"

#include "win/files.h"

#include <algorithm>
#include <climits>

namespace varnex {

namespace {

// What the cache may hold, file bytes and pixels together. The project's own skin decodes to
// over 2 MB of pictures that are nearly all named once; holding copies of them would cost
// the program that much memory for next to no gain, so pictures beyond this are decoded each
// time they are named, as before.
constexpr size_t kHeldBytes = 256 * 1024;

} // namespace

SkinPictureCache& SkinPictureCache::Get()
{
    static SkinPictureCache cache;
    return cache;
}

bool SkinPictureCache::Load(const std::wstring& path, CBitmapEx& image)
{
    std::string bytes;
    // The read answers for the file's presence too: asking first cost two more system calls
    // per picture named, as much as the read itself.
    if (!vl::ReadWholeFile(vl::ToPath(path).string(), bytes, INT_MAX)) {
        if (!vl::FileExists(path) || vl::IsDirectory(path))
            return false;
        return image.LoadImageBytes(nullptr, 0, 0);
    }
    if (bytes.empty())
        return image.LoadImageBytes(nullptr, 0, 0);
    auto it = m_entries.find(path);
    if (it != m_entries.end() && it->second.bytes == bytes) {
        const Entry& e = it->second;
        HBITMAP copy = e.width > 0 ? CreateBitmap(e.width, e.height, 1, 32, e.pixels.data()) : nullptr;
        if (!copy)
            return image.LoadImageBytes(nullptr, 0, 0);
        return image.Attach(copy);
    }
    if (it != m_entries.end()) {
        m_held -= it->second.bytes.size() + it->second.pixels.size();
        m_entries.erase(it);
    }
    ++m_decodes;
    const BOOL ok = image.LoadImageBytes(reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()), 0);
    Keep(path, std::move(bytes), image);
    return ok;
}

void SkinPictureCache::Keep(const std::wstring& path, std::string bytes, const CBitmapEx& image)
{
    Entry e;
    e.bytes = std::move(bytes);
    if (const HBITMAP handle = static_cast<HBITMAP>(image.GetSafeHandle())) {
        BITMAP bm {};
        // Only plain 32-bit pictures are copied back from their pixels.
        if (!::GetObject(handle, sizeof bm, &bm) || bm.bmBitsPixel != 32)
            return;
        const LONG size = GetBitmapBits(handle, 0, nullptr);
        if (size <= 0 || e.bytes.size() + size_t(size) > kHeldBytes - std::min(m_held, kHeldBytes))
            return;
        e.pixels.resize(size_t(size));
        if (GetBitmapBits(handle, size, e.pixels.data()) != size)
            return;
        e.width = bm.bmWidth;
        e.height = bm.bmHeight;
    }
    const size_t held = e.bytes.size() + e.pixels.size();
    if (m_held + held > kHeldBytes)
        return;
    m_held += held;
    m_entries.emplace(path, std::move(e));
}

void SkinPictureCache::BeginLoad(const std::wstring& folder)
{
    if (folder == m_folder)
        return;
    m_entries.clear();
    m_held = 0;
    m_folder = folder;
}

} // namespace varnex
