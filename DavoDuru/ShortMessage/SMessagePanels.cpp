/*
 * Works out, without a window, the panel width, the history paging, the contact record of a
 * conversation and whether a timed send is allowed. Nothing is kept between calls: panel state
 * goes in by value and comes back changed, while PrepareSMessageContact writes into the contact
 * and number it is given.
 */
#include "SMessagePanels.h"

namespace shell {

SMessagePanelState SMessagePanelHistory(SMessagePanelState state, bool show)
{
    state.history = show;
    state.width = show ? kSMPanelHistory : kSMPanelCards;
    return state;
}

// Collapsing leaves the history flag alone, so the next toggle can restore the width: 390 goes to
// 7 and back to 390.
SMessagePanelState SMessagePanelToggle(SMessagePanelState state)
{
    if (state.width != kSMPanelCollapsed)
        state.width = kSMPanelCollapsed;
    else
        state.width = state.history ? kSMPanelHistory : kSMPanelCards;
    return state;
}

int SMessageHistoryPageCount(int count)
{
    return count <= 0 ? 0 : (count + kSMHistoryPageSize - 1) / kSMHistoryPageSize;
}

int SMessageHistoryPageStart(int page, int count)
{
    int start = kSMHistoryPageSize * page - kSMHistoryPageSize;
    // With 20 records, page 2 would start at row 20, one past the last row, so it starts at 19.
    if (start > 0 && count == start)
        --start;
    return start < 0 ? 0 : start;
}

SMessagePagingLinks SMessageHistoryLinks(int page, int count)
{
    int pages = count / kSMHistoryPageSize;
    // 21 records give 1 full page plus 1, so 2; exactly 20 stay at 1 and get no forward link.
    if (count > kSMHistoryPageSize && count % kSMHistoryPageSize != 0)
        ++pages;
    SMessagePagingLinks links;
    links.back = page != 1 && pages != 1;
    links.forward = page < pages && pages > 1;
    return links;
}

bool IsSMessageIdText(const std::wstring& id)
{
    return id.size() == 32;
}

void PrepareSMessageContact(tagLinkManInfo& contact, bool found, LONG orgId, LONG contactId, INT contactType,
    const std::wstring& ownerUserId, std::wstring& number, const tagPhoneInfoNode& analysed)
{
    contact.strOwnerUserId = ownerUserId;
    contact.lOrgServerId = orgId;
    contact.lLMServerId = contactId;
    contact.strCurrentPhone = number;
    if (contactType != eContactType_Register && contactType != eContactType_Normal && contactId <= 100 && !found) {
        // The parsed number must replace the caller's number first, because the fields filled
        // below copy it.
        if (!analysed.strPhoneNumber.empty())
            number = analysed.strPhoneNumber;
        contact.strCurrentPhone = number;
        if (contact.strMobileShow.empty())
            contact.strMobileShow = number;
        tagPhoneInfoNode phone = analysed;
        phone.nPhoneType = eSYSTEM_PType_MobilePhone;
        phone.strPhoneNumber = phone.strPhoneNumber.empty() ? number : phone.strPhoneNumber;
        phone.strPhoneFullDescription = number;
        phone.strPhoneFullDescriptionWithoutFlag = number;
        contact.Phones.push_back(phone);
    }
    if (contact.strName.empty())
        contact.strName = L"(空白)";
}

std::wstring CheckSMessageTimedSend(const CRecordDate& moment, const CRecordDate& now)
{
    std::wstring at = moment.Format();
    std::wstring current = now.Format();
    if (at.empty() || current.size() < 4)
        return L"您不能设置已经过去的时间，请重新设置！";
    // The same moment a year on; a date that does not exist then (29 February) sets no limit.
    CRecordDate limit = CRecordDate::Parse(std::to_wstring(std::stoi(current.substr(0, 4)) + 1) + current.substr(4));
    // Text order equals time order here because the fields run from year to second at fixed width.
    // A moment exactly one year ahead is already refused.
    if (limit.GetStatus() == CRecordDate::Valid && !(at < limit.Format()))
        return L"您不能设置超过一年的时间，请重新设置！";
    if (!(at > current))
        return L"您不能设置已经过去的时间，请重新设置！";
    return {};
}

} // namespace shell
