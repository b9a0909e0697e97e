/*
 * Turns recipient rows into mailto texts, finds out which form the default mail client reads, and
 * starts and watches the process that takes a text. BuildMailTexts runs one Planner over To and
 * then Cc, so one text can hold the end of the first list and the start of the second.
 * MailClientLookup supplies the form: a detached worker asks xdg-mime for the desktop entry, reads
 * its Exec line and stores the result in a shared atomic. When no entry or Exec line is found, the
 * ordinary form is used.
 */
#include "MailHandoff.h"

#include "kxhelp/ContactOPT.h"
#include "mfc/afx.h"
#include "win/codepage.h"
#include "win/kernel.h"
#include "win/percent.h"
#include "win/process.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace gsm {

// The percent sign is escaped too, so text that already looks escaped decodes back to what was
// typed: "a%41" becomes "a%2541", and "a?b" becomes "a%3Fb".
std::wstring EncodeMailtoPart(const std::wstring& text)
{
    return vl::PercentEncodeUtf8(text, vl::PercentKeep::AllBut("%?&#, \r\n"));
}

// Angle brackets and semicolons delimit the Foxmail form and are not in the escape set, so they
// have to be dropped: "Li; <A>" becomes "Li A" and then "Li%20A".
std::wstring CleanMailName(const std::wstring& name)
{
    std::wstring kept;
    for (wchar_t c : name) {
        if (c == L'<' || c == L'>' || c == L';' || c == L'\r' || c == L'\n')
            continue;
        kept += c;
    }
    return EncodeMailtoPart(kept);
}

namespace {

// For the Foxmail ending only the semicolon is removed and the line feed stays. Text without a
// trailing separator is left alone, so a second call does no harm.
void TrimLastSeparator(std::wstring& text)
{
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L";\n") == 0)
        text.erase(text.size() - 2, 1);
    else if (!text.empty() && (text.back() == L';' || text.back() == L','))
        text.pop_back();
}

std::wstring AddressForm(const MailRecipient& r, MailForm form)
{
    const std::wstring box = EncodeMailtoPart(r.mailbox);
    if (form == MailForm::Foxmail)
        return CleanMailName(r.name) + L"<" + box + L">;\n";
    return box + L",";
}

// The text, its address count and the Cc flag live across both AddList calls, so To must be added
// before Cc, and Finish must come last to store the remaining text.
class Planner {
public:
    Planner(MailPlan& plan, MailForm form) : m_plan(plan), m_form(form) {}

    // Appends the rows of one list; `cc` selects the Cc list's beginnings.
    void AddList(const std::vector<MailRecipient>& rows, bool cc)
    {
        bool first = true;
        for (const MailRecipient& r : rows) {
            if (r.mailbox.empty())
                continue;
            if (!CEmailOPT::IsEmail(r.mailbox)) {
                ++m_plan.skipped;
                continue;
            }
            // Checked only once another valid address is waiting, so 80 addresses give one text
            // and no split, while 81 To rows and 2 Cc rows give a text of 80 and one of 3. The new
            // text already carries its opening, so the flags are set to keep it from being written
            // twice.
            if (m_count >= kMailAddressesPerText) {
                ++m_plan.splitCount;
                m_plan.texts.push_back({m_text, m_count});
                m_text = cc ? L"mailto:?cc=" : L"mailto:";
                m_ccBegun = cc;
                m_count = 0;
                first = false;
            }
            if (!cc && first)
                m_text += L"mailto:";
            if (cc && !m_ccBegun) {
                m_text += m_text.empty() ? L"mailto:?cc=" : L"?cc=";
                m_ccBegun = true;
            }
            first = false;
            m_text += AddressForm(r, m_form);
            ++m_count;
        }
        TrimLastSeparator(m_text);
    }

    void Finish()
    {
        if (!m_text.empty())
            m_plan.texts.push_back({m_text, m_count});
    }

private:
    MailPlan& m_plan;
    MailForm m_form;
    std::wstring m_text;
    int m_count = 0;
    bool m_ccBegun = false;
};

} // namespace

MailPlan BuildMailTexts(const std::vector<MailRecipient>& to, const std::vector<MailRecipient>& cc, MailForm form)
{
    MailPlan plan;
    Planner planner(plan, form);
    planner.AddList(to, false);
    planner.AddList(cc, true);
    planner.Finish();
    return plan;
}

// ---- The default mail client -----------------------------------------------------------------

std::string RunForOutput(const std::vector<std::wstring>& argv, int timeoutMs)
{
    if (argv.empty())
        return {};
    int fds[2];
    // Close-on-exec keeps both pipe ends out of other programs started meanwhile; the child gets
    // only the duplicate made on its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::vector<std::string> args;
    for (const auto& a : argv)
        args.push_back(vl::WideToUtf8(a));
    // These pointers refer into the strings of args, which must not change until the spawn is
    // done.
    std::vector<char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or read would never report the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {};
    }
    std::string out;
    // A fixed deadline, so neither an interrupted poll nor output arriving in small pieces extends
    // the total reading time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p {fds[0], POLLIN, 0};
        const int n = poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            timedOut = n == 0;
            break;
        }
        char buf[512];
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0)
            break;
        out.append(buf, size_t(got));
        // Bounds the memory used; with the 512-byte buffer at most 4608 bytes are kept.
        if (out.size() > 4096)
            break;
    }
    close(fds[0]);
    // Without the kill, the wait below would last as long as the program does. The wait itself is
    // needed to leave no zombie behind.
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return out;
}

std::string DefaultMailClientEntry()
{
    std::string out = RunForOutput({L"xdg-mime", L"query", L"default", L"x-scheme-handler/mailto"}, 2000);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    // Only a plain desktop-file name: it becomes part of a path below.
    static const std::string kSuffix = ".desktop";
    if (out.size() <= kSuffix.size() || out.compare(out.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
        out[0] == '.')
        return {};
    // A slash fails this test, so the name cannot lead out of the applications folder.
    for (char c : out) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return {};
    }
    return out;
}

// The user's own data folder is searched before the system ones. The first file that opens
// decides, even when it has no Exec line and the result is empty.
std::string DesktopEntryExec(const std::string& entry)
{
    std::vector<std::string> dirs;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        dirs.push_back(dataHome);
    else if (home && *home)
        dirs.push_back(std::string(home) + "/.local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t colon = list.find(':', start);
        const std::string d = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!d.empty())
            dirs.push_back(d);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    for (const std::string& d : dirs) {
        std::ifstream in(d + "/applications/" + entry);
        if (!in)
            continue;
        std::string line;
        bool mainGroup = false;
        while (std::getline(in, line)) {
            // Other groups, such as desktop actions, may have Exec lines of their own; only the
            // one in the main group counts.
            if (!line.empty() && line[0] == '[')
                mainGroup = line.rfind("[Desktop Entry]", 0) == 0;
            else if (mainGroup && line.rfind("Exec=", 0) == 0)
                return line.substr(5);
        }
        return {};
    }
    return {};
}

bool IsFoxmailClient()
{
    const std::string entry = DefaultMailClientEntry();
    if (entry.empty())
        return false;
    return DesktopEntryExec(entry).find("Foxmail.exe") != std::string::npos;
}

namespace {

// Guards g_probe, which SetProbe may replace while a lookup starts.
std::mutex g_probeLock;
MailClientLookup::Probe g_probe;

} // namespace

void MailClientLookup::SetProbe(Probe probe)
{
    std::lock_guard<std::mutex> g(g_probeLock);
    g_probe = std::move(probe);
}

// The probe is copied under the lock and run outside it, so a slow lookup does not block SetProbe.
// The form is stored before done runs, so whoever done notifies finds the answer in Form.
void MailClientLookup::Start(std::function<void()> done)
{
    Probe probe;
    {
        std::lock_guard<std::mutex> g(g_probeLock);
        probe = g_probe ? g_probe : Probe(IsFoxmailClient);
    }
    // The worker holds the state, not the window: a window closed meanwhile loses nothing.
    std::thread([state = m_state, probe = std::move(probe), done = std::move(done)] {
        state->form = int(probe() ? MailForm::Foxmail : MailForm::Ordinary);
        if (done)
            done();
    }).detach();
}

// The state starts at -1, which means no answer yet; the enum values are 0 and 1.
std::optional<MailForm> MailClientLookup::Form() const
{
    const int form = m_state->form.load();
    if (form < 0)
        return std::nullopt;
    return MailForm(form);
}

// ---- Handing a text to the desktop -----------------------------------------------------------

namespace {

class XdgEmailShell : public MailShell {
public:
    pid_t Start(const std::wstring& text) override { return vl::mfc::StartMail(text); }
    // The zero timeout makes this a check that does not block, fit for timer steps. A wait that
    // fails counts as ended with exit code -1, so the caller does not poll forever.
    bool Ended(pid_t handle, int* exitCode) override
    {
        int code = 0;
        const DWORD r = vl::WaitProcess(handle, 0, &code);
        if (r == WAIT_TIMEOUT)
            return false;
        if (exitCode)
            *exitCode = r == WAIT_OBJECT_0 ? code : -1;
        return true;
    }
    void Forget(pid_t handle) override
    {
        std::thread([handle] { vl::WaitProcess(handle, INFINITE); }).detach();
    }
};

} // namespace

MailShell& DesktopMailShell()
{
    // Allocated once and never deleted, so the reference stays valid even during program exit.
    static auto* shell = new XdgEmailShell();
    return *shell;
}

} // namespace gsm
