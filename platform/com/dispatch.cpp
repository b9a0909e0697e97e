/*
 * Implements late-bound calls over static member tables: a name is looked up to get an id, and the
 * id finds the member whose call function is run. DispInvoke does the lookup and DispInvokeMember
 * checks the request, makes the call and packs the method's own HRESULT into either the result or
 * the exception record. DispCallResult is the caller's side of that, unpacking the two back into
 * one HRESULT. TableTypeInfo offers the same lookups and calls through ITypeInfo, and ReadScalar
 * and WriteScalar move plain values in and out of VARIANTs.
 */
#include "com/dispatch.h"

#include "com/runtime.h"

#include <cwctype>
#include <new>

namespace vl::com {

namespace {

// Compares without regard to case; a null matches nothing, not even another null.
bool SameName(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (std::towlower(wint_t(*a)) != std::towlower(wint_t(*b)))
            return false;
    // The loop stops at the shorter name's end, so equality here means both ended: "Open" against
    // "OpenFile" compares zero with 'F' and fails.
    return *a == *b;
}

// Type information over one static table.
class TableTypeInfo final : public CountedObject<ITypeInfo> {
public:
    explicit TableTypeInfo(const DispInterface& table) : m_table(table) {}

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        return DispGetIDsOfNames(&m_table, IID_NULL, names, count, ids);
    }
    HRESULT GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) override
    {
        if (!names || !count)
            return E_INVALIDARG;
        *count = 0;
        const DispMember* m = m_table.Find(id);
        if (!m)
            return TYPE_E_ELEMENTNOTFOUND;
        // With no room for a name the id is still confirmed as known, and the count stays 0.
        if (max == 0)
            return S_OK;
        // Only the member's name is returned, never parameter names; the caller frees it.
        names[0] = SysAllocString(m->name);
        *count = 1;
        return S_OK;
    }
    HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
        UINT* argErr) override
    {
        if (!instance)
            return E_INVALIDARG;
        return DispInvoke(m_table, instance, id, IID_NULL, flags, params, result, excep, argErr);
    }
    HRESULT GetGuid(GUID* guid) override
    {
        if (!guid)
            return E_POINTER;
        *guid = *m_table.iid;
        return S_OK;
    }

private:
    // Held by reference, so the table must outlive this object.
    const DispInterface& m_table;
};

} // namespace

const DispMember* DispInterface::Find(DISPID id) const
{
    for (UINT i = 0; i < count; ++i)
        if (members[i].dispid == id)
            return &members[i];
    return nullptr;
}

// The first match in table order wins, so names differing only in case would hide later entries.
const DispMember* DispInterface::Find(const wchar_t* wanted) const
{
    for (UINT i = 0; i < count; ++i)
        if (SameName(members[i].name, wanted))
            return &members[i];
    return nullptr;
}

// Requires the exact type and does no coercion. Only one of integer and real is written, and the
// other keeps its old value.
HRESULT ReadScalar(const VARIANT& v, VARTYPE vt, int64_t& integer, double& real)
{
    if (v.vt != vt)
        return DISP_E_TYPEMISMATCH;
    switch (vt) {
    case VT_I1: integer = v.cVal; break;
    case VT_UI1: integer = v.bVal; break;
    case VT_I2: integer = v.iVal; break;
    case VT_BOOL: integer = v.boolVal; break;
    case VT_UI2: integer = v.uiVal; break;
    case VT_I4: integer = v.lVal; break;
    case VT_INT: integer = v.intVal; break;
    case VT_ERROR: integer = v.scode; break;
    case VT_UI4: integer = v.ulVal; break;
    case VT_UINT: integer = v.uintVal; break;
    case VT_I8: integer = v.llVal; break;
    // Values above the int64_t maximum turn negative here; WriteScalar's cast back to unsigned
    // restores them.
    case VT_UI8: integer = int64_t(v.ullVal); break;
    case VT_R4: real = v.fltVal; break;
    case VT_R8: real = v.dblVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// Overwrites out without releasing it, so out must not own a string or object. Narrow types keep
// just the low bits: 300 written as VT_UI1 becomes 44.
void WriteScalar(VARIANT& out, VARTYPE vt, int64_t integer, double real)
{
    // Zeroes the full 64-bit slot first, so a narrower write leaves no stale bytes beside it.
    out.llVal = 0;
    out.vt = vt;
    switch (vt) {
    case VT_I1: out.cVal = CHAR(integer); break;
    case VT_UI1: out.bVal = BYTE(integer); break;
    case VT_I2: out.iVal = SHORT(integer); break;
    case VT_BOOL: out.boolVal = VARIANT_BOOL(integer); break;
    case VT_UI2: out.uiVal = USHORT(integer); break;
    case VT_I4: out.lVal = LONG(integer); break;
    case VT_INT: out.intVal = INT(integer); break;
    case VT_ERROR: out.scode = SCODE(integer); break;
    case VT_UI4: out.ulVal = ULONG(integer); break;
    case VT_UINT: out.uintVal = UINT(integer); break;
    case VT_I8: out.llVal = integer; break;
    case VT_UI8: out.ullVal = ULONGLONG(integer); break;
    case VT_R4: out.fltVal = float(real); break;
    case VT_R8: out.dblVal = real; break;
    default: out.vt = VT_EMPTY; break;
    }
}

HRESULT DispGetIDsOfNames(const DispInterface* table, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (!names || !ids)
        return E_INVALIDARG;
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = S_OK;
    // Every slot is set before the lookup, so ids are defined even on failure. Asking for a known
    // member plus one parameter gives its id, DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (count == 0)
        return S_OK;
    const DispMember* m = table ? table->Find(names[0]) : nullptr;
    if (m)
        ids[0] = m->dispid;
    else
        hr = DISP_E_UNKNOWNNAME;
    // Parameter names are not kept: any asked for are unknown.
    if (count > 1)
        hr = DISP_E_UNKNOWNNAME;
    return hr;
}

HRESULT DispInvokeMember(const DispMember& member, DispCaller call, void* object, REFIID riid, WORD flags,
    DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    // Tests one bit, so a combined method and property-get request passes while property-get alone
    // is refused.
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none;
    if (!params)
        params = &none;
    if (params->cArgs > 0 && !params->rgvarg)
        return E_INVALIDARG;
    if (params->cNamedArgs > 0)
        return DISP_E_NONAMEDARGS;
    // The count must match exactly; there are no optional arguments.
    if (params->cArgs != member.paramCount)
        return DISP_E_BADPARAMCOUNT;
    // Two results are kept apart: hr says whether the call could be made, called is what the
    // method itself returned.
    HRESULT called = S_OK;
    HRESULT hr = call(object, member, params, argErr, &called);
    if (FAILED(hr))
        return hr;
    if (FAILED(called)) {
        std::wstring text = TakeErrorText();
        if (excep) {
            *excep = EXCEPINFO();
            excep->scode = called;
            if (!text.empty())
                excep->bstrDescription = SysAllocString(text.c_str());
        }
        return DISP_E_EXCEPTION;
    }
    if (result) {
        // Releases the old content, so result must arrive as an initialised VARIANT.
        VariantClear(result);
        // Success codes travel as VT_ERROR, which lets DispCallResult tell S_FALSE from S_OK.
        result->vt = VT_ERROR;
        result->scode = called;
    }
    return S_OK;
}

HRESULT DispInvoke(const DispInterface& table, void* object, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
    VARIANT* result, EXCEPINFO* excep, UINT* argErr)
{
    const DispMember* m = table.Find(id);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    return DispInvokeMember(*m, m->call, object, riid, flags, params, result, excep, argErr);
}

HRESULT CreateDispTypeInfo(const DispInterface& table, ITypeInfo** out)
{
    if (!out)
        return E_POINTER;
    auto* info = new (std::nothrow) TableTypeInfo(table);
    *out = info;
    if (!info)
        return E_OUTOFMEMORY;
    // This reference belongs to the caller, who must release it.
    info->AddRef();
    return S_OK;
}

// Recovers the method's HRESULT: a method returning E_FAIL arrives as DISP_E_EXCEPTION with E_FAIL
// in scode, and E_FAIL comes back. Other invoke failures pass through unchanged.
HRESULT DispCallResult(HRESULT invoked, EXCEPINFO& excep, VARIANT& result)
{
    HRESULT hr = invoked;
    if (invoked == DISP_E_EXCEPTION && FAILED(excep.scode))
        hr = excep.scode;
    else if (SUCCEEDED(invoked))
        hr = result.vt == VT_ERROR ? result.scode : S_OK;
    // Both records are emptied whatever the outcome, so copy any description out before calling
    // this.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    excep = EXCEPINFO();
    VariantClear(&result);
    return hr;
}

} // namespace vl::com
