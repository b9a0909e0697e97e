// What the telephony engine uses of the service manager's account service: the class
// VLAccountService and its interface IVLAccountService, declared in its full slot order so
// that the service manager can take the declaration over. The records of the other methods
// belong to the service manager and are only named here.
#pragma once

#include "com/com.h"

VL_DEFINE_GUID(CLSID_VLAccountService, "{208EF757-A9DF-4587-A25C-FFA0AE383B16}");

struct tagVLAC_ACCOUNT_SIMPLE_INFO;
struct tagVLAC_PERSON_CARD;
struct tagVLAC_ENTERPRISE_CARD;

// S_FALSE (1) means the value was not available.
struct IVLAccountService : IDispatch {
    virtual HRESULT SwitchIdentify(LONGLONG llOrgId, UINT ulCookies) = 0;
    virtual HRESULT GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* pInfo) = 0;
    virtual HRESULT GetPersonCard(tagVLAC_PERSON_CARD* pCard) = 0;
    virtual HRESULT GetEnterpriseCard(LONGLONG llOrgId, tagVLAC_ENTERPRISE_CARD* pCard) = 0;
    virtual HRESULT CheckOldPassWord(BSTR oldpassword, VARIANT_BOOL* bMatched) = 0;
    // The signed-in user's default area code as a new BSTR owned by the caller; S_FALSE
    // without a text when the authentication layer is not there.
    virtual HRESULT GetDefaultArea(BSTR* ppDefaultArea) = 0;
    virtual HRESULT GetAccAndPassword(BSTR* ppAccount, BSTR* ppPassword) = 0;
    virtual HRESULT EnCryption(BSTR sPlainText, BYTE enCrypType, BSTR* ppTextEnCryption) = 0;
};
VL_DEFINE_IID(IVLAccountService, "{0E41FE9F-6879-416A-BDF4-4AC39E40C84F}");
inline constexpr IID IID_IVLAccountService = __uuidof(IVLAccountService);
