// Outside programs, started with an argument vector (never through a shell) and known
// by pid.
#pragma once

#include "win/types.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace vl {

// Starts argv[0] with the given arguments; a name without '/' is looked up in PATH.
// The child inherits the environment; our descriptors are close-on-exec. Returns the
// pid, or -1 with the last error set. The caller reaps the child with WaitProcess.
pid_t StartProcess(const std::vector<std::wstring>& argv);

// Waits up to `milliseconds` (or INFINITE) for a child we started to end, and reaps it.
// Returns WAIT_OBJECT_0 with the exit code (128 + signal number when a signal ended
// it), WAIT_TIMEOUT, or WAIT_FAILED (not our child, or already reaped).
DWORD WaitProcess(pid_t pid, DWORD milliseconds, int* exitCode = nullptr);

// Ends the process at once (SIGKILL), as TerminateProcess does. Only pids we started
// are meant here. The caller still reaps it with WaitProcess.
bool TerminateProcess(pid_t pid);

// Whether a process with that pid exists and has not ended (an unreaped child that
// ended counts as ended).
bool IsProcessAlive(pid_t pid);

// The per-user folder where our processes meet (named objects, window messages):
// $XDG_RUNTIME_DIR/velmor/, else /tmp/velmor-<uid>/, created 0700 and ending in '/'; empty
// when it is not safely ours (another owner, or open to others).
std::string RuntimeFolder();

} // namespace vl
