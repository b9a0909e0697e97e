// The call windows' copies of the engine's call records (the engine's records' own copies,
// bounded as the windows show them), the windows' member records and the dial records built
// from them, the phone-list helpers and the call-result texts.
//
// Every copy owns its strings (malloc'd, released with free) and nested records; the engine's
// records are freed by their own routines (QPKernel_records.h), the member records here, inner
// parts first and null members skipped, so a copy that failed half way is freed the same way.
#pragma once

#include "QPUIRecords.h"

#include "VLContactAppCom_i.h"
#include "QPKernel_records.h"
#include "VLServiceM_records.h"
#include "com/atl.h"

#include "kxhelp/PhoneHelper.h"

#include <list>
#include <string>

namespace qpui {

class CDataProc {
public:
    // Longest texts a copy keeps: a phone part, and a party's name.
    static constexpr size_t kPhonePartChars = 20;
    static constexpr size_t kNameChars = 62;
    static constexpr vlqp::CopyLimits kLimits {kPhonePartChars, kNameChars};

    static CDataProc& Instance();

    // Each returns 1 on success, 0 when a pointer is null or memory runs out; a null source
    // leaves the target zero-filled.
    int CopyPhoneInfo(PHONE_INFO* target, const PHONE_INFO* source);
    int CopyPhoneArray(PHONE_ARRAY* target, const PHONE_ARRAY* source);
    int CopyCallPartyInfo(CALL_PARTY_INFO* target, const CALL_PARTY_INFO* source);
    int CopyCallPartyArray(CALL_PARTY_ARRAY* target, const CALL_PARTY_ARRAY* source);
    int MakeMemberFromParty(tagSCallMember* member, const CALL_PARTY_INFO* party);
    int CopySCallMember(tagSCallMember* target, const tagSCallMember* source);
    int PartyArrayToMemberList(tagSCallMemberList* target, const CALL_PARTY_ARRAY* source);
    int MemberToMakeCallInfo(MAKE_CALL_INFO* target, const tagSCallMember* source);
    int MemberListToMakeCallArray(MAKE_CALL_ARRAY* target, const tagSCallMemberList* source);

    // Free the member record and what it owns. The record itself came from malloc (New);
    // the Clear form releases only what a record in place owns.
    void FreeSCallMember(tagSCallMember* p);
    void FreeSCallMemberList(tagSCallMemberList* p);
    void ClearSCallMember(tagSCallMember* p);

    // Zero-filled records from malloc, null when memory runs out.
    template <class T>
    static T* New()
    {
        return vlqp::NewRecord<T>();
    }

    static std::wstring AnsiToWide(const char* text);
    static std::string WideToAnsi(const wchar_t* text);

    // A service's phone of an engine phone, for a bus record or a service call: wide copies of
    // the parts that are the holder's own. Absent parts (and all four without a phone) stay
    // null, or are empty texts for the services that read every part.
    enum AbsentParts { eAbsentNull, eAbsentEmpty };
    static vlsm::CServicePhone ServicePhoneOf(const PHONE_INFO* phone, INT type, AbsentParts absent = eAbsentNull);

    // One node per phone; an extension (type 6) goes to the head, every other to the tail.
    void PhoneArrayToList(std::list<tagPhoneInfoNode>& list, const PHONE_ARRAY* phones);
    // Of equal numbers the last stays; the first extension met is moved to the head, keeping
    // only its type and number parts.
    void RemoveDuplicatePhones(std::list<tagPhoneInfoNode>& list);

    // The text shown for a call-result keyword (case-insensitive); empty when unknown.
    static std::wstring GetCallResultText(const char* keyword);
};

// The contact service's organisations. The service hands the collection over by address with
// one reference that becomes the caller's; read as an object it would be neither used nor
// released. An object in the answer is taken as well. Empty when the service has none.
CComPtr<IOrgCollect> TakeOrgCollect(IVLContactService* service);

} // namespace qpui
