// Registers a fake class for this process while it lives, so a test's fake stands in
// for a server that CoCreateInstance would otherwise load; RegisteredInstance hands out the
// one object a test made when the fake's class is created.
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

// A class whose one current object is handed out by a factory registered at run time.
template <class T>
struct RegisteredInstance {
    static inline T* s_instance = nullptr;
    static HRESULT Create(IUnknown*, REFIID iid, void** ppv)
    {
        return s_instance ? s_instance->GetUnknown()->QueryInterface(iid, ppv) : E_FAIL;
    }
};

} // namespace vltest
