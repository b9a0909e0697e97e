/*
 * Decides whether a downloaded program may run, and starts it. StartSignedProgram calls
 * CheckSignedProgram, which tests the folder, reads program and manifest through ReadOwnFile, has
 * ParseManifest verify the signature, and then compares role, version, size and digest with the
 * bytes in memory. Those same bytes are written to a fresh copy that StartProgram launches. A
 * failed test stops the chain and leaves its reason in `why`. The one piece of changeable shared
 * state is the replaceable starter, guarded by its own mutex.
 */
#include "SignedProgram.h"

#include "AppLog.h"
#include "UpdateHandoff.h"

#include "kxhelp/Crypto.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/process.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The product's key comes from its own object, built only into programs that were given
// one; everything else (the libraries' tests among them) sees no key and runs nothing.
__attribute__((weak)) const char* VelmorUpdatePublicKeyHex()
{
    return "";
}

namespace shell {

namespace update {

namespace {

// Raw sizes in bytes; as hex text they are 64 and 128 digits.
constexpr size_t kKeySize = 32;
constexpr size_t kSignatureSize = 64;

// Guards g_starter, which is empty unless SetProgramStarter has put something in its place.
std::mutex g_starterLock;
ProgramStarter g_starter;

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#else
constexpr unsigned kMachine = EM_NONE;
#endif

// Two digits make one byte: "1f" gives 1 * 16 + 15 = 31. Upper-case digits and odd lengths are
// refused, while an empty text succeeds with an empty result, so callers test the decoded size as
// well. After a failure `out` may hold the bytes decoded so far.
bool FromHex(const std::string& hex, std::string& out)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(char(hi * 16 + lo));
    }
    return true;
}

std::string ToHex(const unsigned char* data, size_t size)
{
    // Lower case on purpose: the digest is compared with the manifest's as text, and FromHex
    // admits no other case there.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::string Sha256Hex(const std::string& data)
{
    unsigned char digest[32];
    // An empty result cannot match a manifest, since ParseManifest insists on a digest of 32
    // bytes, so a failed hash makes the check fail.
    if (!kxhelp::crypto::Sha256(data, digest))
        return {};
    return ToHex(digest, sizeof digest);
}

// A file of this user (or root) that nobody else may write.
bool OwnedAndClosed(const struct stat& info, bool rootToo)
{
    // Mode 0644 passes and 0664 fails on the group's write bit; reading by others is allowed.
    // `rootToo` widens the owner test for folders and installed programs, not for downloaded
    // files.
    return (info.st_uid == ::getuid() || (rootToo && info.st_uid == 0)) && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

// Opens a regular file without following a link and reads it whole (at most `cap` bytes),
// checking its owner and mode on the open descriptor.
bool ReadOwnFile(const std::string& path, uint64_t cap, std::string& out, std::wstring& why)
{
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP. O_NONBLOCK keeps the
    // open from hanging on a pipe that has no writer; the regular-file test then turns the pipe
    // away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? L"文件是符号链接" : L"文件不存在";
        return false;
    }
    struct stat info {};
    // The tests run in order and the first failure sets `why`. The size is compared before
    // reading, so an oversized file is not loaded, and the cap goes to the read as well because
    // the file may grow after fstat.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        why = L"不是普通文件";
    else if (!(ok = OwnedAndClosed(info, false)))
        why = L"文件的所有者或权限不对";
    else if (!(ok = uint64_t(info.st_size) <= cap && vl::ReadAllFrom(fd, out, cap)))
        why = L"文件过大或无法读取";
    ::close(fd);
    return ok;
}

std::string Folder(const std::string& path)
{
    // "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::vector<unsigned char> BuiltInPublicKey()
{
    std::string raw;
    // Text that is not hex or has the wrong length counts as no key, and CheckSignedProgram
    // refuses an empty key before it looks at any file.
    if (!FromHex(VelmorUpdatePublicKeyHex(), raw) || raw.size() != kKeySize)
        return {};
    return std::vector<unsigned char>(raw.begin(), raw.end());
}

bool VerifySignature(const std::vector<unsigned char>& publicKey, const std::string& data,
    const std::string& signature)
{
    if (publicKey.size() != kKeySize || signature.size() != kSignatureSize)
        return false;
    return kxhelp::crypto::VerifyEd25519(
        std::string_view(reinterpret_cast<const char*>(publicKey.data()), publicKey.size()), signature, data);
}

int CompareVersions(const std::wstring& a, const std::wstring& b)
{
    auto parts = [](const std::wstring& text, std::vector<unsigned long>& out) {
        size_t at = 0;
        while (at <= text.size()) {
            const size_t dot = std::min(text.find(L'.', at), text.size());
            // A part has one to nine digits, so its value stays at or below 999999999 and fits an
            // unsigned long of 32 bits. The empty part also catches "", "1..2" and a trailing dot,
            // as the loop runs once more when `at` equals the length.
            if (dot == at || dot - at > 9)
                return false;
            unsigned long n = 0;
            for (size_t i = at; i < dot; ++i) {
                if (text[i] < L'0' || text[i] > L'9')
                    return false;
                n = n * 10 + unsigned(text[i] - L'0');
            }
            out.push_back(n);
            at = dot + 1;
        }
        return true;
    };
    std::vector<unsigned long> x, y;
    const bool xs = parts(a, x), ys = parts(b, y);
    // Two malformed texts compare as equal; a well-formed one is newer than a malformed one.
    if (!xs || !ys)
        return xs == ys ? 0 : xs ? 1 : -1;
    // Pads the shorter list with zeros, so "1.2" equals "1.2.0". The vectors then compare part by
    // part as numbers, which puts 10 after 9.
    x.resize(std::max(x.size(), y.size()));
    y.resize(x.size());
    return x < y ? -1 : x > y ? 1 : 0;
}

bool ParseManifest(const std::string& text, const std::vector<unsigned char>& key, tagManifest& out,
    std::wstring& why)
{
    static const char* const kNames[] = {"velmor-manifest", "role", "version", "size", "sha256", "signature"};
    std::vector<std::string> values;
    size_t at = 0, signedEnd = 0;
    // Takes the lines strictly in the order of kNames: each must start with its name and one space
    // and end in LF. A missing, extra or swapped line fails the prefix test.
    for (const char* name : kNames) {
        const size_t end = text.find('\n', at);
        const std::string prefix = std::string(name) + " ";
        if (end == std::string::npos || text.compare(at, prefix.size(), prefix) != 0) {
            why = L"清单格式不对";
            return false;
        }
        // Marks where the signature line begins; the signature covers the text up to this offset,
        // including the LF before it.
        if (std::strcmp(name, "signature") == 0)
            signedEnd = at;
        values.push_back(text.substr(at + prefix.size(), end - at - prefix.size()));
        at = end + 1;
    }
    std::string signature;
    // Nothing may follow the signature line, since such text would lie outside what was signed.
    // The values keep the order of kNames, so index 0 is the format number and 5 the signature.
    if (at != text.size() || values[0] != "1" || !FromHex(values[5], signature)
        || signature.size() != kSignatureSize) {
        why = L"清单格式不对";
        return false;
    }
    // Verified before role, version, size and digest are interpreted. `out` is filled at the very
    // end, so a refused manifest leaves it untouched.
    if (!VerifySignature(key, text.substr(0, signedEnd), signature)) {
        why = L"清单签名无效";
        return false;
    }
    std::string digest;
    char* sizeEnd = nullptr;
    const unsigned long long size = std::strtoull(values[3].c_str(), &sizeEnd, 10);
    // strtoull accepts a minus sign and wraps, reading "-1" as 18446744073709551615, hence the
    // explicit test. A number too large saturates to that same value and later fails the size
    // comparison.
    if (values[3].empty() || *sizeEnd || values[3][0] == '-' || !FromHex(values[4], digest) || digest.size() != 32) {
        why = L"清单格式不对";
        return false;
    }
    out.role = vl::Utf8ToWide(values[1]);
    out.version = vl::Utf8ToWide(values[2]);
    out.size = size;
    out.sha256 = values[4];
    return true;
}

bool IsNativeExecutable(const std::string& head)
{
    // Needs 20 bytes: the 16 identification bytes, then type and machine with two bytes each.
    if (head.size() < EI_NIDENT + 4 || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0)
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(head.data());
    const unsigned char wordClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (h[EI_CLASS] != wordClass || h[EI_DATA] != ELFDATA2LSB)
        return false;
    // Put together from single bytes, low byte first, which avoids an unaligned read. On x86-64
    // the machine bytes 3E 00 give 62. ET_DYN is accepted because position-independent executables
    // carry that type.
    const unsigned type = h[EI_NIDENT] | (h[EI_NIDENT + 1] << 8);
    const unsigned machine = h[EI_NIDENT + 2] | (h[EI_NIDENT + 3] << 8);
    return (type == ET_EXEC || type == ET_DYN) && machine == kMachine;
}

bool IsNativeExecutable(const std::wstring& path)
{
    const int fd = ::open(vl::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string head(EI_NIDENT + 4, '\0');
    // A file shorter than 20 bytes gives a short read and is refused.
    const bool read = ::read(fd, head.data(), head.size()) == ssize_t(head.size());
    ::close(fd);
    return read && IsNativeExecutable(head);
}

bool IsPrivateFolder(const std::wstring& folder, std::wstring& why)
{
    struct stat info {};
    // lstat looks at the entry itself, so a link to a folder is not taken for a folder.
    if (::lstat(vl::WideToUtf8(folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = L"目录不存在或是符号链接";
        return false;
    }
    if (!OwnedAndClosed(info, true)) {
        why = L"目录的所有者或权限不对";
        return false;
    }
    return true;
}

bool CheckSignedProgram(const std::wstring& path, eProgramRole role, std::wstring& why)
{
    return CheckSignedProgram(path, role, BuiltInPublicKey(), why);
}

bool CheckSignedProgram(const std::wstring& path, eProgramRole role, const std::vector<unsigned char>& key,
    std::wstring& why, std::string* bytes)
{
    if (key.empty()) {
        why = L"没有内置的签名公钥";
        return false;
    }
    // Without the digest plug-in nothing can be checked, so nothing passes.
    if (std::string error; !kxhelp::crypto::Available(&error)) {
        why = L"无法加载校验组件（" + vl::Utf8ToWide(error) + L"）";
        return false;
    }
    const std::string file = vl::WideToUtf8(path);
    // The folder comes first: whoever can write to it can swap the files in it, whatever the
    // files' own modes say.
    if (!IsPrivateFolder(vl::Utf8ToWide(Folder(file)), why))
        return false;
    std::string data, text;
    // Read once into memory; the format, size and digest tests below all use these bytes, not the
    // file again.
    if (!ReadOwnFile(file, kMaxProgramBytes, data, why))
        return false;
    if (!IsNativeExecutable(data)) {
        why = L"不是本机的可执行文件";
        return false;
    }
    std::wstring manifestWhy;
    tagManifest manifest;
    if (!ReadOwnFile(vl::WideToUtf8(ManifestPath(path)), kMaxManifestBytes, text, manifestWhy)) {
        why = L"没有清单文件（" + manifestWhy + L"）";
        return false;
    }
    if (!ParseManifest(text, key, manifest, why))
        return false;
    const wchar_t* wanted = role == eProgramRole::Updater ? L"updater" : L"installer";
    if (manifest.role != wanted) {
        why = L"清单的用途不符";
        return false;
    }
    // An equal version is refused too: with the client at 1.2.9, an updater marked 1.2.9 fails and
    // 1.2.10 passes. Installers skip this test.
    if (role == eProgramRole::Updater && CompareVersions(manifest.version, ProgramVersion()) <= 0) {
        why = L"清单的版本不比本程序新";
        return false;
    }
    if (manifest.size != data.size() || manifest.sha256 != Sha256Hex(data)) {
        why = L"文件与清单不符";
        return false;
    }
    // Handed over after the last test, so a failed check leaves the caller's string as it was.
    // `data` is not used after the move.
    if (bytes)
        *bytes = std::move(data);
    return true;
}

bool IsTrustedInstalledProgram(const std::wstring& path, std::wstring& why)
{
    struct stat info {};
    // stat follows links, unlike the test for downloads, so an installed program reached through a
    // link is judged by its target's owner and mode.
    if (::stat(vl::WideToUtf8(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = L"文件不存在";
        return false;
    }
    // A program installed for the whole system belongs to root.
    if (!OwnedAndClosed(info, true)) {
        why = L"文件的所有者或权限不对";
        return false;
    }
    return true;
}

ProgramStarter SetProgramStarter(ProgramStarter starter)
{
    std::lock_guard lock(g_starterLock);
    // After the swap `starter` holds the previous one, which the caller can pass back to restore
    // it. An empty starter brings back the real start.
    std::swap(starter, g_starter);
    return starter;
}

bool StartProgram(const std::wstring& path, const std::vector<std::wstring>& args)
{
    ProgramStarter starter;
    {
        // Copied under the lock and called outside it, so a starter may itself call
        // SetProgramStarter without deadlocking.
        std::lock_guard lock(g_starterLock);
        starter = g_starter;
    }
    if (starter)
        return starter(path, args);
    // The program's own path goes first, as argument zero.
    std::vector<std::wstring> argv {path};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = vl::StartProcess(argv);
    if (pid <= 0)
        return false;
    // Nobody waits for the program's result; a thread reaps it when it ends.
    std::thread([pid] { vl::WaitProcess(pid, INFINITE); }).detach();
    return true;
}

bool StartSignedProgram(const std::wstring& path, eProgramRole role, const std::vector<std::wstring>& args)
{
    std::wstring why;
    std::string bytes;
    if (!CheckSignedProgram(path, role, BuiltInPublicKey(), why, &bytes)) {
        AppLogWriteF(L"程序 %s 未通过校验（%s），不予运行", path.c_str(), why.c_str());
        // The type is read without following a link, so a link to a folder is still removed while
        // a real folder stays.
        struct stat info {};
        if (::lstat(vl::WideToUtf8(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            vl::DeleteFile(path);
        vl::DeleteFile(ManifestPath(path));
        return false;
    }
    // What runs is what was checked: a copy written from those bytes into a folder only this
    // user can enter, whatever happens to the downloaded file meanwhile.
    const std::string file = vl::WideToUtf8(path);
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700, so the string
    // must be writable. It sits beside the download, in the folder CheckSignedProgram has just
    // accepted: "/d/setup" runs as "/d/.run-XXXXXX/setup", with the X's filled in.
    std::string folder = Folder(file) + "/.run-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        AppLogWriteF(L"程序 %s 无法准备运行（%s）", path.c_str(), vl::Utf8ToWide(std::strerror(errno)).c_str());
        return false;
    }
    const std::string copy = folder + file.substr(file.find_last_of('/'));
    // O_EXCL insists on creating a new file, and mode 0700 gives the copy the execute bit it needs
    // to start.
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    bool written = fd >= 0 && vl::WriteAllTo(fd, bytes);
    // The result of close counts because some write errors show up only there. It is called even
    // after a failed write, so the descriptor does not leak.
    if (fd >= 0)
        written = ::close(fd) == 0 && written;
    // A program being started cannot be opened for writing; the copy's writer is closed.
    const bool started = written && StartProgram(vl::Utf8ToWide(copy), args);
    if (!written)
        AppLogWriteF(L"程序 %s 无法准备运行", path.c_str());
    // The started program keeps its own reference; the copy is not needed any more.
    ::unlink(copy.c_str());
    ::rmdir(folder.c_str());
    return started;
}

} // namespace update

} // namespace shell
