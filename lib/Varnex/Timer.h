// A small clock window: hours:minutes:seconds, counting up from zero or down from a start
// time, advanced once a second and driven by Run, Pause, Stop and Reset.
#pragma once

#include "mfc/afx.h"

class VL_EXPORT CTimer : public CWnd {
    DECLARE_DYNAMIC(CTimer)
public:
    explicit CTimer(HWND hParent);
    ~CTimer() override;

    void SetBkgndColor(COLORREF color) { m_crBkgnd = color; }
    void SetTimeBegin(int nHours, int nMinutes, int nSeconds);
    void Run();
    void Pause();
    void Stop();
    void Reset();
    // The time shown, as text ("hh:mm:ss") and in seconds.
    LPCWSTR GetTimeSpanString();
    DWORD GetTimeSpanDword() const;

    bool IsRunning() const { return m_bRunning; }
    bool IsPaused() const { return m_bPaused; }
    int GetCount() const { return m_nCount; }

protected:
    void OnTimer(UINT_PTR nIDEvent);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void SetBack();

    bool m_bCountUp = true;
    bool m_bRunning = false;
    bool m_bPaused = false;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CFont m_font;
    int m_nHours = 0;
    int m_nMinutes = 0;
    int m_nSeconds = 0;
    int m_nStartTotal = 0;
    int m_nCount = 0;
    CString m_strShown;
};
