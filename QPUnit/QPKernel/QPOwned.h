// Owned copies of the engine's records. A record handed to another component after the
// engine has let its lock go must not point into sessions or into a caller's memory, so
// what the engine hands over is a copy that lives as long as the hand-over.
#pragma once

#include "QPKernel_i.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qpk {

// A phone with owned texts; an absent text stays absent (null), which the number format
// tells apart from an empty one.
struct PhoneText {
    INT type = 0;
    std::optional<std::string> country, area, phone, extend;

    static PhoneText From(const PHONE_INFO& info);
    // Pointers into this object, valid while it is unchanged.
    PHONE_INFO View() const;
    std::string Number() const { return phone.value_or(std::string()); }
};

// Storage for the texts and phone records of copied records; every address it hands out
// stays valid for the life of the store.
class CRecordStore {
public:
    LPSTR Keep(const char* text);
    LPSTR Keep(const std::string& text);
    LPWSTR Keep(const wchar_t* text);
    LPWSTR Keep(const std::wstring& text);
    PHONE_INFO* KeepPhone(const PHONE_INFO* phone);
    PHONE_ARRAY* KeepPhones(const PHONE_ARRAY* phones);
    // Copies a phone's texts into `out`.
    void CopyPhone(const PHONE_INFO& in, PHONE_INFO& out);

private:
    std::deque<std::string> m_narrow;
    std::deque<std::wstring> m_wide;
    std::deque<PHONE_INFO> m_phones;
    std::deque<std::vector<PHONE_INFO>> m_phoneLists;
    std::deque<PHONE_ARRAY> m_arrays;
};

// A party list and everything it points at.
struct OwnedPartyArray {
    CRecordStore store;
    std::vector<CALL_PARTY_INFO> parties;
    CALL_PARTY_ARRAY array;

    static std::shared_ptr<OwnedPartyArray> Copy(const CALL_PARTY_ARRAY& in);
    // Appends a copy of one party; fix up with Seal() before handing over.
    void Add(const CALL_PARTY_INFO& party);
    void Seal();
};

struct OwnedTicket {
    CRecordStore store;
    CALL_TICKET ticket;
};

// What a contact lookup found, copied out of the host's record.
struct ContactCopy {
    LONGLONG uOrgID = 0;
    UINT uContactPersonID = 0;
    UINT uHeadImageID = 0;
    INT nContactType = 0;
    std::optional<std::wstring> department, name;
    INT nDefaultPhoneNum = 0;
    std::vector<PhoneText> phones;

    static ContactCopy From(const CONTACT_PERSON& contact);
};

} // namespace qpk
