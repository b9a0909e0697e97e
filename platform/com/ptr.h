// Reference-owning interface pointers (ATL's CComPtr / CComQIPtr).
#pragma once

#include "com/unknown.h"

#include <memory>
#include <utility>

template <class T>
class CComPtr {
public:
    T* p = nullptr;

    CComPtr() = default;
    CComPtr(std::nullptr_t) {}
    CComPtr(T* q) : p(q)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& o) : CComPtr(o.p) {}
    CComPtr(CComPtr&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* q)
    {
        if (q)
            q->AddRef();
        T* old = std::exchange(p, q);
        if (old)
            old->Release();
        return *this;
    }
    CComPtr& operator=(const CComPtr& o) { return *this = o.p; }
    CComPtr& operator=(CComPtr&& o) noexcept
    {
        if (this != std::addressof(o)) {
            Release();
            p = std::exchange(o.p, nullptr);
        }
        return *this;
    }

    void Release()
    {
        if (T* old = std::exchange(p, nullptr))
            old->Release();
    }
    T* operator->() const { return p; }
    operator T*() const { return p; }
    T** operator&() { return &p; }
    explicit operator bool() const { return p != nullptr; }
    bool operator!() const { return p == nullptr; }

    void Attach(T* q)
    {
        Release();
        p = q;
    }
    T* Detach() { return std::exchange(p, nullptr); }
    HRESULT CopyTo(T** out) const
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        return p ? p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out)) : E_POINTER;
    }
};

template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    CComQIPtr(T* q) : CComPtr<T>(q) {}
    template <class U>
        requires(!std::is_same_v<U, T>)
    CComQIPtr(U* q)
    {
        if (q)
            q->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&this->p));
    }
    CComQIPtr& operator=(T* q)
    {
        CComPtr<T>::operator=(q);
        return *this;
    }
};
