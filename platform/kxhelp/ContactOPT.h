// E-mail address checks and the kind names of contacts' e-mail addresses and messenger
// accounts. The kind codes are those of the contact records: messengers 0 QQ, 1 MSN,
// 2 SKYPE, 3 FETION; addresses 0 "常用邮箱", 1 "其他邮箱". Names compare without case.
#pragma once

#include "win/types.h"

#include <string>
#include <string_view>

// The address kind codes of the contact records.
enum emEmailKind : LONG { eEmailKind_Common = 0, eEmailKind_Other = 1 };
// The messenger kind codes of the contact records.
enum emIMKind : LONG { eIMKind_QQ = 0, eIMKind_MSN = 1, eIMKind_Skype = 2, eIMKind_Fetion = 3 };

class CEmailOPT {
public:
    // Non-zero for "local@domain": the local part of letters, digits and
    // !#$%&'*+-/=?^_`{|}~ in dot-separated runs; the domain of two or more labels of
    // letters, digits and inner '-', the last one of letters only.
    static BOOL IsEmail(std::wstring_view text);

    // The kind code of a kind name, -1 for an unknown name. The further argument names the
    // caller's set of names; every caller's set is the same two names.
    static int GetEmailType(std::wstring_view name, int nameSet = 0);
    static BOOL IsEmailType(std::wstring_view name, int nameSet = 0);
    // The kind name of a code; empty for an unknown code.
    static std::wstring GetEmailDescriptionByType(int type, int nameSet = 0);
};

class CIMOPT {
public:
    static int GetIMType(std::wstring_view name);
    static BOOL IsIMType(std::wstring_view name);
    static std::wstring GetIMDescriptionByType(int type);
};
