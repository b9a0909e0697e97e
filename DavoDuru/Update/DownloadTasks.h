// Background downloads: one worker thread per task fetches one address with a plain GET
// into one local file, posts its progress as a percentage to a window of the owner's choice
// and, at the end, posts the completion message with the task to the owner window. At most
// one task per key runs at a time. Cancel and free stop a worker cooperatively (a flag the
// transfer checks, which aborts it) and then join it; the task list has a lock of its own.
#pragma once

#include "mfc/afx.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace shell {

constexpr UINT WM_HTTPDOWNLOAD_NOTIFY = 1026;
constexpr UINT WM_HTTPDOWNLOAD_PROGRESS = 1027;

struct tagHttpDownloadTask {
    int m_nKey = 0;
    std::wstring m_strUrl;
    std::wstring m_strFile;
    int m_hFile = -1; // the open file, -1 once closed
    BYTE m_bOwner1 = 0;
    std::wstring m_strOwnerText;
    BYTE m_bOwner2 = 0;
    BYTE m_bRunWhenDone = 0;
    BYTE m_bDropTempExt = 0;
    HWND m_hOwner = nullptr;
    UINT m_nCompleteMsg = WM_HTTPDOWNLOAD_NOTIFY;
    HWND m_hProgress = nullptr;
    UINT m_nProgressMsg = WM_HTTPDOWNLOAD_PROGRESS;
    uint32_t m_nTotal = 0;
    uint32_t m_nReceived = 0;
    BYTE m_bComplete = 0;
    BYTE m_bCancelled = 0;

    // The worker and what it shares with the owner.
    std::thread m_worker;
    std::atomic<bool> m_bStop {false};
    std::atomic<bool> m_bRunning {false};
    std::mutex m_lock; // the file and the two windows
};

// The bytes written at a time: the total clamped to 1024..5120.
uint32_t DownloadChunkSize(uint32_t total);

// Creates `path` (0600, truncated) and starts a key-0 task for `owner`; true without
// starting anything when a key-0 task already runs; false when the file cannot be made or
// the task cannot start.
bool DownloadFileAsync(HWND owner, const std::wstring& url, const std::wstring& path);
// Opens the task's file for writing (created or truncated, 0600); false when it cannot.
bool OpenDownloadTaskFile(tagHttpDownloadTask* task);
// Starts the task's worker and lists it; true without starting when a task of the same key
// runs (the record stays the caller's).
bool StartDownloadTask(tagHttpDownloadTask* task);
tagHttpDownloadTask* FindDownloadTask(int key);
// Stops the worker, deletes the file and posts nothing more to the owner.
void CancelDownloadTask(tagHttpDownloadTask* task);
// Unlists the task, stops its worker, deletes an incomplete or cancelled file and frees it.
void FreeDownloadTask(tagHttpDownloadTask* task);
void ReportDownloadProgress(tagHttpDownloadTask* task);
// The exit's cancel: every listed task is cancelled (and stays listed for its owner to free).
void CancelAllDownloadTasks();

} // namespace shell
