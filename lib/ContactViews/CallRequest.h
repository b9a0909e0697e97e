// The call request: the one record by which every view that offers to call a contact hands
// the call on to be dialled. A view fills a new record on the heap and posts it to its owner
// as the lParam of its notification; the owner hands it to the service layer's dial request
// and deletes it. It holds no pointers, so a byte copy copies it and a plain delete frees it.
#pragma once

#include "win/types.h"
#include "kxhelp/PhoneHelper.h"
#include "win/text_copy.h"

#include <cstring>
#include <string_view>

// One party of a call, in call order; also kept in arrays of its own by the memo requests.
struct tagCallMember {
    INT nOrgId;        // 0 for a contact of the personal address book
    INT nDepartmentId;
    INT nContactId;    // 0 when the number belongs to no contact
    INT nContactType;  // emContactType
    WCHAR TName[64];
    INT nHeadImage;    // left 0: the dial request derives the picture itself
    INT nSex;
    WCHAR TOrgName[64];    // empty: the dial request looks it up
    WCHAR TDepartment[64]; // empty: the dial request looks it up
    INT nPhoneType;        // emPHONE_DETAIL_TYPE of the number to dial
    WCHAR TCountryCode[16];
    WCHAR TAreaCode[16];
    WCHAR TPhoneNumber[64];
    WCHAR TExtention[16];
};

constexpr int kCallRequestMaxMembers = 5;

struct tagCallRequest {
    INT nRequestType = 0; // 0 one call to one party, 3 multi-party call
    INT nMemberCount = 0; // 0 to 5; only these members are read
    // Not touched by construction: writers clear the whole record first (ClearCallRequest).
    tagCallMember Members[kCallRequestMaxMembers];
};

constexpr INT kCallRequestSingle = 0;
constexpr INT kCallRequestMulti = 3;

// Zeroes the whole record: type 0, no members, every member all zero.
inline void ClearCallRequest(tagCallRequest& request)
{
    std::memset(static_cast<void*>(&request), 0, sizeof(request));
}

// The contact side of a call, as a view knows it from its contact row.
struct tagCallContact {
    INT nOrgId = 0;
    INT nDepartmentId = 0;
    INT nContactId = 0;
    INT nContactType = 0;
    INT nSex = 0;
    std::wstring_view name;
    std::wstring_view departmentName; // written only into the members of a multi-party call
};

// Fills one member with the contact's ids, sex and name and the four parts of the phone;
// the organisation name, the department name and the head image stay as they are.
VL_EXPORT void FillCallMember(tagCallMember& member, const tagCallContact& contact, const tagPhoneInfoNode& phone,
                              INT phoneType);

// A new single call (type 0, one member) to the chosen phone of a contact, as the search
// list dials: every id of the contact row and the phone's own type. Null when memory runs
// out; the caller posts nothing then.
VL_EXPORT tagCallRequest* NewContactCallRequest(const tagCallContact& contact, const tagPhoneInfoNode& phone);

// A new single call to the analysed number of a call record: org id, contact id, contact type
// and sex of the record, department id 0 and phone type 0. Null for a record whose number is
// empty (nothing is to be dialled) and when memory runs out.
VL_EXPORT tagCallRequest* NewRecordCallRequest(const tagCallContact& contact, const tagPhoneInfoNode& phone);

// Starts a multi-party call: cleared, type 3, no members.
inline void BeginGroupCallRequest(tagCallRequest& request)
{
    ClearCallRequest(request);
    request.nRequestType = kCallRequestMulti;
}

// Appends a member for a contact with its first number (department name included, phone type
// 0); false, with the record unchanged, once it holds five.
VL_EXPORT bool AppendGroupCallMember(tagCallRequest& request, const tagCallContact& contact,
                                     const tagPhoneInfoNode& firstPhone);

// What a group walk finds at one item.
enum class CallGroupItem {
    Skip,     // no data, or a contact without a number
    Contact,  // a contact: contact and phone were filled
    SubGroup, // a group whose items are walked where it stands
};

// Walks a group's items in tree order, each sub-group descended into where it stands, and
// appends one member per contact with a number until five are held. `children(item)` gives
// the items under an item in order; `look(item, contact, phone)` tells what the item is and,
// for a contact, fills its row and its first number (the texts must outlive the call).
template <class Item, class Children, class Look>
void AppendGroupCallMembers(tagCallRequest& request, const Item& group, Children&& children, Look&& look)
{
    for (const auto& item : children(group)) {
        if (request.nMemberCount >= kCallRequestMaxMembers)
            return;
        tagCallContact contact;
        tagPhoneInfoNode phone;
        switch (look(item, contact, phone)) {
        case CallGroupItem::Contact:
            AppendGroupCallMember(request, contact, phone);
            break;
        case CallGroupItem::SubGroup:
            AppendGroupCallMembers(request, item, children, look);
            break;
        case CallGroupItem::Skip:
            break;
        }
    }
}
