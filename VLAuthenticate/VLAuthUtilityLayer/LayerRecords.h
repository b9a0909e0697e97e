// Conversions between the protocol's records (tagVLAP...) and the layer's (tagVLALayer...),
// and the helpers that hand texts and arrays out in task-allocator memory.
#pragma once

#include "VLAuthProto_i.h"
#include "VLAuthUtilityLayer_records.h"

#include "win/text_copy.h"

#include <string>
#include <vector>

namespace vlau {

// ---- texts ----------------------------------------------------------------------------------

// A wide text from a record field: empty for null.
inline std::wstring Text(const wchar_t* s)
{
    return s ? std::wstring(s) : std::wstring();
}

using vl::CopyText;

// The text copier of everything handed out: null for a null or empty text, else a
// task-allocator copy that the receiver frees.
LPWSTR TaskText(const wchar_t* s);
inline LPWSTR TaskText(const std::wstring& s)
{
    return TaskText(s.c_str());
}

// A task-allocator block holding a copy of the list (null for an empty list).
template <class T>
T* TaskArray(const std::vector<T>& list)
{
    if (list.empty())
        return nullptr;
    auto* block = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * list.size()));
    if (!block)
        return nullptr;
    for (size_t i = 0; i < list.size(); ++i)
        block[i] = list[i];
    return block;
}

// Writes a counted array record ({nSize, pArray}) from a list; nothing for an empty list.
template <class ArrayRecord, class T>
void WriteArray(ArrayRecord* out, const std::vector<T>& list)
{
    if (!out || list.empty())
        return;
    T* block = TaskArray(list);
    if (!block)
        return;
    out->nSize = INT(list.size());
    out->pArray = block;
}

// Frees, when the scope ends, every task-allocator text it was given: the texts inside
// records that an event carries are the layer's and live only during the call.
class TaskTexts {
public:
    TaskTexts() = default;
    TaskTexts(const TaskTexts&) = delete;
    TaskTexts& operator=(const TaskTexts&) = delete;
    ~TaskTexts()
    {
        for (LPWSTR s : m_texts)
            CoTaskMemFree(s);
    }
    LPWSTR operator()(const wchar_t* s)
    {
        LPWSTR copy = TaskText(s);
        if (copy)
            m_texts.push_back(copy);
        return copy;
    }

private:
    std::vector<LPWSTR> m_texts;
};

// ---- nodes ----------------------------------------------------------------------------------

tagVLALayerPhoneNode PhoneFromProto(const tagVLAPPhoneNode& p);
tagVLALayerOutPhone OutPhoneFromProto(const tagVLAPOutPhone& p);
tagVLALayerIMNode IMFromProto(const tagVLAPIMNode& p);
tagVLALayerEmailNode EmailFromProto(const tagVLAPEmailNode& p);
tagVLALayerXrcDistAccountDetail XrcAccountFromProto(const tagVLAPXrcDistributeAccountDetail& p);
tagVLALayerXrcDistIpDetail XrcServerFromProto(const tagVLAPXrcDistributeIpDetail& p);

// The converted entries of a protocol array record ({nSize, pArray}); none for a null or
// non-positive count.
template <class Out, class ArrayRecord, class Convert>
std::vector<Out> ListFromProto(const ArrayRecord& a, Convert convert)
{
    std::vector<Out> list;
    if (a.nSize <= 0 || !a.pArray)
        return list;
    list.reserve(size_t(a.nSize));
    for (INT i = 0; i < a.nSize; ++i)
        list.push_back(convert(a.pArray[i]));
    return list;
}

// A protocol record made from a layer node, its texts held by `texts` (the caller's
// record lives only as long as the call it is made for).
tagVLAPPhoneNode PhoneToProto(const tagVLALayerPhoneNode& n, TaskTexts& texts);
tagVLAPOutPhone OutPhoneToProto(const tagVLALayerOutPhone& n, TaskTexts& texts);

// ---- user detail ------------------------------------------------------------------------------

// The user detail as the layer keeps it.
#define VLAU_LADETAIL_TEXTS(X)                                                                    \
    X(pstrName) X(pstrBirthdayDT) X(pstrFamilyAddr) X(pstrFamilyPostCode) X(pstrCompanyName)      \
    X(pstrCompanyNameAbbreciation) X(pstrCompanyAddr) X(pstrCompanyPostCode) X(pstrDepartment)   \
    X(pstrHeadShip) X(pstrPosition) X(pstrProfession) X(pstrRemark)
#define VLAU_LADETAIL_NUMBERS(X)                                                                  \
    X(nSex) X(nAge) X(nBirthdayType) X(nTradeCode) X(llHomeTown) X(llLocation) X(nAnswerPhoneFlag) \
    X(nExclusivePhoneFlag)

struct UserDetail {
    LONGLONG llUserDetailId = 0;
    INT nSex = 0;
    INT nAge = 0;
    INT nBirthdayType = 0;
    INT nTradeCode = 0;
    LONGLONG llHomeTown = 0;
    LONGLONG llLocation = 0;
    INT nAnswerPhoneFlag = 1;
    INT nExclusivePhoneFlag = 1;
#define VLAU_TEXT_MEMBER(f) std::wstring f;
    VLAU_LADETAIL_TEXTS(VLAU_TEXT_MEMBER)
#undef VLAU_TEXT_MEMBER
    std::vector<tagVLALayerPhoneNode> phones;
    std::vector<tagVLALayerIMNode> ims;
    std::vector<tagVLALayerEmailNode> emails;
};

// Every field the layer keeps (llOrgId, llUserId, nOrgState and the transfer type are not).
UserDetail DetailFromProto(const tagVLAPLADetail& d);
UserDetail DetailFromLayer(const tagVLALayerLADetail& d);

// A layer detail record with task-allocator texts and arrays, for a caller to own.
void DetailCopyOut(const UserDetail& d, tagVLALayerLADetail* out);

// The protocol's record of a kept detail (for UpdateUserDetail); its texts and arrays are
// held by `hold` until the call has returned. llOrgId, llUserId, nOrgState and
// bUPSMessageTransfertype are 0 for the caller to fill.
struct ProtoDetailHolder {
    TaskTexts texts;
    std::vector<tagVLAPPhoneNode> phones;
    std::vector<tagVLAPIMNode> ims;
    std::vector<tagVLAPEmailNode> emails;
};
tagVLAPLADetail DetailToProto(const UserDetail& d, ProtoDetailHolder& hold);

} // namespace vlau
