#include "ShadowWnd.h"

#include "QPUILog.h"

#include "mfc/tga_pixels.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/program_folder.h"

#include <fstream>
#include <map>
#include <mutex>

namespace qpui {

namespace {

constexpr size_t kHeaderSize = 18;
// A frame picture is a few hundred pixels each way; anything near this is not one.
constexpr size_t kMaxFileSize = 16u << 20;

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

bool Refuse(std::string& why, std::string text)
{
    why = std::move(text);
    return false;
}

bool CheckHeader(const std::vector<uint8_t>& b, std::string& why)
{
    if (b.size() < kHeaderSize)
        return Refuse(why, "shorter than a TGA header");
    const uint8_t idLength = b[0], mapType = b[1], type = b[2], bits = b[16];
    if (mapType != 0)
        return Refuse(why, "colour-mapped TGA");
    if (type != 2 && type != 10)
        return Refuse(why, "TGA image type " + std::to_string(type) + " is not true colour");
    if (bits != 32)
        return Refuse(why, "TGA at " + std::to_string(bits) + " bits has no alpha");
    const uint64_t width = Le16(&b[12]), height = Le16(&b[14]);
    if (!width || !height)
        return Refuse(why, "TGA without pixels");
    const uint64_t pixelBytes = width * height * 4;
    const uint64_t data = kHeaderSize + idLength;
    if (data >= b.size())
        return Refuse(why, "TGA without pixel data");
    // Uncompressed pixels must all be there; a run-length picture needs at least one packet
    // byte and one pixel per run of 128.
    const uint64_t least = type == 2 ? pixelBytes : (width * height + 127) / 128 * 5;
    if (b.size() - data < least)
        return Refuse(why, "TGA file shorter than its header says");
    return true;
}

std::mutex g_cacheLock;
std::map<std::string, std::shared_ptr<const tagShadowImage>>& Cache()
{
    static std::map<std::string, std::shared_ptr<const tagShadowImage>> cache;
    return cache;
}

} // namespace

std::shared_ptr<const tagShadowImage> CShadowImage::Read(const std::vector<uint8_t>& bytes, std::string& why)
{
    if (!CheckHeader(bytes, why)) {
        LogPrint(L"QPUI.dll 阴影图片不可用: %S", why.c_str());
        return nullptr;
    }
    vl::mfc::TgaPixels pixels;
    if (!vl::mfc::DecodeTgaPixels(bytes.data(), bytes.size(), pixels, why)) {
        LogPrint(L"QPUI.dll 阴影图片不可用: %S", why.c_str());
        return nullptr;
    }
    auto image = std::make_shared<tagShadowImage>();
    image->width = pixels.width;
    image->height = pixels.height;
    image->argb = std::move(pixels.argb);
    return image;
}

std::shared_ptr<const tagShadowImage> CShadowImage::Load(const std::string& path)
{
    std::lock_guard l(g_cacheLock);
    auto found = Cache().find(path);
    if (found != Cache().end())
        return found->second;
    std::shared_ptr<const tagShadowImage> image;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        in.seekg(0, std::ios::end);
        const auto size = in.tellg();
        in.seekg(0);
        if (size > 0 && size_t(size) <= kMaxFileSize) {
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            if (in.read(reinterpret_cast<char*>(bytes.data()), size)) {
                std::string why;
                image = Read(bytes, why);
            }
        }
    }
    Cache()[path] = image;
    return image;
}

std::string CShadowImage::SkinPath()
{
    return vl::ProgramFolder() + "skin/Phonestyle/QPSUIDlg.tga";
}

void tagPulse::Step()
{
    if (fadeIn) {
        alpha += 3;
        if (alpha >= 256) {
            alpha = 255;
            fadeIn = false;
            fadeOut = true;
        }
    }
    if (fadeOut) {
        alpha -= 3;
        if (alpha < 30) {
            alpha = 30;
            fadeIn = true;
            fadeOut = false;
        }
    }
}

BEGIN_MESSAGE_MAP(CShadowWnd, CWnd)
ON_WM_TIMER()
ON_WM_PAINT()
END_MESSAGE_MAP()

CShadowWnd::~CShadowWnd()
{
    m_layered.Release();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CShadowWnd::Create(std::shared_ptr<const tagShadowImage> image)
{
    if (!image || image->width <= 0 || image->height <= 0)
        return FALSE;
    m_image = std::move(image);
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
            AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE)), L"",
            WS_POPUP, 0, 0, 305, 205, nullptr, nullptr))
        return FALSE;
    // The picture goes into the layered image's DIB once; every later showing only changes
    // the constant alpha.
    if (!m_layered.SetPixels(m_image->width, m_image->height, m_image->argb))
        return FALSE;
    m_layered.Attach(m_hWnd);
    return m_layered.CreateDib() != nullptr;
}

BOOL CShadowWnd::Present()
{
    if (!m_hWnd)
        return FALSE;
    return m_layered.Present(BYTE(m_pulse.alpha));
}

void CShadowWnd::Follow(CWnd* window, BOOL topmost)
{
    if (!m_hWnd || !window)
        return;
    CRect rc;
    window->GetWindowRect(&rc);
    ::SetWindowPos(m_hWnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, rc.left - kMargin, rc.top - kMargin,
        rc.Width() + 2 * kMargin, rc.Height() + 2 * kMargin, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Present();
}

void CShadowWnd::StartPulse()
{
    KillTimer(kPulseTimer);
    SetTimer(kPulseTimer, 1, nullptr);
}

void CShadowWnd::StopPulse()
{
    KillTimer(kPulseTimer);
}

void CShadowWnd::OnTimer(UINT_PTR id)
{
    if (id != kPulseTimer) {
        CWnd::OnTimer(id);
        return;
    }
    m_pulse.Step();
    Present();
}

void CShadowWnd::OnPaint()
{
    CPaintDC dc(this);
}

} // namespace qpui
