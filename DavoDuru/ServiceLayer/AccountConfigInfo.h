// The signed-in account's configuration as the client keeps it in memory; the service layer
// mirrors it with the database's tagAccountConfig after a login.
#pragma once

#include "win/types.h"

#include <string>

namespace shell {

struct tagAccountConfigInfo {
    std::wstring strAccountId;
    LONG nSMSendMode = 0;
    LONG nSMMsgMode = 0;
    std::wstring strAreaCode;
    // Carried with the record; nothing in the shell reads or changes them.
    std::wstring strFurtherText;
    LONG nFurtherValue = 0;
    LONG nFurtherMode = 2;

    void SetAreaCode(const std::wstring& code) { strAreaCode = code; }
};

} // namespace shell
