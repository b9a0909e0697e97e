// The short-message texts shared by the controller, the conversations and the group window:
// message ids, send-failure texts, the escaping of message text for the HTML views, the
// dialable text of a phone, and which window holds the two short-message shortcuts.
#pragma once

#include "mfc/afx.h"

#include <mutex>
#include <string>

struct tagPhoneInfoNode;

namespace shell {

// A new message id: exactly 32 decimal digits, the local time with random digits mixed in.
// The digits come from one 64-bit generator seeded once from std::random_device, so ids
// made in the same millisecond by different threads do not repeat.
int MakeSMessageId(std::wstring& id);
std::wstring MakeSMessageId();

// The text of a send-failure code; empty for codes without one (0 among them).
std::wstring GetSMessageErrorText(int code);

// Message text for an HTML view: markup, blanks, line breaks and a fixed list of words
// turned into entities, each replacement over the whole text in a fixed order.
void EscapeSMessageHtml(std::wstring& text);
// Any other value put into a view (a name, a number, a time, the illegal words): '&' first,
// then '<', '>', '"' and '\''; safe inside text and inside a quoted attribute.
std::wstring EscapeHtmlValue(const std::wstring& text);

// Country code, area code, number and "," with the extension, each only when not empty.
std::wstring PhoneNodeToText(const tagPhoneInfoNode& phone);

// The shortcuts Alt+S (send) and Alt+C (close) belong to one short-message window at a
// time: the last one activated. Windows ask whether they hold them before acting.
class CSMessageHotKeys {
public:
    enum : int { eSend = 1001, eClose = 1003 };

    static CSMessageHotKeys& Instance();
    // 0 when the window already holds them; else they move to it and 1 is returned.
    int Register(HWND window);
    // The holder lets them go; another window's call leaves the holder as it is.
    int Unregister(HWND window);
    HWND Holder();

private:
    std::mutex m_lock;
    HWND m_holder = nullptr;
};

inline int RegisterSMessageHotKeys(HWND window)
{
    return CSMessageHotKeys::Instance().Register(window);
}
inline int UnregisterSMessageHotKeys(HWND window)
{
    return CSMessageHotKeys::Instance().Unregister(window);
}

} // namespace shell
