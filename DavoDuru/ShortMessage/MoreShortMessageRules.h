// The rules of the group short-message window that need no window: message units per
// recipient, the balance check of a send, the result text of a send while the window is
// open, the window title and the record panel's page count.
#pragma once

#include "GroupSend.h"

#include <string>
#include <vector>

namespace shell {

// Units one recipient costs for the input text; with the signature the user name is counted
// (the brackets are not) and the text measured with "[name]" appended.
int MoreSMessageUnits(const std::wstring& input, bool signature, const std::wstring& userName,
    const tagSMSBalanceInfo& limits);

// What the balance allows for r recipients of u units each.
struct MoreSMessageBalanceVerdict {
    enum Kind { All, Confirm, Refused, AskAgain } kind = Refused;
    int count = 0;           // recipients to send to (All: r; Confirm: k)
    std::wstring text;       // the refusal or the question
};
MoreSMessageBalanceVerdict CheckMoreSMessageBalance(const tagSMSBalanceInfo& balance, LONGLONG orgId, int recipients,
    int units);

// The illegal-word list as the open window shows it: bars become commas, every fifth comma a
// line break, a trailing comma dropped. `failed` gets the number of separators counted.
std::wstring FormatIllegalWords(const std::wstring& words, int* failed);

// "发送总数…" for a send's result in the open window; empty when more were submitted than the
// send had rows.
std::wstring MoreSMessageResultText(int submitted, int code, int rows, const std::wstring& illegalWords);

// "多人短信:…" from the recipients' names in list order.
std::wstring MoreSMessageTitle(const std::vector<std::wstring>& names);
std::wstring MoreSMessageHeader(int count);

// Record panel: 20 entries a page, count / 20 + 1 pages.
constexpr int kMoreSMessagePageSize = 20;
int MoreSMessagePageCount(int count);

// The local time as the views print it: "YYYY-MM-DD hh:mm:ss".
std::wstring MoreSMessageNowText();

// The record panel's date filter for the picked day: the day and the same year and month
// with the day number one higher ("YYYY-MM-DD"; no month roll-over, as the stored moments are
// compared with the bounds as text).
struct MoreSMessageDayBounds {
    std::wstring first, last;
};
MoreSMessageDayBounds MoreSMessageDayFilter(int year, int month, int day);

// The conversation view's height after the splitter under it was let go at `y` (client
// coordinates): `current` when y lies less than 50 pixels below the view's top or less than
// 50 above the input's bottom.
int MoreSMessageSplitHeight(int y, int clientTop, int viewTop, int inputBottom, int current);
// Whether `y` may carry the drag line (the same limits).
bool MoreSMessageSplitAllowed(int y, int viewTop, int inputBottom);

// The low-balance bar shows for a personal account whose balance is below 10 (thousandths).
bool MoreSMessageLowBalance(const tagSMSBalanceInfo& balance, LONGLONG orgId);

} // namespace shell
