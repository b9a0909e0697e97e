// The HTML of the conversation views: the fragments the live view appends one at a time,
// the history page written as a whole, and what a click on a resend link sends. Message
// text goes through EscapeSMessageHtml; every other value (names, numbers, ids, moments,
// paths) through EscapeHtmlValue, and attributes carrying them are quoted.
#pragma once

#include "MessageRecords.h"

#include <list>
#include <memory>
#include <string>

namespace shell {

// "YYYY-MM-DD", "hh:mm:ss"; an invalid date prints -1 for each part.
std::wstring SMessageDateText(const CRecordDate& date);
std::wstring SMessageTimeText(const CRecordDate& date);

std::wstring SentFragment(const std::wstring& name, const std::wstring& dateTime, const std::wstring& content);
std::wstring ReceivedFragment(const std::wstring& name, const std::wstring& dateTime, const std::wstring& content);
std::wstring TimedNoticeFragment(const std::wstring& moment, const std::wstring& name, bool history = false);
std::wstring ForbiddenWordsFragment(bool history = false);
// The report of a failed record by its status: 1 no balance, 3 over the limit, 4 charging
// failed, 8 forbidden words, any other a failure with the resend link (the message id).
std::wstring ReportFragment(int status, const std::wstring& dateTime, const std::wstring& image,
    const std::wstring& number, const std::wstring& messageId, bool history = false);

// The live view's fragments of one record: a sent (with its timed notice) or received
// message. `contactName` "(空白)" names the conversation by the record's number.
std::wstring LiveMessageHtml(const tagSMessage& record, bool sent, const std::wstring& userName,
    const std::wstring& contactName);
// A delivery report of a sent record (empty for status 0).
std::wstring LiveReportHtml(const tagSMessage& record, const std::wstring& image);

struct SMessageHistoryPaths {
    std::wstring report, up, down;
};
// One page of stored records grouped by day.
std::wstring HistoryPageHtml(const std::list<tagSMessage>& records, const std::wstring& userName,
    const std::wstring& contactName, const SMessageHistoryPaths& paths);
std::wstring EmptyHistoryHtml();

// The record a resend link stands for: the stored record under a new id with status 0 and
// the current time; null when the target is no stored message id.
std::unique_ptr<tagSMessage> ResendFromLink(const std::wstring& target);

} // namespace shell
