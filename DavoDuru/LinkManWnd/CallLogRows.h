// What the call log and the call-history window share: a stored communication record turned
// into a list row with its contact resolved, the contact check before a redial, and the
// release of the record arrays the database hands out.
#pragma once

#include "CallRequest.h"
#include "DataBase_records.h"
#include "EnterpriseLMPanel.h"
#include "TXRecordList.h"

#include <string>

namespace shell {

// The extra values of a call-log row: whether the recorded ids were looked up, and the ids
// and type the record was stored with (the row shows the contact as it is now).
enum : int {
    eRowExtra_Resolved = 0,
    eRowExtra_RecordedOrg = 1,
    eRowExtra_RecordedContact = 2,
    eRowExtra_RecordedType = 3,
};

enum class eCallRowMode {
    CallLog,  // a contact found by id keeps the recorded ids and the contact object
    History,  // the row takes the contact's ids, type and name and keeps nothing else
};

// The number as the list shows it: a leading "86" dropped unless the phone type is 6.
std::wstring CallRowNumber(LPCWSTR number, LONG phoneType);

// "%Y-%m-%d %H:%M:%S" (or a date alone) into a SYSTEMTIME; false for any other text.
bool ParseCallRowTime(LPCWSTR text, SYSTEMTIME& time);

// Fills `row` from the record and resolves its contact. False when the row is not to be
// shown (no number and no ids); its contact reference is then already released.
bool MakeCallRow(const tagCommRecord& record, eCallRowMode mode, tagTXLogDetail& row);

// The contact check of a redial: a member whose contact is found gets its department, and
// stays the contact only when one of the contact's phones is the number dialled; otherwise it
// becomes a stranger call (contact type 3) in the current identity.
void CheckRedialMember(tagCallMember& member);

// A title name: at most 16 characters, "..." after a longer one.
std::wstring CutTitleName(const std::wstring& name);

// An in-memory dialog template for windows that make their controls themselves: a pop-up
// with a caption and no items, sized in dialog units.
class CEmptyDialogTemplate {
public:
    CEmptyDialogTemplate(DWORD style, short cx, short cy);
    LPCDLGTEMPLATE Get() const { return reinterpret_cast<LPCDLGTEMPLATE>(m_words); }

private:
    alignas(4) WORD m_words[16] {};
};

} // namespace shell
