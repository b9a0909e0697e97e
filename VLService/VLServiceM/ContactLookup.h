// Finding the contact behind a telephone number, shared by the contact service and the
// telephony engine's look-ups.
#pragma once

#include "ServiceCore.h"

#include "VLPhoneFormat_i.h"

#include <optional>

namespace vlsm {

// A phone whose texts the caller owns; null texts stay null.
struct OwnedPhone {
    BYTE type = 0;
    std::optional<std::wstring> country, area, number, extension;

    static OwnedPhone From(BYTE type, const wchar_t* country, const wchar_t* area, const wchar_t* number,
        const wchar_t* extension);
    _structVLLM_PHONEINFO View();
};

// What the call windows show of a contact.
struct ContactFacts {
    LONG org = 0, group = 0, id = 0, sort = 0;
    BYTE sex = 0;
    emContactType type = eContactType_Stranger;
    CComBSTR name;
    static ContactFacts Of(IContact* contact);
};

// A C-heap copy of the name of the contact's department, or of its organisation.
wchar_t* HeapGroupName(IContact* contact);

// The contacts the application holds for a phone, with one reference each; answered is
// false when the application gave no collection at all.
struct PhoneSearch {
    bool answered = false;
    std::vector<CComPtr<IContact>> contacts;
};
PhoneSearch ContactsByPhone(IContactApp* app, BYTE direct, OwnedPhone phone);

// Fills a call window's record for a number: one contact gives its data and phones, several
// only the type 3, none an unnamed caller (incoming) or the type 3. S_FALSE when the
// application answers no collection. Texts and arrays come from the C heap.
HRESULT FillContactPerson(IContactApp* app, LONG currentOrg, BYTE direct, const OwnedPhone& phone,
    CONTACT_PERSON& person);

// A number typed by the user: first as a sub phone of the current organisation, then as
// the number the phone format reads in it (without a format object: a Chinese number).
struct TypedPhoneMatch {
    CComPtr<IContact> contact;
    bool subPhoneOnly = false; // only the type and the number were taken
    OwnedPhone phone;
};
std::optional<TypedPhoneMatch> FindTypedPhone(IContactApp* app, LONG currentOrg, BYTE direct, const wchar_t* text,
    IPhoneFormat* format, IVLAuthUtility* utility);

} // namespace vlsm
