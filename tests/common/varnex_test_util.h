// Helpers of the skin engine's tests: picture files written in a folder of the test's own,
// theme files, a memory DC over a filled bitmap and its pixels.
#pragma once

#include "BitmapEx.h"
#include "mfc/gdi_object.h"
#include "common/surface.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace vxtest {

constexpr COLORREF kKey = RGB(255, 0, 255);

inline QRgb ToQRgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A picture whose pixel (x, y) is colour(x, y).
inline QImage Picture(int w, int h, const std::function<COLORREF(int, int)>& colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ToQRgb(colour(x, y)));
    return img;
}

inline QImage Solid(int w, int h, COLORREF c)
{
    return Picture(w, h, [c](int, int) { return c; });
}

struct Folder {
    QTemporaryDir dir;
    std::wstring Path(const std::wstring& name) const
    {
        return QDir(dir.path()).filePath(QString::fromStdWString(name)).toStdWString();
    }
    // Saved as BMP (or by the name's suffix).
    std::wstring Save(const std::wstring& name, const QImage& img) const
    {
        const std::wstring path = Path(name);
        img.save(QString::fromStdWString(path));
        return path;
    }
    std::wstring Write(const std::wstring& name, const std::string& bytes) const
    {
        const std::wstring path = Path(name);
        QFile f(QString::fromStdWString(path));
        f.open(QIODevice::WriteOnly);
        f.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
};

using vltest::Surface;

// The pixels of a bitmap, row by row, as COLORREF.
inline std::vector<COLORREF> Pixels(HBITMAP bitmap)
{
    std::vector<COLORREF> out;
    BITMAP bm{};
    if (!bitmap || !::GetObject(bitmap, sizeof(bm), &bm))
        return out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x)
            out.push_back(GetPixel(dc, x, y));
    ::SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

inline size_t LiveGdiObjects()
{
    return vl::mfc::gdi::LiveObjectCount();
}

// A pixel of a window's whole surface (non-client ring included), in window coordinates.
inline COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    HDC dc = GetWindowDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

} // namespace vxtest
