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
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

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

// Copies `program` to `to` and writes its signature beside it (`to` + ".sig").
inline void PlaceSigned(const std::filesystem::path& program, const std::filesystem::path& to)
{
    const std::string bytes = ReadFile(program);
    WriteFile(to, bytes);
    WriteFile(to.string() + ".sig", Sign(bytes));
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
};

// Records program starts in place of running them.
class StartRecorder {
public:
    StartRecorder()
    {
        m_previous = update::SetProgramStarter([this](const std::wstring& path, const std::vector<std::wstring>& args) {
            std::lock_guard lock(m_lock);
            started.push_back({path, args});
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
