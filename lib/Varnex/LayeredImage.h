// A picture with alpha shown as the whole content of a layered window: a bottom-up 32-bit
// buffer (B, G, R, A per pixel), copied into a DIB section selected into a memory DC, and
// handed to UpdateLayeredWindow with a constant alpha. The object owns buffer, DIB and DC.
#pragma once

#include "mfc/afx.h"

#include <cstdint>
#include <string>
#include <vector>

class VL_EXPORT CLayeredImage {
public:
    CLayeredImage() = default;
    ~CLayeredImage() { Release(); }
    CLayeredImage(const CLayeredImage&) = delete;
    CLayeredImage& operator=(const CLayeredImage&) = delete;

    // A 32-bit TGA with alpha (kind 1, the only one read; the format's own top-row-first
    // bit); the buffer is replaced only when the file is one.
    BOOL LoadTga(const std::string& path, int kind);
    // Pixels given top row first (0xAARRGGBB), as a decoded picture holds them.
    BOOL SetPixels(int width, int height, const std::vector<uint32_t>& argbTopDown);
    // Pixels given bottom row first, as the buffer keeps them.
    BOOL SetRows(int width, int height, std::vector<uint32_t> argbBottomUp);
    // Every pixel 0 with `alpha` in its top byte.
    BOOL Fill(int width, int height, BYTE alpha);
    // The window gets WS_EX_LAYERED.
    void Attach(HWND hwnd);
    // A memory DC compatible with the screen holding a bottom-up DIB section of the
    // buffer; null when there is nothing to show or the DIB cannot be made.
    HDC CreateDib();
    // Pixels something drew into the DIB since (their colour differs from the buffer's)
    // are made opaque, as GDI leaves their alpha 0.
    void FixAlpha();
    // UpdateLayeredWindow with the constant alpha at the window's top-left (or `at`).
    BOOL Present(BYTE constantAlpha, const POINT* at = nullptr);
    void Release();
    // The DIB's pixels (bottom-up), null before CreateDib.
    uint32_t* DibBits() { return m_bits; }

    BYTE m_alpha = 255;
    BOOL m_fixOpaque = TRUE;       // fix pixels whose source alpha is not 0
    BOOL m_fixTransparent = TRUE;  // fix pixels whose source alpha is 0
    HWND m_hWnd = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_buffer;  // rows bottom-up

private:
    // Gives back the DIB and the memory DC (the buffer stays).
    void FreeDib();

    HBITMAP m_hDib = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    HDC m_hDC = nullptr;
    uint32_t* m_bits = nullptr;
};

