// The small modal wait window shown while an answer is on its way: rounded, slightly
// transparent, topmost, with a spinning picture. It is registered under its owner's window
// handle, so the owner's answer handler closes it with CloseWaitAnimate without a pointer to
// it; it also closes itself after 50 seconds, so a lost answer never leaves the user stuck.
#pragma once

#include "mfc/afx.h"

#include <string>

#define WM_CLOSEWAITANIMATE 0x76E

namespace shell {

class CWaitAnimateCtrl : public CDialog {
public:
    static constexpr UINT_PTR kAnimationTimer = 1;
    static constexpr UINT_PTR kTimeoutTimer = 2;
    static constexpr UINT kFrameMs = 100;
    static constexpr UINT kTimeoutMs = 50000;

    CWaitAnimateCtrl(CWnd* parent, HWND ownerKey, const std::wstring& caption, UINT timeoutMs = kTimeoutMs);
    ~CWaitAnimateCtrl() override;

    BOOL OnInitDialog() override;

    HWND GetOwnerKey() const { return m_hOwnerKey; }
    const std::wstring& GetCaption() const { return m_strCaption; }
    const std::wstring& GetDotText() const { return m_strDotText; }
    int GetCurrentFrame() const { return m_nCurFrame; }
    int GetFrameCount() const { return m_nFrameCount; }
    // How many times the window was stopped (once at most).
    int GetStopCount() const { return m_nStops; }

protected:
    void OnTimer(UINT_PTR id);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnCloseWaitAnimate(WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    void OnCancel() override {}
    void OnOK() override {}
    DECLARE_MESSAGE_MAP()

private:
    void Stop();

    HWND m_hOwnerKey = nullptr;
    std::wstring m_strCaption;
    std::wstring m_strDotText;
    int m_nDotStep = 0;
    CImageList m_frames;
    int m_nFrameWidth = 32;
    int m_nFrameHeight = 32;
    int m_nCurFrame = 0;
    int m_nFrameCount = 0;
    UINT_PTR m_nAnimationTimer = 0;
    UINT m_nTimeoutMs = kTimeoutMs;
    int m_nStops = 0;
};

// Stops every registered wait window of the key (synchronously); nothing when none is.
void CloseWaitAnimate(HWND ownerKey);
// The number of wait windows registered under the key.
int WaitAnimateCount(HWND ownerKey);

} // namespace shell
