// Helpers of the update tests: a scratch folder, signing with the service double's test key,
// a recorder of started programs, and shell hooks whose window timers run a hundred times
// faster than asked, so a 5 s wait takes 50 ms.
#pragma once

#include "ShellHooks.h"
#include "Update/SignedProgram.h"

#include "win/codepage.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace shell;

namespace updtest {

inline std::filesystem::path ScratchFolder()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmor-update-XXXXXX").string();
    return std::filesystem::path(mkdtemp(tmpl.data()));
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string SourceDir()
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    return src ? src : ".";
}

// The detached signature of `data` under the double's test key.
inline std::string Sign(const std::string& data)
{
    FILE* f = std::fopen((SourceDir() + "/testing/update_key/private.pem").c_str(), "r");
    if (!f)
        return {};
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    std::string signature(64, '\0');
    size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = key && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
               reinterpret_cast<const unsigned char*>(data.data()), data.size())
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok ? signature : std::string();
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// A manifest as the update server signs one, for tests without the web double.
inline std::string Manifest(const std::string& bytes, const std::string& role = "updater",
    const std::string& version = "99.0.0")
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    const std::string body = "velmor-manifest 1\nrole " + role + "\nversion " + version + "\nsize "
        + std::to_string(bytes.size()) + "\nsha256 " + Hex(std::string(reinterpret_cast<char*>(digest), length)) + "\n";
    return body + "signature " + Hex(Sign(body)) + "\n";
}

// Copies `program` to `to` (0600) and writes its manifest beside it.
inline void PlaceSigned(const std::filesystem::path& program, const std::filesystem::path& to,
    const std::string& role = "updater", const std::string& version = "99.0.0")
{
    const std::string bytes = ReadFile(program);
    WriteFile(to, bytes);
    ::chmod(to.c_str(), 0600);
    WriteFile(to.string() + ".manifest", Manifest(bytes, role, version));
}

// A small native program to stand for a downloaded one: the fake updater.
inline std::filesystem::path FakeUpdater()
{
#ifdef FAKE_UPDATER
    return FAKE_UPDATER;
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

struct StartedProgram {
    std::wstring path;
    std::vector<std::wstring> args;
    std::string bytes; // the started file's contents at the start
};

// Records program starts in place of running them.
class StartRecorder {
public:
    StartRecorder()
    {
        m_previous = update::SetProgramStarter([this](const std::wstring& path, const std::vector<std::wstring>& args) {
            std::lock_guard lock(m_lock);
            if (onStart)
                onStart(path);
            started.push_back({path, args, ReadFile(vl::WideToUtf8(path))});
            return true;
        });
    }
    ~StartRecorder() { update::SetProgramStarter(m_previous); }
    size_t Count()
    {
        std::lock_guard lock(m_lock);
        return started.size();
    }
    std::vector<StartedProgram> started;
    // Runs at each start, before the started file is read.
    std::function<void(const std::wstring&)> onStart;

private:
    std::mutex m_lock;
    update::ProgramStarter m_previous;
};

// Window timers at a hundredth of their period, with what was asked kept.
class FastTimers : public ITimerHost {
public:
    void SetTimer(HWND owner, UINT_PTR id, UINT ms) override
    {
        asked[id] = ms;
        ++starts[id];
        ::SetTimer(owner, id, std::max<UINT>(ms / 100, 10), nullptr);
    }
    void KillTimer(HWND owner, UINT_PTR id) override
    {
        asked.erase(id);
        ::KillTimer(owner, id);
    }
    std::map<UINT_PTR, UINT> asked;
    std::map<UINT_PTR, int> starts;
};

class RecordingTray : public ITrayNotices {
public:
    void ShowBalloon(const std::wstring& text, UINT ms, DWORD icon) override { balloons.push_back(text); }
    std::vector<std::wstring> balloons;
};

class AnsweringPrompts : public IPrompts {
public:
    int MessageBox(const std::wstring& text, UINT type) override
    {
        asked.push_back({text, type});
        return answer;
    }
    std::vector<std::pair<std::wstring, UINT>> asked;
    int answer = IDOK;
};

} // namespace updtest
