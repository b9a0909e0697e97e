#include "WindowThread.h"

#include "com/com.h"
#include "mfc/gui_calls.h"

#include <QApplication>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vldemo {

int RunBesideWindows(int& argc, char** argv, const std::function<int()>& body)
{
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance())
        own = std::make_unique<QApplication>(argc, argv);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 1;
    std::thread worker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        result = body();
        CoUninitialize();
        // Queued behind whatever the roads left for the windows.
        vl::mfc::PostToGuiThread([] { QCoreApplication::quit(); });
    });
    QApplication::exec();
    worker.join();
    CoUninitialize();
    return result;
}

bool OnWindowThread(const std::function<void()>& fn, int ms)
{
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool ran = false, cancelled = false;
    };
    auto shared = std::make_shared<Shared>();
    // The call runs under the lock, so a caller that gives up waits for a call already running
    // and a call not yet started never runs with the caller's references gone.
    vl::mfc::PostToGuiThread([shared, &fn] {
        std::lock_guard lock(shared->lock);
        if (shared->cancelled)
            return;
        fn();
        shared->ran = true;
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared->lock);
    if (!shared->changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return shared->ran; }))
        shared->cancelled = true;
    return shared->ran;
}

} // namespace vldemo
