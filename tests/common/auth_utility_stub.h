// Every method of the authentication utility interface answering E_NOTIMPL; stand-ins derive
// from it and override what a test looks at.
#pragma once
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "VLAuthUtilityLayer_i.h"
#include "com/atl.h"

#include <string>

// Gives code that talks to IVLAuthUtility something to call without a real sign-in behind it. The
// base answers calls with E_NOTIMPL and writes nothing to the out parameters, so a caller has to
// look at the HRESULT before it reads a result. SignedInUtility sits on top, adds the COM map and
// the reference count, and answers three of the getters from plain fields that a test fills in
// first. What it does not override still falls through to the base and fails.
class AuthUtilityStub : public IDispatchImpl<IVLAuthUtility> {
public:
    HRESULT GetIdentify(LONGLONG* pllOrgId) override { return E_NOTIMPL; }
    HRESULT GetUserId(LONGLONG* pllUserId) override { return E_NOTIMPL; }
    HRESULT GetOrgList(tagVLALayerOrgArray* pOrgArray) override { return E_NOTIMPL; }
    HRESULT GetOrgState(LONGLONG llOrgId, USHORT* puState) override { return E_NOTIMPL; }
    HRESULT GetUserDetail(LONGLONG llOrgId, tagVLALayerLADetail* pLADetail) override { return E_NOTIMPL; }
    HRESULT UpdateUserDetail(tagVLALayerLADetail* pLADetail, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetSeatPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override { return E_NOTIMPL; }
    HRESULT SwitchSeatPhone(LONGLONG llMainKeyId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT AddSeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT ModifySeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT DelSeatPhone(LONGLONG llMainKeyId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetOutPhoneList(LONGLONG llOrgId, tagVLALayerOutPhoneArray* pOutPhoneArray) override { return E_NOTIMPL; }
    HRESULT SwitchOutPhone(LONGLONG llMainKeyId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT SetHideOutPhone(UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetPhoneOPPermission(USHORT* pAnswerPhoneFlag, USHORT* pExclusivePhoneFlag) override { return E_NOTIMPL; }
    HRESULT ModifyPassword(BSTR sOldPassword, BSTR sNewPassword, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetOrgBalance(LONGLONG llOrgId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetConsumelimit(LONGLONG llOrgId, SHORT nConsumeType, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetAreaCode(BSTR* pstrAreaCode) override { return E_NOTIMPL; }
    HRESULT UpdateAreaCode(BSTR sAreaCode, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT UpdateUPSMRecvMobile(LONGLONG llOrgId, LONGLONG llSeatPhoneMainKeyId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT UpdateUPSMRecvStrategy(LONGLONG llOrgId, SHORT nSMessageRecveType, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT UpdateUserDetailAndConfigure(tagVLALayerUpdateUDetailAndConfigure* pRequest, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT SwtichIdentify(LONGLONG llOrgId, UINT uCookies) override { return E_NOTIMPL; }
    HRESULT GetOrgDetail(LONGLONG llOrgId, tagVLALayerOrgDetail* pOrgDetail) override { return E_NOTIMPL; }
    HRESULT GetUserPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override { return E_NOTIMPL; }
    HRESULT GetUserEmailList(LONGLONG llOrgId, tagVLALayerEmailArray* pEmailArray) override { return E_NOTIMPL; }
    HRESULT GetUserIMList(LONGLONG llOrgId, tagVLALayerIMArray* pIMArray) override { return E_NOTIMPL; }
    HRESULT GetUserQZID(BSTR* pstrQZID) override { return E_NOTIMPL; }
    HRESULT GetUserRegisteMobilePhone(BSTR* pstrMobilePhone) override { return E_NOTIMPL; }
    HRESULT GetUserRegisterEmail(BSTR* pstrEmail) override { return E_NOTIMPL; }
    HRESULT GetOrgUPSMRecvStrategy(LONGLONG llOrgId, USHORT* puStrategy) override { return E_NOTIMPL; }
    HRESULT GetOrgUPSMRecvMobile(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray) override { return E_NOTIMPL; }
    HRESULT GetBindSeatPhone(tagVLALayerPhoneNode* pBindSeatPhone) override { return E_NOTIMPL; }
    HRESULT GetBindOutPhone(tagVLALayerOutPhone* pBindOutPhone) override { return E_NOTIMPL; }
    HRESULT GetOrgSize(USHORT* pSize) override { return E_NOTIMPL; }
    HRESULT GetSeatPhoneById(LONGLONG llMainKeyId, tagVLALayerPhoneNode* pSeatPhone) override { return E_NOTIMPL; }
};

// A signed-in user with these ids, and the area code when one is given (empty: not known).
class SignedInUtility : public CComObjectRootEx<CComMultiThreadModel>, public AuthUtilityStub {
public:
    // IVLAuthUtility comes first because ATL answers a query for IUnknown from the first entry of
    // the map. IDispatch is reached through that same single base, so the plain entry is not
    // ambiguous here.
    BEGIN_COM_MAP(SignedInUtility)
        COM_INTERFACE_ENTRY(IVLAuthUtility)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    LONGLONG userId = 0;
    // The fields have no lock: CComMultiThreadModel covers the reference count, not this data. Set
    // them before another thread can call the object. An id left at 0 is still reported with S_OK,
    // so a caller sees a successful answer of 0 and not a failure.
    LONGLONG orgId = 0;
    std::wstring areaCode;

    // Needs a valid pointer, as the value is written without a check.
    HRESULT GetUserId(LONGLONG* p) override
    {
        *p = userId;
        return S_OK;
    }
    // Answers with the organisation's id and not the user's, matching the pllOrgId parameter of
    // the base method.
    HRESULT GetIdentify(LONGLONG* p) override
    {
        *p = orgId;
        return S_OK;
    }
    HRESULT GetAreaCode(BSTR* p) override
    {
        // With no area code the answer is the same as the base's, E_NOTIMPL with *p left
        // unwritten. Otherwise the caller gets a new BSTR that it owns and must release with
        // SysFreeString; L"0755" gives a string of four characters, and later changes to the field
        // do not reach it.
        if (areaCode.empty())
            return E_NOTIMPL;
        *p = SysAllocString(areaCode.c_str());
        return S_OK;
    }
};
