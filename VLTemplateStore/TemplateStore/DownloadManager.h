// The downloads of one server object: at most one per file type, each on a worker of its
// own that reports through the object's own interface.
#pragma once

#include "TemplateStore_i.h"

#include "com/ptr.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace templatestore {

class TemplateDownloadManager;

struct tagDownloadJob {
    TemplateDownloadManager* owner = nullptr;
    emDLFileType type = eNone;
    std::string serverUrl;
    std::string savePath;
    std::string partPath; // the file the body goes to; it replaces savePath only when complete
    uint32_t total = 0;
    uint32_t received = 0;
    uint32_t reported = 0; // bytes whose progress was reported
    std::atomic<bool> stopped {false};
    bool finished = false;

    void ReportProgress(IDLTemplateStore* callback, uint32_t upTo);
};

class TemplateDownloadManager {
public:
    explicit TemplateDownloadManager(IDLTemplateStore* callback);
    ~TemplateDownloadManager();
    TemplateDownloadManager(const TemplateDownloadManager&) = delete;
    TemplateDownloadManager& operator=(const TemplateDownloadManager&) = delete;

    void AddJob(emDLFileType type, const std::string& url, const std::string& savePath);
    // Stops every listed job and waits for every worker to end; then drops the callback.
    void StopAll();

private:
    // The job list, shared with the workers so that one may finish after the manager went
    // (when a sink closes the store from one of the worker's own events).
    struct JobList {
        std::mutex lock;
        std::list<std::shared_ptr<tagDownloadJob>> jobs;
    };

    std::shared_ptr<tagDownloadJob> FindJob(emDLFileType type);
    static void RemoveJob(JobList& list, const std::shared_ptr<tagDownloadJob>& job);
    static void Run(std::shared_ptr<tagDownloadJob> job, std::shared_ptr<JobList> list,
                    CComPtr<IDLTemplateStore> callback);
    void ReapEnded();

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    CComPtr<IDLTemplateStore> m_callback;
    std::shared_ptr<JobList> m_list = std::make_shared<JobList>();
    std::vector<Worker> m_workers; // touched by the caller's thread only
};

} // namespace templatestore
