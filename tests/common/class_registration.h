// Registers a fake class for this process while it lives, so a test's fake stands in
// for a server that CoCreateInstance would otherwise load; RegisteredInstance hands out the
// one object a test made when the fake's class is created, and RegisteredObject makes that
// object and keeps it registered.
#pragma once

#include "com/atl.h"

#include <optional>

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

// The one object of a RegisteredInstance class, registered under `clsid` while it lives; a
// test that sets the object up before the code under test may create it registers it later.
template <class T>
class RegisteredObject {
public:
    enum When { kNow, kLater };
    explicit RegisteredObject(const CLSID& clsid, When when = kNow) : m_clsid(clsid)
    {
        CComObject<T>::CreateInstance(&m_object);
        m_object->AddRef();
        T::s_instance = m_object;
        if (when == kNow)
            Register();
    }
    ~RegisteredObject()
    {
        m_registration.reset();
        T::s_instance = nullptr;
        m_object->Release();
    }
    RegisteredObject(const RegisteredObject&) = delete;
    RegisteredObject& operator=(const RegisteredObject&) = delete;

    void Register() { m_registration.emplace(m_clsid, &T::Create); }
    T& operator*() { return *m_object; }
    T* operator->() { return m_object; }

private:
    CLSID m_clsid;
    CComObject<T>* m_object = nullptr;
    std::optional<ClassRegistration> m_registration;
};

} // namespace vltest
