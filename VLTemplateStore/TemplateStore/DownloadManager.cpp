/*
 * Downloads each file on its own thread into a temporary file beside the target, and renames it
 * over the target once its size matches the announced length. AddJob lists a job and starts Run,
 * which reports progress, takes the job off the list and then reports the end state through the
 * callback. The locked list is shared with the workers, and the atomic stopped flag carries
 * StopAll's request to them.
 */
#include "DownloadManager.h"

#include "net/http.h"
#include "win/debug.h"
#include "win/format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace templatestore {

namespace {

constexpr uint32_t kSmallChunk = 1024;
constexpr uint32_t kLargeChunk = 5120;

void Debug(const std::string& text)
{
    OutputDebugStringA(text.c_str());
}

} // namespace

// Reports each chunk boundary passed since the last call, and the end of the file. With a total of
// 12000 the chunk is 5120, so upTo 6000 reports 42 percent and leaves 10240 for later; upTo 12000
// then reports 85 and 100.
void tagDownloadJob::ReportProgress(IDLTemplateStore* callback, uint32_t upTo)
{
    if (total == 0 || !callback)
        return;
    // One report per chunk written, as the file grows in chunks of the announced size's class.
    const uint32_t chunk = total <= kSmallChunk ? kSmallChunk : kLargeChunk;
    while (reported < upTo) {
        uint32_t next = std::min<uint64_t>(uint64_t(reported) + chunk, total);
        if (next > upTo)
            break;
        reported = next;
        // The product needs 64 bits: from 42949673 bytes on, a hundredfold no longer fits in 32.
        callback->SetDLProgress(type, static_cast<LONG>(uint64_t(reported) * 100 / total));
    }
}

TemplateDownloadManager::TemplateDownloadManager(IDLTemplateStore* callback) : m_callback(callback) {}

TemplateDownloadManager::~TemplateDownloadManager()
{
    StopAll();
}

// The type alone is the key, so a running job blocks another address of the same type. The shared
// pointer keeps the job alive after the lock is released.
std::shared_ptr<tagDownloadJob> TemplateDownloadManager::FindJob(emDLFileType type)
{
    std::lock_guard lock(m_list->lock);
    Debug(vl::FormatA("Find assigned down load list size = %d.\n", static_cast<int>(m_list->jobs.size())));
    for (const auto& job : m_list->jobs)
        if (job->type == type)
            return job;
    return nullptr;
}

// Joins only workers whose flag is set. The flag is stored after Run returns, so the join never
// waits for a transfer.
void TemplateDownloadManager::ReapEnded()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->ended->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void TemplateDownloadManager::AddJob(emDLFileType type, const std::string& url, const std::string& savePath)
{
    ReapEnded();
    if (FindJob(type))
        return;
    // Without an address or a path there is nothing to fetch; no job is listed, so the
    // type stays free for a later, complete request.
    if (url.empty() || savePath.empty()) {
        Debug("Download refused: no address or no path.\n");
        return;
    }
    auto job = std::make_shared<tagDownloadJob>();
    job->type = type;
    job->serverUrl = url;
    job->savePath = savePath;
    // The body goes to a file of our own beside the target, so the user's file stays whole
    // until the new one is complete.
    job->partPath = savePath + ".XXXXXX";
    // mkstemp creates the file and writes its final name into partPath. Being in the target's
    // folder lets the later rename replace the target in one step.
    int fd = ::mkstemp(job->partPath.data());
    if (fd < 0) {
        Debug("Download refused: cannot create a file beside " + savePath + ": " + std::strerror(errno) + "\n");
        return;
    }
    ::close(fd);
    job->owner = this;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(m_list->lock);
        // Listed before the thread starts; otherwise a quick worker could remove the job before it
        // was added, and its type would stay blocked.
        m_list->jobs.push_back(job);
    }
    try {
        m_workers.push_back({std::thread([job, list = m_list, callback = m_callback, ended] {
                                 Run(job, list, callback);
                                 ended->store(true);
                             }),
            ended});
    } catch (const std::system_error&) {
        ::unlink(job->partPath.c_str());
        // No worker exists to clean up here, so the entry is removed at once and no state event is
        // fired.
        RemoveJob(*m_list, job);
    }
}

// Static, with its own references to job, list and callback, so it can finish after the manager is
// gone.
void TemplateDownloadManager::Run(std::shared_ptr<tagDownloadJob> job, std::shared_ptr<JobList> list,
                                  CComPtr<IDLTemplateStore> callback)
{
    vl::net::HttpRequest request;
    request.url = job->serverUrl;
    request.connectTimeout = std::chrono::milliseconds(2000);
    request.connectRetries = 1;

    bool noLength = false;
    IDLTemplateStore* const sink = callback;
    // Returning false from this callback ends the transfer.
    auto progress = [&](uint64_t received, uint64_t total) {
        if (job->stopped.load())
            return false;
        if (total == 0) {
            // No announced length: the transfer cannot be checked for completeness.
            if (received > 0) {
                noLength = true;
                return false;
            }
            return true;
        }
        job->total = static_cast<uint32_t>(total);
        job->received = static_cast<uint32_t>(received);
        job->ReportProgress(sink, job->received);
        return true;
    };
    vl::net::HttpResponse response = vl::net::Download(request, job->partPath, progress);

    // Stays empty only on success. The rename is the last condition of the chain, so it runs only
    // when every check before it has passed.
    std::string why;
    auto length = response.Header("Content-Length");
    unsigned long long announced = length ? std::strtoull(length->c_str(), nullptr, 10) : 0;
    struct stat st {};
    // Read once, so the reason and the reported state agree; a stop arriving later does not change
    // the outcome.
    bool stopped = job->stopped.load();
    if (stopped)
        why = "stopped";
    else if (!response.Ok())
        why = response.error != vl::net::HttpError::None ? (noLength ? "no Content-Length" : response.errorText)
                                                          : "status " + std::to_string(response.status);
    else if (response.status != 200)
        why = "status " + std::to_string(response.status);
    else if (announced == 0)
        why = "no Content-Length";
    else if (::stat(job->partPath.c_str(), &st) != 0 || static_cast<unsigned long long>(st.st_size) != announced)
        why = "the body is shorter than announced";
    else if (std::rename(job->partPath.c_str(), job->savePath.c_str()) != 0)
        why = std::string("cannot replace the file: ") + std::strerror(errno);

    if (why.empty()) {
        job->total = static_cast<uint32_t>(announced);
        job->received = job->total;
        job->finished = true;
        // Reports whatever chunks the transfer's own calls left over, up to 100 percent.
        job->ReportProgress(callback, job->received);
    } else {
        ::unlink(job->partPath.c_str());
        Debug("Download of " + job->serverUrl + " ended: " + why + "\n");
    }
    // Off the list first, so that a sink hearing the end may start that type again.
    RemoveJob(*list, job);
    if (callback)
        callback->SetDLState(job->type, job->finished ? eDLFinish : stopped ? eDLStop : eDLFail);
    Debug("Down load file thread exit!\n");
}

void TemplateDownloadManager::RemoveJob(JobList& list, const std::shared_ptr<tagDownloadJob>& job)
{
    std::lock_guard lock(list.lock);
    list.jobs.remove(job);
    Debug(vl::FormatA("After delete down load list size = %d.\n", static_cast<int>(list.jobs.size())));
}

void TemplateDownloadManager::StopAll()
{
    {
        // The lock must be released before the joins below: a finishing worker takes it in
        // RemoveJob, and both threads would wait forever.
        std::lock_guard lock(m_list->lock);
        for (const auto& job : m_list->jobs) {
            Debug("\n\n线程尚未结束，即将发送消息到线程结束线程.\n");
            job->stopped.store(true);
        }
    }
    // The workers see the flag at their next progress call, which ends the transfer.
    for (Worker& w : m_workers) {
        if (w.thread.get_id() == std::this_thread::get_id())
            w.thread.detach(); // closed from one of our own events: that worker ends by itself
        else if (w.thread.joinable())
            w.thread.join();
    }
    // Each thread has been joined or detached by now; destroying a joinable one would terminate
    // the process.
    m_workers.clear();
    m_callback.Release();
}

} // namespace templatestore
