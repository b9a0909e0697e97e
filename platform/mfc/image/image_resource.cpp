// Pictures from module resources: bitmaps (packed DIBs), icon and cursor groups (whole .ico
// and .cur files, the size chosen at load), LoadBitmap/LoadIcon/LoadCursor with the shared
// handles Windows gives them, and the application's icon and cursor loaders.

#include "mfc/image/image_object.h"

#include "mfc/resource.h"
#include "mfc/system_metrics.h"

#include <map>
#include <mutex>
#include <tuple>

namespace vl::mfc::image {

namespace {

// Shared handles (LR_SHARED: LoadIcon, LoadCursor) stay for the process, one per
// resource and size, as the system keeps them.
struct SharedKey {
    HINSTANCE module;
    std::wstring name;
    UINT type;
    int cx, cy;
    bool operator<(const SharedKey& o) const
    {
        return std::tie(module, name, type, cx, cy) < std::tie(o.module, o.name, o.type, o.cx, o.cy);
    }
};

std::mutex& SharedLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::map<SharedKey, HANDLE>& Shared()
{
    static auto* map = new std::map<SharedKey, HANDLE>();
    return *map;
}

std::wstring NameKey(LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name));
    std::wstring key(name);
    for (auto& c : key)
        c = wchar_t(std::towlower(wint_t(c)));
    return key;
}

HANDLE FromResource(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    LPCWSTR kind = type == IMAGE_BITMAP ? RT_BITMAP : type == IMAGE_ICON ? RT_GROUP_ICON : RT_GROUP_CURSOR;
    DWORD size = 0;
    auto* bytes = static_cast<const uint8_t*>(vl::mfc::ResourceBytes(module, name, kind, &size));
    if (!bytes)
        return nullptr;  // the last error says what was missing
    if ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP) {
        if (!cx)
            cx = GetSystemMetrics(type == IMAGE_ICON ? SM_CXICON : SM_CXCURSOR);
        if (!cy)
            cy = GetSystemMetrics(type == IMAGE_ICON ? SM_CYICON : kSmCyCursor);
    }
    Picture p;
    std::string why;
    bool ok = type == IMAGE_BITMAP ? DecodeDib(bytes, size, p, why) : Decode(bytes, size, p, why, QSize(cx, cy));
    if (!ok) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (type == IMAGE_BITMAP)
        return NewBitmap(p.pixels, p.perPixelAlpha);
    QSize own = p.pixels.size();
    if (cx > 0 && cy > 0 && own != QSize(cx, cy)) {
        p.pixels = p.pixels.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
        p.hotSpot = QPoint(p.hotSpot.x() * cx / own.width(), p.hotSpot.y() * cy / own.height());
    }
    auto icon = IconFromPicture(p, type == IMAGE_ICON);
    icon->shared = (flags & LR_SHARED) != 0;
    return AddIcon(icon);
}

} // namespace

HANDLE LoadResourcePicture(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    if (!(flags & LR_SHARED) || type == IMAGE_BITMAP)
        return FromResource(module, name, type, cx, cy, flags);
    SharedKey key{module, NameKey(name), type, cx, cy};
    std::lock_guard guard(SharedLock());
    auto it = Shared().find(key);
    if (it != Shared().end() && FindIcon(static_cast<HICON>(it->second)))
        return it->second;
    HANDLE h = FromResource(module, name, type, cx, cy, flags);
    if (h)
        Shared()[key] = h;
    return h;
}

} // namespace vl::mfc::image

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName)
{
    return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}

// CBitmap's loading reads a picture resource, so it lives with the pictures.
// From the module that holds the bitmap: the program first, then its resource libraries.
BOOL CBitmap::LoadBitmap(LPCWSTR lpszResourceName)
{
    HBITMAP bmp = ::LoadBitmapW(AfxFindResourceHandle(lpszResourceName, RT_BITMAP), lpszResourceName);
    return bmp ? Attach(bmp) : FALSE;
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    return LoadBitmap(MAKEINTRESOURCEW(nIDResource));
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR name)
{
    if (!hInstance && IS_INTRESOURCE(name)) {
        auto id = reinterpret_cast<uintptr_t>(name);
        if ((id >= 32512 && id <= 32516) || (id >= 32642 && id <= 32651))
            return reinterpret_cast<HCURSOR>(id);
    }
    // A cursor resource of the module, shared as the system shares it.
    if (hInstance && name)
        return static_cast<HCURSOR>(LoadImageW(hInstance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}
