// The screen-word capture controller: whether capture is on, the hidden window it works
// through, and switching it on and off in the configured mode. Reading the word under the
// mouse needs the desktop's windows; that part is the IWordCapture hook's.
#pragma once

#include "mfc/afx.h"

#include <atomic>
#include <string>

class CGetWordController : public CWnd {
public:
    // Lives to the end of the process: its window must not outlive the window layer.
    static CGetWordController* GetInstance();

    // Its invisible window, made the same way as the service layer's; true when it exists.
    bool CreateHiddenWindow();
    bool IsEnabled() const { return m_bEnabled.load(); }
    // Starts capture in the configured mode; enabled once the capture runs.
    void StartCapture();
    void StopCapture();
    // A word the capture program read under the cursor or from a highlighted selection.
    void OnCursorCapture(const std::wstring& text, bool ok);
    void OnHighlightCapture(const std::wstring& text, bool ok);

private:
    CGetWordController() = default;

    std::atomic<bool> m_bEnabled {false};
};
