// HRESULT codes. Results are behaviour: S_OK, S_FALSE and each failure stay exactly as the
// system returns them.
#pragma once

#include "win/types.h"

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define MAKE_HRESULT(sev, fac, code) \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x) & 0x0000FFFF) | (7 << 16) | 0x80000000)))

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003);
inline constexpr HRESULT E_ABORT = HRESULT(0x80004004);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005);
inline constexpr HRESULT E_HANDLE = HRESULT(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = HRESULT(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = HRESULT(0x80040151);
inline constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3);
inline constexpr HRESULT CO_E_ERRORINDLL = HRESULT(0x800401F9);
inline constexpr HRESULT CO_E_DLLNOTFOUND = HRESULT(0x800401F8);
inline constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0);
inline constexpr HRESULT RPC_E_CHANGED_MODE = HRESULT(0x80010106);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001); // riid of Invoke/GetIDsOfNames not IID_NULL
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003);   // no member with that DISPID
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = HRESULT(0x80020004);    // a named argument names no parameter
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005);     // an argument cannot take the parameter's type
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006);      // GetIDsOfNames: a name not known
inline constexpr HRESULT DISP_E_NONAMEDARGS = HRESULT(0x80020007);      // named arguments where none are taken
inline constexpr HRESULT DISP_E_BADVARTYPE = HRESULT(0x80020008);       // a VARIANT type the conversion does not know
inline constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009);        // the member failed; EXCEPINFO has its code
inline constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000A);         // a value out of the parameter's range
inline constexpr HRESULT DISP_E_BADINDEX = HRESULT(0x8002000B);         // GetTypeInfo: no type information of that index
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000E);    // not as many arguments as parameters
inline constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = HRESULT(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = HRESULT(0x80040202);
inline constexpr HRESULT SELFREG_E_CLASS = HRESULT(0x80040201);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = HRESULT(0x8002802B);
