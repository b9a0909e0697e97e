// Inside the skin library: the pictures the theme reader has decoded, by file. A theme names
// the same strip or grid for many elements, and every theme load reads them all again; a
// file whose bytes are those decoded before is not decoded again, and one not written since it
// was read (by its time-stamps) is not read again. The small pictures of one
// theme folder are kept: a load from another folder lets go of the others.
//
// A theme names every picture of every window, and a start shows only the login panel's: a
// BMP file is decoded when a bitmap made from it is first drawn or read, not when it is named
// (its size comes from its headers), once for all the bitmaps made from the same bytes.
#pragma once

#include "BitmapEx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace varnex {

class SkinPictureCache {
public:
    // The process's cache (the theme reader's, under the manager's lock).
    static SkinPictureCache& Get();

    // The picture of `path` into `image`, as image.LoadBitmapEx(path) does: a missing file
    // (or a folder) leaves `image` as it is and returns false; a file that does not decode
    // leaves it empty.
    bool Load(const std::wstring& path, CBitmapEx& image);

    // The icon of `path` made at cx x cy into `icon`, as icon.LoadIconFromFile(path, cx, cy)
    // does. A theme names the same few icons for many buttons, each decoded and scaled anew.
    bool LoadIcon(const std::wstring& path, int cx, int cy, CIconEx& icon);

    // Before a theme load from `folder`.
    void BeginLoad(const std::wstring& folder);

    // Pictures decoded since the cache was made (the others were copies, or not drawn yet).
    size_t Decodes() const { return m_decodes; }
    // Files read since the cache was made (the others were known by their stamps).
    size_t Reads() const { return m_reads; }
    size_t Size() const { return m_entries.size(); }
    // Icons decoded from their files since the cache was made (the others were copies).
    size_t IconDecodes() const { return m_iconDecodes; }

    // What the file system says of a file: a write changes it.
    struct FileStamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    // A BMP file's bytes and, once a bitmap made from them was first drawn, its pixels.
    struct Deferred {
        std::string file;   // to read when first drawn, for one measured by its headers
        std::string bytes;
        int width = 0;
        int height = 0;
        bool held = false;         // by the cache, for more bitmaps to be made from it
        std::vector<BYTE> pixels;  // once drawn, when held: 32 bits a pixel, rows top down
    };
    // A bitmap of `picture` drawn on first use into `image`.
    static bool LoadDeferred(const std::shared_ptr<Deferred>& picture, CBitmapEx& image);

    struct Entry {
        std::string bytes;  // the file as decoded (empty when deferred holds them)
        std::shared_ptr<Deferred> deferred;
        FileStamp stamp;    // before it was read
        bool settled = false;  // the stamp is old enough to stand for the bytes
        int width = 0;      // 0: the bytes are no picture
        int height = 0;
        std::vector<BYTE> pixels;  // 32 bits a pixel, rows top down
        size_t held = 0;    // what the entry counts against the cache's budget
    };
    using EntryMap = std::unordered_map<std::wstring, Entry>;
    // Enters a BMP picture drawn on first use, of `held` bytes, in place of the entry at `it`
    // (which may be none), and makes `image` a bitmap of it.
    bool KeepDeferred(const std::wstring& path, EntryMap::iterator it, std::shared_ptr<Deferred> picture, size_t held,
        const FileStamp& stamp, bool settled, CBitmapEx& image);
    // Holds the decoded `image` of these bytes when it is small enough to.
    void Keep(const std::wstring& path, std::string bytes, const CBitmapEx& image, const FileStamp& stamp, bool settled);
    static bool Copy(const Entry& e, CBitmapEx& image);

    struct IconEntry {
        FileStamp stamp;  // settled, before the icon was read
        HICON icon = nullptr;
    };
    void ReleaseIcons();

    std::wstring m_folder;
    EntryMap m_entries;
    // By file and size ("16x16:" before the path); the icons are never destroyed at exit,
    // when the window layer's own tables may already be gone (they own the pixels).
    std::unordered_map<std::wstring, IconEntry> m_icons;
    size_t m_iconHeld = 0;  // pixel bytes of every held icon
    size_t m_iconDecodes = 0;
    size_t m_held = 0;  // bytes and pixels of every entry
    size_t m_decodes = 0;
    size_t m_reads = 0;
};

} // namespace varnex
