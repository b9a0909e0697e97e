// Fetching a 20 MiB updater from the loopback web double: through the update window's
// download engine into its file (the engine's worker, its 200 ms polls and the owner's
// 500 ms drains included), beside curl fetching the same address into a file.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "Update/DownloadEngine.h"
#include "mfc/afx.h"

#include "common/web_double_client.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace shell;

// POSIX leaves this declaration to the program; it is handed to posix_spawnp so that curl runs
// with the bench's own environment.
extern char** environ;

namespace {

// 20 x 1,048,576 = 20,971,520 bytes; the checks below compare against this exact figure.
constexpr size_t kSize = 20u << 20;

// Runs the GUI thread's loop until `done` holds.
void PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The predicate is tested between short event loops of about 5 ms, during which timers and
    // posted events are delivered, so the end may be noticed some 5 ms late. A timeout returns
    // just like success: the caller has to check the result itself.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QApplication& App()
{
    static QApplication* app = [] {
        // The last argument 0 keeps a platform already chosen in the environment; offscreen is
        // only the default, so that no display is needed.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static and not locals of the lambda.
        static int argc = 1;
        static char name[] = "UpdateDownloadBench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The web double serving one 20 MiB file, for the whole run.
struct Server {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("velmor-bench-" + std::to_string(::getpid()));
    vltest::WebDouble web;
    Server()
    {
        std::filesystem::create_directories(root / "velmor/pcupdate/file");
        std::string bytes(kSize, '\0');
        // The fixed seed gives the same bytes in every run, so runs stay comparable.
        std::mt19937 random(7);
        for (auto& b : bytes)
            b = char(random());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole file is on disk before the double is told of the folder.
        std::ofstream(root / "velmor/pcupdate/file/Update.exe", std::ios::binary) << bytes;
        vl::net::HttpRequest files;
        files.method = "POST";
        files.url = web.Url("/__files");
        files.body = "{\"root\": \"" + root.string() + "\"}";
        vl::net::Send(files);
    }
    ~Server() { std::filesystem::remove_all(root); }
    std::string Url() const { return web.Url("/velmor/pcupdate/file/Update.exe"); }
};

Server& TheServer()
{
    // Built by the first benchmark that asks for it, ahead of its timed loop, and shared by the
    // later ones.
    static Server* server = new Server();
    return *server;
}

// The owner as the update window uses it: drains into the file, ends at the finished event.
class Owner : public update::FCHttpDownloadManager {
public:
    // Truncating matters because iterations reuse one path: the size check must not be met by the
    // previous iteration's file.
    explicit Owner(const std::string& path) : m_out(path, std::ios::binary | std::ios::trunc) {}
    void Drain(update::FCHttpDownload* d)
    {
        auto bytes = d->TakeReceived();
        m_out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    void OnDownloadFinished(update::FCHttpDownload* d) override
    {
        // Bytes that came in after the last 500 ms tick are still with the download, so a last
        // drain fetches them. The flush then puts them in the file, whose size the benchmark reads
        // while this stream is still open.
        Drain(d);
        m_out.flush();
        ok = d->GetResponse().m_nStatusCode == 200 && d->GetReadResult() != 0;
        speed = d->GetSpeed();
        done = true;
    }
    std::ofstream m_out;
    bool done = false;
    bool ok = false;
    int64_t speed = 0;
};

class Drainer : public update::FCTimerNotify {
public:
    Drainer(Owner& owner, int id) : m_owner(owner), m_id(id) { Start(500); }
    void OnTimer() override
    {
        // The download is looked up by its id on each tick, and a tick that finds none does
        // nothing.
        if (auto* d = m_owner.GetDownload(m_owner.FindIndexById(m_id)))
            m_owner.Drain(d);
    }
    Owner& m_owner;
    int m_id;
};

void BM_EngineDownload(benchmark::State& state)
{
    App();
    const std::string url = TheServer().Url();
    const std::string path = (TheServer().root / "engine.out").string();
    for (auto _ : state) {
        Owner owner(path);
        update::FCHttpDownloadParam param;
        param.m_strUrl = std::wstring(url.begin(), url.end());
        param.m_strHeaders = L"Accept: */*\r\n";
        const int id = owner.AddDownload(param);
        // Declared after the owner and so destroyed before it: the timer never outlives the
        // reference it holds.
        Drainer drainer(owner, id);
        PumpUntil([&] { return owner.done; }, 60000);
        // After a timeout ok is still false, so this catches a download that never finished as
        // well as one that ended badly or short.
        if (!owner.ok || std::filesystem::file_size(path) != kSize)
            state.SkipWithError("the download failed");
        // The worker's own time, from the request to the last byte.
        state.counters["worker_ms"] = owner.speed ? double(kSize) * 1000.0 / double(owner.speed) : 0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
// Real time, because the transfer runs on other threads and in the double, which the main thread's
// processor time would miss.
BENCHMARK(BM_EngineDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_CurlDownload(benchmark::State& state)
{
    const std::string url = TheServer().Url();
    const std::string path = (TheServer().root / "curl.out").string();
    for (auto _ : state) {
        std::vector<std::string> args = {"curl", "-s", "-o", path, url};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must stay unchanged until the spawn;
        // the null ends the list.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        // The order counts: waitpid runs only once a child exists, and the size is read only after
        // curl has exited. The size check is needed too, since curl without its fail option exits
        // with 0 on an HTTP error page.
        if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) != pid
            || status != 0 || std::filesystem::file_size(path) != kSize)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

namespace {

// The project's HTTP client alone, the body dropped as it arrives.
void BM_ClientOnly(benchmark::State& state)
{
    vl::net::HttpRequest request;
    request.url = TheServer().Url();
    for (auto _ : state) {
        size_t got = 0;
        auto response = vl::net::Send(request, [&](const char*, size_t n) { got += n; return true; });
        if (got != kSize)
            state.SkipWithError("short");
    }
}
BENCHMARK(BM_ClientOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace


namespace {

// The engine without the owner's side: no event loop runs and no timer drains, the main thread
// just watches the received count in 2 ms steps. Set against BM_EngineDownload, it shows what
// polls, drains and file writing add.
void BM_EngineWorkerOnly(benchmark::State& state)
{
    App();
    const std::string url = TheServer().Url();
    for (auto _ : state) {
        Owner owner((TheServer().root / "w.out").string());
        update::FCHttpDownloadParam param;
        param.m_strUrl = std::wstring(url.begin(), url.end());
        const int id = owner.AddDownload(param);
        auto* d = owner.GetDownload(owner.FindIndexById(id));
        while (d->GetTotalReceived() < int64_t(kSize))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
BENCHMARK(BM_EngineWorkerOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

namespace {

// The same transfer as BM_ClientOnly but on a new thread for each request, which shows what the
// thread itself costs. The join comes before the count is read, so the two threads never touch it
// at once.
void BM_ClientOnThread(benchmark::State& state)
{
    vl::net::HttpRequest request;
    request.url = TheServer().Url();
    for (auto _ : state) {
        size_t got = 0;
        std::thread([&] { vl::net::Send(request, [&](const char*, size_t n) { got += n; return true; }); }).join();
        if (got != kSize)
            state.SkipWithError("short");
    }
}
BENCHMARK(BM_ClientOnThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
