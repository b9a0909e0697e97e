#include "com/variant.h"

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
    VariantClear(dst);
    *dst = tmp;
    return S_OK;
}
