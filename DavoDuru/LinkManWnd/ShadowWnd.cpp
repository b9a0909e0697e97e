#include "ShadowWnd.h"

#include "WindowRegistries.h"

#include <cstring>

namespace shell {

BEGIN_MESSAGE_MAP(CShadowWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_MESSAGE(WM_POPUP_CLOSE, OnPopupClose)
END_MESSAGE_MAP()

CShadowWnd::~CShadowWnd()
{
    FreeBitmap();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CShadowWnd::CreateShadow(const std::string& skinFolder)
{
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    if (!CreateEx(WS_EX_TOOLWINDOW, cls, L"", WS_POPUP, 0, 0, 305, 205, nullptr, nullptr))
        return FALSE;
    AddPopupWindow(m_hWnd);
    m_image = LoadShadowImage(skinFolder);
    ModifyStyleEx(0, WS_EX_LAYERED);
    if (BuildBitmap())
        UpdateLayered();
    return ::IsWindow(m_hWnd);
}

void CShadowWnd::FreeBitmap()
{
    if (m_hMemDC && m_hOldObject)
        ::SelectObject(m_hMemDC, m_hOldObject);
    if (m_hBitmap)
        ::DeleteObject(m_hBitmap);
    if (m_hMemDC)
        ::DeleteDC(m_hMemDC);
    m_hBitmap = nullptr;
    m_hOldObject = nullptr;
    m_hMemDC = nullptr;
    m_pBits = nullptr;
}

bool CShadowWnd::BuildBitmap()
{
    if (m_image.nWidth <= 0 || m_image.nHeight <= 0 || m_image.Pixels.empty())
        return false;
    FreeBitmap();
    HDC screen = ::GetDC(nullptr);
    m_hMemDC = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    if (!m_hMemDC)
        return false;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_image.nWidth;
    info.bmiHeader.biHeight = m_image.nHeight; // bottom-up rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_hBitmap = ::CreateDIBSection(m_hMemDC, &info, DIB_RGB_COLORS, &m_pBits, nullptr, 0);
    if (!m_hBitmap || !m_pBits) {
        FreeBitmap();
        return false;
    }
    m_hOldObject = ::SelectObject(m_hMemDC, m_hBitmap);
    std::memcpy(m_pBits, m_image.Pixels.data(), m_image.Pixels.size() * sizeof(uint32_t));
    return true;
}

bool CShadowWnd::UpdateLayered()
{
    if (!m_hWnd || !m_hMemDC || !m_hBitmap || !m_pBits || m_image.Pixels.empty())
        return false;
    if (m_bMarkOpaqueWhereAlpha || m_bMarkOpaqueWhereClear) {
        auto* bits = static_cast<uint32_t*>(m_pBits);
        for (size_t i = 0; i < m_image.Pixels.size(); ++i) {
            const uint32_t src = m_image.Pixels[i];
            if ((bits[i] & 0x00FFFFFFu) == (src & 0x00FFFFFFu))
                continue;
            const bool hasAlpha = (src >> 24) > 0;
            if ((hasAlpha && m_bMarkOpaqueWhereAlpha) || (!hasAlpha && m_bMarkOpaqueWhereClear))
                bits[i] = (bits[i] & 0x00FFFFFFu) | (uint32_t(m_byDefaultAlpha) << 24);
        }
    }
    CRect rc;
    GetWindowRect(&rc);
    POINT at {rc.left, rc.top}, origin {0, 0};
    SIZE size {m_image.nWidth, m_image.nHeight};
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.SourceConstantAlpha = kConstantAlpha;
    blend.AlphaFormat = AC_SRC_ALPHA;
    HDC screen = ::GetDC(nullptr);
    m_bLayered = ::UpdateLayeredWindow(m_hWnd, screen, &at, &size, m_hMemDC, &origin, 0, &blend, ULW_ALPHA) != FALSE;
    ::ReleaseDC(nullptr, screen);
    return m_bLayered;
}

void CShadowWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    CRect rc;
    GetWindowRect(&rc);
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, rc.Width(), rc.Height(), 5, 5), TRUE);
}

void CShadowWnd::OnPaint()
{
    CPaintDC dc(this); // the layered picture is the window's content
}

} // namespace shell
