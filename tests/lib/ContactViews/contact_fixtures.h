// Small records for the contact views' tests: phones by type and number, key/value items, and
// an object that only counts its references.
#pragma once

#include "ComboBoxExx.h"
#include "kxhelp/PhoneHelper.h"

#include <string>

namespace contactfx {

// Fields not named here keep the record's defaults, so a test sets further ones, such as the key
// or the full description, on the returned copy.
inline tagPhoneInfoNode Phone(LONG type, const std::wstring& number, const std::wstring& area = L"")
{
    tagPhoneInfoNode p;
    p.nPhoneType = type;
    p.strAreaCode = area;
    p.strPhoneNumber = number;
    return p;
}

// Release never deletes, so an object can live on the stack and its count can still be read after
// it has reached 0.
class CountingDispatch : public IDispatch {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // Starts at 1 for the reference that goes along with the item into the list; when all holders
    // have let go, the count is 0.
    int refs = 1;
};

inline tagKeyValue Item(LONG key, const wchar_t* text, IDispatch* object = nullptr)
{
    tagKeyValue kv;
    kv.lKey = key;
    kv.strDescription = text;
    kv.pObject = object;
    return kv;
}

} // namespace contactfx
