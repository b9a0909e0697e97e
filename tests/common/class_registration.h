// Registers a fake class for this process while it lives, so a test's fake stands in
// for a server that CoCreateInstance would otherwise load.
#pragma once

#include "com/atl.h"

namespace vltest {

class ClassRegistration {
public:
    ClassRegistration(const CLSID& clsid, vl::atl::CreatorFn create)
    {
        CComPtr<IClassFactory> factory(new vl::atl::ClassFactory(create));
        CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~ClassRegistration() { CoRevokeClassObject(m_cookie); }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    DWORD m_cookie = 0;
};

} // namespace vltest
