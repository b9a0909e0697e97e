// The GUI thread's cost while nothing happens: the main window up and a dialog thread
// waiting on an event that is not signalled. Reported as the process's CPU time over the
// wall time of the idle stretch (cpu_percent); a wait polled on a timer shows here.
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "mfc/afx.h"

#include <chrono>
#include <ctime>

namespace {

// A UI thread whose whole life is a wait on the event.
class CWaitingThread : public CWinThread {
public:
    HANDLE m_event = nullptr;
    BOOL InitInstance() override
    {
        WaitForSingleObject(m_event, INFINITE);
        return FALSE;
    }
};

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void RunLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_IdleWithADialogThreadWaiting(benchmark::State& state)
{
    CWnd main;
    main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* thread = new CWaitingThread();
    thread->m_event = event;
    thread->m_bAutoDelete = FALSE;
    thread->CreateThread();
    RunLoopFor(100);  // started, waiting
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        RunLoopFor(1000);
        cpu += ProcessCpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    SetEvent(event);
    while (WaitForSingleObject(thread->m_hThread, 0) != WAIT_OBJECT_0)
        RunLoopFor(10);
    delete thread;
    CloseHandle(event);
    main.DestroyWindow();
}

} // namespace

BENCHMARK(BM_IdleWithADialogThreadWaiting)->Iterations(3)->Unit(benchmark::kMillisecond);
