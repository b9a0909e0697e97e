#include "SkinPictureCache.h"

#include "win/codepage.h"
#include "win/files.h"

#include "mfc/image_codec.h"

#include <algorithm>
#include <climits>
#include <ctime>

#include <sys/stat.h>

namespace varnex {

namespace {

// What the cache may hold, file bytes and pixels together. The project's own skin decodes to
// over 2 MB of pictures that are nearly all named once; holding copies of them would cost
// the program that much memory for next to no gain, so pictures beyond this are decoded each
// time they are named, as before.
constexpr size_t kHeldBytes = 256 * 1024;
// The same for icons, by their pixels: a skin's icons are a few of 16 x 16.
constexpr size_t kHeldIconBytes = 256 * 1024;

// How much older than its read a file's time-stamps must be to be trusted: the coarsest
// time-stamp a file system keeps (FAT's two seconds), so that a write after the read cannot
// be stamped with the time the file already had.
constexpr int64_t kSettledNs = 2'000'000'000;

int64_t NowNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

enum class Found { None, Folder, Other, File };

// What is at `file`, and for a plain file its stamp.
Found StampOf(const std::string& file, SkinPictureCache::FileStamp& stamp)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return Found::None;
    if (S_ISDIR(st.st_mode))
        return Found::Folder;
    if (!S_ISREG(st.st_mode))
        return Found::Other;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size = int64_t(st.st_size);
    stamp.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return Found::File;
}

} // namespace

SkinPictureCache& SkinPictureCache::Get()
{
    static SkinPictureCache cache;
    return cache;
}

bool SkinPictureCache::Load(const std::wstring& path, CBitmapEx& image)
{
    const std::string file = vl::WideToUtf8(path);
    FileStamp stamp;
    const Found found = StampOf(file, stamp);
    // Nothing to read: themes name missing files often, and the read and the second look
    // that told a missing file from an unreadable one were two more system calls each time.
    if (found == Found::None || found == Found::Folder)
        return false;
    const bool stamped = found == Found::File;
    auto it = m_entries.find(path);
    // A settled file with the stamp it had when it was read has not been written since: the
    // look at its stamp is one system call where the read was four.
    if (stamped && it != m_entries.end() && it->second.settled && it->second.stamp == stamp)
        return Copy(it->second, image);
    const int64_t readAt = NowNs();
    // Stamped before the read and older than any time-stamp's coarseness, the stamp is one no
    // later write can leave as it is (as a version-control index treats "racily clean" files).
    const bool settled = stamped && std::max(stamp.mtimeNs, stamp.ctimeNs) < readAt - kSettledNs;
    // A settled BMP file is measured from its headers and read when a bitmap made from it is
    // first drawn: of the 2 MB of pictures a skin names, a start draws the login panel's.
    std::string bytes;
    QSize size;
    if (settled && vl::ReadFileStart(file, bytes, vl::mfc::image::kBmpHeadBytes) &&
        vl::mfc::image::MeasureBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), size,
            uint64_t(stamp.size))) {
        auto picture = std::make_shared<Deferred>();
        picture->file = file;
        picture->width = size.width();
        picture->height = size.height();
        return KeepDeferred(path, it, std::move(picture), size_t(stamp.size), stamp, true, image);
    }
    // There but unreadable: the holder is emptied, as for a file that does not decode.
    if (!vl::ReadWholeFile(file, bytes, INT_MAX))
        return image.LoadImageBytes(nullptr, 0, 0);
    if (bytes.empty())
        return image.LoadImageBytes(nullptr, 0, 0);
    ++m_reads;
    if (it != m_entries.end() && (it->second.deferred ? it->second.deferred->bytes : it->second.bytes) == bytes) {
        it->second.stamp = stamp;
        it->second.settled = settled;
        return Copy(it->second, image);
    }
    if (vl::mfc::image::MeasureBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), size)) {
        auto picture = std::make_shared<Deferred>();
        const size_t held = bytes.size();
        picture->bytes = std::move(bytes);
        picture->width = size.width();
        picture->height = size.height();
        return KeepDeferred(path, it, std::move(picture), held, stamped ? stamp : FileStamp {}, settled, image);
    }
    if (it != m_entries.end()) {
        m_held -= it->second.held;
        m_entries.erase(it);
    }
    ++m_decodes;
    const BOOL ok = image.LoadImageBytes(reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()), 0);
    Keep(path, std::move(bytes), image, stamped ? stamp : FileStamp {}, settled);
    return ok;
}

bool SkinPictureCache::KeepDeferred(const std::wstring& path, EntryMap::iterator it, std::shared_ptr<Deferred> picture,
    size_t held, const FileStamp& stamp, bool settled, CBitmapEx& image)
{
    if (it != m_entries.end()) {
        m_held -= it->second.held;
        m_entries.erase(it);
    }
    const bool ok = LoadDeferred(picture, image);
    if (ok && m_held + held <= kHeldBytes) {
        picture->held = true;
        Entry e;
        e.deferred = std::move(picture);
        e.stamp = stamp;
        e.settled = settled;
        e.held = held;
        m_held += held;
        m_entries.emplace(path, std::move(e));
    }
    return ok;
}

bool SkinPictureCache::LoadDeferred(const std::shared_ptr<Deferred>& picture, CBitmapEx& image)
{
    HBITMAP bitmap = vl::mfc::CreateBitmapPaintedOnFirstUse(picture->width, picture->height, [picture](HDC dc) {
        const HBITMAP own = static_cast<HBITMAP>(::GetCurrentObject(dc, OBJ_BITMAP));
        // Another bitmap of the same bytes was drawn first and its pixels kept.
        if (!picture->pixels.empty()) {
            SetBitmapBits(own, DWORD(picture->pixels.size()), picture->pixels.data());
            return;
        }
        // Named by its headers: what the file holds now is drawn. One that cannot be read,
        // or no longer decodes, leaves the bitmap black.
        if (!picture->file.empty()) {
            ++Get().m_reads;
            if (!vl::ReadWholeFile(picture->file, picture->bytes, INT_MAX))
                picture->bytes.clear();
            picture->file.clear();
        }
        ++Get().m_decodes;
        // As LoadImageBytes draws into the bitmap it makes, over black.
        const bool drawn = CBitmapEx::DrawImageBytes(dc, reinterpret_cast<const BYTE*>(picture->bytes.data()),
                                                     DWORD(picture->bytes.size()), picture->width, picture->height, 0);
        // The pixels of a picture the cache holds serve the next bitmaps made from it.
        if (drawn && picture->held) {
            picture->pixels.resize(size_t(picture->width) * size_t(picture->height) * 4);
            if (GetBitmapBits(own, LONG(picture->pixels.size()), picture->pixels.data()) != LONG(picture->pixels.size()))
                picture->pixels.clear();
        }
    });
    if (!bitmap)
        return image.LoadImageBytes(nullptr, 0, 0);
    return image.Attach(bitmap);
}

bool SkinPictureCache::Copy(const Entry& e, CBitmapEx& image)
{
    if (e.deferred)
        return LoadDeferred(e.deferred, image);
    HBITMAP copy = e.width > 0 ? CreateBitmap(e.width, e.height, 1, 32, e.pixels.data()) : nullptr;
    if (!copy)
        return image.LoadImageBytes(nullptr, 0, 0);
    return image.Attach(copy);
}

void SkinPictureCache::Keep(const std::wstring& path, std::string bytes, const CBitmapEx& image, const FileStamp& stamp,
    bool settled)
{
    Entry e;
    e.bytes = std::move(bytes);
    e.stamp = stamp;
    e.settled = settled;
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
    e.held = held;
    m_held += held;
    m_entries.emplace(path, std::move(e));
}

bool SkinPictureCache::LoadIcon(const std::wstring& path, int cx, int cy, CIconEx& icon)
{
    FileStamp stamp;
    const Found found = StampOf(vl::WideToUtf8(path), stamp);
    const std::wstring key = std::to_wstring(cx) + L'x' + std::to_wstring(cy) + L':' + path;
    auto it = m_icons.find(key);
    // Only settled stamps are held, so the same stamp means the same file.
    if (found == Found::File && it != m_icons.end() && it->second.stamp == stamp)
        return icon.CopyIconEx(it->second.icon, cx, cy) != FALSE;
    const int64_t readAt = NowNs();
    const bool loaded = icon.LoadIconFromFile(path.c_str(), cx, cy) != FALSE;
    m_iconDecodes += loaded ? 1 : 0;
    const size_t pixels = size_t(std::max(cx, 0)) * size_t(std::max(cy, 0)) * 4;
    if (it != m_icons.end()) {
        DestroyIcon(it->second.icon);
        m_iconHeld -= pixels;
        m_icons.erase(it);
    }
    const bool settled = found == Found::File && std::max(stamp.mtimeNs, stamp.ctimeNs) < readAt - kSettledNs;
    if (!loaded || !settled || m_iconHeld + pixels > kHeldIconBytes)
        return loaded;
    if (const HICON copy = CopyIcon(icon.GetSafeHandle())) {
        m_icons.emplace(key, IconEntry {stamp, copy});
        m_iconHeld += pixels;
    }
    return loaded;
}

void SkinPictureCache::ReleaseIcons()
{
    for (auto& [key, entry] : m_icons)
        DestroyIcon(entry.icon);
    m_icons.clear();
    m_iconHeld = 0;
}

void SkinPictureCache::BeginLoad(const std::wstring& folder)
{
    if (folder == m_folder)
        return;
    m_entries.clear();
    m_held = 0;
    ReleaseIcons();
    m_folder = folder;
}

} // namespace varnex
