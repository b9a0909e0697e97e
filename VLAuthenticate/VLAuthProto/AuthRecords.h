// Ownership of the type library's records: every text and array a record points to is
// task-allocated and owned by the record. One description per record of what it owns
// (ForEachOwned) serves freeing, deep copying and growing arrays.
#pragma once

#include "VLAuthProto_i.h"

#include "AuthWire.h"

#include <cstring>
#include <type_traits>

namespace vlap {

template <class A>
concept RecordArray = requires(A a) {
    a.nSize;
    a.pArray;
};

// Calls f on each owned part of a record: a text (LPWSTR&), an array record, or a nested
// record. Records that own nothing have no overload and take the empty fallback.
template <class R, class F>
void ForEachOwned(R&, F&&)
{
    static_assert(std::is_trivially_copyable_v<R>);
}

#define VLAP_OWNS(Record, ...)                      \
    template <class F>                              \
    void ForEachOwned(Record& r, F&& f)             \
    {                                               \
        for (auto* p : {__VA_ARGS__})               \
            f(*p);                                  \
    }
// Records whose owned parts are of different kinds list them one call each.
#define VLAP_OWNS_MIXED(Record, body) \
    template <class F>                \
    void ForEachOwned(Record& r, F&& f) { body }

VLAP_OWNS(tagVLAPSendSMRequest, &r.pstrMsId, &r.pstrReceiveMoblieNo, &r.pstrMsgContent, &r.pstrFixedTime)
VLAP_OWNS(tagVLAPBalanceEtcRequest, &r.pstrCallPhoneNo, &r.pstrCalledPhoneNo)
VLAP_OWNS(tagVLAPMaxCallDurRequest, &r.pstrCallPhoneNo, &r.pstrCalledPhoneNo, &r.pstrShowPhoneNo)
VLAP_OWNS(tagVLAPPhoneNode, &r.pstrCountryCode, &r.pstrAreaCode, &r.pstrPhoneNumber, &r.pstrExtention,
    &r.pstrShowNumber)
VLAP_OWNS(tagVLAPOutPhone, &r.pstrCountryCode, &r.pstrAreaCode, &r.pstrPhoneNumber, &r.pstrExtention,
    &r.pstrShowNumber)
VLAP_OWNS(tagVLAPIMNode, &r.pstrAccount)
VLAP_OWNS(tagVLAPEmailNode, &r.pstrAccount)
VLAP_OWNS(tagVLAPOrgDetail, &r.pstrName, &r.pstrShortName, &r.pstrWebsite, &r.pstrOrgAddress)
VLAP_OWNS(tagVLAPMobileDetail, &r.pstrProvinceName, &r.pstrCityName, &r.pstrBossType, &r.pstrMobileType)
VLAP_OWNS(tagVLAPIMessageDetail, &r.pstrAreaCode, &r.pstrCountryType, &r.pstrShortName, &r.pstrMsgTitle,
    &r.pstrInstantMsgContent)
VLAP_OWNS(tagVLAPXrcDistributeIpDetail, &r.pstrXrcIp)
VLAP_OWNS(tagVLAPXrcDistributeAccountDetail, &r.pstrAccount, &r.pstrPassword)
VLAP_OWNS_MIXED(tagVLAPLADetail, {
    for (LPWSTR* p : {&r.pstrName, &r.pstrBirthdayDT, &r.pstrFamilyAddr, &r.pstrFamilyPostCode, &r.pstrCompanyName,
             &r.pstrCompanyNameAbbreciation, &r.pstrCompanyAddr, &r.pstrCompanyPostCode, &r.pstrDepartment,
             &r.pstrHeadShip, &r.pstrPosition, &r.pstrProfession, &r.pstrRemark})
        f(*p);
    f(r.PhoneArray);
    f(r.IMArray);
    f(r.EmailArray);
})

VLAP_OWNS(tagVLAPLoginResponse, &r.pstrQZID, &r.pstrAreaCode, &r.pstrRegMobilePhone)
VLAP_OWNS(tagVLAPLogoutResponse, &r.pstrQZID)
VLAP_OWNS_MIXED(tagVLAPOrgListResponse, f(r.OrgArray);)
VLAP_OWNS_MIXED(tagVLAPOutPhoneListResponse, f(r.OutPhoneArray);)
VLAP_OWNS(tagVLAPSendSMResponse, &r.pstrSendTime, &r.pstrIllegalStr, &r.pstrMsId)
VLAP_OWNS_MIXED(tagVLAPSeatPhoneListResponse, f(r.SeatPhoneArray);)
VLAP_OWNS_MIXED(tagVLAPGetLADetailResponse, f(r.LADetail);)
VLAP_OWNS_MIXED(tagVLAPUpdateLADetailResponse, f(r.LADetail);)
VLAP_OWNS_MIXED(tagVLAPAddSeatPhoneResponse, f(r.SeatPhone);)
VLAP_OWNS(tagVLAPZRQAccountAndPswResponse, &r.pstrAccount, &r.pstrPassword)
VLAP_OWNS_MIXED(tagVLAPSwitchOutPhoneResponse, f(r.OutPhone);)
VLAP_OWNS_MIXED(tagVLAPModifySeatPhoneResponse, f(r.SeatPhone);)
VLAP_OWNS_MIXED(tagVLAPMobileDetailResponse, f(r.MobileDetail);)
VLAP_OWNS(tagVLAPPullBalanceEtcResponse, &r.pstrCallPhoneNo, &r.pstrCalledPhoneNo)
VLAP_OWNS(tagVLAPPullMaxCallDurResponse, &r.pstrCallPhoneNo, &r.pstrCalledPhoneNo)
VLAP_OWNS(tagVLAPPullAreaCodeResponse, &r.pstrQZID, &r.pstrAreaCode)
VLAP_OWNS(tagVLAPUpdateAreaCodeResponse, &r.pstrAreaCode)
VLAP_OWNS_MIXED(tagVLAPPullDistributeXrcIpResponse, f(r.XrcIPArray);)
VLAP_OWNS_MIXED(tagVLAPPullDistributeXrcAccountResponse, f(r.XrcAccountArray);)

VLAP_OWNS(tagVLAPSMStateMessage, &r.pstrSMessageId, &r.pstrToMobile, &r.pstrReport)
VLAP_OWNS(tagVLAPSMTmpStateMessage, &r.pstrSMessageId, &r.pstrToMobile)
VLAP_OWNS(tagVLAPUPSMMessage, &r.pstrSendUser, &r.pstrSendTime, &r.pstrMsgContent)
VLAP_OWNS(tagVLAPUPInternetMessage, &r.pstrSMessageId, &r.pstrReceiveMoblieNo, &r.pstrMsgContent)
VLAP_OWNS_MIXED(tagVLAPIMNoticeMessage, f(r.IMessageDetail); f(r.pstrViewUrl); f(r.pstrCreateTime);)
VLAP_OWNS_MIXED(tagVLAPIMPhoneOPTMessage, f(r.IMessageDetail); f(r.pstrPhoneNO);)
VLAP_OWNS_MIXED(tagVLAPIMModifyOrgMemberMessage, f(r.IMessageDetail); f(r.pstrSeatPhone); f(r.pstrNewDeptName);
                f(r.pstrInstantPosition); f(r.pstrUserName);)
VLAP_OWNS_MIXED(tagVLAPIVRSwitchSeatPhoneMessage, f(r.SeatPhone);)
VLAP_OWNS(tagVLAPForceOffLineMessage, &r.pstrQZID)
VLAP_OWNS(tagVLAPSMStateMessageRecvNotify, &r.pstrSMessageId)
VLAP_OWNS(tagVLAPSMTmpStateMessageRecvNotify, &r.pstrSMessageId)

#undef VLAP_OWNS
#undef VLAP_OWNS_MIXED

// Frees every text and array the record owns and leaves it zero.
template <class R>
void FreeRecord(R& r)
{
    ForEachOwned(r, [](auto& part) {
        using P = std::remove_reference_t<decltype(part)>;
        if constexpr (std::is_same_v<P, LPWSTR>) {
            FreeText(part);
        } else if constexpr (RecordArray<P>) {
            for (INT i = 0; part.pArray && i < part.nSize; ++i)
                FreeRecord(part.pArray[i]);
            CoTaskMemFree(part.pArray);
        } else {
            FreeRecord(part);
        }
    });
    std::memset(static_cast<void*>(&r), 0, sizeof r);
}

namespace detail {
// Gives every part of a shallow copy its own memory. A part whose memory cannot be had
// becomes absent (an empty array), so the copy never shares memory with its source.
template <class R>
void OwnParts(R& r)
{
    ForEachOwned(r, [](auto& part) {
        using P = std::remove_reference_t<decltype(part)>;
        if constexpr (std::is_same_v<P, LPWSTR>) {
            part = DupText(part);
        } else if constexpr (RecordArray<P>) {
            using E = std::remove_pointer_t<decltype(part.pArray)>;
            if (!part.pArray || part.nSize <= 0) {
                part.pArray = nullptr;
                part.nSize = 0;
                return;
            }
            auto* block = static_cast<E*>(CoTaskMemAlloc(sizeof(E) * size_t(part.nSize)));
            if (!block) {
                part.pArray = nullptr;
                part.nSize = 0;
                return;
            }
            std::memcpy(static_cast<void*>(block), part.pArray, sizeof(E) * size_t(part.nSize));
            part.pArray = block;
            for (INT i = 0; i < part.nSize; ++i)
                OwnParts(block[i]);
        } else {
            OwnParts(part);
        }
    });
}
} // namespace detail

// Deep copy: the copy owns its own texts and arrays.
template <class R>
R CopyRecord(const R& src)
{
    R r = src;
    detail::OwnParts(r);
    return r;
}

// Adds one zero-filled entry at the end of an array record; null when memory ran out
// (the array is then unchanged).
template <RecordArray A>
auto* AppendEntry(A& a)
{
    using E = std::remove_pointer_t<decltype(a.pArray)>;
    const size_t n = a.pArray && a.nSize > 0 ? size_t(a.nSize) : 0;
    auto* grown = static_cast<E*>(CoTaskMemRealloc(n ? a.pArray : nullptr, sizeof(E) * (n + 1)));
    if (!grown)
        return static_cast<E*>(nullptr);
    std::memset(static_cast<void*>(grown + n), 0, sizeof(E));
    a.pArray = grown;
    a.nSize = INT(n + 1);
    return grown + n;
}

// Removes the last entry of an array record, freeing what it owns.
template <RecordArray A>
void DropLastEntry(A& a)
{
    if (!a.pArray || a.nSize <= 0)
        return;
    FreeRecord(a.pArray[a.nSize - 1]);
    if (--a.nSize == 0) {
        CoTaskMemFree(a.pArray);
        a.pArray = nullptr;
    }
}

} // namespace vlap
