// The group short-message window's logical UI thread and the registry that keeps one such
// window at a time. The registry's lock lives to the end of the process, so a thread that
// ends late (after the application's close-all) still finds it; every registry operation
// takes it.
#pragma once

#include "MoreShortMessage.h"

#include "mfc/afx.h"

#include <memory>
#include <string>

namespace shell {

class CMoreSMessageThread : public CWinThread {
    DECLARE_DYNCREATE(CMoreSMessageThread)
public:
    CMoreSMessageThread();
    ~CMoreSMessageThread() override;

    void SetOpenParams(const std::wstring& key, HWND owner, LONG first, LONG second);
    void SetRequest(std::unique_ptr<tagMoreSMessageCallRequest> request) { m_request = std::move(request); }
    std::wstring GetKey() const { return m_strKey; }
    // The window while it lives (null before and after).
    HWND WindowHandle() const { return m_hWindow; }
    CMoreShortMessage* Window() const { return m_pWindow; }

    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    std::wstring m_strKey;
    HWND m_hOwner = nullptr;
    LONG m_lFirst = 0;
    LONG m_lSecond = 0;
    std::unique_ptr<tagMoreSMessageCallRequest> m_request;
    HWND m_hWindow = nullptr;
    CMoreShortMessage* m_pWindow = nullptr;
};

// Opens the group window, or brings the open one forward (the request is then dropped).
CMoreSMessageThread* OpenMoreSMessageWindow(const std::wstring& key, LONG first, LONG second,
    std::unique_ptr<tagMoreSMessageCallRequest> request = nullptr);
// The registered thread with a window; the key is not compared (one window at a time).
CMoreSMessageThread* FindMoreSMessageWindow(const std::wstring& key);
int RemoveMoreSMessageThread(const std::wstring& key);
// Empties the registry (the threads are left alone).
void ClearMoreSMessageThreadList();
size_t MoreSMessageThreadCount();

// The controller asks for the open group window through this.
void InstallMoreSMessageWindowFinder();

} // namespace shell
