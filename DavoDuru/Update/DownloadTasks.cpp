/*
 * Runs downloads on worker threads and keeps their records in one list, where a key stays taken
 * until its task is freed. DownloadFileAsync fills a record, opens its file and passes it to
 * StartDownloadTask, which starts the worker and lists the record; the worker gathers received
 * bytes into chunks, writes them and posts to the windows. Owner and worker share the record:
 * m_lock covers the descriptor and window handles, and the atomic m_bStop asks the worker to end.
 * The file must be open before the start, and FreeDownloadTask comes last because it deletes the
 * record.
 */
#include "DownloadTasks.h"

#include "AppLog.h"
#include "SignedProgram.h"

#include "net/http.h"
#include "win/codepage.h"
#include "win/files.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace shell {

namespace {

// Guards g_tasks. Where both locks are needed, this one is taken before a task's m_lock; taking
// them the other way round could deadlock with StartDownloadTask.
std::mutex g_listLock;
std::vector<tagHttpDownloadTask*> g_tasks; // running tasks, in start order

bool IsRunningKey(int key)
{
    std::lock_guard lock(g_listLock);
    return std::any_of(g_tasks.begin(), g_tasks.end(), [key](tagHttpDownloadTask* t) { return t->m_nKey == key; });
}

// The caller holds m_lock. The -1 makes a second call harmless and tells the worker's flush that
// the file is gone.
void CloseFile(tagHttpDownloadTask* task)
{
    if (task->m_hFile >= 0) {
        ::close(task->m_hFile);
        task->m_hFile = -1;
    }
}

void DeleteTaskFile(tagHttpDownloadTask* task)
{
    ::unlink(vl::WideToUtf8(task->m_strFile).c_str());
}

void DownloadTaskThread(tagHttpDownloadTask* task)
{
    vl::net::HttpRequest request;
    request.url = vl::WideToUtf8(task->m_strUrl);
    request.connectTimeout = std::chrono::milliseconds(2000);
    request.connectRetries = 1;
    request.headers.push_back({"Cache-Control", "no-cache"});

    std::vector<char> chunk;
    size_t chunkSize = 0;
    bool accepted = false;
    // Writes what the chunk holds; false once the task's file is closed under the worker.
    auto flush = [&]() {
        // Held across the whole write, so Cancel or Free cannot close the descriptor halfway and
        // let its number be reused for another file.
        std::lock_guard lock(task->m_lock);
        if (task->m_hFile < 0)
            return false;
        if (!vl::WriteAllTo(task->m_hFile, std::string_view(chunk.data(), chunk.size())))
            return false;
        task->m_nReceived += uint32_t(chunk.size());
        chunk.clear();
        return true;
    };
    auto head = [&](int status, const std::vector<vl::net::HttpHeader>& headers) {
        if (status != vl::net::kHttpOk)
            return false;
        // Stays 0 when the header is missing or not a number, and such a reply is refused: the
        // chunk size, the percentage and the completion test all need a total.
        unsigned long long length = 0;
        for (const auto& h : headers)
            if (strcasecmp(h.name.c_str(), "Content-Length") == 0)
                length = std::strtoull(h.value.c_str(), nullptr, 10);
        // Nothing the client fetches this way is larger than a program.
        if (length == 0 || length > update::kMaxProgramBytes)
            return false;
        task->m_nTotal = uint32_t(length);
        chunkSize = DownloadChunkSize(task->m_nTotal);
        chunk.reserve(chunkSize);
        accepted = true;
        return !task->m_bStop.load();
    };
    auto sink = [&](const char* data, size_t size) {
        while (size > 0) {
            if (task->m_bStop)
                return false;
            // Fills the chunk to its exact size before each write. With a total of 12000 the chunk
            // is 5120: writes follow at 5120 and 10240 bytes (42 and 85 percent), and the last
            // 1760 bytes wait for the flush after Send.
            const size_t take = std::min(size, chunkSize - chunk.size());
            chunk.insert(chunk.end(), data, data + take);
            data += take;
            size -= take;
            if (chunk.size() == chunkSize) {
                if (!flush())
                    return false;
                ReportDownloadProgress(task);
            }
        }
        return true;
    };
    auto progress = [&](uint64_t, uint64_t) { return !task->m_bStop.load(); };
    const vl::net::HttpResponse response = vl::net::Send(request, head, sink, progress);
    if (accepted && !chunk.empty() && !task->m_bStop && flush())
        ReportDownloadProgress(task);
    if (!response.Completed() && response.error != vl::net::HttpError::Cancelled) {
        // The address is not logged: it may carry the account.
        std::wstring why = vl::Utf8ToWide(response.errorText.substr(0, 1024));
        AppLogWriteF(L"后台下载失败：%s", why.c_str());
    }
    // Set before the completion message is posted, so the owner can tell success from failure when
    // the message arrives. A short transfer leaves it 0, and FreeDownloadTask then deletes the
    // file.
    task->m_bComplete = accepted && task->m_nTotal != 0 && task->m_nReceived >= task->m_nTotal ? 1 : 0;
    HWND owner = nullptr;
    UINT message = 0;
    {
        // The file is closed before the message goes out, so the receiver finds it fully written;
        // the window is copied here and posted to after the lock is released.
        std::lock_guard lock(task->m_lock);
        CloseFile(task);
        owner = task->m_hOwner;
        message = task->m_nCompleteMsg;
    }
    task->m_bRunning = false;
    if (owner)
        ::PostMessage(owner, message, 0, reinterpret_cast<LPARAM>(task));
}

void StopWorker(tagHttpDownloadTask* task)
{
    // The flag must be set before the join, or the join would wait for the whole transfer. A
    // thread cannot join itself, hence the id test.
    task->m_bStop = true;
    if (task->m_worker.joinable() && task->m_worker.get_id() != std::this_thread::get_id())
        task->m_worker.join();
}

} // namespace

uint32_t DownloadChunkSize(uint32_t total)
{
    // A total of 500 gives 1024, 3000 gives 3000 and 12000 gives 5120, so a small file goes out in
    // one write.
    return std::clamp<uint32_t>(total, 1024, 5120);
}

bool OpenDownloadTaskFile(tagHttpDownloadTask* task)
{
    if (!task)
        return false;
    std::lock_guard lock(task->m_lock);
    // Reopening a task first drops its earlier descriptor, which would otherwise leak.
    CloseFile(task);
    task->m_hFile = ::open(vl::WideToUtf8(task->m_strFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return task->m_hFile >= 0;
}

bool DownloadFileAsync(HWND owner, const std::wstring& url, const std::wstring& path)
{
    if (IsRunningKey(0))
        return true;
    auto* task = new tagHttpDownloadTask();
    task->m_nKey = 0;
    task->m_strUrl = url;
    task->m_strFile = path;
    task->m_hOwner = owner;
    task->m_nCompleteMsg = WM_HTTPDOWNLOAD_NOTIFY;
    if (!OpenDownloadTaskFile(task)) {
        delete task;
        return false;
    }
    if (!StartDownloadTask(task)) {
        CancelDownloadTask(task);
        delete task;
        return false;
    }
    return true;
}

bool StartDownloadTask(tagHttpDownloadTask* task)
{
    if (!task)
        return false;
    // Held from the key test to the push, so two starts with one key cannot both pass, and a
    // FreeDownloadTask for a worker that ends at once waits until the record is listed.
    std::lock_guard lock(g_listLock);
    if (std::any_of(g_tasks.begin(), g_tasks.end(), [task](tagHttpDownloadTask* t) { return t->m_nKey == task->m_nKey; }))
        return true;
    bool runs = false;
    {
        std::lock_guard file(task->m_lock);
        runs = task->m_hFile >= 0 && !task->m_strUrl.empty();
    }
    task->m_bStop = false;
    task->m_bRunning = runs;
    try {
        if (runs)
            task->m_worker = std::thread(DownloadTaskThread, task);
    } catch (const std::system_error&) {
        task->m_bRunning = false;
        std::lock_guard file(task->m_lock);
        CloseFile(task);
        DeleteTaskFile(task);
        return false;
    }
    // A task without a file or an address fetches nothing and posts nothing; it stays
    // listed until its owner frees it.
    g_tasks.push_back(task);
    return true;
}

tagHttpDownloadTask* FindDownloadTask(int key)
{
    // The lock covers the search alone; the returned pointer is good until FreeDownloadTask
    // deletes the record.
    std::lock_guard lock(g_listLock);
    for (tagHttpDownloadTask* t : g_tasks)
        if (t->m_nKey == key)
            return t;
    return nullptr;
}

void CancelDownloadTask(tagHttpDownloadTask* task)
{
    if (!task)
        return;
    {
        // Closing the file makes the worker's next flush fail, and clearing the windows silences
        // its later reports. The file goes even when the download had already completed.
        std::lock_guard lock(task->m_lock);
        CloseFile(task);
        DeleteTaskFile(task);
        task->m_hOwner = nullptr;
        task->m_hProgress = nullptr;
    }
    if (task->m_worker.joinable()) {
        task->m_bCancelled = 1;
        StopWorker(task);
        // Bytes the worker wrote before it saw the stop go with the file.
        DeleteTaskFile(task);
    }
}

void FreeDownloadTask(tagHttpDownloadTask* task)
{
    if (!task)
        return;
    {
        // Unlisted first, so FindDownloadTask cannot hand out a record that is about to be
        // deleted.
        std::lock_guard lock(g_listLock);
        g_tasks.erase(std::remove(g_tasks.begin(), g_tasks.end(), task), g_tasks.end());
    }
    {
        std::lock_guard lock(task->m_lock);
        task->m_hOwner = nullptr;
        task->m_hProgress = nullptr;
    }
    StopWorker(task);
    {
        std::lock_guard lock(task->m_lock);
        CloseFile(task);
    }
    // Tested after the join, because the worker sets m_bComplete. A task whose worker was not
    // started counts as incomplete, so its file goes too.
    if (task->m_bCancelled || !task->m_bComplete)
        DeleteTaskFile(task);
    delete task;
}

void ReportDownloadProgress(tagHttpDownloadTask* task)
{
    HWND window = nullptr;
    UINT message = 0;
    {
        // The worker calls this after flush has released m_lock; the mutex is not recursive, so a
        // caller must not hold it. The product below is taken in 64 bits, since 50,000,000
        // received bytes times 100 already exceeds 32.
        std::lock_guard lock(task->m_lock);
        window = task->m_hProgress;
        message = task->m_nProgressMsg;
    }
    if (!window || !::IsWindow(window) || task->m_nTotal == 0)
        return;
    ::PostMessage(window, message, WPARAM(uint32_t(uint64_t(task->m_nReceived) * 100 / task->m_nTotal)), 0);
}

void CancelAllDownloadTasks()
{
    std::vector<tagHttpDownloadTask*> tasks;
    {
        std::lock_guard lock(g_listLock);
        // Works on a copy so that the joins do not happen under the list lock. No task may be
        // freed while this loop runs.
        tasks = g_tasks;
    }
    for (tagHttpDownloadTask* t : tasks)
        CancelDownloadTask(t);
}

} // namespace shell
