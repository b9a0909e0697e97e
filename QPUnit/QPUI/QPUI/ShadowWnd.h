// The soft frame around a call window: the skin's 32-bit TGA with alpha shown by a layered
// pop-up, optionally pulsing. The picture is read and checked once per process; the pulse
// only changes the constant alpha it is shown with. A missing or bad picture gives no frame.
#pragma once

#include "LayeredImage.h"

#include "mfc/afx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qpui {

// A 32-bit TGA with alpha, rows top to bottom, pixels 0xAARRGGBB.
struct tagShadowImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

// The frame picture a call window uses; checked strictly before the layer decodes it.
class CShadowImage {
public:
    // Only uncompressed (2) or run-length (10) true colour at 32 bits, no colour map; the
    // header's size must fit the file. Null, with a log line, otherwise.
    static std::shared_ptr<const tagShadowImage> Read(const std::vector<uint8_t>& bytes, std::string& why);
    // The file's picture, read once per process and path; null when missing or refused.
    static std::shared_ptr<const tagShadowImage> Load(const std::string& path);
    // The skin's frame picture: <program folder>/skin/Phonestyle/QPSUIDlg.tga.
    static std::string SkinPath();
};

// One pulse step: alpha climbs by 3 to 255, then falls by 3 to 30, and again.
struct tagPulse {
    int alpha = 100;
    bool fadeIn = true;
    bool fadeOut = false;
    void Step();
};

class CShadowWnd : public CWnd {
public:
    static constexpr int kMargin = 5;
    static constexpr UINT_PTR kPulseTimer = 1;

    CShadowWnd() = default;
    ~CShadowWnd() override;

    BOOL Create(std::shared_ptr<const tagShadowImage> image);
    // Around the window at (left - 5, top - 5), its size + 10; shown without activation.
    void Follow(CWnd* window, BOOL topmost);
    void StartPulse();
    void StopPulse();
    int Alpha() const { return m_pulse.alpha; }

protected:
    void OnTimer(UINT_PTR id);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    BOOL Present();
    std::shared_ptr<const tagShadowImage> m_image;
    tagPulse m_pulse;
    CLayeredImage m_layered;
};

} // namespace qpui
