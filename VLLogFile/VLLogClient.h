// The log client compiled into each deliverable that logs through the log server.
// A deliverable links the static library `vllogclient` and names its module once in one
// of its sources with VL_LOG_CLIENT_MODULE(<emModleName value>). Its lines are of level 1:
// with VELMOR_LOG_LEVEL above that (or "off") they are neither formatted nor written.
#pragma once

// printf-style with the Windows meaning of %s (wide); cut to 511 characters; returns 1.
int VLWriteLog(const wchar_t* format, ...);

// Writes a long value in pieces of 400 characters, each as "func %s() value:%s".
void VLWriteLongLog(const wchar_t* func, const wchar_t* value);

// Releases the deliverable's connection to the log server, if it holds one; the next line
// connects again.
void VLReleaseLog();

int VLLogClientModule();
#define VL_LOG_CLIENT_MODULE(n) \
    int VLLogClientModule() { return (n); }
