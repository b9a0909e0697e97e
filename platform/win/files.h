// Files and folders: wide paths in, UTF-8 names on disk, '/' as the separator.
#pragma once

#include "win/kernel.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vl {

// A wide path as the file system sees it (UTF-8), and back.
std::filesystem::path ToPath(const std::wstring& path);
std::wstring FromPath(const std::filesystem::path& path);

// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateDirectories(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
// True for an existing file or folder.
bool FileExists(const std::wstring& path);
// Removes a file (not a folder); true when it is gone, including when it never existed.
bool DeleteFile(const std::wstring& path);
// The size in bytes, or -1 when it cannot be read (missing, a folder, no access).
int64_t GetFileSize(const std::wstring& path);

// Reads an open file to its end (at most `cap` bytes; false past that or on an error), and
// writes all of `bytes` to one; both go on after an interrupted call.
bool ReadAllFrom(int fd, std::string& out, uint64_t cap = UINT64_MAX);
bool WriteAllTo(int fd, std::string_view bytes);
// The whole file at `utf8Path` through a plain descriptor (false when it cannot be opened,
// is a folder, or holds more than `cap` bytes): a stream's buffer and locale cost more than
// reading the few kilobytes of a theme file or a skin picture.
bool ReadWholeFile(const std::string& utf8Path, std::string& out, uint64_t cap = UINT64_MAX);
// The first `count` bytes of the file at `utf8Path`, all of it when it is shorter (false when
// it cannot be opened or read, or is a folder).
bool ReadFileStart(const std::string& utf8Path, std::string& out, size_t count);

// Replaces the file at `utf8Path` with `bytes` in one step: they go to a new file of a
// unique name in the same folder (created exclusively, so no link is followed), are synced,
// and that file is renamed over the old one. The file keeps the mode of the one it
// replaces; a new one gets `newMode`, by default what the process's umask leaves of 0666
// (as a file opened for writing would). On failure the old file is untouched, the
// temporary one removed and errno set.
inline constexpr unsigned kModeByUmask = ~0u;
bool ReplaceFileContents(const std::string& utf8Path, std::string_view bytes, unsigned newMode = kModeByUmask);

} // namespace vl

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_FLAG_WRITE_THROUGH 0x80000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Share modes hold between our own processes and handles (advisory locks): a handle
// opened for writing without FILE_SHARE_WRITE refuses, and is refused by, any other
// writer of the same file with ERROR_SHARING_VIOLATION. Readers are never refused.
// Overlapped I/O and template files are not supported.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
inline HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                         DWORD flags, HANDLE templateFile)
{
    return CreateFileW(name, access, share, sa, disposition, flags, templateFile);
}
// Writes everything it is given unless the disk refuses (a short count then fails).
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
// Reads up to the count; fewer at the end of the file, 0 at its end (and TRUE).
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);

// One folder level, like Windows: the parent must exist; an existing one fails with
// ERROR_ALREADY_EXISTS.
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
inline BOOL CreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES sa)
{
    return CreateDirectoryW(path, sa);
}
BOOL DeleteFileW(LPCWSTR lpFileName);
// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL (READONLY when not writable), or
// INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
inline DWORD GetFileAttributes(LPCWSTR name)
{
    return GetFileAttributesW(name);
}

// With no module: the executable's full path. With a module (a dlopen handle, or any
// address inside a loaded library): that library's path; anything else fails with
// ERROR_INVALID_HANDLE. Returns the length copied; a buffer too small gets the path cut to
// nSize - 1 characters, returns nSize and sets ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
inline DWORD GetModuleFileName(HMODULE module, LPWSTR name, DWORD size)
{
    return GetModuleFileNameW(module, name, size);
}
