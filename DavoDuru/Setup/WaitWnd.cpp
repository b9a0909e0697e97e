/*
 * Shows a small modal window with a turning picture until an answer arrives or a time limit
 * passes. Each window enters itself in a shared, locked list under its owner's key when it opens.
 * Code that holds only that key can then close or count the windows without knowing the objects.
 * Closing by message and closing by time-out both end in Stop, which takes the window off the list
 * and ends the modal loop.
 */
#include "WaitWnd.h"

#include "SetupResource.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace shell {

namespace {

struct tagWaitAnimateItem {
    HWND hOwnerKey;
    HWND hWaitWnd;
};

// Wait windows of different UI threads (wizards, the settings window) meet here.
std::mutex g_waitLock;
// Access this only with g_waitLock held. Entries are plain handles and own nothing; several may
// share one owner key.
std::vector<tagWaitAnimateItem> g_waitItems;

constexpr wchar_t kDots[] = L"........\n";

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

void Unregister(HWND wait)
{
    std::lock_guard lock(g_waitLock);
    g_waitItems.erase(std::remove_if(g_waitItems.begin(), g_waitItems.end(),
                          [wait](const tagWaitAnimateItem& item) { return item.hWaitWnd == wait; }),
        g_waitItems.end());
}

} // namespace

void CloseWaitAnimate(HWND ownerKey)
{
    // The handles are copied under the lock and the messages sent after it is released. Each
    // message leads through Stop to Unregister, which takes the same non-recursive mutex, so
    // sending inside the lock would deadlock.
    std::vector<HWND> windows;
    {
        std::lock_guard lock(g_waitLock);
        for (const tagWaitAnimateItem& item : g_waitItems)
            if (item.hOwnerKey == ownerKey)
                windows.push_back(item.hWaitWnd);
    }
    for (HWND wait : windows)
        if (::IsWindow(wait))
            ::SendMessageW(wait, WM_CLOSEWAITANIMATE, 0, 0);
}

int WaitAnimateCount(HWND ownerKey)
{
    std::lock_guard lock(g_waitLock);
    return int(std::count_if(g_waitItems.begin(), g_waitItems.end(),
        [ownerKey](const tagWaitAnimateItem& item) { return item.hOwnerKey == ownerKey; }));
}

BEGIN_MESSAGE_MAP(CWaitAnimateCtrl, CDialog)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_CLOSEWAITANIMATE, OnCloseWaitAnimate)
END_MESSAGE_MAP()

CWaitAnimateCtrl::CWaitAnimateCtrl(CWnd* parent, HWND ownerKey, const std::wstring& caption, UINT timeoutMs)
    : CDialog(IDD_WAIT_ANIMATE, parent)
    , m_hOwnerKey(ownerKey)
    , m_strCaption(Trimmed(caption))
    , m_strDotText(m_strCaption)
    , m_nTimeoutMs(timeoutMs)
{
}

CWaitAnimateCtrl::~CWaitAnimateCtrl() = default;

BOOL CWaitAnimateCtrl::OnInitDialog()
{
    CDialog::OnInitDialog();
    // 1. Slightly transparent.
    ModifyStyleEx(0, WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(m_hWnd, 0, 220, LWA_ALPHA);

    // 2. A rounded window.
    CRect window;
    GetWindowRect(&window);
    // The region leaves out its right and bottom edges, hence the extra 1. After a successful
    // SetWindowRgn the system owns it, so it is not deleted here.
    HRGN region = ::CreateRoundRectRgn(0, 0, window.Width() + 1, window.Height() + 1, 7, 7);
    if (region)
        ::SetWindowRgn(m_hWnd, region, TRUE);

    // 3. The eight frames of the picture; without it nothing turns.
    CBitmap strip;
    if (strip.LoadBitmap(IDB_WAIT_FRAMES)) {
        BITMAP info {};
        strip.GetBitmap(&info);
        // The strip holds its frames side by side: a picture 256 pixels wide gives frames of 32.
        // Magenta is the transparent colour.
        const int width = info.bmWidth / 8;
        if (width > 0 && m_frames.Create(width, info.bmHeight, ILC_COLOR24 | ILC_MASK, 8, 0)
            && m_frames.Add(&strip, RGB(255, 0, 255)) >= 0) {
            m_nFrameWidth = width;
            m_nFrameHeight = info.bmHeight;
            m_nCurFrame = 0;
            m_nFrameCount = m_frames.GetImageCount();
        }
    }

    // 4. The animation and the time-out.
    m_nAnimationTimer = SetTimer(kAnimationTimer, kFrameMs, nullptr);
    SetTimer(kTimeoutTimer, m_nTimeoutMs, nullptr);

    // 5. Registered under its owner's key; a second window of the same key is registered
    // too, so the answer that closes the first closes it as well.
    {
        std::lock_guard lock(g_waitLock);
        g_waitItems.push_back({m_hOwnerKey, m_hWnd});
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
    return TRUE;
}

void CWaitAnimateCtrl::OnTimer(UINT_PTR id)
{
    // Any timer other than the animation's counts as the time-out.
    if (id != kAnimationTimer) {
        Stop();
        return;
    }
    // kDots has eight dots and a line break, and the text takes its last characters. Step 0 takes
    // two, giving one dot; step 5 gives six. Step 6 goes back to the bare caption and the count
    // restarts.
    const size_t run = size_t(m_nDotStep) + 2;
    const std::wstring dots(kDots);
    m_strDotText = m_strCaption + dots.substr(dots.size() - std::min(run, dots.size()));
    if (++m_nDotStep > 6) {
        m_nDotStep = 0;
        m_strDotText = m_strCaption;
    }
    Invalidate(FALSE);
    if (m_nFrameCount > 0 && ++m_nCurFrame >= m_nFrameCount)
        m_nCurFrame = 0;
}

LRESULT CWaitAnimateCtrl::OnCloseWaitAnimate(WPARAM, LPARAM)
{
    Stop();
    return 0;
}

void CWaitAnimateCtrl::Stop()
{
    // A zero timer id means that the window has already stopped, so a close message arriving after
    // the time-out does nothing.
    if (m_nAnimationTimer == 0)
        return;
    KillTimer(kAnimationTimer);
    KillTimer(kTimeoutTimer);
    m_nAnimationTimer = 0;
    ++m_nStops;
    Unregister(m_hWnd);
    // Both endings return IDOK, so the caller cannot tell an answer from a time-out by the result.
    EndDialog(IDOK);
}

void CWaitAnimateCtrl::OnDestroy()
{
    // Covers a window destroyed without Stop. After Stop the entry is already gone and this
    // removes nothing.
    Unregister(m_hWnd);
    CDialog::OnDestroy();
}

BOOL CWaitAnimateCtrl::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would only cause flicker.
    return TRUE;
}

void CWaitAnimateCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    paint.FillSolidRect(&client, RGB(251, 250, 250));
    if (m_nFrameCount > 0) {
        const CPoint at((client.Width() - m_nFrameWidth) / 2, (client.Height() - m_nFrameHeight) / 2);
        m_frames.Draw(&paint, m_nCurFrame, at, ILD_TRANSPARENT);
    }
}

} // namespace shell
