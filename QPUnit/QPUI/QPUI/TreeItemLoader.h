// What the call windows' contact loaders share: the directory is read on a thread of its own
// (COM started there) and handed to the window in batches the window takes on its own thread,
// so no tree is ever touched from the worker. A cancel is looked at per item; the owner joins
// the worker before the items' owners go.
#pragma once

#include "QPUILog.h"

#include "com/atl.h"
#include "com/runtime.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qpui {

// What a tree shows for a member: the name, and its extension in brackets when it has one.
inline std::wstring MemberTreeText(const std::wstring& name, const CComBSTR& extension)
{
    return extension.Length() > 0 ? name + L"(" + std::wstring(extension.m_str, extension.Length()) + L")" : name;
}

template <class Item>
class CTreeItemLoader {
public:
    // Items handed over per batch; the window takes a batch while the loader reads on.
    static constexpr int kBatch = 64;

    CTreeItemLoader() = default;
    CTreeItemLoader(const CTreeItemLoader&) = delete;
    CTreeItemLoader& operator=(const CTreeItemLoader&) = delete;
    // A derived loader cancels and joins in its own destructor: the worker reads through it.
    ~CTreeItemLoader() { Join(); }

    void Cancel() { m_cancel = true; }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Running() const { return m_running; }

    // The items queued since the last call.
    std::vector<Item> Take()
    {
        std::lock_guard lock(m_lock);
        std::vector<Item> out;
        out.swap(m_queue);
        return out;
    }

protected:
    // Runs `read` on the worker. `ready(false)` follows each full batch, `ready(true)` the end;
    // `failure` is logged when the reading throws.
    void Run(std::function<void()> read, const wchar_t* failure, std::function<void(bool last)> ready)
    {
        Join();
        m_cancel = false;
        m_ready = std::move(ready);
        m_running = true;
        m_thread = std::thread([this, read = std::move(read), failure] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            try {
                read();
            } catch (...) {
                LogPrint(L"%s", failure);
            }
            m_running = false;
            if (m_ready)
                m_ready(true);
            CoUninitialize();
        });
    }

    // Queues an item; the answer is its index among every item handed over so far.
    int Queue(Item item)
    {
        bool notify = false;
        int index;
        {
            std::lock_guard lock(m_lock);
            index = m_nCount++;
            m_queue.push_back(std::move(item));
            notify = ++m_nSinceReady >= kBatch;
            if (notify)
                m_nSinceReady = 0;
        }
        if (notify && m_ready)
            m_ready(false);
        return index;
    }

    std::atomic<bool> m_cancel {false};
    mutable std::mutex m_lock;

private:
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    std::vector<Item> m_queue;
    int m_nCount = 0;
    int m_nSinceReady = 0;
    std::function<void(bool)> m_ready;
};

} // namespace qpui
