// Helpers of the picture tests: a memory DC over a filled bitmap, files in a folder of
// the test's own, colours between the two notations.
#pragma once

#include "image_fixtures.h"

#include "mfc/afx.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace imgtest {

inline COLORREF ToColorref(uint32_t argb)
{
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// A memory DC with a w x h bitmap filled with one colour.
struct MemSurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    MemSurface(int w, int h, COLORREF fill)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ~MemSurface()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    MemSurface(const MemSurface&) = delete;
    MemSurface& operator=(const MemSurface&) = delete;
};

struct TempFolder {
    QTemporaryDir dir;
    std::wstring Path(const wchar_t* name) const { return QDir(dir.path()).filePath(QString::fromWCharArray(name)).toStdWString(); }
    std::wstring Write(const wchar_t* name, const imgfix::Bytes& bytes) const
    {
        std::wstring path = Path(name);
        QFile f(QString::fromStdWString(path));
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
};

} // namespace imgtest
