// The phone-format server's record for its callers: the texts AnalyzePhone writes into a
// VLPhoneInfo are task memory that belongs to the caller. One routine frees them; the wrapper
// frees them when it goes, so an early return or an exception cannot leave them behind. The
// methods that only read a number (GetPhoneShowNumber, GetPhoneType, CmpPhone) take a view
// whose texts stay the caller's and are never freed.
#pragma once

#include "VLPhoneFormat_i.h"

#include "com/owned_record.h"

namespace vlpf {

// Frees the four texts and clears the record; the record itself is the caller's (null is fine).
void FreePhoneInfo(VLPhoneInfo* info);

// A number the server analysed, freed when it goes.
//
//   vlpf::CPhoneInfo info;
//   format->AnalyzePhone(number, area, eInputFromTelPhoneDial, info.get());
using CPhoneInfo = vl::COwnedRecord<VLPhoneInfo, &FreePhoneInfo>;

// The parts of a number lent to a method that only reads them: the record points at the
// caller's texts (null stays null) and must not be freed.
VLPhoneInfo PhoneView(LONG type, const wchar_t* country, const wchar_t* area, const wchar_t* number,
    const wchar_t* extension);

} // namespace vlpf
