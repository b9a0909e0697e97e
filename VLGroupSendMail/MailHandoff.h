// The mail hand-off: the To and Cc recipients turned into "mailto:" texts of at most 80
// addresses each, and the default mail client that receives them.
//
// The builder is pure: it plans every text of one OK press at once, so the window can hand
// them over one by one on its timer. Addresses that come from contacts are outside input:
// a mailbox that is not an e-mail address is skipped, and the characters that would start
// another header or parameter in the client are percent-encoded, so a text never carries a
// header other than "cc". Ordinary addresses come out unchanged.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace gsm {

// One recipient row: its name and its mailbox.
struct MailRecipient {
    std::wstring name;
    std::wstring mailbox;
};

// Addresses of one header are separated by ",": the separator of mailto (RFC 6068) and the
// only one both Linux mail programs that receive xdg-email's hand-off split the To part at
// (Evolution's address parser stops at the first ";", Thunderbird's takes "," and ";").
// Foxmail under Wine reads its own Windows form.
enum class MailForm {
    Ordinary,  // "mailbox,"
    Foxmail,   // "name<mailbox>;\n"
};

constexpr int kMailAddressesPerText = 80;
constexpr int kMailTextsPerSend = 3;
constexpr unsigned kMailTextPauseMs = 3000;

struct MailText {
    std::wstring text;
    int addresses = 0;
};

struct MailPlan {
    // Every text in hand-off order; the last one is the one left over at the end of the
    // lists (none when there was no address at all).
    std::vector<MailText> texts;
    int splitCount = 0;  // texts handed over on the way, before the last one
    int skipped = 0;     // rows whose mailbox is not an e-mail address
    int TextCount() const { return int(texts.size()); }
};

// RFC 6068 escapes of the characters that end an address or start a header or parameter:
// % ? & # , space, CR and LF.
std::wstring EncodeMailtoPart(const std::wstring& text);

// A display name for the Foxmail form: without < > ; and line breaks, then escaped.
std::wstring CleanMailName(const std::wstring& name);

// Plans the texts of both lists in list order. Rows with an empty mailbox are left out
// without counting; rows whose mailbox is not an e-mail address are left out and counted.
MailPlan BuildMailTexts(const std::vector<MailRecipient>& to, const std::vector<MailRecipient>& cc, MailForm form);

// ---- The default mail client ---------------------------------------------------------------

// Runs a program (argument vector, no shell) and returns what it wrote to its standard
// output, waiting at most `timeoutMs`; empty when it cannot start, fails or takes longer.
std::string RunForOutput(const std::vector<std::wstring>& argv, int timeoutMs);

// The desktop entry of the default handler of mailto: addresses
// (`xdg-mime query default x-scheme-handler/mailto`), e.g. "thunderbird.desktop"; empty when
// there is none or the answer is not a plain desktop-file name.
std::string DefaultMailClientEntry();

// The Exec line of a desktop entry, looked up in the XDG data folders' applications/;
// empty when not found.
std::string DesktopEntryExec(const std::string& entry);

// True when the default mail client's desktop entry runs "Foxmail.exe" (Foxmail under
// Wine); case-sensitive, as the Windows registry check was. Runs xdg-mime (up to 2 s).
bool IsFoxmailClient();

// The default mail client's form, looked up once on a worker thread of its own. The
// window asks when the lookup starts and again when OK needs the answer.
class MailClientLookup {
public:
    using Probe = std::function<bool()>;
    // Where the lookups go (tests); IsFoxmailClient by default. Null puts it back.
    static void SetProbe(Probe probe);

    // Starts the lookup; `done` runs on the worker once the answer is in.
    void Start(std::function<void()> done);
    // The answer, when it is in.
    std::optional<MailForm> Form() const;

private:
    struct State {
        std::atomic<int> form {-1};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// ---- Handing a text to the desktop -----------------------------------------------------------

// How the window hands a text over. The real one is the window layer's mail hand-off
// (`xdg-email <text>`, one argument, no shell) and reads its exit status; tests put a
// recording stand-in first on PATH.
class MailShell {
public:
    virtual ~MailShell() = default;
    // A handle of the started hand-off, or -1 when nothing could be started.
    virtual pid_t Start(const std::wstring& text) = 0;
    // True once the hand-off ended, with its exit code; false while it still runs.
    virtual bool Ended(pid_t handle, int* exitCode) = 0;
    // Gives up watching a hand-off that still runs (the mail client keeps it open); the
    // process is reaped in the background.
    virtual void Forget(pid_t handle) = 0;
};

MailShell& DesktopMailShell();

} // namespace gsm
