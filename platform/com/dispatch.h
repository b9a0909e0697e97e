// Late binding without type-library files. Each interface that is reached through IDispatch
// has one static member table (VL_DISP_TABLE): its members' names, DISPIDs and parameter
// types, each with the call that runs the member on an object. IDispatchImpl answers
// GetIDsOfNames, GetTypeInfo and Invoke from that table; an event interface's table also
// lets a connection point fire into a sink that only speaks IDispatch (DispatchEventProxy)
// and lets IDispEventImpl sinks (com/atl.h) run their handlers by DISPID.
//
// Arguments travel in DISPPARAMS last first. A parameter's declared type decides the
// conversion: numbers, booleans and texts are converted (VariantChangeType); by-reference
// parameters (VT_BYREF | type, and VT_BYREF alone for the system's records) must come with
// exactly that type; a VARIANT* parameter takes a VT_BYREF | VT_VARIANT argument or the
// argument itself.
#pragma once

#include "com/variant.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

// Type information: only what the layer's own tables can answer, for callers in this
// process (no type library behind it).
struct ITypeInfo : IUnknown {
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    // The member's name only: the tables keep no parameter names.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
    virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    // The interface the information describes.
    virtual HRESULT GetGuid(GUID* pGuid) = 0;
};
VL_DEFINE_IID(ITypeInfo, "{00020401-0000-0000-C000-000000000046}");

namespace vl::com {

inline constexpr UINT kMaxDispParams = 10;

struct DispMember;

// Converts the arguments and runs one member on `object`. Answers the conversion's failure
// (with *argErr the failing argument's index in rgvarg) or S_OK, with the member's own
// result in *callResult.
using DispCaller = HRESULT (*)(void* object, const DispMember& member, DISPPARAMS* params, UINT* argErr,
    HRESULT* callResult);

struct DispMember {
    DISPID dispid;
    const wchar_t* name;
    UINT paramCount;
    VARTYPE params[kMaxDispParams]; // in declaration order
    DispCaller call;                // on an object of the table's interface
};

struct DispInterface {
    const IID* iid;
    const wchar_t* name;
    const DispMember* members;
    UINT count;

    const DispMember* Find(DISPID id) const;
    const DispMember* Find(const wchar_t* name) const; // names compare without case, as OLE's do
};

// Specialised by VL_DISP_TABLE for each interface with a table: static const DispInterface& Get().
template <class Itf>
struct DispTable;
template <class Itf>
concept HasDispTable = requires { DispTable<Itf>::Get(); };

// The same tables by the address of their interface's id (the IIDs the ATL-style templates take).
template <const IID* piid>
struct DispTableOf;

// ---- argument types ----------------------------------------------------------------------

template <class T>
inline constexpr bool kIsInterfacePointer = std::is_pointer_v<T> &&
    std::is_base_of_v<IUnknown, std::remove_cv_t<std::remove_pointer_t<T>>>;

// Whether a C++ parameter of type T can stand for a parameter declared as vt.
template <class T>
constexpr bool ArgFits(VARTYPE vt)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, VARIANT*>)
        return vt == (VT_BYREF | VT_VARIANT);
    else if constexpr (std::is_same_v<U, VARIANT>)
        return vt == VT_VARIANT;
    else if constexpr (std::is_same_v<U, BSTR>)
        return vt == VT_BSTR;
    else if constexpr (kIsInterfacePointer<U>)
        return vt == VT_UNKNOWN || vt == VT_DISPATCH;
    else if constexpr (std::is_pointer_v<U>)
        return (vt & VT_BYREF) != 0; // an out value or a record, by reference
    else if constexpr (std::is_same_v<U, bool>)
        return false;
    else if constexpr (std::is_floating_point_v<U>)
        return vt == VT_R4 || vt == VT_R8;
    else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>) {
        constexpr size_t size = sizeof(U);
        switch (vt) {
        case VT_I1: case VT_UI1: return size == 1;
        case VT_I2: case VT_UI2: case VT_BOOL: return size == 2;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: return size == 4;
        case VT_I8: case VT_UI8: return size == 8;
        default: return false;
        }
    } else
        return false;
}

// Reads a converted scalar out of a VARIANT of exactly type vt.
HRESULT ReadScalar(const VARIANT& v, VARTYPE vt, int64_t& integer, double& real);
// Writes a scalar into `out` as type vt.
void WriteScalar(VARIANT& out, VARTYPE vt, int64_t integer, double real);

// What a converted argument needs until the member returns (a text made by conversion).
struct ArgHold {
    VARIANT coerced;
    ArgHold() = default;
    ArgHold(const ArgHold&) = delete;
    ArgHold& operator=(const ArgHold&) = delete;
    ~ArgHold() { VariantClear(&coerced); }
};

// The argument `arg`, declared as vt, as the C++ parameter `out`.
template <class T>
HRESULT FromArg(VARTYPE vt, VARIANT& arg, ArgHold& hold, T& out)
{
    if (!ArgFits<T>(vt))
        return DISP_E_TYPEMISMATCH;
    if constexpr (std::is_same_v<T, VARIANT*>) {
        out = arg.vt == (VT_BYREF | VT_VARIANT) ? arg.pvarVal : &arg;
    } else if constexpr (std::is_same_v<T, VARIANT>) {
        out = arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal ? *arg.pvarVal : arg;
    } else if constexpr (std::is_same_v<T, BSTR>) {
        if (arg.vt == VT_BSTR) {
            out = arg.bstrVal;
        } else if (arg.vt == (VT_BYREF | VT_BSTR) && arg.pbstrVal) {
            out = *arg.pbstrVal;
        } else {
            HRESULT hr = VariantChangeType(&hold.coerced, &arg, 0, VT_BSTR);
            if (FAILED(hr))
                return hr;
            out = hold.coerced.bstrVal;
        }
    } else if constexpr (kIsInterfacePointer<T>) {
        if (arg.vt != VT_UNKNOWN && arg.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        out = static_cast<T>(arg.punkVal);
    } else if constexpr (std::is_pointer_v<T>) {
        if (arg.vt != vt)
            return DISP_E_TYPEMISMATCH;
        out = static_cast<T>(arg.byref);
    } else {
        const VARIANT* from = &arg;
        if (arg.vt != vt) {
            HRESULT hr = VariantChangeType(&hold.coerced, &arg, 0, vt);
            if (FAILED(hr))
                return hr;
            from = &hold.coerced;
        }
        int64_t integer = 0;
        double real = 0;
        HRESULT hr = ReadScalar(*from, vt, integer, real);
        if (FAILED(hr))
            return hr;
        if constexpr (std::is_floating_point_v<T>)
            out = T(real);
        else
            out = static_cast<T>(integer);
    }
    return S_OK;
}

// The C++ argument `value` as a VARIANT argument declared as vt. Nothing is copied: texts,
// records and interfaces stay the caller's for the call.
template <class T>
void ToArg(VARTYPE vt, T value, VARIANT& out)
{
    static_assert(!std::is_same_v<T, VARIANT>, "pass VARIANT arguments by pointer");
    out.llVal = 0;
    if constexpr (std::is_same_v<T, VARIANT*>) {
        out.vt = VARTYPE(VT_BYREF | VT_VARIANT);
        out.pvarVal = value;
    } else if constexpr (std::is_same_v<T, BSTR>) {
        out.vt = VT_BSTR;
        out.bstrVal = value;
    } else if constexpr (kIsInterfacePointer<T>) {
        out.vt = vt;
        out.punkVal = value;
    } else if constexpr (std::is_pointer_v<T>) {
        out.vt = vt;
        out.byref = const_cast<void*>(static_cast<const void*>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        WriteScalar(out, vt, 0, double(value));
    } else {
        WriteScalar(out, vt, int64_t(value), 0);
    }
}

// ---- calling a member --------------------------------------------------------------------

template <class M>
struct MemberTraits;
template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<std::decay_t<A>...>;
    static constexpr size_t kArity = sizeof...(A);
    template <size_t I>
    using Arg = std::tuple_element_t<I, Args>;
};

template <auto Method, size_t... I>
HRESULT CallWithArgs(void* object, const DispMember& m, DISPPARAMS* p, UINT* argErr, HRESULT* callResult,
    std::index_sequence<I...>)
{
    using Traits = MemberTraits<decltype(Method)>;
    if (p->cArgs != Traits::kArity)
        return DISP_E_BADPARAMCOUNT;
    typename Traits::Args args {};
    ArgHold holds[Traits::kArity + 1];
    HRESULT hr = S_OK;
    auto convert = [&](auto index) {
        constexpr size_t i = decltype(index)::value;
        if (FAILED(hr))
            return;
        UINT at = p->cArgs - 1 - UINT(i);
        hr = FromArg(m.params[i], p->rgvarg[at], holds[i], std::get<i>(args));
        if (FAILED(hr) && argErr)
            *argErr = at;
    };
    (convert(std::integral_constant<size_t, I> {}), ...);
    if (FAILED(hr))
        return hr;
    *callResult = (static_cast<typename Traits::Class*>(object)->*Method)(std::get<I>(args)...);
    return S_OK;
}

// The DispCaller of a member function: of the interface for its table, of a sink class for
// a sink map.
template <auto Method>
HRESULT CallMember(void* object, const DispMember& m, DISPPARAMS* p, UINT* argErr, HRESULT* callResult)
{
    return CallWithArgs<Method>(object, m, p, argErr, callResult,
        std::make_index_sequence<MemberTraits<decltype(Method)>::kArity> {});
}

template <auto Method, size_t... I>
consteval bool ParamsFit(const VARTYPE* types, std::index_sequence<I...>)
{
    using Traits = MemberTraits<decltype(Method)>;
    return (ArgFits<typename Traits::template Arg<I>>(types[I]) && ...);
}

// One table entry: VL_DISP_METHOD(1, IMine, DoIt, VT_I4, VT_BYREF | VT_BSTR).
template <auto Method, VARTYPE... Types>
consteval DispMember DispMethod(DISPID id, const wchar_t* name)
{
    using Traits = MemberTraits<decltype(Method)>;
    static_assert(sizeof...(Types) == Traits::kArity, "one declared type per parameter");
    static_assert(sizeof...(Types) <= kMaxDispParams, "too many parameters for a table entry");
    DispMember m {id, name, UINT(sizeof...(Types)), {Types...}, &CallMember<Method>};
    if (!ParamsFit<Method>(m.params, std::make_index_sequence<Traits::kArity> {}))
        throw "a declared parameter type does not fit the method's C++ parameter";
    return m;
}

// ---- the IDispatch members from a table --------------------------------------------------

HRESULT DispGetIDsOfNames(const DispInterface* table, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
// Runs the member `id` of `object` through `call` (the table's or a sink map's): checks the
// flags, the argument count and the named arguments, converts, runs it. A member that fails
// gives DISP_E_EXCEPTION with its code (and any error text it set) in *excep; a member that
// succeeds gives S_OK, and its own result (S_OK, S_FALSE) as VT_ERROR in *result.
HRESULT DispInvokeMember(const DispMember& member, DispCaller call, void* object, REFIID riid, WORD flags,
    DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr);
HRESULT DispInvoke(const DispInterface& table, void* object, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
    VARIANT* result, EXCEPINFO* excep, UINT* argErr);
// Type information over a table (one reference for the caller).
HRESULT CreateDispTypeInfo(const DispInterface& table, ITypeInfo** out);
// The vtable result a late-bound call gave: Invoke's failure, the member's failure code
// out of *excep (whose texts it frees), or the member's own result out of *result.
HRESULT DispCallResult(HRESULT invoked, EXCEPINFO& excep, VARIANT& result);

// A heap object answering one interface, counted, gone with its last reference: the
// small objects late binding hands out (type information, event proxies).
template <class Itf>
class CountedObject : public Itf {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == __uuidof(Itf)) {
            *ppv = static_cast<Itf*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(m_refs.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG Release() override
    {
        LONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

protected:
    CountedObject() = default;
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;
    virtual ~CountedObject() = default;

private:
    std::atomic<LONG> m_refs {0};
};

// ---- firing events into a dispatch sink --------------------------------------------------

// Specialised for each event interface (VL_BEGIN_DISPATCH_PROXY): the event interface
// implemented by Invoke calls on a sink that speaks only IDispatch.
template <class Itf>
class DispatchEventProxy;
template <class Itf>
concept HasDispatchProxy = HasDispTable<Itf> && requires(IDispatch* d) { new DispatchEventProxy<Itf>(d); };

template <class Itf>
class DispatchProxyBase : public CountedObject<Itf> {
public:
    explicit DispatchProxyBase(IDispatch* sink) : m_sink(sink) { m_sink->AddRef(); }
    ~DispatchProxyBase() override { m_sink->Release(); }

    IDispatch* Sink() const { return m_sink; }

protected:
    // Fires the table's member for Method with these arguments through the sink's Invoke.
    template <auto Method, class... A>
    HRESULT Fire(A... args)
    {
        const DispInterface& table = DispTable<Itf>::Get();
        const DispMember* m = nullptr;
        for (UINT i = 0; i < table.count && !m; ++i)
            if (table.members[i].call == &CallMember<Method>)
                m = &table.members[i];
        if (!m)
            return DISP_E_MEMBERNOTFOUND;
        constexpr UINT n = sizeof...(A);
        VARIANT argv[n + 1];
        UINT i = 0;
        ((ToArg(m->params[i], args, argv[n - 1 - i]), ++i), ...);
        DISPPARAMS p {argv, nullptr, n, 0};
        VARIANT result;
        EXCEPINFO excep;
        UINT argErr = 0;
        HRESULT hr = m_sink->Invoke(m->dispid, IID_NULL, 0, DISPATCH_METHOD, &p, &result, &excep, &argErr);
        return DispCallResult(hr, excep, result);
    }

private:
    IDispatch* m_sink;
};

} // namespace vl::com

#define VL_DISP_WIDEN2(x) L##x
#define VL_DISP_WIDEN(x) VL_DISP_WIDEN2(x)

// A table entry of interface Itf: VL_DISP_METHOD(1, IMine, DoIt, VT_I4, VT_BYREF | VT_BSTR).
#define VL_DISP_METHOD(dispid, Itf, Method, ...) \
    ::vl::com::DispMethod<&Itf::Method __VA_OPT__(, ) __VA_ARGS__>(dispid, VL_DISP_WIDEN(#Method))

// The member table of Itf (at namespace scope, outside any namespace), its entries in slot
// order: VL_DISP_TABLE(IMine, VL_DISP_METHOD(1, IMine, DoIt, VT_I4), ...).
#define VL_DISP_TABLE(Itf, ...)                                                                    \
    template <>                                                                                    \
    struct vl::com::DispTable<Itf> {                                                               \
        static const ::vl::com::DispInterface& Get()                                               \
        {                                                                                          \
            static constexpr ::vl::com::DispMember members[] = {__VA_ARGS__};                      \
            static constexpr ::vl::com::DispInterface table {&__uuidof(Itf), VL_DISP_WIDEN(#Itf),   \
                members, UINT(std::size(members))};                                                \
            return table;                                                                          \
        }                                                                                          \
    };                                                                                             \
    template <>                                                                                    \
    struct vl::com::DispTableOf<&__uuidof(Itf)> : vl::com::DispTable<Itf> {}

// The dispatch proxy of event interface Itf; the body overrides each event with
// `return Fire<&Itf::Event>(arguments...);`.
#define VL_BEGIN_DISPATCH_PROXY(Itf)                                                   \
    template <>                                                                        \
    class vl::com::DispatchEventProxy<Itf> final : public vl::com::DispatchProxyBase<Itf> { \
    public:                                                                            \
        using DispatchProxyBase::DispatchProxyBase;
#define VL_END_DISPATCH_PROXY() }
