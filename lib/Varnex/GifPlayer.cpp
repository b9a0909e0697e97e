/*
 * Decodes picture bytes and plays the result through one off-screen context that OnPaint copies to
 * the window. The Load overloads for files and resources end in the one taking a memory block,
 * which drops the old picture, decodes the new one and calls PrepareDC. Play then renders a still
 * picture once, or starts the pacing thread, whose posted notices reach OnShowFrame on the
 * window's thread. The frame list may change only while no pacing thread runs, because that thread
 * reads it without a lock.
 */
#include "GifPlayer.h"

#include "BitmapEx.h"
#include "ImageReader.h"
#include "VarnexLog.h"

#include <cstring>
#include <cwctype>

namespace {

const UINT g_showFrameMessage = RegisterWindowMessageW(L"Varnex.GifPlayer.ShowFrame");

// A picture read from the bytes (copied into a block that the stream frees), or null.
IPicture* PictureFromBytes(const uint8_t* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
    if (!block)
        return nullptr;
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        // Without a stream nothing owns the block, so it is freed by hand here; further down,
        // releasing the stream frees it.
        GlobalFree(block);
        return nullptr;
    }
    IPicture* picture = nullptr;
    OleLoadPicture(stream, LONG(size), FALSE, __uuidof(IPicture), reinterpret_cast<void**>(&picture));
    stream->Release();
    return picture;
}

bool IsWebAddress(const CString& address)
{
    std::wstring a(address.GetString());
    for (wchar_t& c : a)
        c = wchar_t(std::towlower(c));
    return a.rfind(L"http://", 0) == 0 || a.rfind(L"https://", 0) == 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CGifPalyer, CStatic)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_SETCURSOR()
    ON_REGISTERED_MESSAGE(g_showFrameMessage, OnShowFrame)
END_MESSAGE_MAP()

CGifPalyer::CGifPalyer() : m_strLink(kDefaultLink)
{
}

CGifPalyer::~CGifPalyer()
{
    // Destroying a std::thread that is still joinable ends the program, so the pacing thread is
    // joined before the members go.
    UnLoad();
}

// --- loading -------------------------------------------------------------------------------------

BOOL CGifPalyer::Load(HGLOBAL data, DWORD size)
{
    // From here on the earlier picture is gone, even if the new one fails to load. This also joins
    // the pacing thread before the frame list is refilled.
    UnLoad();
    const auto* bytes = static_cast<const uint8_t*>(data ? GlobalLock(data) : nullptr);
    if (!bytes)
        return FALSE;
    // The caller's length never reaches past its block.
    size = DWORD(std::min<SIZE_T>(size, GlobalSize(data)));
    BOOL ok = FALSE;
    if (!varnex::gif::IsGif(bytes, size)) {
        ok = LoadStill(bytes, size);
    } else {
        varnex::gif::Layout layout;
        std::string why;
        if (!varnex::gif::Walk(bytes, size, layout, why)) {
            LogPrint(L"GIF player: picture refused (%S)", why.c_str());
        } else if (layout.frames.empty()) {
            LogPrint(L"GIF player: picture refused (no frame)");
        } else {
            // LoadStill reads this flag: a GIF of one frame keeps the size from its header, taken
            // here, instead of one computed from the decoded picture.
            m_bIsGIF = TRUE;
            m_nWidth = layout.width;
            m_nHeight = layout.height;
            ok = layout.frames.size() == 1 ? LoadStill(bytes, size) : LoadFrames(bytes, size, layout);
        }
    }
    GlobalUnlock(data);
    if (ok)
        ok = PrepareDC();
    if (!ok)
        UnLoad();
    return ok;
}

BOOL CGifPalyer::Load(LPCWSTR path)
{
    std::vector<BYTE> bytes;
    if (!path || !CImageReader::ReadFileIntoBuffer(path, bytes))
        return FALSE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* at = block ? GlobalLock(block) : nullptr;
    if (!at) {
        if (block)
            GlobalFree(block);
        return FALSE;
    }
    std::memcpy(at, bytes.data(), bytes.size());
    GlobalUnlock(block);
    const BOOL ok = Load(block, DWORD(bytes.size()));
    // The pictures were made from copies of the bytes, so the block can go whether or not the load
    // succeeded.
    GlobalFree(block);
    return ok;
}

BOOL CGifPalyer::Load(LPCWSTR resourceName, LPCWSTR resourceType)
{
    HINSTANCE module = AfxFindResourceHandle(resourceName, resourceType);
    HRSRC info = module ? FindResourceW(module, resourceName, resourceType) : nullptr;
    const DWORD size = info ? SizeofResource(module, info) : 0;
    HGLOBAL res = size ? LoadResource(module, info) : nullptr;
    const void* bytes = res ? LockResource(res) : nullptr;
    if (!bytes)
        return FALSE;
    // The other Load uses GlobalLock and GlobalSize, which need a block of the global heap; a
    // resource handle is not one, hence the copy.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* at = block ? GlobalLock(block) : nullptr;
    if (!at) {
        if (block)
            GlobalFree(block);
        return FALSE;
    }
    std::memcpy(at, bytes, size);
    GlobalUnlock(block);
    const BOOL ok = Load(block, size);
    GlobalFree(block);
    return ok;
}

BOOL CGifPalyer::LoadStill(const uint8_t* data, DWORD size)
{
    m_pPicture = PictureFromBytes(data, size);
    if (!m_pPicture) {
        LogPrint(L"GIF player: the picture could not be decoded");
        return FALSE;
    }
    if (!m_bIsGIF) {
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        m_pPicture->get_Width(&hmWidth);
        m_pPicture->get_Height(&hmHeight);
        HDC dc = ::GetDC(m_hWnd);
        // OLE sizes are in hundredths of a millimetre, 2540 to the inch: a width of 5080 at 96
        // dots per inch becomes 192 pixels.
        m_nWidth = MulDiv(hmWidth, GetDeviceCaps(dc, LOGPIXELSX), 2540);
        m_nHeight = MulDiv(hmHeight, GetDeviceCaps(dc, LOGPIXELSY), 2540);
        ::ReleaseDC(m_hWnd, dc);
    }
    return TRUE;
}

BOOL CGifPalyer::LoadFrames(const uint8_t* data, DWORD, const varnex::gif::Layout& layout)
{
    if (layout.frames.size() > kMaxFrames) {
        LogPrint(L"GIF player: picture refused (%u frames)", unsigned(layout.frames.size()));
        return FALSE;
    }
    // The sum is 64-bit because one frame alone can claim 65535 x 65535 pixels. At 800 x 600, 139
    // frames make 66,720,000 and pass; 140 make 67,200,000, above the limit of 67,108,864, and are
    // refused before decoding.
    int64_t pixels = 0;
    for (const varnex::gif::Frame& f : layout.frames)
        pixels += int64_t(f.cx) * f.cy;
    if (pixels > kMaxFramePixels) {
        LogPrint(L"GIF player: picture refused (%lld pixels of frames)", static_cast<long long>(pixels));
        return FALSE;
    }
    for (const varnex::gif::Frame& f : layout.frames) {
        const std::vector<uint8_t> cut = varnex::gif::CutFrame(data, layout, f);
        FrameInfo frame;
        frame.picture = PictureFromBytes(cut.data(), cut.size());
        if (!frame.picture)
            continue;  // a frame that does not decode is left out
        frame.size = CSize(f.cx, f.cy);
        frame.offset = CPoint(f.x, f.y);
        frame.delay = f.delay;
        frame.disposal = f.disposal;
        // The list entry takes over the only reference to the picture; copying the record adds
        // none, and UnLoad releases it.
        m_arrFrames.push_back(frame);
    }
    if (m_arrFrames.empty()) {
        LogPrint(L"GIF player: picture refused (no frame decodes)");
        return FALSE;
    }
    return TRUE;
}

BOOL CGifPalyer::PrepareDC()
{
    if (m_nWidth <= 0 || m_nHeight <= 0 || int64_t(m_nWidth) * m_nHeight > kMaxFramePixels) {
        LogPrint(L"GIF player: picture refused (size %d x %d)", m_nWidth, m_nHeight);
        return FALSE;
    }
    if (m_hWnd)
        SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HDC windowDc = ::GetDC(m_hWnd);
    const BOOL made = m_dcFrame.Attach(CreateCompatibleDC(windowDc));
    // Made to match the window's context, not the new memory context: that one still holds a
    // monochrome bitmap, and a match for it would be monochrome too.
    m_hFrameBitmap = made ? ::CreateCompatibleBitmap(windowDc, m_nWidth, m_nHeight) : nullptr;
    ::ReleaseDC(m_hWnd, windowDc);
    if (!m_hFrameBitmap) {
        if (made)
            m_dcFrame.DeleteDC();
        return FALSE;
    }
    m_hOldFrameBitmap = ::SelectObject(m_dcFrame, m_hFrameBitmap);
    m_clrBackground = GetSysColor(COLOR_BTNFACE);
    RECT all{0, 0, m_nWidth, m_nHeight};
    ::FillRect(m_dcFrame, &all, GetSysColorBrush(COLOR_MENU));
    m_bPrepared = TRUE;
    return TRUE;
}

// Returns the control to its empty state and can be repeated, since each resource is tested first.
// Stop has to come first because the pacing thread reads the frame list. A bitmap cannot be
// deleted while a context holds it, so the old one is selected back before each context and its
// bitmap are deleted.
void CGifPalyer::UnLoad()
{
    Stop();
    if (m_pPicture) {
        m_pPicture->Release();
        m_pPicture = nullptr;
    }
    for (FrameInfo& f : m_arrFrames)
        f.picture->Release();
    m_arrFrames.clear();
    if (m_dcSave.GetSafeHdc()) {
        ::SelectObject(m_dcSave, m_hOldSaveBitmap);
        m_dcSave.DeleteDC();
    }
    if (m_hSaveBitmap) {
        ::DeleteObject(m_hSaveBitmap);
        m_hSaveBitmap = nullptr;
    }
    if (m_dcFrame.GetSafeHdc()) {
        ::SelectObject(m_dcFrame, m_hOldFrameBitmap);
        m_dcFrame.DeleteDC();
    }
    if (m_hFrameBitmap) {
        ::DeleteObject(m_hFrameBitmap);
        m_hFrameBitmap = nullptr;
    }
    m_PaintRect = RECT{0, 0, 0, 0};
    m_bPrepared = FALSE;
    m_bIsGIF = FALSE;
    m_nCurrFrame = 0;
    m_nShownFrame = -1;
    m_clrBackground = RGB(255, 255, 255);
}

// --- playing -------------------------------------------------------------------------------------

BOOL CGifPalyer::Play()
{
    if (!m_bPrepared)
        return FALSE;
    // With circular play the position is kept, so Play after Stop resumes at the frame that was
    // showing; otherwise it returns to the first.
    if (!m_bCirclePlay)
        m_nCurrFrame = 0;
    m_bExitThread = FALSE;
    if (IsAnimatedGIF()) {
        if (m_thread.joinable())
            return TRUE;  // already running
        if (!m_hWnd)
            return FALSE;
        {
            std::lock_guard lock(m_stopLock);
            m_bStop = false;
        }
        try {
            // What the thread needs of the window's side is handed over before it starts.
            m_thread = std::thread([this, hwnd = m_hWnd, generation = m_generation.load(),
                                    circular = bool(m_bCirclePlay)] { ThreadAnimation(hwnd, generation, circular); });
        } catch (const std::system_error&) {
            return FALSE;
        }
        return TRUE;
    }
    if (!m_pPicture)
        return FALSE;
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    m_pPicture->get_Width(&hmWidth);
    m_pPicture->get_Height(&hmHeight);
    // OLE pictures count height upwards from the bottom, so the source starts at hmHeight and runs
    // by -hmHeight to come out upright.
    if (FAILED(m_pPicture->Render(m_dcFrame, 0, 0, m_nWidth, m_nHeight, 0, hmHeight, hmWidth, -hmHeight, nullptr)))
        return FALSE;
    InvalidateNow();
    return TRUE;
}

// Turns painting off until the next Play, then ends the pacing thread if there is one. The stop
// flag is set under the lock so that the thread cannot miss the wake-up between testing the flag
// and going to sleep. The lock is released before the join because the thread needs it to return
// from its wait.
void CGifPalyer::Stop()
{
    m_bExitThread = TRUE;
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_stopLock);
        m_bStop = true;
    }
    m_stopEvent.notify_all();
    // The frames stay until the thread is gone: nothing is freed under it.
    m_thread.join();
    // Notices still queued belong to the run that ended.
    ++m_generation;
    std::lock_guard lock(m_stopLock);
    m_bStop = false;
}

// The pacing thread: it asks the window's thread to show each frame and waits the frame's
// delay; the frames themselves are composed on the window's thread.
void CGifPalyer::ThreadAnimation(HWND hwnd, LPARAM generation, bool circular)
{
    m_bIsPlaying = true;
    const int count = int(m_arrFrames.size());
    int index = m_nCurrFrame;
    if (index < 0 || index >= count)
        index = 0;
    bool fillFirst = false;
    // The notice is posted, not sent: Stop may be blocked in the join on the window's thread, and
    // a sent message would leave both waiting for each other.
    for (;;) {
        ::PostMessageW(hwnd, g_showFrameMessage, WPARAM(index) | (fillFirst ? 0x80000000u : 0), generation);
        const DWORD delay = varnex::gif::FrameDelayMs(m_arrFrames[size_t(index)].delay);
        std::unique_lock lock(m_stopLock);
        // The predicate makes this true only for a stop, including one set before the wait began;
        // a delay that runs out gives false and the next frame follows.
        if (m_stopEvent.wait_for(lock, std::chrono::milliseconds(delay), [this] { return m_bStop; }))
            break;
        lock.unlock();
        fillFirst = false;
        if (++index >= count) {
            index = circular ? 0 : count - 1;
            fillFirst = true;
        }
        m_nCurrFrame = index;
    }
    m_bIsPlaying = false;
}

// The low 31 bits of wParam are the frame index and the top bit asks for a fill first: 3 draws
// frame 3 over what the last one left, 0x80000000 draws frame 0 on a bare background. The
// generation check drops notices of a stopped run, whose index may belong to another picture.
LRESULT CGifPalyer::OnShowFrame(WPARAM wParam, LPARAM generation)
{
    const int index = int(wParam & 0x7FFFFFFF);
    if (generation != m_generation.load() || !m_bPrepared || index >= int(m_arrFrames.size()))
        return 0;
    if (wParam & 0x80000000u) {
        FillAll(m_clrBackground);
        m_nShownFrame = -1;
    } else if (m_nShownFrame >= 0 && m_nShownFrame < int(m_arrFrames.size())) {
        // Disposal takes effect when a frame's time is over, so the previous frame is undone only
        // now, just before the next is drawn.
        Dispose(m_arrFrames[size_t(m_nShownFrame)]);
    }
    RenderFrame(m_arrFrames[size_t(index)]);
    m_nShownFrame = index;
    return 0;
}

void CGifPalyer::RenderFrame(const FrameInfo& frame)
{
    const CRect area(frame.offset, frame.size);
    // Method 3 restores what was there before the frame, so those pixels are kept before drawing;
    // Dispose copies them back.
    if (frame.disposal == 3) {
        HDC reference = m_dcFrame.GetSafeHdc();
        m_dcSave.Attach(CreateCompatibleDC(reference));
        m_hSaveBitmap = ::CreateCompatibleBitmap(reference, area.Width(), area.Height());
        m_hOldSaveBitmap = ::SelectObject(m_dcSave, m_hSaveBitmap);
        ::BitBlt(m_dcSave, 0, 0, area.Width(), area.Height(), m_dcFrame, area.left, area.top, SRCCOPY);
    }
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    frame.picture->get_Width(&hmWidth);
    frame.picture->get_Height(&hmHeight);
    if (SUCCEEDED(frame.picture->Render(m_dcFrame, area.left, area.top, area.Width(), area.Height(), 0, hmHeight,
                                        hmWidth, -hmHeight, nullptr)))
        InvalidateNow();
}

// Method 2 clears the frame's area, 3 puts back the pixels RenderFrame kept, and other values
// leave the frame in place.
void CGifPalyer::Dispose(const FrameInfo& frame)
{
    const CRect area(frame.offset, frame.size);
    if (frame.disposal == 2) {
        m_dcFrame.FillSolidRect(&area, m_clrBackground);
    } else if (frame.disposal == 3 && m_dcSave.GetSafeHdc()) {
        ::BitBlt(m_dcFrame, area.left, area.top, area.Width(), area.Height(), m_dcSave, 0, 0, SRCCOPY);
        ::SelectObject(m_dcSave, m_hOldSaveBitmap);
        m_dcSave.DeleteDC();
        ::DeleteObject(m_hSaveBitmap);
        m_hSaveBitmap = nullptr;
    }
}

void CGifPalyer::FillAll(COLORREF colour)
{
    m_dcFrame.FillSolidRect(0, 0, m_nWidth, m_nHeight, colour);
}

void CGifPalyer::InvalidateNow()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// --- settings ------------------------------------------------------------------------------------

void CGifPalyer::SetBkColor(COLORREF colour)
{
    // A load sets its own background colour, so one given earlier is ignored and must be set again
    // after each load.
    if (!m_bPrepared)
        return;
    m_clrBackground = colour;
    FillAll(colour);
}

BOOL CGifPalyer::SetPaintRect(const RECT* rect)
{
    // The rectangle is in pixels of the picture. UnLoad clears it, so it is set again after a
    // load; without a width it stands for the whole picture.
    return ::CopyRect(&m_PaintRect, rect);
}

BOOL CGifPalyer::GetPaintRect(RECT* rect) const
{
    return ::CopyRect(rect, &m_PaintRect);
}

void CGifPalyer::SetLinkAddres(LPCWSTR address)
{
    m_strLink = address ? CString(address) : CString(kDefaultLink);
}

void CGifPalyer::DrawFrame(CDC* dc, RECT* rect)
{
    if (!dc || !rect)
        return;
    CPen pen(PS_SOLID, 1, m_crFrame);
    CPen* old = dc->SelectObject(&pen);
    const POINT corners[5] = {{rect->left, rect->top},
                              {rect->right, rect->top},
                              {rect->right, rect->bottom},
                              {rect->left, rect->bottom},
                              {rect->left, rect->top}};
    dc->Polyline(corners, 5);
    dc->SelectObject(old);
}

// --- messages ------------------------------------------------------------------------------------

void CGifPalyer::OnPaint()
{
    // Constructed before the early return because it validates the update region; otherwise
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (m_bExitThread || !m_bPrepared)
        return;
    if (m_PaintRect.right - m_PaintRect.left <= 0) {
        if (m_bDrawTransparent) {
            RECT all{0, 0, m_nWidth, m_nHeight};
            CBitmapEx().DrawTransparent(&dc, &all, &m_dcFrame, &all, RGB(255, 0, 255));
        } else {
            dc.BitBlt(0, 0, m_nWidth, m_nHeight, &m_dcFrame, 0, 0, SRCCOPY);
        }
    } else {
        // The chosen part lands at the client origin: the rectangle 10, 20, 110, 70 copies 100 x
        // 50 pixels from (10, 20) to (0, 0).
        dc.BitBlt(0, 0, m_PaintRect.right - m_PaintRect.left, m_PaintRect.bottom - m_PaintRect.top, &m_dcFrame,
                  m_PaintRect.left, m_PaintRect.top, SRCCOPY);
    }
    if (m_bDrawFrame)
        DrawFrame(&dc, &m_PaintRect);
}

void CGifPalyer::OnDestroy()
{
    // The pacing thread posts to this window, so it is joined while the handle still exists. The
    // destructor's UnLoad then finds nothing left to free.
    UnLoad();
    CStatic::OnDestroy();
}

void CGifPalyer::OnLButtonDown(UINT flags, CPoint point)
{
    // Only web addresses are handed to the shell; anything else (or nothing) opens nothing.
    if (IsWebAddress(m_strLink))
        ::ShellExecuteW(nullptr, L"open", m_strLink.GetString(), nullptr, nullptr, SW_HIDE);
    else if (!m_strLink.IsEmpty())
        LogPrint(L"GIF player: a link that is not http or https was not opened");
    CStatic::OnLButtonDown(flags, point);
}

BOOL CGifPalyer::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Zero means no cursor of its own. An identifier that cannot be loaded also falls through to
    // the base class, which then chooses the cursor.
    if (m_nCursorId) {
        HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(m_nCursorId), RT_GROUP_CURSOR);
        if (HCURSOR cursor = module ? ::LoadCursorW(module, MAKEINTRESOURCEW(m_nCursorId)) : nullptr) {
            ::SetCursor(cursor);
            return TRUE;
        }
    }
    return CStatic::OnSetCursor(wnd, hitTest, message);
}
