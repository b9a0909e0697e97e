/*
 * Clears, copies and converts VARIANT values, the type word deciding which union member is live
 * and whether it owns anything. Texts and interface pointers are the owned kinds; other types are
 * copied as plain bits. A conversion takes a local view of the source, following a reference if
 * there is one, reads it into a Number and writes that out as the target type. Copying and
 * converting build the result in a local and clear the target last, so a failure leaves the target
 * as it was. The target must be a valid VARIANT on entry, because its old content is released.
 */
#include "com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cwchar>

// Overwrites without releasing, so a VARIANT that still owns a text or an interface goes through
// VariantClear instead.
void VariantInit(VARIANT* pv)
{
    if (!pv)
        return;
    pv->vt = VT_EMPTY;
    pv->wReserved1 = pv->wReserved2 = pv->wReserved3 = 0;
    pv->llVal = 0;
}

HRESULT VariantClear(VARIANT* pv)
{
    if (!pv)
        return E_INVALIDARG;
    switch (pv->vt) {
    case VT_BSTR:
        SysFreeString(pv->bstrVal);
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (pv->punkVal)
            pv->punkVal->Release();
        break;
    default:
        // By-reference values (0x4000 and VT_BYREF|x) belong to whoever made them.
        break;
    }
    // Back to VT_EMPTY, so a second clear finds nothing to free or release.
    VariantInit(pv);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src)
{
    if (!dst || !src)
        return E_INVALIDARG;
    if (dst == src)
        return S_OK;
    VARIANT tmp;
    tmp.vt = src->vt;
    tmp.llVal = src->llVal;
    switch (src->vt) {
    case VT_BSTR:
        // Copied by byte length, not up to a zero character, so embedded zeros and odd byte counts
        // survive. A null text stays null and is no failure.
        tmp.bstrVal = src->bstrVal ? SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                         SysStringByteLen(src->bstrVal))
                                   : nullptr;
        if (src->bstrVal && !tmp.bstrVal)
            return E_OUTOFMEMORY;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (tmp.punkVal)
            tmp.punkVal->AddRef();
        break;
    default:
        break;
    }
    // Released only after tmp has its own reference: dst may hold the last other one to the same
    // object.
    VariantClear(dst);
    *dst = tmp;
    return S_OK;
}

namespace {

bool IsInteger(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

// The range of an integer type.
void Range(VARTYPE vt, long double& lo, long double& hi)
{
    // The default branch stands for VT_UI8, so callers must pass only types that IsInteger
    // accepts.
    switch (vt) {
    case VT_I1: lo = INT8_MIN; hi = INT8_MAX; break;
    case VT_UI1: lo = 0; hi = UINT8_MAX; break;
    case VT_I2: lo = INT16_MIN; hi = INT16_MAX; break;
    case VT_UI2: lo = 0; hi = UINT16_MAX; break;
    case VT_I4: case VT_INT: lo = INT32_MIN; hi = INT32_MAX; break;
    case VT_UI4: case VT_UINT: lo = 0; hi = UINT32_MAX; break;
    case VT_I8: lo = (long double)INT64_MIN; hi = (long double)INT64_MAX; break;
    default: lo = 0; hi = (long double)UINT64_MAX; break;
    }
}

// A plain value read out of a VARIANT of a number type: integers exactly, reals as reals.
struct Number {
    bool real = false;
    bool negative = false; // for integers: the value is `s`, else `u`
    int64_t s = 0;
    uint64_t u = 0;
    double r = 0;
};

HRESULT ReadNumber(const VARIANT& v, Number& n)
{
    switch (v.vt) {
    case VT_EMPTY: n.s = 0; n.negative = true; return S_OK;
    case VT_I1: n.s = v.cVal; n.negative = true; return S_OK;
    case VT_UI1: n.u = v.bVal; return S_OK;
    case VT_I2: n.s = v.iVal; n.negative = true; return S_OK;
    // Any nonzero boolVal reads as -1, so true becomes -1 in VT_I4 and is out of range for the
    // unsigned types.
    case VT_BOOL: n.s = v.boolVal ? -1 : 0; n.negative = true; return S_OK;
    case VT_UI2: n.u = v.uiVal; return S_OK;
    case VT_I4: n.s = v.lVal; n.negative = true; return S_OK;
    case VT_INT: n.s = v.intVal; n.negative = true; return S_OK;
    case VT_UI4: n.u = v.ulVal; return S_OK;
    case VT_UINT: n.u = v.uintVal; return S_OK;
    case VT_I8: n.s = v.llVal; n.negative = true; return S_OK;
    case VT_UI8: n.u = v.ullVal; return S_OK;
    case VT_R4: n.real = true; n.r = v.fltVal; return S_OK;
    case VT_R8: n.real = true; n.r = v.dblVal; return S_OK;
    case VT_BSTR: {
        std::wstring text = v.bstrVal ? v.bstrVal : L"";
        if (text.empty())
            return DISP_E_TYPEMISMATCH;
        wchar_t* end = nullptr;
        errno = 0;
        // A point or an exponent selects the real parser: "1e3" is the real 1000, "12" an unsigned
        // integer and "-12" a signed one.
        if (text.find_first_of(L".eE") != std::wstring::npos) {
            n.real = true;
            n.r = wcstod(text.c_str(), &end);
        } else if (text[0] == L'-') {
            n.negative = true;
            n.s = wcstoll(text.c_str(), &end, 10);
        } else {
            n.u = wcstoull(text.c_str(), &end, 10);
        }
        // Tested before the end pointer, since an overlong number is consumed to its end: twenty
        // nines give DISP_E_OVERFLOW, not a value. This relies on errno being zeroed above.
        if (errno == ERANGE)
            return DISP_E_OVERFLOW;
        // The whole text must be used up, so "12abc" is a type mismatch.
        return end && *end == 0 ? S_OK : DISP_E_TYPEMISMATCH;
    }
    case VT_NULL:
        return DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_BADVARTYPE;
    }
}

HRESULT WriteInteger(VARIANT& out, VARTYPE vt, const Number& n)
{
    long double value = n.real ? (long double)n.r : n.negative ? (long double)n.s : (long double)n.u;
    // Rounds before the range test, halves to even in the default rounding mode: 2.5 gives 2 and
    // 3.5 gives 4. For VT_UI1, 255.4 fits as 255 while 255.5 becomes 256 and overflows.
    if (n.real)
        value = std::nearbyint(value);
    long double lo = 0, hi = 0;
    Range(vt, lo, hi);
    // Written as a negated "inside" test so that NaN, which fails every comparison, is rejected
    // too.
    if (!(value >= lo && value <= hi))
        return DISP_E_OVERFLOW;
    int64_t s = n.real ? int64_t(value) : n.negative ? n.s : int64_t(n.u);
    uint64_t u = n.real ? uint64_t(value) : n.negative ? uint64_t(n.s) : n.u;
    // Zeroes the whole union first, as the narrower members set only part of it.
    out.llVal = 0;
    out.vt = vt;
    switch (vt) {
    case VT_I1: out.cVal = CHAR(s); break;
    case VT_UI1: out.bVal = BYTE(u); break;
    case VT_I2: out.iVal = SHORT(s); break;
    case VT_UI2: out.uiVal = USHORT(u); break;
    case VT_I4: out.lVal = LONG(s); break;
    case VT_INT: out.intVal = INT(s); break;
    case VT_UI4: out.ulVal = ULONG(u); break;
    case VT_UINT: out.uintVal = UINT(u); break;
    case VT_I8: out.llVal = s; break;
    default: out.ullVal = u; break;
    }
    return S_OK;
}

} // namespace

// The flags are ignored. A failed conversion returns before dst is touched.
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, USHORT, VARTYPE vt)
{
    if (!dst || !src)
        return E_INVALIDARG;
    VARIANT from = *src;
    // A bare 0x4000 has no base type to read through, so it skips this block and can only be
    // copied as an address.
    if ((from.vt & VT_BYREF) && from.vt != VT_BYREF) {
        if (!from.byref)
            return E_INVALIDARG;
        VARTYPE base = VARTYPE(from.vt & ~VT_BYREF);
        if (base == VT_VARIANT)
            return VariantChangeType(dst, from.pvarVal, 0, vt);
        from.vt = base;
        // The shallow copy now gets the referenced value itself. Unsigned members just carry the
        // bits: a byte 0xFF tagged VT_I1 later reads as -1. A text stays borrowed and must not be
        // freed through `from`.
        switch (base) {
        case VT_I1: case VT_UI1: from.llVal = 0; from.bVal = *static_cast<BYTE*>(src->byref); break;
        case VT_I2: case VT_UI2: case VT_BOOL: from.llVal = 0; from.uiVal = *static_cast<USHORT*>(src->byref); break;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
            from.llVal = 0; from.ulVal = *static_cast<ULONG*>(src->byref); break;
        case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: from.ullVal = *static_cast<ULONGLONG*>(src->byref); break;
        case VT_BSTR: from.bstrVal = *static_cast<BSTR*>(src->byref); break;
        default: return DISP_E_BADVARTYPE;
        }
    }
    // Equal types need no Number, so this also serves kinds that ReadNumber refuses, such as
    // VT_NULL and interface pointers.
    if (from.vt == vt)
        return VariantCopy(dst, &from);

    VARIANT out;
    if (vt == VT_BSTR) {
        Number n;
        if (from.vt == VT_EMPTY) {
            out.vt = VT_BSTR;
            out.bstrVal = SysAllocString(L"");
        } else {
            HRESULT hr = ReadNumber(from, n);
            if (FAILED(hr))
                return hr == DISP_E_BADVARTYPE ? DISP_E_TYPEMISMATCH : hr;
            // Reals come out with six decimals: 1.5 becomes "1.500000".
            std::wstring text = n.real ? std::to_wstring(n.r) : n.negative ? std::to_wstring(n.s) : std::to_wstring(n.u);
            if (from.vt == VT_BOOL)
                text = from.boolVal ? L"True" : L"False";
            out.vt = VT_BSTR;
            out.bstrVal = SysAllocString(text.c_str());
        }
        if (!out.bstrVal)
            return E_OUTOFMEMORY;
    } else if (vt == VT_BOOL) {
        Number n;
        HRESULT hr = ReadNumber(from, n);
        if (FAILED(hr))
            return hr;
        // Tested unrounded, so 0.25 is true although it would convert to the integer 0.
        bool truth = n.real ? n.r != 0 : n.negative ? n.s != 0 : n.u != 0;
        out.vt = VT_BOOL;
        out.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (vt == VT_R4 || vt == VT_R8) {
        Number n;
        HRESULT hr = ReadNumber(from, n);
        if (FAILED(hr))
            return hr;
        double value = n.real ? n.r : n.negative ? double(n.s) : double(n.u);
        out.vt = vt;
        if (vt == VT_R4) {
            // The limit is the largest float; an infinity fails here, while NaN passes and stays
            // NaN.
            if (std::fabs(value) > 3.402823466e38)
                return DISP_E_OVERFLOW;
            out.fltVal = float(value);
        } else {
            out.dblVal = value;
        }
    } else if (IsInteger(vt)) {
        Number n;
        HRESULT hr = ReadNumber(from, n);
        if (FAILED(hr))
            return hr;
        hr = WriteInteger(out, vt, n);
        if (FAILED(hr))
            return hr;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    VariantClear(dst); // when dst is src, `from` still holds what was read
    *dst = out;
    return S_OK;
}
