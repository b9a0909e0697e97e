// A layered pop-up whose whole content is a picture with alpha: a soft shadow or glow lying
// around another window. The picture goes into the layered image once; showing it again, or
// pulsing, only changes the constant opacity it is shown with.
#pragma once

#include "LayeredImage.h"

#include "mfc/afx.h"
#include "mfc/tga_pixels.h"

#include <memory>

// One pulse step: alpha climbs by 3 to 255, then falls by 3 to 30, and again.
struct VL_EXPORT tagPulse {
    int alpha = 100;
    bool fadeIn = true;
    bool fadeOut = false;
    void Step();
};

class VL_EXPORT CLayeredShadowWnd : public CWnd {
public:
    static constexpr int kMargin = 5;
    static constexpr UINT_PTR kPulseTimer = 1;

    CLayeredShadowWnd() = default;
    ~CLayeredShadowWnd() override;

    // The window alone: a pop-up of 305 x 205 at the origin, hidden, with `exStyle`
    // (WS_EX_TOOLWINDOW and whatever the owner adds); true when it exists.
    BOOL CreatePopup(DWORD exStyle);
    // The picture (rows bottom up) as the window's layered content; false when it has no
    // pixels or its bitmap cannot be made.
    BOOL SetImage(std::shared_ptr<const vl::mfc::TgaPixels> image);
    // Both, for a frame that is never activated; false without a picture.
    BOOL Create(std::shared_ptr<const vl::mfc::TgaPixels> image);

    // Shows the content at the window's position with the current alpha.
    BOOL Present();
    // Around the window at (left - 5, top - 5), its size + 10; shown without activation.
    void Follow(CWnd* window, BOOL topmost);
    void StartPulse();
    void StopPulse();
    int Alpha() const { return m_pulse.alpha; }
    void SetAlpha(int alpha) { m_pulse.alpha = alpha; }

    const vl::mfc::TgaPixels* Image() const { return m_image.get(); }
    // The bitmap's pixels once built (width x height words, bottom row first); null before.
    const uint32_t* BitmapBits() { return m_layered.DibBits(); }
    // Whether the last showing reached the layered window.
    bool HasLayeredContent() const { return m_bPresented; }

protected:
    void OnTimer(UINT_PTR id);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    std::shared_ptr<const vl::mfc::TgaPixels> m_image;
    tagPulse m_pulse;
    CLayeredImage m_layered;
    bool m_bPresented = false;
};
