// Texts of a call member that the talking window logs and keys its nodes by.
#pragma once

#include "DataProc.h"
#include "QPUIRecords.h"

#include <string>

namespace qpui {

namespace talking {

inline std::wstring PartyNumber(const tagSCallMember* m)
{
    if (!m || !m->pCallParty || !m->pCallParty->pPhone)
        return {};
    return CDataProc::AnsiToWide(m->pCallParty->pPhone->pstrPhone);
}

inline const wchar_t* PartyName(const tagSCallMember* m, const wchar_t* none = L"")
{
    return m && m->pCallParty && m->pCallParty->pstrUsr ? m->pCallParty->pstrUsr : none;
}

// The node's number key: area code and number run together.
inline std::wstring NumberKey(const PHONE_INFO* phone)
{
    if (!phone)
        return {};
    return CDataProc::AnsiToWide(phone->pstrArea) + CDataProc::AnsiToWide(phone->pstrPhone);
}

} // namespace talking

} // namespace qpui
