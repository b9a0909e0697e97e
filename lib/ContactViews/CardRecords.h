// The records the card list boxes take from the account pages: one outgoing (display) number
// of an organisation, and the pages' display attributes.
#pragma once

#include "win/types.h"

// One outgoing number of an organisation, filled by the main program from the account's
// records. A new record is all zero.
struct tagOutPhoneInfoNode {
    LONG nType = 0; // 1 direct line, 2 trial number, 3 and 4 main number, 6 service main number
    LONGLONG llMainKeyId = 0;
    LONGLONG llUserId = 0;
    LONGLONG llOrgId = 0;
    LONGLONG llOwnServerId = 0;
    WCHAR TCountryCode[16] = {};
    WCHAR TAreaCode[16] = {};
    WCHAR TPhoneNumber[64] = {};
    WCHAR TShowNumber[64] = {}; // the number's display form
    SHORT nBind = 0;
    SHORT nStatus = 0;
};

// The card boxes keep a copy; nothing they do depends on it (the settings page passes 1 when
// the user belongs to no organisation).
struct tagLALBDisplyAttribute {
    LONG nAttribute = 0;
};
struct tagLACCDisplyAttribute {
    LONG nAttribute = 0;
};

// The text shown for a hidden outgoing number.
constexpr const wchar_t* kHiddenOutPhoneText = L"隐藏号码";
