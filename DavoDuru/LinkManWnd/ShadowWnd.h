// The soft shadow under the hover card: a topmost tool popup whose content is the skin's
// shadow picture as a per-pixel-alpha layered window at constant opacity 120. The card
// moves, shows and hides it.
#pragma once

#include "ShadowImage.h"

#include "mfc/afx.h"

namespace shell {

class CShadowWnd : public CWnd {
public:
    static constexpr BYTE kConstantAlpha = 120;

    CShadowWnd() = default;
    ~CShadowWnd() override;

    // The window (305 x 205 at the origin, hidden) with the picture of `skinFolder` (UTF-8,
    // ending in '/'), or the fallback; true when the window exists.
    BOOL CreateShadow(const std::string& skinFolder);

    const tagShadowImage& Image() const { return m_image; }
    // The DIB's pixels once built (width x height words, bottom row first); null before.
    const uint32_t* BitmapBits() const { return static_cast<const uint32_t*>(m_pBits); }
    bool HasLayeredContent() const { return m_bLayered; }

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    LRESULT OnPopupClose(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    bool BuildBitmap();
    bool UpdateLayered();
    void FreeBitmap();

    // Pixels whose colour the bitmap changed become opaque, for either kind of source alpha.
    BYTE m_byDefaultAlpha = 255;
    BOOL m_bMarkOpaqueWhereAlpha = TRUE;
    BOOL m_bMarkOpaqueWhereClear = TRUE;
    tagShadowImage m_image;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOldObject = nullptr;
    HDC m_hMemDC = nullptr;
    void* m_pBits = nullptr;
    bool m_bLayered = false;
};

} // namespace shell
