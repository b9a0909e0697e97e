// The account as the settings window's tests script it: an authentication utility with
// organisations, their strategies and seat phones, and a recorder of the combined update; an
// account service that knows one old password; prompts that record their boxes and links.
#pragma once

#include "ShellHooks.h"
#include "service_stubs.h"

#include <cwchar>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace shell;

namespace setuptest {

// The node starts zeroed, so a field not set here reads as 0 or empty. The seats that the message
// page offers as mobiles in these tests are the ones made without an area code.
inline tagVLALayerPhoneNode Seat(LONGLONG key, const wchar_t* number, bool receiver = false,
                                 const wchar_t* area = L"")
{
    tagVLALayerPhoneNode p {};
    p.llMainKeyId = key;
    p.nType = 1;
    std::wcsncpy(p.TCountryCode, L"86", 15);
    std::wcsncpy(p.TAreaCode, area, 15);
    std::wcsncpy(p.TPhoneNumber, number, 63);
    p.bUPSMessageRecver = receiver ? 1 : 0;
    return p;
}

// In the message page tests strategy 1 goes with the client-only radio, 2 with offline, 3 with
// mobile and 4 with both. Other values are stored as given, so a test can script one outside that
// range.
struct Org {
    LONGLONG id;
    std::wstring shortName;
    USHORT strategy;
    std::vector<tagVLALayerPhoneNode> seats;
    // When set, GetSeatPhoneList answers S_FALSE and leaves the caller's array untouched, while
    // the organisation still appears in the list, the count and the strategy query.
    bool seatsUnreadable = false;
};

// What one combined update carried.
struct Update {
    UINT cookie = 0;
    // An empty optional means the request's pointer was null. An optional holding an empty string
    // means the field was sent but empty.
    std::optional<std::wstring> areaCode, oldPassword, newPassword;
    bool personCard = false;
    // True only when both array pointers were null. One array of size 0 already makes it false,
    // which the two vectors alone could not show.
    bool arraysNull = true;
    std::vector<std::pair<LONGLONG, int>> types;
    std::vector<std::pair<LONGLONG, LONGLONG>> mobiles;
};

class Utility : public svctest::StubAuthUtility {
public:
    LONGLONG identity = 0;
    std::vector<Org> orgs;
    std::optional<USHORT> orgSize;  // the organisation count when it differs from the list
    std::wstring areaCode = L"0755";
    struct Email {
        int type;
        std::wstring address;
        LONG activated;
    };
    std::vector<Email> emails;
    // Returned only after the request has been recorded, so an update that a test makes fail still
    // shows up in updates.
    HRESULT updateAnswer = S_OK;
    std::vector<Update> updates;

    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = identity;
        return S_OK;
    }
    HRESULT GetUserId(LONGLONG* id) override
    {
        *id = 10086001;
        return S_OK;
    }
    HRESULT GetOrgSize(USHORT* size) override
    {
        *size = orgSize ? *orgSize : USHORT(orgs.size());
        return S_OK;
    }
    HRESULT GetOrgList(tagVLALayerOrgArray* a) override
    {
        // Name and short name each get a CoTaskText call of their own instead of sharing one
        // pointer, so a receiver that frees both does not free one block twice.
        svctest::FillLayerArray(a, orgs, [](tagVLALayerOrgDetail& d, const Org& o) {
            d.llOrgId = o.id;
            d.pstrName = svctest::CoTaskText(o.shortName);
            d.pstrShortName = svctest::CoTaskText(o.shortName);
        });
        return S_OK;
    }
    // Returns a pointer into orgs, or null for an unknown id. It holds only until orgs is next
    // changed, so use it at once.
    const Org* Find(LONGLONG id) const
    {
        for (const Org& o : orgs)
            if (o.id == id)
                return &o;
        return nullptr;
    }
    HRESULT GetOrgDetail(LONGLONG id, tagVLALayerOrgDetail* d) override
    {
        const Org* o = Find(id);
        // S_FALSE passes SUCCEEDED, and the detail is left as the caller had it. Only a comparison
        // with S_OK tells a caller that nothing was filled in.
        if (!o)
            return S_FALSE;
        *d = {};
        d->llOrgId = id;
        d->pstrShortName = svctest::CoTaskText(o->shortName);
        return S_OK;
    }
    HRESULT GetOrgUPSMRecvStrategy(LONGLONG id, USHORT* s) override
    {
        const Org* o = Find(id);
        *s = o ? o->strategy : 0;
        return o ? S_OK : S_FALSE;
    }
    HRESULT GetSeatPhoneList(LONGLONG id, tagVLALayerPhoneArray* a) override
    {
        const Org* o = Find(id);
        if (!o || o->seatsUnreadable)
            return S_FALSE;
        svctest::FillLayerArray(a, o->seats);
        return S_OK;
    }
    HRESULT GetUserDetail(LONGLONG, tagVLALayerLADetail* d) override
    {
        d->pstrName = svctest::CoTaskText(L"张三");
        return S_OK;
    }
    std::wstring qzid = L"88001234";
    // An empty qzid still gives a valid BSTR of length 0 with S_OK, so "no number" arrives as
    // empty text and not as a failure.
    HRESULT GetUserQZID(BSTR* text) override
    {
        *text = SysAllocString(qzid.c_str());
        return S_OK;
    }
    HRESULT GetAreaCode(BSTR* code) override
    {
        *code = SysAllocString(areaCode.c_str());
        return S_OK;
    }
    HRESULT GetUserEmailList(LONGLONG, tagVLALayerEmailArray* a) override
    {
        svctest::FillLayerArray(a, emails, [](tagVLALayerEmailNode& n, const Email& e) {
            n.nType = e.type;
            std::wcsncpy(n.TEmail, e.address.c_str(), 127);
            n.bActivation = e.activated;
        });
        return S_OK;
    }
    // Copies every value it records out of the request, so the record stays usable after the
    // caller frees its arrays and strings. Of the person card only its presence is kept.
    HRESULT UpdateUserDetailAndConfigure(tagVLALayerUpdateUDetailAndConfigure* r, UINT cookie) override
    {
        Update u;
        u.cookie = cookie;
        if (r->pstrDefaultAreaCode)
            u.areaCode = r->pstrDefaultAreaCode;
        if (r->pstrOldPassword)
            u.oldPassword = r->pstrOldPassword;
        if (r->pstrNewPassword)
            u.newPassword = r->pstrNewPassword;
        u.personCard = r->pUserDetail != nullptr;
        u.arraysNull = !r->pSMSReciveTypeArray && !r->pSMSReciveMobileArray;
        if (r->pSMSReciveTypeArray)
            for (INT i = 0; i < r->pSMSReciveTypeArray->nSize; ++i)
                u.types.push_back({r->pSMSReciveTypeArray->pArray[i].llOrgId,
                    int(r->pSMSReciveTypeArray->pArray[i].eSMSTransferType)});
        if (r->pSMSReciveMobileArray)
            for (INT i = 0; i < r->pSMSReciveMobileArray->nSize; ++i)
                u.mobiles.push_back({r->pSMSReciveMobileArray->pArray[i].llOrgId,
                    r->pSMSReciveMobileArray->pArray[i].llSeatPhoneMainKeyId});
        updates.push_back(u);
        return updateAnswer;
    }
};

class Account : public svctest::StubAccountService {
public:
    std::wstring password = L"oldpass1";
    BYTE sex = 0;
    std::wstring name = L"张三";
    std::wstring mobile = L"13800138000";
    // A plain pointer without a reference of its own. The fixture sets it back to null before it
    // releases the utility.
    IVLAuthUtility* utility = nullptr;
    int checks = 0;

    // Hands out the separate utility object when asked for that interface, with AddRef because the
    // caller will release what it gets. Every other interface goes to the stub.
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv)
    {
        if (iid == __uuidof(IVLAuthUtility) && utility) {
            *ppv = utility;
            utility->AddRef();
            return S_OK;
        }
        return svctest::StubAccountService::_InternalQueryInterface(iid, ppv);
    }
    HRESULT GetSimpleDisplayInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* info) override
    {
        info->lSex = sex;
        info->Name = SysAllocString(name.c_str());
        info->RegistMobile = SysAllocString(mobile.c_str());
        return S_OK;
    }
    // The comparison is case-sensitive and null text never matches. The answer is S_OK either way,
    // so the verdict is only in matched, and checks counts the mismatches too.
    HRESULT CheckOldPassWord(BSTR text, VARIANT_BOOL* matched) override
    {
        ++checks;
        *matched = text && password == text ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Leaves the text readable behind a prefix, so a test can see what was passed in: "newpass9"
    // becomes "md5:newpass9", and null becomes "md5:".
    HRESULT EnCryption(BSTR text, BYTE, BSTR* out) override
    {
        *out = SysAllocString((L"md5:" + std::wstring(text ? text : L"")).c_str());
        return S_OK;
    }
};

struct Box {
    std::wstring text;
    UINT type;
};

class Prompts : public IPrompts {
public:
    std::vector<Box> boxes;
    std::vector<std::wstring> urls;
    std::function<void(const Box&)> onBox;
    int MessageBox(const std::wstring& text, UINT type) override
    {
        boxes.push_back({text, type});
        // The callback runs after the box is recorded and before the caller gets its answer, so it
        // sees the state at the moment the box is up. It gets a reference into boxes and must not
        // clear that list.
        if (onBox)
            onBox(boxes.back());
        return IDOK;
    }
    void OpenUrl(const std::wstring& url) override { urls.push_back(url); }
    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> out;
        for (const Box& b : boxes)
            out.push_back(b.text);
        return out;
    }
};

} // namespace setuptest
