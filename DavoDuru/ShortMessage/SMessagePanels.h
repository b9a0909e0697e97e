// The rules of the conversation window that do not need a window: the right panel's widths,
// the history's pages, which menu a history row gets, and the contact record a conversation
// opens with.
#pragma once

#include "MessageRecords.h"

#include <string>

namespace shell {

// The right-hand panel: the two cards, the history, or a thin strip.
enum : int {
    kSMPanelCards = 195,
    kSMPanelHistory = 390,
    kSMPanelCollapsed = 7,
};

struct SMessagePanelState {
    int width = kSMPanelCards;
    bool history = false; // the history was asked for last
};

// The history button (show true or false) and the panel toggle. Each gives the new state;
// the window grows or shrinks by the difference of the widths.
SMessagePanelState SMessagePanelHistory(SMessagePanelState state, bool show);
SMessagePanelState SMessagePanelToggle(SMessagePanelState state);

// Pages of the history hold 20 records.
constexpr int kSMHistoryPageSize = 20;
int SMessageHistoryPageCount(int count);
// The first row of page `page` (1-based) among `count` records; a page just past the last
// full one reaches one row back so that it is never empty.
int SMessageHistoryPageStart(int page, int count);
// Paging links: first and previous, next and last.
struct SMessagePagingLinks {
    bool back = false;
    bool forward = false;
};
SMessagePagingLinks SMessageHistoryLinks(int page, int count);

// A history element id stands for a stored message when it has the 32 characters of an id.
bool IsSMessageIdText(const std::wstring& id);

// The contact record of a conversation opened on `number` when no contact was found (or
// when one was): the owner, organisation and contact ids are set; a bare number (not a
// member or normal contact, contact id 100 or less, nothing found) becomes the record's only
// mobile phone; an empty name becomes "(空白)". `analysed` is the number as the phone parser
// reads it (empty when it could not), and becomes the conversation's number.
void PrepareSMessageContact(tagLinkManInfo& contact, bool found, LONG orgId, LONG contactId, INT contactType,
    const std::wstring& ownerUserId, std::wstring& number, const tagPhoneInfoNode& analysed);

// The send bar's moment check: "" when `moment` ("YYYY-MM-DD hh:mm:ss") is after `now` and
// before the same moment a year on, else the tip to show.
std::wstring CheckSMessageTimedSend(const CRecordDate& moment, const CRecordDate& now);

} // namespace shell
