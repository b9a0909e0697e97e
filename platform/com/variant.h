// VARIANT. Records and buffers travel in event arguments as a VARIANT whose type word is
// exactly 0x4000 (by reference, no base type) holding the firer's address.
#pragma once

#include "com/bstr.h"
#include "com/unknown.h"

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_LPSTR = 30,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    WORD wReserved1 = 0, wReserved2 = 0, wReserved3 = 0;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        BYTE bVal;
        SHORT iVal;
        USHORT uiVal;
        CHAR cVal;
        INT intVal;
        UINT uintVal;
        float fltVal;
        double dblVal;
        double date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        void* byref;
        VARIANT* pvarVal;
        BYTE* pbVal;
        LONG* plVal;
        BSTR* pbstrVal;
    };
    VARIANT() : llVal(0) {}
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

void VariantInit(VARIANT* pv);
HRESULT VariantClear(VARIANT* pv);
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);
// Converts src to type vt into dst (dst may be src). Numbers convert among themselves within
// range (DISP_E_OVERFLOW), to and from VT_BOOL (true is -1) and to and from decimal text
// (DISP_E_TYPEMISMATCH for text that is no number); a by-reference source is read through
// its reference; VT_EMPTY reads as 0 or an empty text. Other types: DISP_E_BADVARTYPE or
// DISP_E_TYPEMISMATCH.
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, USHORT flags, VARTYPE vt);

namespace vl::com {
// The system's convention for handing a record to an event sink: type word 0x4000, the
// address in byref; the data stay the firer's and are valid only during the call.
inline VARIANT ByRefVariant(const void* p)
{
    VARIANT v;
    v.vt = VT_BYREF;
    v.byref = const_cast<void*>(p);
    return v;
}
// The address of a 0x4000 VARIANT, or null when the type word is anything else.
inline void* ByRefAddress(const VARIANT* v)
{
    return (v && v->vt == VT_BYREF) ? v->byref : nullptr;
}
} // namespace vl::com

// Owning wrapper (ATL's CComVariant) for the plain types.
class CComVariant : public VARIANT {
public:
    CComVariant() = default;
    CComVariant(const CComVariant& o) : VARIANT() { VariantCopy(this, &o); }
    CComVariant(const VARIANT& o) : VARIANT() { VariantCopy(this, &o); }
    CComVariant(LONG v) { vt = VT_I4; lVal = v; }
    CComVariant(BYTE v) { vt = VT_UI1; bVal = v; }
    CComVariant(SHORT v) { vt = VT_I2; iVal = v; }
    CComVariant(LONGLONG v) { vt = VT_I8; llVal = v; }
    CComVariant(bool v) { vt = VT_BOOL; boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
    CComVariant(const wchar_t* s) { vt = VT_BSTR; bstrVal = SysAllocString(s); }
    ~CComVariant() { VariantClear(this); }
    CComVariant& operator=(const CComVariant& o)
    {
        if (this != &o)
            VariantCopy(this, &o);
        return *this;
    }
    HRESULT Clear() { return VariantClear(this); }
};
using _variant_t = CComVariant;
