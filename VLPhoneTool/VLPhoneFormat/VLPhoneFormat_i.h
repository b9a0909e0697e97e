// Type library VLPhoneFormatLib: the phone-number format server. Users include this
// header only.
#pragma once

#include "com/com.h"

VL_DEFINE_GUID(LIBID_VLPhoneFormatLib, "{E89725C1-8A00-4054-AB84-011D8FF5FE02}");
VL_DEFINE_GUID(CLSID_PhoneFormat, "{0A10F223-7967-4008-95C8-D30698D2BE11}");

// Where a number was entered. Only eFromXrcCallPhone changes the analysis.
enum emPHONE_NUMBER_SOURCE_TYPE : LONG {
    eInputFromTelPhoneDial = 0,
    eInputFromMoreManCall = 1,
    eInputFromSetupPersonCard = 2,
    eGetPhoneNumberFromScreen = 3,
    eAddLinkManOrModifyLinkMan = 4,
    eAddNewAnswerPhoneNumber = 5,
    eImportLinkMan = 6,
    eInputFromMoreMessage = 7,
    eFromXrcCallPhone = 8,
};

// What a number's text is built for. eToNormalShowBegin and eToNormalShowEnd only mark
// the range of display destinations and are refused.
enum emPHONE_NUMBER_SHOWDESTINATION_TYPE : LONG {
    eToDatabase = 0,
    eToNormalShowBegin = 1,
    eToOnlyOneTel = 2,
    eToMoreManTel = 3,
    eToTelrecords = 4,
    eToPersonCard = 5,
    eToEnterpriseCard = 6,
    eToSetupDlgPersonCard = 7,
    eToSetupDlgEnterpriseCard = 8,
    eToRightButtonMenu = 9,
    eToLinkManDataDlg = 10,
    eToSendMsgDlg = 11,
    eToPersonTree = 12,
    eToEnterpriseTree = 13,
    eToExportDlg = 14,
    eToFindLM = 15,
    eToNormalShowEnd = 16,
    eToXRCService = 17,
    eToPhoneStringResult = 18,
    eToPurePhoneStringResult = 19,
};

enum emPHONE_NUMBER_TYPE : LONG {
    eUnknowPhone = 0,
    eChineMobile = 1,
    eChinaFixPhone = 2,
    eServicePhone = 3,
    eForeignPhone = 4,
    eSpecialPhone = 5,
};

// The kind of a contact's phone.
enum emPHONE_DETAIL_TYPE : LONG {
    eSYSTEM_PType_MobilePhone = 0,
    eSYSTEM_PType_WorkPhone = 1,
    eSYSTEM_PType_FamilyPhone = 2,
    eSYSTEM_PType_OtherPhone = 3,
    eSYSTEM_PType_FaxPhone = 4,
    eSYSTEM_PType_Exclusive = 5,
    eSYSTEM_PType_SubPhone = 6,
    eSYSTEM_PType_MainPhone = 7,
};

// A number in parts. Texts the server writes come from CoTaskMemAlloc and belong to the
// caller, who frees each non-null one with CoTaskMemFree.
struct VLPhoneInfo {
    LONG nPhoneType = 0;      // emPHONE_NUMBER_TYPE from AnalyzePhone; emPHONE_DETAIL_TYPE for GetPhoneShowNumber
    LPWSTR pCountryCode = nullptr;
    LPWSTR pAreacode = nullptr;
    LPWSTR pPhoneNumber = nullptr;
    LPWSTR pExtention = nullptr;
};

// Methods answer S_OK, or S_FALSE for a refusal.
struct IPhoneFormat : IDispatch {
    virtual HRESULT AnalyzePhone(BSTR pPhoneNumber, BSTR pDefaultAreaCode,
        emPHONE_NUMBER_SOURCE_TYPE ePhoneSourceType, VLPhoneInfo* pPhoneItem) = 0;
    virtual HRESULT GetPhoneShowNumber(VLPhoneInfo* pPhoneItem,
        emPHONE_NUMBER_SHOWDESTINATION_TYPE ePhoneShowDestinationType, LPWSTR* ppPhoneShowNumber) = 0;
    virtual HRESULT GetPhoneType(VLPhoneInfo* pPhoneItem, emPHONE_NUMBER_TYPE* penumPhoneType) = 0;
    virtual HRESULT CmpPhone(VLPhoneInfo* pPhoneItem1, VLPhoneInfo* pPhoneItem2, VARIANT_BOOL* bvarSame) = 0;
    virtual HRESULT PhoneTypeStringChange(VARIANT_BOOL varIsChangeToType, emPHONE_DETAIL_TYPE* pePhoneType,
        BSTR* pbstrPhoneTypeText) = 0;
};
VL_DEFINE_IID(IPhoneFormat, "{D3ACACBC-98F9-475A-853B-E588E4821571}");
inline constexpr IID IID_IPhoneFormat = __uuidof(IPhoneFormat);
