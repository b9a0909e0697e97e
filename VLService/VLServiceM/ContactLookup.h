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

// A C-heap copy of the name of the contact's department, or of its organisation.
wchar_t* HeapGroupName(IContact* contact);

// The contacts the application holds for a phone, as a list with one reference each.
std::vector<CComPtr<IContact>> ContactsByPhone(IContactApp* app, BYTE direct, OwnedPhone phone);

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
