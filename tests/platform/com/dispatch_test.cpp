// Late binding: the IDispatch slots, GetIDsOfNames, Invoke by DISPID through a member table
// with its argument conversions, type information, and events delivered to vtable sinks
// directly and to dispatch sinks (IDispEventImpl with a sink map) through Invoke.
#include "com/atl.h"

#include "common/vtable_slot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A dual interface and an event interface with their member tables.
struct IShapes : IDispatch {
    // Declaration order fixes the vtable slots, Add at 7 to Fail at 10, so a method inserted in
    // between would move the later ones.
    virtual HRESULT Add(LONG a, SHORT b, LONG* sum) = 0;
    virtual HRESULT Rename(BSTR name, BSTR* previous) = 0;
    virtual HRESULT Check(VARIANT_BOOL strict, VARIANT* record) = 0;
    virtual HRESULT Fail(LONG code) = 0;
};
VL_DEFINE_IID(IShapes, "{5E3C1A20-7B44-4C1E-9D0B-2F6A8E1C4D01}");
// Ties a DISPID to a method and its parameter types in declaration order. Late-bound arguments are
// converted to these types, so they must agree with the C++ signature: LONG is VT_I4, SHORT is
// VT_I2, and LONG* is VT_BYREF | VT_I4.
VL_DISP_TABLE(IShapes,
    VL_DISP_METHOD(1, IShapes, Add, VT_I4, VT_I2, VT_BYREF | VT_I4),
    VL_DISP_METHOD(2, IShapes, Rename, VT_BSTR, VT_BYREF | VT_BSTR),
    VL_DISP_METHOD(3, IShapes, Check, VT_BOOL, VT_BYREF | VT_VARIANT),
    VL_DISP_METHOD(4, IShapes, Fail, VT_I4));

// Without a table: no late binding.
struct IPlain : IDispatch {
    virtual HRESULT Nothing() = 0;
};
VL_DEFINE_IID(IPlain, "{5E3C1A20-7B44-4C1E-9D0B-2F6A8E1C4D02}");

// Derives from IUnknown and not IDispatch, so a sink can implement it as a plain vtable interface.
// Sinks that offer only IDispatch are reached through the proxy defined below.
struct _IShapeEvents : IUnknown {
    virtual HRESULT OnMoved(LONG x, SHORT y, VARIANT* detail) = 0;
    virtual HRESULT OnNamed(BSTR name) = 0;
    virtual HRESULT OnAsked(VARIANT_BOOL* answer) = 0;
};
VL_DEFINE_IID(_IShapeEvents, "{5E3C1A20-7B44-4C1E-9D0B-2F6A8E1C4D03}");
// A named constant whose address can serve as a template argument, as DispSink needs.
inline constexpr const IID& DIID__IShapeEvents = __uuidof(_IShapeEvents);
VL_DISP_TABLE(_IShapeEvents,
    VL_DISP_METHOD(1, _IShapeEvents, OnMoved, VT_I4, VT_I2, VT_BYREF | VT_VARIANT),
    VL_DISP_METHOD(2, _IShapeEvents, OnNamed, VT_BSTR),
    VL_DISP_METHOD(3, _IShapeEvents, OnAsked, VT_BYREF | VT_BOOL));
// Presents an IDispatch sink as an _IShapeEvents. A call such as OnMoved(3, 4, &detail) is packed
// by Fire into DISPPARAMS, using the table entry of that method, and sent through the sink's
// Invoke. The firing code therefore calls both kinds of sink in the same way.
VL_BEGIN_DISPATCH_PROXY(_IShapeEvents)
    HRESULT OnMoved(LONG x, SHORT y, VARIANT* detail) override { return Fire<&_IShapeEvents::OnMoved>(x, y, detail); }
    HRESULT OnNamed(BSTR name) override { return Fire<&_IShapeEvents::OnNamed>(name); }
    HRESULT OnAsked(VARIANT_BOOL* answer) override { return Fire<&_IShapeEvents::OnAsked>(answer); }
VL_END_DISPATCH_PROXY();

namespace {

// The object under test, reachable both by vtable and by Invoke, and also a source of events. Its
// public fields let a test see what arrived in a late-bound call.
class Shapes : public CComObjectRootEx<CComMultiThreadModel>,
               public IDispatchImpl<IShapes>,
               public IConnectionPointContainerImpl<Shapes> {
public:
    BEGIN_COM_MAP(Shapes)
        COM_INTERFACE_ENTRY(IShapes)
        COM_INTERFACE_ENTRY2(IDispatch, IShapes)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(Shapes)
        CONNECTION_POINT_ENTRY(events)
    END_CONNECTION_POINT_MAP()

    HRESULT Add(LONG a, SHORT b, LONG* sum) override
    {
        if (!sum)
            return E_POINTER;
        *sum = a + b;
        // A negative first argument yields a success code other than S_OK, which lets the Invoke
        // test check that such a code is not lost.
        return a < 0 ? S_FALSE : S_OK;
    }
    HRESULT Rename(BSTR name, BSTR* previous) override
    {
        // The old name is copied out before m_name is overwritten. The caller owns the returned
        // string and frees it; a null previous means the caller does not want it.
        if (previous)
            *previous = SysAllocString(m_name.c_str());
        m_name = name ? name : L"";
        return S_OK;
    }
    HRESULT Check(VARIANT_BOOL strict, VARIANT* record) override
    {
        checked = strict;
        // Keeps the caller's address and not a copy, so seen is valid only while the caller's
        // record lives.
        seen = static_cast<int*>(vl::com::ByRefAddress(record));
        return S_OK;
    }
    HRESULT Fail(LONG code) override { return Error(L"the shape broke", HRESULT(code)); }
    static HRESULT Error(const wchar_t* text, HRESULT hr)
    {
        // The text is stored apart from the return value; Invoke later pairs the two in the
        // exception record.
        vl::com::SetErrorText(text);
        return hr;
    }

    CConnectionPoint<_IShapeEvents> events {this};
    VARIANT_BOOL checked = 0;
    int* seen = nullptr;

private:
    std::wstring m_name = L"circle";
};

class Plain : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IPlain> {
public:
    BEGIN_COM_MAP(Plain)
        COM_INTERFACE_ENTRY(IPlain)
    END_COM_MAP()
    HRESULT Nothing() override { return S_OK; }
};

// An object of the test, held by one reference.
template <class T>
struct Made {
    // A bare pointer that owns nothing; it stays valid as long as unk, or a copy of it, holds the
    // object.
    CComObject<T>* obj = nullptr;
    CComPtr<IUnknown> unk;
    CComObject<T>* operator->() const { return obj; }
    IUnknown* Unk() const { return unk; }
};
// The object starts with a reference count of zero, and QueryInterface takes the first reference
// into unk. Without it nothing would own the object.
template <class T>
Made<T> Make()
{
    Made<T> m;
    CComObject<T>::CreateInstance(&m.obj);
    m.obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m.unk));
    return m;
}

using vltest::VtableSlot;

TEST(Dispatch, InterfaceMethodsFollowTheFourDispatchMembers)
{
    // IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so an interface's own methods start at 7.
    // Fail is the fourth of them: 7 + 3 = 10. Callers compiled against the interface rely on these
    // positions.
    EXPECT_EQ(VtableSlot(&IDispatch::GetTypeInfoCount), 3u);
    EXPECT_EQ(VtableSlot(&IDispatch::GetTypeInfo), 4u);
    EXPECT_EQ(VtableSlot(&IDispatch::GetIDsOfNames), 5u);
    EXPECT_EQ(VtableSlot(&IDispatch::Invoke), 6u);
    EXPECT_EQ(VtableSlot(&IShapes::Add), 7u);
    EXPECT_EQ(VtableSlot(&IShapes::Fail), 10u);
}

TEST(Dispatch, NamesGiveTheirDispids)
{
    auto shapes = Make<Shapes>();
    CComPtr<IDispatch> disp;
    ASSERT_EQ(shapes.Unk()->QueryInterface(&disp), S_OK);
    // Arrays and not literals, because LPOLESTR points to writable characters. The odd case of the
    // first name shows that the lookup ignores case.
    wchar_t rename[] = L"rENAME", unknown[] = L"Resize", param[] = L"name";
    LPOLESTR one[] = {rename};
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, one, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 2);
    LPOLESTR missing[] = {unknown};
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, missing, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // Parameter names are not resolved. The member's own DISPID is still filled in, while the
    // parameter gets DISPID_UNKNOWN and the whole call reports failure.
    LPOLESTR withParam[] = {rename, param};
    DISPID ids[2] = {};
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, withParam, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    // The interface argument is reserved and has to be IID_NULL, even when the object does
    // implement the interface passed.
    EXPECT_EQ(disp->GetIDsOfNames(__uuidof(IShapes), one, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

// Arguments as a caller builds them, first argument first.
struct Args {
    std::vector<VARIANT> v;
    // DISPPARAMS wants the last argument first, so {a, b, sum} is stored as {sum, b, a}. The
    // result points into the member reversed: this object must outlive its use, and calling Params
    // again may invalidate an earlier result.
    DISPPARAMS Params()
    {
        reversed.assign(v.rbegin(), v.rend());
        return DISPPARAMS {reversed.data(), nullptr, UINT(reversed.size()), 0};
    }
    std::vector<VARIANT> reversed;
};

VARIANT I4(LONG x)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = x;
    return v;
}
// Borrows the string: the caller's CComBSTR stays the owner, so these variants must not be
// cleared.
VARIANT Text(BSTR s)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return v;
}
// Stores the address of the caller's variable, which must outlive the call. Nothing here checks
// that vt matches what p points to; one case below uses that to pass a LONG labelled as VT_I2.
VARIANT Ref(VARTYPE vt, void* p)
{
    VARIANT v;
    v.vt = VARTYPE(VT_BYREF | vt);
    v.byref = p;
    return v;
}

TEST(Dispatch, InvokeConvertsArgumentsAndRefusesWhatDoesNotFit)
{
    auto shapes = Make<Shapes>();
    CComPtr<IDispatch> disp;
    ASSERT_EQ(shapes.Unk()->QueryInterface(&disp), S_OK);
    LONG sum = 0;
    CComBSTR five(L"5"), word(L"five");
    // argErr is an index into the reversed array. In {3, "five", &sum} the text is at index 1 and
    // the out value at index 0. A wrong argument count belongs to no single argument, so argErr
    // keeps its 99. 70000 is refused because SHORT ends at 32767.
    struct Case {
        const char* what;
        std::vector<VARIANT> args;
        HRESULT hr;
        UINT argErr; // 99: not set
        LONG sum;
    } cases[] = {
        {"exact types", {I4(40), [] { VARIANT v; v.vt = VT_I2; v.iVal = 2; return v; }(), Ref(VT_I4, &sum)}, S_OK, 99,
            42},
        {"numbers and texts converted", {I4(3), Text(five), Ref(VT_I4, &sum)}, S_OK, 99, 8},
        {"a text that is no number", {I4(3), Text(word), Ref(VT_I4, &sum)}, DISP_E_TYPEMISMATCH, 1, -1},
        {"out of the parameter's range", {I4(3), I4(70000), Ref(VT_I4, &sum)}, DISP_E_OVERFLOW, 1, -1},
        {"an out value not by reference", {I4(3), I4(4), I4(0)}, DISP_E_TYPEMISMATCH, 0, -1},
        {"by reference to another type", {I4(3), I4(4), Ref(VT_I2, &sum)}, DISP_E_TYPEMISMATCH, 0, -1},
        {"one argument short", {I4(3), I4(4)}, DISP_E_BADPARAMCOUNT, 99, -1},
    };
    for (auto& c : cases) {
        // Reset before the call, so a sum still at -1 afterwards shows that a refused call never
        // reached Add.
        sum = -1;
        Args a {c.args, {}};
        DISPPARAMS p = a.Params();
        UINT argErr = 99;
        VARIANT result;
        EXPECT_EQ(disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, &argErr), c.hr) << c.what;
        EXPECT_EQ(argErr, c.argErr) << c.what;
        EXPECT_EQ(sum, c.sum) << c.what;
        VariantClear(&result);
    }

    // The member's own success code comes back as the result.
    Args negative {{I4(-3), I4(1), Ref(VT_I4, &sum)}, {}};
    DISPPARAMS p = negative.Params();
    VARIANT result;
    // Add computes -3 + 1 = -2 and returns S_FALSE. Invoke's own return value tells only that the
    // call went through, so the member's code travels in the result as VT_ERROR.
    EXPECT_EQ(disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_ERROR);
    EXPECT_EQ(result.scode, S_FALSE);

    // Calls the table does not know, or not as methods, or with named arguments.
    EXPECT_EQ(disp->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(disp->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, nullptr, nullptr, nullptr),
        DISP_E_MEMBERNOTFOUND);
    DISPID named = 0;
    // Reuses the valid arguments and declares one of them as named, so the names alone cause the
    // refusal.
    DISPPARAMS withNames {p.rgvarg, &named, p.cArgs, 1};
    EXPECT_EQ(disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &withNames, nullptr, nullptr, nullptr),
        DISP_E_NONAMEDARGS);
    EXPECT_EQ(disp->Invoke(1, __uuidof(IShapes), 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr),
        DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, InvokeCarriesTextsRecordsAndFailures)
{
    auto shapes = Make<Shapes>();
    CComPtr<IDispatch> disp;
    ASSERT_EQ(shapes.Unk()->QueryInterface(&disp), S_OK);

    CComBSTR square(L"square");
    BSTR previous = nullptr;
    Args rename {{Text(square), Ref(VT_BSTR, &previous)}, {}};
    DISPPARAMS p = rename.Params();
    // ASSERT, because the next line builds a string from previous, which stays null if the call
    // fails.
    ASSERT_EQ(disp->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(previous), L"circle");
    SysFreeString(previous);

    // A record travels in a VARIANT by reference; booleans convert from numbers.
    int record = 7;
    // Two levels of reference: the argument points to byRef, which in turn holds the address of
    // record. Check gets back exactly &record, so the record itself is not copied on the way.
    VARIANT byRef = vl::com::ByRefVariant(&record);
    Args check {{I4(1), Ref(VT_VARIANT, &byRef)}, {}};
    p = check.Params();
    ASSERT_EQ(disp->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    // The number 1 arrives as VARIANT_TRUE, which is -1, and not as 1.
    EXPECT_EQ(shapes->checked, VARIANT_TRUE);
    EXPECT_EQ(shapes->seen, &record);

    // A failing member: its code and text in the exception record.
    Args fail {{I4(int32_t(0x80040777))}, {}};
    p = fail.Params();
    EXCEPINFO excep;
    // Invoke returns the general DISP_E_EXCEPTION, and the member's own code is found in scode.
    // The description belongs to the caller, who frees it below.
    EXPECT_EQ(disp->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, HRESULT(0x80040777));
    ASSERT_NE(excep.bstrDescription, nullptr);
    EXPECT_EQ(std::wstring(excep.bstrDescription), L"the shape broke");
    SysFreeString(excep.bstrDescription);
}

TEST(Dispatch, TypeInformationComesFromTheTable)
{
    auto shapes = Make<Shapes>();
    CComPtr<IDispatch> disp;
    ASSERT_EQ(shapes.Unk()->QueryInterface(&disp), S_OK);
    // Starts at 9 so that the check fails if the call leaves the count unwritten.
    UINT count = 9;
    EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    CComPtr<ITypeInfo> info;
    // With a single type description, 0 is the only valid index.
    EXPECT_EQ(disp->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    ASSERT_EQ(disp->GetTypeInfo(0, 0, &info), S_OK);
    GUID guid;
    info->GetGuid(&guid);
    EXPECT_TRUE(guid == __uuidof(IShapes));
    BSTR name = nullptr;
    UINT names = 0;
    // Looks the member up by DISPID, here 3 for Check, and returns a string the caller must free.
    ASSERT_EQ(info->GetNames(3, &name, 1, &names), S_OK);
    EXPECT_EQ(std::wstring(name), L"Check");
    SysFreeString(name);
    EXPECT_EQ(info->GetNames(42, &name, 1, &names), TYPE_E_ELEMENTNOTFOUND);
    LONG sum = 0;
    Args add {{I4(1), I4(2), Ref(VT_I4, &sum)}, {}};
    DISPPARAMS p = add.Params();
    // ITypeInfo::Invoke takes an untyped instance pointer, so the conversion to IShapes has to
    // happen here. The class has several bases, and the address passed must be that of the IShapes
    // vtable.
    IShapes* itf = shapes.obj;
    EXPECT_EQ(info->Invoke(itf, 1, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(sum, 3);

    auto plain = Make<Plain>();
    EXPECT_EQ(plain->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // The arguments left over from Add do not matter: without a member table there is no DISPID to
    // find.
    EXPECT_EQ(plain->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// ---- events ----------------------------------------------------------------------------------

class VtableSink final : public CEmbeddedSink<_IShapeEvents> {
public:
    HRESULT OnMoved(LONG x, SHORT y, VARIANT* detail) override
    {
        // Logs the raw VARIANT type, or -1 for a null pointer. A by-reference record shows as
        // 16384, which is 0x4000 or VT_BYREF alone.
        lines.push_back("moved " + std::to_string(x) + "," + std::to_string(y) + " " +
            std::to_string(detail ? detail->vt : -1));
        return S_OK;
    }
    HRESULT OnNamed(BSTR) override { return S_OK; }
    HRESULT OnAsked(VARIANT_BOOL* answer) override
    {
        *answer = VARIANT_FALSE;
        return S_OK;
    }
    std::vector<std::string> lines;
};

// Receives events through Invoke, which finds the handler in the sink map. OnNamed, DISPID 2, is
// left out of the map so that the tests can see how an unhandled event is answered.
class DispSink final : public IDispEventImpl<1, DispSink, &DIID__IShapeEvents> {
public:
    // The first number matches the source id given to IDispEventImpl, and the third is the DISPID
    // of the event. Handlers are matched by DISPID, so their names need not equal those in the
    // interface.
    BEGIN_SINK_MAP(DispSink)
        SINK_ENTRY_EX(1, DIID__IShapeEvents, 1, &DispSink::Moved)
        SINK_ENTRY_EX(1, DIID__IShapeEvents, 3, &DispSink::Asked)
    END_SINK_MAP()

    HRESULT Moved(LONG x, SHORT y, VARIANT* detail)
    {
        auto* record = static_cast<int*>(vl::com::ByRefAddress(detail));
        lines.push_back("moved " + std::to_string(x) + "," + std::to_string(y) + " record " +
            (record ? std::to_string(*record) : std::string("none")));
        return S_OK;
    }
    HRESULT Asked(VARIANT_BOOL* answer)
    {
        *answer = VARIANT_TRUE;
        // Differs from the S_OK that an unhandled event gets, so the firer's results show that
        // this handler really ran.
        return S_FALSE;
    }
    std::vector<std::string> lines;
};

// A sink that writes its own Invoke: what arrives on the wire of late binding.
class RawSink final : public IDispatch {
public:
    // Admits only to IUnknown and IDispatch. Asked for _IShapeEvents it refuses, so its events
    // have to come through the dispatch proxy.
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = iid == IID_IUnknown || iid == __uuidof(IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts, because the object lives on the stack and must not delete itself. It has to be
    // unadvised before it goes out of scope.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Records the DISPID, the flags and the argument types in the order they arrive, without
    // converting anything. For DISPID 2 it fails with a code in the exception record, so a caller
    // must supply one for that event.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO* excep, UINT*) override
    {
        std::string line = std::to_string(id) + " flags " + std::to_string(flags) + ":";
        for (UINT i = 0; i < p->cArgs; ++i)
            line += " " + std::to_string(p->rgvarg[i].vt);
        lines.push_back(line);
        if (id == 2) {
            excep->scode = E_ACCESSDENIED;
            return DISP_E_EXCEPTION;
        }
        return S_OK;
    }
    std::vector<std::string> lines;
};

TEST(DispatchEvents, VtableSinksAreCalledDirectlyAndDispatchSinksThroughInvoke)
{
    auto shapes = Make<Shapes>();
    VtableSink direct;
    DispSink late;
    RawSink raw;
    DWORD directCookie = 0, rawCookie = 0;
    ASSERT_EQ(AtlAdvise(shapes.Unk(), &direct, DIID__IShapeEvents, &directCookie), S_OK);
    ASSERT_EQ(late.DispEventAdvise(shapes.Unk()), S_OK);
    ASSERT_EQ(AtlAdvise(shapes.Unk(), &raw, DIID__IShapeEvents, &rawCookie), S_OK);
    // A snapshot in the order of advising, which is also the order of the results below. Being
    // declared after the three sinks, it is destroyed before them.
    auto sinks = shapes->events.Sinks();
    ASSERT_EQ(sinks.size(), 3u);
    EXPECT_EQ(sinks[0].p, static_cast<_IShapeEvents*>(&direct)) << "a vtable sink is held as it is";

    int record = 5;
    VARIANT detail = vl::com::ByRefVariant(&record);
    std::vector<HRESULT> results;
    // One lambda serves all three sinks: the first is called directly, the other two through their
    // proxies.
    shapes->events.Fire([&](_IShapeEvents* s) { results.push_back(s->OnMoved(3, 4, &detail)); });
    EXPECT_EQ(results, (std::vector<HRESULT> {S_OK, S_OK, S_OK}));
    EXPECT_EQ(direct.lines, (std::vector<std::string> {"moved 3,4 16384"}));
    EXPECT_EQ(late.lines, (std::vector<std::string> {"moved 3,4 record 5"}));
    // The last argument first: the VARIANT by reference, the short, the long.
    EXPECT_EQ(raw.lines, (std::vector<std::string> {"1 flags 1: 16396 2 3"}));

    // An event the sink map has no handler for is answered S_OK; a sink's failure and a
    // handler's own result reach the firer.
    results.clear();
    CComBSTR name(L"n");
    shapes->events.Fire([&](_IShapeEvents* s) { results.push_back(s->OnNamed(name)); });
    // The raw sink returned DISP_E_EXCEPTION, but the firer sees E_ACCESSDENIED: the proxy takes
    // the code out of the exception record.
    EXPECT_EQ(results, (std::vector<HRESULT> {S_OK, S_OK, E_ACCESSDENIED}));
    results.clear();
    std::vector<VARIANT_BOOL> answers;
    shapes->events.Fire([&](_IShapeEvents* s) {
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so finding it afterwards shows that the
        // sink wrote no answer, as the raw sink does not.
        VARIANT_BOOL answer = 7;
        results.push_back(s->OnAsked(&answer));
        answers.push_back(answer);
    });
    EXPECT_EQ(results, (std::vector<HRESULT> {S_OK, S_FALSE, S_OK}));
    EXPECT_EQ(answers, (std::vector<VARIANT_BOOL> {VARIANT_FALSE, VARIANT_TRUE, 7}));

    // Unadvised, the dispatch sink hears nothing more.
    EXPECT_EQ(late.DispEventUnadvise(shapes.Unk()), S_OK);
    // A null detail has to pass both ways of calling; the direct sink logs it as -1.
    shapes->events.Fire([&](_IShapeEvents* s) { s->OnMoved(1, 1, nullptr); });
    EXPECT_EQ(late.lines.size(), 1u);
    EXPECT_EQ(direct.lines.size(), 2u);
    EXPECT_EQ(direct.lines.back(), "moved 1,1 -1");
    // The remaining sinks are locals of this test, so the connections must end before they are
    // destroyed.
    AtlUnadvise(shapes.Unk(), DIID__IShapeEvents, directCookie);
    AtlUnadvise(shapes.Unk(), DIID__IShapeEvents, rawCookie);
    EXPECT_EQ(shapes->events.SinkCount(), 0u);
}

TEST(DispatchEvents, ADispatchSinkIsInvokedByItsOwnTable)
{
    // Calls the sink's IDispatch directly, with no event source or proxy in between.
    DispSink sink;
    UINT count = 0;
    EXPECT_EQ(sink.GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    wchar_t asked[] = L"OnAsked";
    LPOLESTR names[] = {asked};
    DISPID id = 0;
    EXPECT_EQ(sink.GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 3);
    // A wrong argument is refused before the handler runs.
    Args wrong {{I4(1)}, {}};
    DISPPARAMS p = wrong.Params();
    UINT argErr = 9;
    EXPECT_EQ(sink.Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // DISPID 8 is not in the interface's table at all. DISPID 2 is in the table and merely has no
    // handler, which counts as success.
    EXPECT_EQ(sink.Invoke(8, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    // A missing VARIANT comes to the handler as a null pointer.
    Args moved {{I4(1), I4(2), Ref(VT_VARIANT, nullptr)}, {}};
    p = moved.Params();
    // The reference to a VARIANT is itself null here. The handler still runs, with converted
    // numbers and a null detail, and logs no record.
    EXPECT_EQ(sink.Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(sink.lines, (std::vector<std::string> {"moved 1,2 record none"}));
}

TEST(Variant, ChangeType)
{
    CComBSTR seven(L"-7"), junk(L"7x"), big(L"99999999999999999999");
    // Conversions are refused and not cut short: 70000 exceeds SHORT, -1 has no unsigned form,
    // "7x" has a trailing letter, and the 20-digit text exceeds 64 bits. An empty variant counts
    // as 0 while VT_NULL is a mismatch. 2.6 becomes 3, so reals are rounded and not truncated.
    struct Case {
        VARIANT from;
        VARTYPE to;
        HRESULT hr;
        LONGLONG value;
    } cases[] = {
        {I4(300), VT_I2, S_OK, 300},
        {I4(70000), VT_I2, DISP_E_OVERFLOW, 0},
        {I4(-1), VT_UI4, DISP_E_OVERFLOW, 0},
        {I4(5), VT_BOOL, S_OK, VARIANT_TRUE},
        {Text(seven), VT_I4, S_OK, -7},
        {Text(junk), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {Text(big), VT_I8, DISP_E_OVERFLOW, 0},
        {VARIANT(), VT_I4, S_OK, 0},
        {[] { VARIANT v; v.vt = VT_NULL; return v; }(), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {[] { VARIANT v; v.vt = VT_R8; v.dblVal = 2.6; return v; }(), VT_I4, S_OK, 3},
    };
    for (auto& c : cases) {
        VARIANT out;
        EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr) << c.to;
        // After a failure there is no value to read. The successful targets are all integer or
        // boolean types, so the value arrives in integer and real stays unused.
        if (c.hr == S_OK) {
            int64_t integer = 0;
            double real = 0;
            EXPECT_EQ(vl::com::ReadScalar(out, c.to, integer, real), S_OK);
            EXPECT_EQ(integer, c.value) << c.to;
        }
    }
    LONG held = 12;
    // The source is a reference, so the conversion must follow it to held and format 12. The
    // resulting string belongs to text, hence the VariantClear.
    VARIANT ref = Ref(VT_I4, &held), text;
    ASSERT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::wstring(text.bstrVal), L"12");
    VariantClear(&text);
}

} // namespace
