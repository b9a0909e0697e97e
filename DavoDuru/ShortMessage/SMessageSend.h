// The send operation of a conversation, apart from its window: validation, signature, the
// count of message parts, the balance check, storing, handing over to the controller and
// showing the sent record. The window supplies what it shows through the callbacks.
#pragma once

#include "GroupSend.h"
#include "MessageRecords.h"

#include <atomic>
#include <functional>
#include <string>

namespace shell {

// Parts of a message: one part holds 140 ASCII characters, 70 when every character takes
// three UTF-8 bytes, 70 for mixed text; a longer text is cut in parts of 67.
int CountSMessageParts(const std::wstring& text, const tagSMSBalanceInfo& limits);

// The text with "[name]" appended unless it already ends with exactly that.
std::wstring SignSMessageText(const std::wstring& text, const std::wstring& userName);

enum class BalanceCheck { Pass, AskAgain, Refused };
// `identity` 0: the user's own account. `tip` gets the text to show on a refusal.
BalanceCheck CheckSMessageBalance(const tagSMSBalanceInfo& balance, LONG identity, int parts, std::wstring& tip);

class CSMessageSender {
public:
    struct Hooks {
        std::function<bool()> online;
        std::function<void(const std::wstring&)> tip;
        std::function<void()> askBalance;
        // The record is shown as sent (after the controller took it).
        std::function<void(const tagSMessage&)> showSent;
        std::function<std::wstring()> userName;
    };

    explicit CSMessageSender(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // 1 when the record was stored and handed over. A second request while one is under way
    // is dropped; only this operation clears the flag.
    int Send(tagSMessage record, const std::wstring& number, bool signature, LONG orgId, LONG identity,
        LONG toUserId, tagSMSBalanceInfo& balance);
    bool Sending() const { return m_sending.load(); }

private:
    Hooks m_hooks;
    std::atomic<bool> m_sending {false};
};

} // namespace shell
