#include "SignedProgram.h"

#include "../AppLog.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/process.h"

#include <openssl/evp.h>

#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef VELMOR_UPDATE_PUBLIC_KEY
#define VELMOR_UPDATE_PUBLIC_KEY ""
#endif

namespace update {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kSignatureSize = 64;

std::mutex g_starterLock;
ProgramStarter g_starter;

bool ReadWhole(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#else
constexpr unsigned kMachine = EM_NONE;
#endif

} // namespace

std::vector<unsigned char> BuiltInPublicKey()
{
    const std::string hex = VELMOR_UPDATE_PUBLIC_KEY;
    std::vector<unsigned char> key;
    if (hex.size() != kKeySize * 2)
        return key;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1)
            return {};
        key.push_back(static_cast<unsigned char>(value));
    }
    return key;
}

bool VerifySignature(const std::vector<unsigned char>& publicKey, const std::string& data,
    const std::string& signature)
{
    if (publicKey.size() != kKeySize || signature.size() != kSignatureSize)
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size());
    if (!key)
        return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
               reinterpret_cast<const unsigned char*>(data.data()), data.size())
            == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

bool IsNativeExecutable(const std::wstring& path)
{
    std::ifstream in(vl::WideToUtf8(path), std::ios::binary);
    unsigned char head[EI_NIDENT + 4] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof(head)))
        return false;
    if (std::memcmp(head, ELFMAG, SELFMAG) != 0)
        return false;
    const unsigned char wordClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (head[EI_CLASS] != wordClass || head[EI_DATA] != ELFDATA2LSB)
        return false;
    const unsigned type = head[EI_NIDENT] | (head[EI_NIDENT + 1] << 8);
    const unsigned machine = head[EI_NIDENT + 2] | (head[EI_NIDENT + 3] << 8);
    return (type == ET_EXEC || type == ET_DYN) && machine == kMachine;
}

bool CheckSignedProgram(const std::wstring& path, std::wstring& why)
{
    return CheckSignedProgram(path, BuiltInPublicKey(), why);
}

bool CheckSignedProgram(const std::wstring& path, const std::vector<unsigned char>& key, std::wstring& why)
{
    if (key.empty()) {
        why = L"没有内置的签名公钥";
        return false;
    }
    const std::string file = vl::WideToUtf8(path);
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = L"文件不存在";
        return false;
    }
    if (info.st_uid != ::getuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        why = L"文件的所有者或权限不对";
        return false;
    }
    if (!IsNativeExecutable(path)) {
        why = L"不是本机的可执行文件";
        return false;
    }
    std::string data, signature;
    if (!ReadWhole(file + ".sig", signature)) {
        why = L"没有签名文件";
        return false;
    }
    if (!ReadWhole(file, data) || !VerifySignature(key, data, signature)) {
        why = L"签名无效";
        return false;
    }
    return true;
}

bool IsTrustedInstalledProgram(const std::wstring& path, std::wstring& why)
{
    struct stat info {};
    if (::stat(vl::WideToUtf8(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = L"文件不存在";
        return false;
    }
    if (info.st_uid != ::getuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        why = L"文件的所有者或权限不对";
        return false;
    }
    return true;
}

ProgramStarter SetProgramStarter(ProgramStarter starter)
{
    std::lock_guard lock(g_starterLock);
    std::swap(starter, g_starter);
    return starter;
}

bool StartProgram(const std::wstring& path, const std::vector<std::wstring>& args)
{
    ProgramStarter starter;
    {
        std::lock_guard lock(g_starterLock);
        starter = g_starter;
    }
    if (starter)
        return starter(path, args);
    std::vector<std::wstring> argv {path};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = vl::StartProcess(argv);
    if (pid <= 0)
        return false;
    // Nobody waits for the program's result; a thread reaps it when it ends.
    std::thread([pid] { vl::WaitProcess(pid, INFINITE); }).detach();
    return true;
}

bool StartSignedProgram(const std::wstring& path, const std::vector<std::wstring>& args)
{
    std::wstring why;
    if (!CheckSignedProgram(path, why)) {
        AppLogWriteF(L"程序 %s 未通过校验（%s），不予运行", path.c_str(), why.c_str());
        if (vl::FileExists(path) && !vl::IsDirectory(path))
            vl::DeleteFile(path);
        vl::DeleteFile(path + L".sig");
        return false;
    }
    if (::chmod(vl::WideToUtf8(path).c_str(), 0700) != 0) {
        AppLogWriteF(L"程序 %s 无法设为可执行", path.c_str());
        return false;
    }
    return StartProgram(path, args);
}

} // namespace update
