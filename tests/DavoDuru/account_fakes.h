// A scripted authentication layer for the account dialogs: the account's area code, its
// seat phones, and the seat-phone and area-code requests it records. An accepted add or
// modify is answered as the layer does, by a router message carrying the request's cookie.
#pragma once

#include "MessageRouter.h"
#include "service_stubs.h"

#include "kxhelp/PhoneHelper.h"

#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

using namespace shell;

namespace accounttest {

// Builds a bound or unbound phone that is validated and can answer. The node is zeroed first
// because wcsncpy writes no terminator when it cuts a text short.
inline tagVLALayerPhoneNode SeatPhone(LONGLONG key, int kind, const wchar_t* area, const wchar_t* number,
                                      bool bound = false)
{
    tagVLALayerPhoneNode p {};
    // Matches the default `identity` of AccountUtility.
    p.llOrgId = 5;
    p.llMainKeyId = key;
    p.nType = kind;
    std::wcsncpy(p.TCountryCode, L"86", 15);
    std::wcsncpy(p.TAreaCode, area, 15);
    std::wcsncpy(p.TPhoneNumber, number, 63);
    p.bBind = bound;
    p.bValidation = 1;
    p.bIsAnswerPhone = 1;
    return p;
}

// Tests set the public fields to script the answers and read the vectors to see what was asked.
// Requests are recorded before they are answered, so refused ones appear too.
class AccountUtility : public svctest::StubAuthUtility {
public:
    std::wstring areaCode = L"0755";
    std::vector<tagVLALayerPhoneNode> seats;
    // S_OK sends (and the answer follows as a router message), S_FALSE refuses at once.
    HRESULT seatAnswer = S_OK;
    // Goes out as the first parameter of the router message, 1 or 0. It has no effect when
    // seatAnswer refuses or answerWithRouter is off.
    bool answerSucceeds = true;
    // When false, an accepted seat request stays unanswered, as if the reply never came.
    bool answerWithRouter = true;
    HRESULT areaAnswer = S_OK;
    std::vector<tagVLALayerPhoneNode> added, modified;
    // Shared by area-code and seat-phone requests in call order, so an index here matches one in
    // areaCodes or `added` only while a test uses a single kind.
    std::vector<UINT> cookies;
    std::vector<std::wstring> areaCodes;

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
    // Hands out a fresh BSTR on each call, which the caller has to free.
    HRESULT GetAreaCode(BSTR* code) override
    {
        *code = SysAllocString(areaCode.c_str());
        return S_OK;
    }
    // A null code is recorded as an empty text. The return value is the whole answer; no router
    // message follows.
    HRESULT UpdateAreaCode(BSTR code, UINT cookie) override
    {
        areaCodes.push_back(code ? code : L"");
        cookies.push_back(cookie);
        return areaAnswer;
    }
    // The organisation is ignored, so each one has the same seats.
    HRESULT GetSeatPhoneList(LONGLONG, tagVLALayerPhoneArray* a) override
    {
        svctest::FillLayerArray(a, seats);
        return S_OK;
    }
    HRESULT GetOrgUPSMRecvStrategy(LONGLONG, USHORT* s) override
    {
        *s = 0;
        return S_OK;
    }
    // Records a copy but leaves `seats` alone: a later GetSeatPhoneList returns the new phone only
    // if the test adds it there.
    HRESULT AddSeatPhone(tagVLALayerPhoneNode* phone, UINT cookie) override
    {
        added.push_back(*phone);
        return Answer(eRouterMsg_SeatPhoneAdded, cookie);
    }
    HRESULT ModifySeatPhone(tagVLALayerPhoneNode* phone, UINT cookie) override
    {
        modified.push_back(*phone);
        return Answer(eRouterMsg_SeatPhoneModified, cookie);
    }

    // The organisations, their outgoing numbers and the user's details per organisation.
    struct Org {
        LONGLONG id;
        const wchar_t* shortName; // null: the detail holds none
    };
    LONGLONG identity = 5;
    std::vector<Org> orgs;
    std::vector<tagVLALayerOutPhone> outs;
    std::map<LONGLONG, tagVLALayerLADetail> details; // texts and arrays copied out on each read
    // Holds the organisation of each GetUserDetail call, including those that have no entry in
    // `details`.
    std::vector<LONGLONG> detailReads;

    // The list gives all organisations the same name, while GetOrgDetail appends the id, 组织5 for
    // 5. A text therefore shows which of the two queries it came from.
    HRESULT GetOrgList(tagVLALayerOrgArray* a) override
    {
        svctest::FillLayerArray(a, orgs, [](tagVLALayerOrgDetail& d, const Org& o) {
            d.llOrgId = o.id;
            d.pstrName = svctest::CoTaskText(L"组织");
        });
        return S_OK;
    }
    // An id outside `orgs` gives S_FALSE and leaves the caller's structure untouched.
    HRESULT GetOrgDetail(LONGLONG id, tagVLALayerOrgDetail* d) override
    {
        for (const Org& o : orgs)
            if (o.id == id) {
                *d = {};
                d->llOrgId = id;
                d->pstrName = svctest::CoTaskText((std::wstring(L"组织") + std::to_wstring(id)).c_str());
                d->pstrShortName = svctest::CoTaskText(o.shortName);
                d->pstrWebsite = svctest::CoTaskText(L"http://www.example.cn/");
                d->pstrOrgAddress = svctest::CoTaskText(L"深圳市南山区");
                return S_OK;
            }
        return S_FALSE;
    }
    HRESULT GetUserDetail(LONGLONG org, tagVLALayerLADetail* d) override
    {
        detailReads.push_back(org);
        auto it = details.find(org);
        if (it == details.end())
            return S_FALSE;
        // The plain copy below takes over the scalars but also the pointers held by `details`. The
        // texts and the phone array are therefore allocated anew, so that the caller can free its
        // result and read the same entry again.
        const tagVLALayerLADetail& from = it->second;
        *d = from;
        d->pstrName = svctest::CoTaskText(from.pstrName);
        d->pstrBirthdayDT = svctest::CoTaskText(from.pstrBirthdayDT);
        d->pstrDepartment = svctest::CoTaskText(from.pstrDepartment);
        d->pstrPosition = svctest::CoTaskText(from.pstrPosition);
        const size_t bytes = sizeof(tagVLALayerPhoneNode) * size_t(from.PhoneArray.nSize);
        // The extra byte keeps the requested size above zero when there are no phones.
        d->PhoneArray.pArray = static_cast<tagVLALayerPhoneNode*>(CoTaskMemAlloc(bytes + 1));
        if (bytes)
            std::memcpy(d->PhoneArray.pArray, from.PhoneArray.pArray, bytes);
        // Emptied because the plain copy left them pointing at arrays that belong to `details`.
        d->IMArray = {};
        d->EmailArray = {};
        return S_OK;
    }
    HRESULT GetOutPhoneList(LONGLONG, tagVLALayerOutPhoneArray* a) override
    {
        svctest::FillLayerArray(a, outs);
        return S_OK;
    }

private:
    // Common end of both seat requests. The cookie is noted first, whatever the outcome; the
    // router message goes out only for S_OK with answerWithRouter set, and carries the same cookie
    // so that the dialog can match it to its request.
    HRESULT Answer(INT type, UINT cookie)
    {
        cookies.push_back(cookie);
        if (seatAnswer == S_OK && answerWithRouter)
            PostRouterMessage(type, answerSucceeds ? 1 : 0, LONG_PTR(cookie));
        return seatAnswer;
    }
};

} // namespace accounttest
