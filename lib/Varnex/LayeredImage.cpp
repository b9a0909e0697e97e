/*
 * Holds a picture as 32-bit pixels and shows it through a layered window. LoadTga and SetPixels
 * both end in SetRows, which takes over the buffer and its size; Fill writes them directly.
 * CreateDib then copies the buffer into a DIB, callers may draw on the returned DC, and Present
 * repairs the alpha of what they drew before it updates the window. Present needs a window from
 * Attach and a DIB from CreateDib, and a new buffer reaches the screen only after CreateDib has
 * run again.
 */
#include "LayeredImage.h"

#include "mfc/tga_pixels.h"

#include <algorithm>

BOOL CLayeredImage::LoadTga(const std::string& path, int kind)
{
    if (kind != 1)
        return FALSE;
    vl::mfc::TgaPixels image;
    std::string why;
    if (!vl::mfc::ReadLayeredTgaFile(path, vl::mfc::kTgaTopFirstBit, image, why))
        return FALSE;
    return SetRows(image.width, image.height, std::move(image.argb));
}

BOOL CLayeredImage::SetRows(int width, int height, std::vector<uint32_t> argbBottomUp)
{
    // The product is taken in size_t so that large sizes do not overflow int. A 3 by 2 picture
    // needs exactly 6 values; on a mismatch the old picture stays.
    if (width <= 0 || height <= 0 || argbBottomUp.size() != size_t(width) * size_t(height))
        return FALSE;
    m_buffer = std::move(argbBottomUp);
    m_width = width;
    m_height = height;
    return TRUE;
}

BOOL CLayeredImage::SetPixels(int width, int height, const std::vector<uint32_t>& argbTopDown)
{
    if (width <= 0 || height <= 0 || argbTopDown.size() != size_t(width) * size_t(height))
        return FALSE;
    std::vector<uint32_t> rows(argbTopDown.size());
    // Turns the row order round: with height 3, source row 0 lands in row 2 and row 2 in row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(argbTopDown.begin() + ptrdiff_t(y) * width, width, rows.begin() + ptrdiff_t(height - 1 - y) * width);
    return SetRows(width, height, std::move(rows));
}

BOOL CLayeredImage::Fill(int width, int height, BYTE alpha)
{
    if (width <= 0 || height <= 0)
        return FALSE;
    m_buffer.assign(size_t(width) * size_t(height), uint32_t(alpha) << 24);
    m_width = width;
    m_height = height;
    return TRUE;
}

void CLayeredImage::Attach(HWND hwnd)
{
    m_hWnd = hwnd;
    if (hwnd)
        ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
}

HDC CLayeredImage::CreateDib()
{
    if (!m_width || !m_height || m_buffer.empty())
        return nullptr;
    // Drops the DIB of an earlier call, which also makes pointers from DibBits invalid.
    FreeDib();
    HDC screen = ::GetDC(nullptr);
    m_hDC = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = m_width;
    bi.bmiHeader.biHeight = m_height;  // positive: bottom-up, as the buffer
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_hDib = m_hDC ? ::CreateDIBSection(m_hDC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (m_hDC && m_hDib)
        m_hOldBitmap = ::SelectObject(m_hDC, m_hDib);
    if (!m_hDib || !bits) {
        FreeDib();
        return nullptr;
    }
    m_bits = static_cast<uint32_t*>(bits);
    // Rows of 32-bit pixels have no padding, so the buffer and the DIB match as one run.
    std::copy(m_buffer.begin(), m_buffer.end(), m_bits);
    return m_hDC;
}

void CLayeredImage::FixAlpha()
{
    if (!m_bits || (!m_fixOpaque && !m_fixTransparent))
        return;
    ::GdiFlush();
    // Assumes the DIB was made from the present buffer, as one index serves both. Comparing
    // without the top byte finds drawn pixels: buffer 0x80102030 against DIB 0x00FF0000 differs
    // and becomes 0xFFFF0000. A pixel redrawn in its own colour goes unnoticed.
    for (size_t i = 0; i < m_buffer.size(); ++i) {
        if (((m_bits[i] ^ m_buffer[i]) & 0x00FFFFFFu) == 0)
            continue;
        bool sourceOpaque = (m_buffer[i] >> 24) != 0;
        if (sourceOpaque ? m_fixOpaque : m_fixTransparent)
            m_bits[i] |= 0xFF000000u;
    }
}

BOOL CLayeredImage::Present(BYTE constantAlpha, const POINT* at)
{
    if (!m_hWnd || !m_width || !m_height || m_buffer.empty() || !m_hDC || !m_hDib)
        return FALSE;
    FixAlpha();
    m_alpha = constantAlpha;
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    POINT dst = at ? *at : POINT{rc.left, rc.top};
    POINT src{0, 0};
    SIZE size{m_width, m_height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, constantAlpha, AC_SRC_ALPHA};
    HDC screen = ::GetDC(nullptr);
    BOOL ok = ::UpdateLayeredWindow(m_hWnd, screen, &dst, &size, m_hDC, &src, 0, &blend, ULW_ALPHA);
    ::ReleaseDC(nullptr, screen);
    return ok;
}

void CLayeredImage::FreeDib()
{
    if (m_hDC) {
        // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
        if (m_hOldBitmap)
            ::SelectObject(m_hDC, m_hOldBitmap);
        ::DeleteDC(m_hDC);
    }
    if (m_hDib)
        ::DeleteObject(m_hDib);
    m_hDC = nullptr;
    m_hDib = nullptr;
    m_hOldBitmap = nullptr;
    m_bits = nullptr;
}

void CLayeredImage::Release()
{
    // Width and height keep their values; the empty buffer is what makes CreateDib and Present
    // refuse afterwards.
    FreeDib();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}
