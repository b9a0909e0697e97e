// The animated-picture control: CGifPalyer shows a picture and plays an animated GIF on a
// thread of its own. Each frame of the GIF is cut out as a picture of its own and decoded
// once at load; the thread only sets the pace, and the window's thread composes the frames
// (disposal methods included) into an off-screen context that painting copies. A click
// can open a web address; a cursor can be shown over the control.
#pragma once

#include "GifWalker.h"
#include "mfc/afx.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class VL_EXPORT CGifPalyer : public CStatic {
public:
    using GIFBlockTypes = varnex::gif::GIFBlockTypes;

    // Pictures whose decoded frames would take more pixels than this are refused.
    static constexpr int64_t kMaxFramePixels = int64_t(1) << 26;
    static constexpr size_t kMaxFrames = 4096;
    static constexpr const wchar_t* kDefaultLink = L"https://velmor.example/";

    CGifPalyer();
    ~CGifPalyer() override;

    BOOL Load(HGLOBAL data, DWORD size);
    BOOL Load(LPCWSTR path);
    BOOL Load(LPCWSTR resourceName, LPCWSTR resourceType);
    void UnLoad();
    BOOL Play();
    void Stop();

    BOOL IsGIF() const { return m_bIsGIF; }
    BOOL IsPlaying() const { return m_bIsPlaying.load(); }
    BOOL IsAnimatedGIF() const { return m_bIsGIF && m_arrFrames.size() >= 2; }
    int GetFrameCount() const { return IsAnimatedGIF() ? int(m_arrFrames.size()) : 0; }
    CSize GetSize() const { return CSize(m_nWidth, m_nHeight); }
    COLORREF GetBkColor() const { return m_clrBackground; }
    void SetBkColor(COLORREF colour);
    BOOL SetPaintRect(const RECT* rect);
    BOOL GetPaintRect(RECT* rect) const;
    void SetDrawFrame(BOOL on) { m_bDrawFrame = on; }
    void SetDrawFrameColor(COLORREF colour) { m_crFrame = colour; }
    void DrawFrame(CDC* dc, RECT* rect);
    void SetLinkAddres(LPCWSTR address);
    CString GetLinkAddres() const { return m_strLink; }
    void SetCursorResID(UINT id) { m_nCursorId = id; }
    void EnableCirclePlay(BOOL on) { m_bCirclePlay = on; }
    void EnableDrawTransparent(BOOL on) { m_bDrawTransparent = on; }

    // What a frame record holds (for callers that inspect a loaded picture).
    struct FrameInfo {
        IPicture* picture = nullptr;
        CSize size;
        CPoint offset;
        DWORD delay = varnex::gif::kNoDelay;
        int disposal = 0;
    };
    const std::vector<FrameInfo>& Frames() const { return m_arrFrames; }
    int GetCurrentFrame() const { return m_nCurrFrame; }
    // The off-screen picture the window shows (null before a load).
    CDC* GetFrameDC() { return m_bPrepared ? &m_dcFrame : nullptr; }

protected:
    void OnPaint();
    void OnDestroy();
    void OnLButtonDown(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnShowFrame(WPARAM index, LPARAM generation);
    DECLARE_MESSAGE_MAP()

private:
    BOOL LoadStill(const uint8_t* data, DWORD size);
    BOOL LoadFrames(const uint8_t* data, DWORD size, const varnex::gif::Layout& layout);
    BOOL PrepareDC();
    void ThreadAnimation(HWND hwnd, LPARAM generation, bool circular);
    void Dispose(const FrameInfo& frame);
    void RenderFrame(const FrameInfo& frame);
    void FillAll(COLORREF colour);
    void InvalidateNow();

    RECT m_PaintRect{0, 0, 0, 0};
    int m_nWidth = 0, m_nHeight = 0;
    COLORREF m_clrBackground = RGB(255, 255, 255);
    // Advanced by the pacing thread while it runs.
    std::atomic<int> m_nCurrFrame{0};
    // The frame last composed into the frame context (-1: none since the last fill).
    int m_nShownFrame = -1;
    BOOL m_bIsGIF = FALSE;
    std::atomic<bool> m_bIsPlaying{false};
    BOOL m_bExitThread = TRUE;  // painting off
    BOOL m_bPrepared = FALSE;
    CDC m_dcFrame;
    HBITMAP m_hFrameBitmap = nullptr;
    HGDIOBJ m_hOldFrameBitmap = nullptr;
    CDC m_dcSave;
    HBITMAP m_hSaveBitmap = nullptr;
    HGDIOBJ m_hOldSaveBitmap = nullptr;
    IPicture* m_pPicture = nullptr;
    std::vector<FrameInfo> m_arrFrames;
    BOOL m_bDrawFrame = FALSE;
    COLORREF m_crFrame = 0;
    CString m_strLink;
    UINT m_nCursorId = 0;
    BOOL m_bCirclePlay = TRUE;
    BOOL m_bDrawTransparent = TRUE;

    // The pacing thread and what wakes it from a frame's delay.
    std::thread m_thread;
    std::mutex m_stopLock;
    std::condition_variable m_stopEvent;
    bool m_bStop = false;
    // Frame notices from an earlier run are ignored.
    std::atomic<LPARAM> m_generation{0};
};
