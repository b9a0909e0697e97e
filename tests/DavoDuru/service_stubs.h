// Service objects whose every method answers E_NOTIMPL: a test derives from one and
// scripts only the methods its case needs.
#pragma once

#include "DataBase_i.h"
#include "VLAuthUtilityLayer_i.h"
#include "VLServiceM_i.h"
#include "VLContactAppCom_i.h"

#include "com/atl.h"
#include "common/auth_utility_stub.h"
#include "common/contact_service_stub.h"
#include "common/fake_account_service.h"
#include "common/fake_contact.h"

#include <cwchar>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace svctest {

// A scripted object with one reference, the caller's to release.
template <class T>
T* Make()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::CreateInstance(&p);
    p->AddRef();
    return p;
}

class StubContactService : public CComObjectRootEx<CComMultiThreadModel>, public ContactServiceStub {
public:
    BEGIN_COM_MAP(StubContactService)
        COM_INTERFACE_ENTRY(IVLContactService)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// The service layer's contacts answer their ids, name, sex and kind from the start.
class FakeContact : public vltest::FakeContact {
public:
    FakeContact()
    {
        org = group = id = mapUser = 0;
        name = L"";
        sex = 0;
        type = emContactType {};
    }
};

class StubTelephoneService : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVLTelephoneService> {
public:
    BEGIN_COM_MAP(StubTelephoneService)
        COM_INTERFACE_ENTRY(IVLTelephoneService)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT MakeTelephoneCall(VARIANT* pPhone, LONG* plResult) override { return E_NOTIMPL; }
    HRESULT IsExistLineUsed(LONG* pnUsed, LONG* pbUsed) override { return E_NOTIMPL; }
    HRESULT GetMaxCallDur(BSTR pstrCallPhoneNo, BSTR pstrCalledPhoneNo, BSTR pstrDisplayPhoneNo, ULONG lCookie) override { return E_NOTIMPL; }
    HRESULT GetMaxCallDur2(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone, VLSV_PHONE_INFO* disphone, ULONG lCookies) override { return E_NOTIMPL; }
    HRESULT QueryPhoneMoney(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR pstrDisplayPhoneNo, ULONG lCookies) override { return E_NOTIMPL; }
    HRESULT QueryPhoneMoney2(VLSV_PHONE_INFO* callphone, VLSV_PHONE_INFO* calledphone, VLSV_PHONE_INFO* disphone, ULONG lCookies) override { return E_NOTIMPL; }
    HRESULT GetEngineState(SHORT* lState) override { return E_NOTIMPL; }
};

using StubAccountService = vltest::FakeAccountService;

class StubMsgService : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IVLMsgService> {
public:
    BEGIN_COM_MAP(StubMsgService)
        COM_INTERFACE_ENTRY(IVLMsgService)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT SendShortMessage(tagVLMSG_SEND_SM* pSendSMPacket, ULONG lCookie) override { return E_NOTIMPL; }
    HRESULT GetShortMessageMaxLength(USHORT* puSingleSmsMaxLength, USHORT* puEnglishSmsMaxLength, USHORT* puEnAndChSmsMaxLength, USHORT* puLongSmsMaxLength) override { return E_NOTIMPL; }
    HRESULT QueryShortMsgMoney(ULONG ulCookies) override { return E_NOTIMPL; }
    HRESULT SendGroupShortMessage(tagVLMSG_SEND_SM* pSendSMPacket, ULONG lCookie) override { return E_NOTIMPL; }
};

class StubAuthUtility : public CComObjectRootEx<CComMultiThreadModel>, public AuthUtilityStub {
public:
    BEGIN_COM_MAP(StubAuthUtility)
        COM_INTERFACE_ENTRY(IVLAuthUtility)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

};

// An outgoing number as the layer lists it.
inline tagVLALayerOutPhone OutPhone(LONGLONG key, int kind, const wchar_t* number, bool bound = false)
{
    tagVLALayerOutPhone p {};
    p.llMainKeyId = key;
    p.eType = tagEVLALayerOutPhoneType(kind);
    std::wcscpy(p.TPhoneNumber, number);
    p.bBind = bound ? 1 : 0;
    return p;
}

// A text the layer hands out: the caller frees it with CoTaskMemFree (null stays null).
inline LPWSTR CoTaskText(const wchar_t* text)
{
    if (!text)
        return nullptr;
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((std::wcslen(text) + 1) * sizeof(wchar_t)));
    std::wcscpy(p, text);
    return p;
}

inline LPWSTR CoTaskText(const std::wstring& text)
{
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// An array the layer hands out (nSize, pArray in one CoTaskMem block with a spare element, the
// caller's to free): each element zeroed, then filled from its item.
template <class Array, class Item, class Fill>
void FillLayerArray(Array* a, const std::vector<Item>& items, Fill fill)
{
    using Node = std::remove_pointer_t<decltype(a->pArray)>;
    a->nSize = INT(items.size());
    a->pArray = static_cast<Node*>(CoTaskMemAlloc(sizeof(Node) * (items.size() + 1)));
    for (size_t i = 0; i < items.size(); ++i) {
        a->pArray[i] = {};
        fill(a->pArray[i], items[i]);
    }
}

// The same with the elements copied as they are.
template <class Array, class Node>
void FillLayerArray(Array* a, const std::vector<Node>& nodes)
{
    FillLayerArray(a, nodes, [](Node& to, const Node& from) { to = from; });
}

} // namespace svctest
