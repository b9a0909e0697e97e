// The screen-number capture controller: starts and configures the word-capture program (a
// local server), switches capture on and off, decides whether a captured text is a telephone
// number and shows or hides the floating window accordingly. It ends the capture program it
// started, by that program's pid, when the client exits.
#pragma once

#include "mfc/afx.h"

#include "GetWordEngine_i.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace shell {

// The configured capture mode: both captures, the same without the fade-in of selections
// (no settings page writes it), smart capture only, selection capture only, or none.
enum eCaptureMode : int {
    eCaptureMode_Screen = 0,
    eCaptureMode_ScreenNoFade = 1,
    eCaptureMode_Smart = 2,
    eCaptureMode_Selection = 3,
    eCaptureMode_Off = 4,
};

// The floating window as the controller drives it.
class IFloatNumberWindow {
public:
    virtual ~IFloatNumberWindow() = default;
    virtual void CreateFloatWindow() = 0;
    virtual void SetNumber(const std::wstring& raw, const std::wstring& shown) = 0;
    virtual void PlaceAtPoint(int x, int y) = 0;
    virtual void FadeIn() = 0;
    virtual void FadeOut() = 0;
    virtual void HideNow() = 0;
    virtual void CloseFloat() = 0;
    virtual bool IsPinned() = 0;
    virtual bool IsHovered() = 0;
    virtual bool IsShown() = 0;
};

// What the controller needs of the desktop and the configuration; tests replace it.
class ICaptureEnvironment {
public:
    virtual ~ICaptureEnvironment() = default;
    // filter.xml's connector strings, in list order.
    virtual std::vector<std::wstring> Connectors() { return {}; }
    // The client's base folder, without a trailing '/'.
    virtual std::wstring BaseFolder();
    virtual POINT CursorPos();
    virtual HWND MainWindow() { return nullptr; }
    // The capture object as a local server.
    virtual HRESULT CreateEngine(IGetWordEngine** engine);
    virtual bool FileExists(const std::wstring& path);
    // Runs a program hidden with an argument vector; its pid, or -1.
    virtual pid_t RunProgram(const std::vector<std::wstring>& argv);
    // Ends a process this run started.
    virtual void EndProcess(pid_t pid);
};

class CGetWordController : public CWnd {
public:
    // Lives to the end of the process: its window must not outlive the window layer.
    static CGetWordController* GetInstance();

    // The name of the capture program in the base folder.
    static constexpr const wchar_t* kProgramName = L"VLPlatform";

    // Its invisible window, made the same way as the service layer's; true when it exists.
    // Making it makes the floating window.
    bool CreateHiddenWindow();
    void SetFloatWindow(IFloatNumberWindow* window);
    IFloatNumberWindow* FloatWindow() const { return m_pFloat; }
    // Null restores the desktop's own.
    void SetEnvironment(ICaptureEnvironment* environment);

    // Whether capture was last switched on here.
    bool IsEnabled() const { return m_bCaptionOn; }
    bool IsEngineReady() const { return m_bEngineReady; }
    // The capture program this run started; 0 when none runs.
    pid_t EnginePid() const { return m_enginePid; }
    // With `tellUser` false (the start after a login) a failure is logged, not shown.
    void EnsureEngine(bool tellUser = true);
    // Both return 1; a failing call of the engine is logged, and a capture program that is
    // gone is forgotten.
    int StartCapture(bool tellUser = true);
    int StopCapture();
    // StopCapture's first step with any error swallowed (the exit path).
    void DisableCapture();
    // Ends the capture program this run started, by its pid; never any other process.
    void KillCaptureProcess();

    void OnCursorCapture(const std::wstring& text, bool ok);
    void OnHighlightCapture(const std::wstring& text, bool ok);

    bool IsSelectionPending() const { return m_bSelectionPending; }
    CRect PendingArea() const { return m_rcPending; }

    // The cursor filter: every character but digits, '+', '?', '{', '}' and ',' removed.
    static std::wstring KeepNumberCharacters(const std::wstring& text);
    // The selection cleaning: connector strings (without regard to case), then spaces.
    static std::wstring RemoveConnectors(const std::wstring& text, const std::vector<std::wstring>& connectors);
    // A cleaned selection is a number: nothing but the kept characters, at least 3 of them.
    static bool IsNumberText(const std::wstring& text);

    // For tests: forget the engine and the pending selection.
    void ResetForTest();

private:
    CGetWordController() = default;
    ICaptureEnvironment& Env();
    int CaptureMode();
    void ClearPending();
    bool InsidePending(POINT pt) const;
    void FadeOutUnlessPinned();
    void HideUnlessPinned();
    void EngineFailed(HRESULT hr);

    IGetWordEngine* m_pEngine = nullptr;
    pid_t m_enginePid = 0;
    bool m_bEngineReady = false;
    bool m_bCaptionOn = false;
    bool m_bSelectionPending = false;
    CRect m_rcPending;
    IFloatNumberWindow* m_pFloat = nullptr;
    ICaptureEnvironment* m_pEnv = nullptr;
};

} // namespace shell
