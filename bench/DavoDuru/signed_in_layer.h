// The main program's service layer online for a user, on this thread's apartment: what the
// windows that read the account (ids, area code) need of it, without a login.
#pragma once

#include "VLServiceLayer.h"
#include "common/auth_utility_stub.h"

using namespace shell;

namespace vltest {

// The layer holds the returned utility; a caller may still set its area code.
inline SignedInUtility* SignInLayer(CVLServiceLayer& layer, LONGLONG userId, LONGLONG orgId)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CVLServiceLayer::SetInstance(&layer);
    layer.SetLoginState(eLoginState_Online);
    CComObject<SignedInUtility>* utility = nullptr;
    CComObject<SignedInUtility>::CreateInstance(&utility);
    utility->userId = userId;
    utility->orgId = orgId;
    layer.m_pUtility = utility;
    return utility;
}

} // namespace vltest
