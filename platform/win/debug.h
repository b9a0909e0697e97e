// Debugger output and crash dumps.
#pragma once

#include "win/types.h"

#include <string>

// Goes to standard error, and only when VELMOR_DEBUG is set in the environment.
void OutputDebugStringW(LPCWSTR lpOutputString);
void OutputDebugStringA(LPCSTR lpOutputString);
inline void OutputDebugString(LPCWSTR text)
{
    OutputDebugStringW(text);
}

namespace vl {

// Whether OutputDebugString writes anywhere (VELMOR_DEBUG set): callers that build their
// text at some cost ask first.
bool DebugOutputEnabled();

// On SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT: writes a text dump to `dumpPath` (the
// tag, the signal, pid and thread id, the time, a backtrace), then lets the signal take
// its default course, so the process still dies of it. Only the first crash is written;
// a later call replaces the path and tag.
void InstallCrashHandler(const std::wstring& dumpPath, const std::string& tag);

} // namespace vl
