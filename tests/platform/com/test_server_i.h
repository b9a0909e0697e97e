// The type library of a small server used to exercise the COM runtime.
#pragma once

#include "com/com.h"

struct ICounter : IDispatch {
    virtual HRESULT Add(LONG n) = 0;
    virtual HRESULT Get(LONG* value) = 0;
    virtual HRESULT AddFromThread(LONG n) = 0; // fires OnChanged from a worker thread
    virtual HRESULT Name(BSTR* name) = 0;
};
VL_DEFINE_IID(ICounter, "{6C1B7A10-2D3E-4F50-8A61-7B8C9DAEBF01}");

struct _ICounterEvents : IUnknown {
    virtual HRESULT OnChanged(LONG value, VARIANT* record) = 0;
};
VL_DEFINE_IID(_ICounterEvents, "{6C1B7A10-2D3E-4F50-8A61-7B8C9DAEBF02}");

struct CounterRecord {
    LONG value;
    wchar_t note[16];
};

VL_DEFINE_GUID(LIBID_CounterLib, "{6C1B7A10-2D3E-4F50-8A61-7B8C9DAEBF00}");
VL_DEFINE_GUID(CLSID_Counter, "{6C1B7A10-2D3E-4F50-8A61-7B8C9DAEBF03}");
// A class that refuses a second live object, the way the access channels do.
VL_DEFINE_GUID(CLSID_SoleCounter, "{6C1B7A10-2D3E-4F50-8A61-7B8C9DAEBF04}");
