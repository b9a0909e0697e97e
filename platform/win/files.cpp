#include "win/files.h"

#include "win/codepage.h"
#include "win/kernel_object.h"
#include "win/private_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace {

class FileObject final : public vl::kernel::KernelObject {
public:
    explicit FileObject(int fd) : m_fd(fd) {}
    ~FileObject() override { ::close(m_fd); }
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

std::shared_ptr<FileObject> LookUpFile(HANDLE h)
{
    return vl::kernel::LookUp<FileObject>(h);
}

BOOL FailWithErrno()
{
    SetLastError(vl::Win32ErrorFromErrno(errno));
    return FALSE;
}

std::string Utf8Path(LPCWSTR path)
{
    return vl::WideToUtf8(path);
}

template <typename Ch>
DWORD CopyPath(const std::basic_string<Ch>& path, Ch* out, DWORD size)
{
    if (!out || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(out, path.data(), (size - 1) * sizeof(Ch));
        out[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(out, path.data(), path.size() * sizeof(Ch));
    out[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

bool ExecutablePath(std::string& path)
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(buf))
        return false;
    path.assign(buf, static_cast<size_t>(n));
    return true;
}

// The UTF-8 path of the executable, or of a loaded library named by its dlopen handle or
// by any address inside it. The handle is only compared, never followed, so a stray
// value fails instead of crashing.
bool ModulePath(HMODULE module, std::string& path)
{
    if (!module)
        return ExecutablePath(path);
    link_map* map = nullptr;
    void* self = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (self && ::dlinfo(self, RTLD_DI_LINKMAP, &map) == 0) {
        while (map && map->l_prev)
            map = map->l_prev;
        for (; map; map = map->l_next) {
            if (static_cast<void*>(map) == module)
                break;
        }
    }
    if (self)
        ::dlclose(self);
    if (!map) {
        Dl_info info {};
        void* extra = nullptr;
        if (::dladdr1(module, &info, &extra, RTLD_DL_LINKMAP) == 0 || !extra)
            return false;
        map = static_cast<link_map*>(extra);
    }
    if (!map->l_name || !*map->l_name)
        return ExecutablePath(path); // the program itself
    path = map->l_name;
    return true;
}

template <typename Ch>
DWORD ModuleFileName(HMODULE module, Ch* out, DWORD size)
{
    std::string path;
    if (!ModulePath(module, path)) {
        SetLastError(module ? ERROR_INVALID_HANDLE : ERROR_GEN_FAILURE);
        return 0;
    }
    if constexpr (std::is_same_v<Ch, wchar_t>)
        return CopyPath(vl::Utf8ToWide(path), out, size);
    else
        return CopyPath(path, out, size);
}

} // namespace

namespace vl {

std::filesystem::path ToPath(const std::wstring& path)
{
    return std::filesystem::path(WideToUtf8(path));
}

std::wstring FromPath(const std::filesystem::path& path)
{
    return Utf8ToWide(path.string());
}

bool CreateDirectories(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::create_directories(ToPath(path), ec);
    return std::filesystem::is_directory(ToPath(path), ec);
}

bool IsDirectory(const std::wstring& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(ToPath(path), ec);
}

bool FileExists(const std::wstring& path)
{
    std::error_code ec;
    return std::filesystem::exists(ToPath(path), ec);
}

bool DeleteFile(const std::wstring& path)
{
    if (::unlink(WideToUtf8(path).c_str()) == 0 || errno == ENOENT)
        return true;
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
}

int64_t GetFileSize(const std::wstring& path)
{
    struct stat st {};
    if (::stat(WideToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

FILE* OpenPrivateFile(const std::string& utf8Path, const char* mode)
{
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC;
    switch (mode[0]) {
    case 'r':
        flags |= update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    int fd = ::open(utf8Path.c_str(), flags, kPrivateFileMode);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

namespace {

// The process's umask, read without changing it (umask() would, for every thread).
unsigned CurrentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (!status)
        return mask;
    char line[256];
    while (std::fgets(line, sizeof(line), status)) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            mask = unsigned(std::strtoul(line + 6, nullptr, 8));
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// Reads up to `count` bytes into `into`, going on after an interrupted call, until the count
// or the end; false on an error. `got` tells how many came.
bool ReadUpTo(int fd, char* into, size_t count, size_t& got)
{
    got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, into + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return true;
}

} // namespace

bool ReadAllFrom(int fd, std::string& out, uint64_t cap)
{
    out.clear();
    char buffer[1 << 16];
    bool sized = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.size() + size_t(n) > cap)
            return false;
        out.append(buffer, size_t(n));
        if (sized || size_t(n) < sizeof(buffer))
            continue;
        // A long file: the rest is read straight into a string of its size. Through the
        // buffer, every byte was copied twice and the string grown by doubling, which for a
        // skin's pictures touched three times the memory they take.
        sized = true;
        struct stat st {};
        const off_t at = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : -1;
        if (at < 0 || st.st_size <= at)
            continue;
        const size_t rest = size_t(st.st_size - at), have = out.size();
        if (have + rest > cap)
            return false;
        out.resize(have + rest);
        size_t got = 0;
        const bool read = ReadUpTo(fd, out.data() + have, rest, got);
        out.resize(have + got);
        if (!read)
            return false;
    }
}

bool ReadWholeFile(const std::string& utf8Path, std::string& out, uint64_t cap)
{
    out.clear();
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = ReadAllFrom(fd, out, cap);
    ::close(fd);
    return read;
}

bool ReadFileStart(const std::string& utf8Path, std::string& out, size_t count)
{
    out.clear();
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.resize(count);
    size_t got = 0;
    const bool read = ReadUpTo(fd, out.data(), count, got);
    ::close(fd);
    out.resize(read ? got : 0);
    return read;
}

bool WriteAllTo(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool ReplaceFileContents(const std::string& utf8Path, std::string_view bytes, unsigned newMode)
{
    if (newMode == kModeByUmask)
        newMode = 0666 & ~CurrentUmask();
    std::string temp = utf8Path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat old {};
    const unsigned mode = ::stat(utf8Path.c_str(), &old) == 0 ? (old.st_mode & 07777) : newMode;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAllTo(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), utf8Path.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // The rename itself lasts once the folder is synced.
    const size_t slash = utf8Path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : utf8Path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace vl

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD, HANDLE)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool read = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool write = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition == TRUNCATE_EXISTING && !write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = Utf8Path(lpFileName);
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    int fd = ::open(path.c_str(), flags, vl::kPrivateFileMode);
    if (fd < 0) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : vl::Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Writers that share writing hold the lock shared, those that do not hold it alone;
    // so any two writers clash unless both share.
    if (write && ::flock(fd, ((dwShareMode & FILE_SHARE_WRITE) ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        SetLastError(err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : vl::Win32ErrorFromErrno(err));
        return INVALID_HANDLE_VALUE;
    }
    // Truncated only now that the lock is ours, so a refused open destroys nothing.
    if ((dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING) &&
        ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        SetLastError(vl::Win32ErrorFromErrno(err));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = vl::kernel::AddKernelObject(std::make_shared<FileObject>(fd));
    if (!h)
        return INVALID_HANDLE_VALUE;
    bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

namespace {

// Moves the whole count through read() or write(), over short counts and EINTR. A read
// stops at the end of the file; a write that moves nothing means the disk is full.
template <typename Buffer, typename Io>
BOOL Transfer(HANDLE hFile, Buffer buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped, bool reading, Io io)
{
    if (done)
        *done = 0;
    auto file = LookUpFile(hFile);
    if (!file)
        return FALSE;
    if (overlapped || (!buffer && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD moved = 0;
    BOOL ok = TRUE;
    while (moved < count) {
        ssize_t n = io(file->Fd(), buffer + moved, count - moved);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = FailWithErrno();
            break;
        }
        if (n == 0) {
            if (!reading) {
                SetLastError(ERROR_DISK_FULL);
                ok = FALSE;
            }
            break;
        }
        moved += static_cast<DWORD>(n);
    }
    if (done)
        *done = moved;
    return ok;
}

} // namespace

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    return Transfer(hFile, static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                    lpOverlapped, false, ::write);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    return Transfer(hFile, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped,
                    true, ::read);
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    auto file = LookUpFile(hFile);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
               : dwMoveMethod == FILE_END   ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without the high part the distance is a signed 32-bit value; with it, 64 bits.
    int64_t distance = lpDistanceToMoveHigh
        ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                               static_cast<uint32_t>(lDistanceToMove))
        : lDistanceToMove;
    off_t pos = ::lseek(file->Fd(), static_cast<off_t>(distance), whence);
    if (pos < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : vl::Win32ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

BOOL SetEndOfFile(HANDLE hFile)
{
    auto file = LookUpFile(hFile);
    if (!file)
        return FALSE;
    off_t pos = ::lseek(file->Fd(), 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(file->Fd(), pos) != 0)
        return FailWithErrno();
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    auto file = LookUpFile(hFile);
    if (!file)
        return FALSE;
    if (::fsync(file->Fd()) != 0)
        return FailWithErrno();
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    auto file = LookUpFile(hFile);
    struct stat st {};
    if (!file || ::fstat(file->Fd(), &st) != 0) {
        if (file)
            SetLastError(vl::Win32ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    if (!lpPathName || !*lpPathName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::mkdir(Utf8Path(lpPathName).c_str(), 0755) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : vl::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = Utf8Path(lpFileName);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0)
        return FailWithErrno();
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path = Utf8Path(lpFileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(vl::Win32ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return ::access(path.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    return ModuleFileName(hModule, lpFilename, nSize);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    return ModuleFileName(hModule, lpFilename, nSize);
}
