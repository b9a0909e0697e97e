/*
 * Switches screen-word capture on and off through a message-only window, with an atomic flag for
 * its state, and logs each capture's outcome and length.
 */
#include "GetWordController.h"

#include "ShellHooks.h"

CGetWordController* CGetWordController::GetInstance()
{
    static CGetWordController* instance = new CGetWordController;
    return instance;
}

bool CGetWordController::CreateHiddenWindow()
{
    if (GetSafeHwnd())
        return true;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CreateEx(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr) != FALSE;
}

void CGetWordController::StartCapture()
{
    if (m_bEnabled)
        return;
    // A failed start leaves the flag false, so a later call tries again. CreateHiddenWindow must
    // come first to supply the window.
    m_bEnabled = Shell().capture->Start(GetSafeHwnd(), Shell().config->GetCaptureMode());
}

void CGetWordController::StopCapture()
{
    // Reading and clearing in one step lets only one of several callers stop the hook.
    if (m_bEnabled.exchange(false))
        Shell().capture->Stop();
}

void CGetWordController::OnCursorCapture(const std::wstring& text, bool ok)
{
    AppLogWriteF(L"取词（光标）%s：%d 个字符", ok ? L"成功" : L"失败", int(text.size()));
}

void CGetWordController::OnHighlightCapture(const std::wstring& text, bool ok)
{
    AppLogWriteF(L"取词（划选）%s：%d 个字符", ok ? L"成功" : L"失败", int(text.size()));
}
