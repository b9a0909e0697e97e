// The GUI thread's cost while nothing happens: the main window up and a dialog thread
// waiting on an event that is not signalled. Reported as the process's CPU time over the
// wall time of the idle stretch (cpu_percent); a wait polled on a timer shows here. The
// same stretch with no window and no thread (loop_floor_percent) is what the measuring loop's
// own wake-up each second costs: the layer's share is the difference.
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

// One idle second, added to the totals.
void IdleSecond(double& cpu, double& wall)
{
    const double c0 = ProcessCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    RunLoopFor(1000);
    cpu += ProcessCpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
}

double Percent(double cpu, double wall)
{
    return wall > 0 ? 100.0 * cpu / wall : 0.0;
}

void BM_IdleWithADialogThreadWaiting(benchmark::State& state)
{
    double floorCpu = 0, floorWall = 0;
    RunLoopFor(100);  // the loop's first run sets itself up
    for (int i = 0; i < 3; ++i)
        IdleSecond(floorCpu, floorWall);
    CWnd main;
    main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* thread = new CWaitingThread();
    thread->m_event = event;
    thread->m_bAutoDelete = FALSE;
    thread->CreateThread();
    RunLoopFor(100);  // started, waiting
    double cpu = 0, wall = 0;
    for (auto _ : state)
        IdleSecond(cpu, wall);
    state.counters["cpu_percent"] = Percent(cpu, wall);
    state.counters["loop_floor_percent"] = Percent(floorCpu, floorWall);
    SetEvent(event);
    while (WaitForSingleObject(thread->m_hThread, 0) != WAIT_OBJECT_0)
        RunLoopFor(10);
    delete thread;
    CloseHandle(event);
    main.DestroyWindow();
}

} // namespace

BENCHMARK(BM_IdleWithADialogThreadWaiting)->Iterations(3)->Unit(benchmark::kMillisecond);
