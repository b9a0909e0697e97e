// velmor-restart: started by the client when it restarts itself. Waits until the running
// copy has let go of its single-instance lock, then starts the client beside it and ends.
// Prints the started client's process id.
#include "win/kernel.h"
#include "win/process.h"
#include "win/program_folder.h"
#include "win/codepage.h"

#include <cstdio>
#include <thread>

namespace {

// The client's single-instance lock (its name is the client's own).
const wchar_t kInstanceLock[] = L"5A3C8E1F0B7D4296A1E3C5B7D9F20468";
constexpr int kWaitMs = 60000;

bool LockHeld()
{
    HANDLE h = CreateMutexW(nullptr, FALSE, kInstanceLock);
    const bool held = h && GetLastError() == ERROR_ALREADY_EXISTS;
    if (h)
        CloseHandle(h);
    return held;
}

} // namespace

int main()
{
    int waited = 0;
    while (LockHeld()) {
        if (waited >= kWaitMs) {
            std::fprintf(stderr, "velmor-restart: the running copy did not end\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        waited += 100;
    }
    const std::wstring client = vl::Utf8ToWide(vl::ExecutableFolder() + "velmor");
    const pid_t pid = vl::StartProcess({client});
    if (pid < 0) {
        std::fprintf(stderr, "velmor-restart: cannot start the client\n");
        return 1;
    }
    std::printf("%d\n", int(pid));
    return 0;
}
