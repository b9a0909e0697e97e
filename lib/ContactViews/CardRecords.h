// The records the card list boxes take from the account pages: one outgoing (display) number
// of an organisation, and the pages' display attributes.
#pragma once

#include "VLAuthUtilityLayer_i.h"
#include "win/types.h"

// The outgoing-number types the server hands out beyond the authentication layer's
// tagEVLALayerOutPhoneType: a further main number and the service main number, which the card
// lists label too, and a number that no list or menu shows.
enum emOutPhoneMoreType : LONG {
    eOutPhoneType_MoreMain = 4,
    eOutPhoneType_Unlisted = 5,
    eOutPhoneType_ServiceMain = 6,
};

// One outgoing number of an organisation, filled by the main program from the account's
// records. A new record is all zero.
struct tagOutPhoneInfoNode {
    // tagEVLALayerOutPhoneType or emOutPhoneMoreType: the card lists show 1 as the direct line,
    // 2 as the trial number, 3 and 4 as main numbers and 6 as the service main number.
    LONG nType = 0;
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
