/*
 * Checks a COM runtime from the outside: string and GUID helpers, apartment counting, class
 * creation through the registry, connection-point events and run-time class factories. Most class
 * tests go through a real server library that RunRegsvr registers, so creation passes from CLSID
 * to registry entry to loaded library to object. The registry is the state these tests share,
 * which is why a test that writes to it also removes what it wrote. EventSink records what a
 * counter fires, and FakeCounter replaces the registered class for as long as its factory stays
 * registered.
 */
#include "test_server_i.h"

#include "com/atl.h"
#include "com/registry.h"

#include <gtest/gtest.h>

#include "common/regsvr.h"

#include <string>
#include <thread>
#include <vector>

namespace {

using vltest::RunRegsvr;

// The test server is registered and unregistered by each test that needs it, so the
// order of tests does not matter.
class Registered : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body but still run TearDown, so a
    // half-finished registration is also undone.
    void SetUp() override { ASSERT_EQ(RunRegsvr({VL_TEST_SERVER_PATH}), 0); }
    void TearDown() override { RunRegsvr({"-u", VL_TEST_SERVER_PATH}); }
};

// Keeps the arguments and calling thread of an event so that a test can compare them afterwards.
// The vectors have no lock: the tests read them after the firing call has returned, including
// AddFromThread, which fires from another thread.
class EventSink : public CComObjectRootEx<CComMultiThreadModel>, public _ICounterEvents {
public:
    BEGIN_COM_MAP(EventSink)
    COM_INTERFACE_ENTRY(_ICounterEvents)
    END_COM_MAP()

    HRESULT OnChanged(LONG value, VARIANT* record) override
    {
        values.push_back(value);
        threads.push_back(std::this_thread::get_id());
        recordType = record ? record->vt : 0;
        // The cast holds only if the sender put the address of a CounterRecord in the VARIANT. The
        // note is copied into a wstring, so it outlives the sender's record.
        if (auto* rec = static_cast<CounterRecord*>(vl::com::ByRefAddress(record)))
            note = rec->note;
        // Runs last, so a callback that disconnects this sink still leaves the current event
        // recorded.
        if (onEvent)
            onEvent();
        return S_OK;
    }

    std::vector<LONG> values;
    std::vector<std::thread::id> threads;
    VARTYPE recordType = 0;
    std::wstring note;
    std::function<void()> onEvent;
};

// CreateInstance hands out an object with a reference count of zero, and the CComPtr takes the
// first reference. EXPECT is used because gtest's fatal assertions need a function returning void.
CComPtr<EventSink> MakeSink()
{
    CComObject<EventSink>* raw = nullptr;
    EXPECT_EQ(CComObject<EventSink>::CreateInstance(&raw), S_OK);
    return CComPtr<EventSink>(raw);
}

TEST(Bstr, LengthPrefixAndNullIsEmpty)
{
    // The explicit length keeps the embedded zero; SysAllocString would stop there and give length
    // 1. The terminator at b[3] is extra and not part of the counted 3.
    BSTR b = SysAllocStringLen(L"a\0b", 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 3u * sizeof(wchar_t));
    EXPECT_EQ(b[3], L'\0');
    SysFreeString(b);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    CComBSTR copy(L"中文");
    CComBSTR other = copy;
    EXPECT_EQ(other.str(), L"中文");
}

TEST(Guid, TextRoundTripAndMalformed)
{
    constexpr GUID g = vl::com::MakeGuid("{41393b3d-ce9b-4d14-bd3f-def2c8b96415}");
    EXPECT_EQ(vl::com::GuidToString(g), L"{41393B3D-CE9B-4D14-BD3F-DEF2C8B96415}");
    // Braces are optional for this parser and the case of the digits is ignored. A lone opening
    // brace, the last entry of the list below, is refused.
    EXPECT_EQ(*vl::com::GuidFromString(L"41393B3D-CE9B-4D14-BD3F-DEF2C8B96415"), g);
    // In order: empty, one digit short, a non-hex digit, a wrong separator, and a missing closing
    // brace.
    for (const wchar_t* bad : {L"", L"{41393B3D-CE9B-4D14-BD3F-DEF2C8B9641}", L"{41393B3D-CE9B-4D14-BD3F-DEF2C8B9641G}",
             L"{41393B3DXCE9B-4D14-BD3F-DEF2C8B96415}", L"{41393B3D-CE9B-4D14-BD3F-DEF2C8B96415"}) {
        CLSID c;
        EXPECT_EQ(CLSIDFromString(bad, &c), CO_E_CLASSSTRING) << bad;
    }
    // The braced text has 38 characters, so 39 is the smallest buffer that fits it with its
    // terminator, and the returned count includes that terminator.
    wchar_t buf[39];
    EXPECT_EQ(StringFromGUID2(g, buf, 38), 0) << "too small for the zero";
    EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
    EXPECT_STREQ(buf, L"{41393B3D-CE9B-4D14-BD3F-DEF2C8B96415}");
}

TEST(Apartment, CountedPerThread)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // A repeated call on the same thread succeeds with S_FALSE even though it asks for another
    // apartment kind. It still counts, hence the two CoUninitialize calls at the end.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // A new thread starts with a count of its own, so it gets S_OK while the outer thread is still
    // initialized.
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
}

// Uses no fixture because the first check needs the class to be unregistered.
TEST(Create, UnregisteredThenRegisteredByVlregsvr)
{
    CComPtr<ICounter> counter;
    EXPECT_EQ(vl::com::CreateInstance(CLSID_Counter, &counter), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(counter, nullptr);

    ASSERT_EQ(RunRegsvr({VL_TEST_SERVER_PATH}), 0);
    ASSERT_EQ(vl::com::CreateInstance(CLSID_Counter, &counter), S_OK);
    EXPECT_EQ(counter->Add(5), S_OK);
    LONG v = 0;
    counter->Get(&v);
    EXPECT_EQ(v, 5);

    CLSID fromProgId;
    // Both the versioned and the version-independent ProgID must lead to the same CLSID.
    EXPECT_EQ(CLSIDFromProgID(L"VLTest.Counter.1", &fromProgId), S_OK);
    EXPECT_EQ(fromProgId, CLSID_Counter);
    EXPECT_EQ(CLSIDFromProgID(L"VLTest.Counter", &fromProgId), S_OK);
    EXPECT_EQ(fromProgId, CLSID_Counter);
    EXPECT_EQ(CLSIDFromProgID(L"VLTest.Nothing", &fromProgId), CO_E_CLASSSTRING);

    ASSERT_EQ(RunRegsvr({"-u", VL_TEST_SERVER_PATH}), 0);
    CComPtr<ICounter> again;
    EXPECT_EQ(vl::com::CreateInstance(CLSID_Counter, &again), REGDB_E_CLASSNOTREG);
}

TEST(Create, RegistrationEntries)
{
    ASSERT_EQ(RunRegsvr({VL_TEST_SERVER_PATH}), 0);
    using vl::reg::Hive;
    const std::wstring key = L"CLSID\\{6C1B7A10-2D3E-4F50-8A61-7B8C9DAEBF04}";
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\ProgID"), L"VLTest.SoleCounter.1");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\VersionIndependentProgID"), L"VLTest.SoleCounter");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, L"VLTest.SoleCounter\\CurVer"), L"VLTest.SoleCounter.1");
    // AppID is a named value on the CLSID key, and its data names the subkey of AppID whose
    // default value is checked next. The ASSERT guards the dereference.
    auto appId = vl::reg::GetString(Hive::ClassesRoot, key, L"AppID");
    ASSERT_TRUE(appId);
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, L"AppID\\" + *appId), L"VLTest");
    RunRegsvr({"-u", VL_TEST_SERVER_PATH});
}

TEST(Create, MissingLibraryFails)
{
    vl::reg::Batch b(vl::reg::Hive::ClassesRoot);
    b.SetString(L"CLSID\\{6C1B7A10-2D3E-4F50-8A61-7B8C9DAEBF03}\\InprocServer32", L"", L"/nonexistent/libnothing.so");
    ASSERT_TRUE(b.Commit());
    CComPtr<ICounter> counter;
    HRESULT hr = vl::com::CreateInstance(CLSID_Counter, &counter);
    EXPECT_TRUE(FAILED(hr));
    // A registered class whose library cannot be loaded must be told apart from a class that has
    // no registration.
    EXPECT_NE(hr, REGDB_E_CLASSNOTREG);
    // Removes the whole class key; otherwise a later test would find the class registered with a
    // bad path.
    vl::reg::Batch undo(vl::reg::Hive::ClassesRoot);
    undo.DeleteTree(L"CLSID\\{6C1B7A10-2D3E-4F50-8A61-7B8C9DAEBF03}");
    ASSERT_TRUE(undo.Commit());
}

TEST_F(Registered, SecondSoleObjectFailsWithErrorText)
{
    CComPtr<ICounter> first;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_SoleCounter, &first), S_OK);
    CComPtr<ICounter> second;
    HRESULT hr = vl::com::CreateInstance(CLSID_SoleCounter, &second);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    try {
        // Only the code is passed in, so the description has to come from error text the server
        // stored separately during the failed creation.
        ThrowIfFailed(hr);
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_EXCEPTION);
        EXPECT_EQ(e.Description(), L"只能建立一个ICounter");
    }
    first.Release();
    EXPECT_EQ(vl::com::CreateInstance(CLSID_SoleCounter, &second), S_OK) << "slot freed with the object";
}

TEST_F(Registered, EventsFireOnTheCausingThreadWithByRefRecord)
{
    CComPtr<ICounter> counter;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_Counter, &counter), S_OK);
    auto sink = MakeSink();
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(counter, sink->GetUnknown(), __uuidof(_ICounterEvents), &cookie), S_OK);

    counter->Add(2);
    counter->AddFromThread(3);
    // The event carries the running total and not the increment: 0 + 2 = 2, then 2 + 3 = 5.
    ASSERT_EQ(sink->values, (std::vector<LONG> {2, 5}));
    EXPECT_EQ(sink->threads[0], std::this_thread::get_id());
    EXPECT_NE(sink->threads[1], std::this_thread::get_id());
    // 0x4000 is VT_BYREF with no type bits: the VARIANT carries a bare address, and both sides
    // must agree on what it points to.
    EXPECT_EQ(sink->recordType, 0x4000);
    EXPECT_EQ(sink->note, L"added");

    EXPECT_EQ(AtlUnadvise(counter, __uuidof(_ICounterEvents), cookie), S_OK);
    EXPECT_EQ(AtlUnadvise(counter, __uuidof(_ICounterEvents), cookie), CONNECT_E_NOCONNECTION);
    counter->Add(1);
    EXPECT_EQ(sink->values.size(), 2u);
}

TEST_F(Registered, SinkMayUnadviseItselfWhileFiring)
{
    CComPtr<ICounter> counter;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_Counter, &counter), S_OK);
    auto a = MakeSink();
    auto b = MakeSink();
    DWORD ca = 0, cb = 0;
    AtlAdvise(counter, a->GetUnknown(), __uuidof(_ICounterEvents), &ca);
    AtlAdvise(counter, b->GetUnknown(), __uuidof(_ICounterEvents), &cb);
    // The lambda reads the cookie by reference when it runs. The local pointer a keeps the sink
    // alive when the connection drops its reference in the middle of the call.
    a->onEvent = [&] { AtlUnadvise(counter, __uuidof(_ICounterEvents), ca); };
    counter->Add(1);
    counter->Add(1);
    EXPECT_EQ(a->values.size(), 1u);
    EXPECT_EQ(b->values.size(), 2u) << "the snapshot still reached the second sink";
    AtlUnadvise(counter, __uuidof(_ICounterEvents), cb);
}

TEST_F(Registered, AdviseRefusesSinkWithoutTheEventInterface)
{
    CComPtr<ICounter> counter;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_Counter, &counter), S_OK);
    CComPtr<ICounter> notASink;
    // A second counter serves as a COM object that lacks the event interface. The first refusal
    // concerns the sink; the second concerns the source, which has no connection point for
    // ICounter.
    ASSERT_EQ(vl::com::CreateInstance(CLSID_Counter, &notASink), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(AtlAdvise(counter, notASink, __uuidof(_ICounterEvents), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(AtlAdvise(counter, notASink, __uuidof(ICounter), &cookie), CONNECT_E_NOCONNECTION);
}

// A fake registered at run time stands in for the real class.
class FakeCounter : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<ICounter> {
public:
    BEGIN_COM_MAP(FakeCounter)
    COM_INTERFACE_ENTRY(ICounter)
    END_COM_MAP()
    HRESULT Add(LONG) override { return S_OK; }
    // 42 identifies the fake, since a fresh real counter reports 0.
    HRESULT Get(LONG* v) override
    {
        *v = 42;
        return S_OK;
    }
    HRESULT AddFromThread(LONG) override { return S_OK; }
    HRESULT Name(BSTR* n) override
    {
        *n = SysAllocString(L"fake");
        return S_OK;
    }
    static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv)
    {
        CComObject<FakeCounter>* p = nullptr;
        HRESULT hr = CComObject<FakeCounter>::CreateInstance(&p);
        if (FAILED(hr))
            return hr;
        // Holds the object during QueryInterface. On success the count goes 0, 1, 2, 1 and the
        // caller owns the last reference; on failure Release takes it from 1 to 0 and destroys the
        // object.
        p->AddRef();
        hr = p->QueryInterface(iid, ppv);
        p->Release();
        return hr;
    }
};

TEST_F(Registered, RunTimeFactoryTakesPrecedenceUntilRevoked)
{
    auto* factory = new vl::atl::ClassFactory(&FakeCounter::Create);
    factory->AddRef();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Counter, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // Drops the test's own reference; from here the registration keeps the factory alive until it
    // is revoked.
    factory->Release();

    CComPtr<ICounter> counter;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_Counter, &counter), S_OK);
    LONG v = 0;
    counter->Get(&v);
    EXPECT_EQ(v, 42);

    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    CComPtr<ICounter> real;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_Counter, &real), S_OK);
    real->Get(&v);
    EXPECT_EQ(v, 0);
}

TEST(TaskAllocator, OutTextsAreCallerFreed)
{
    wchar_t* t = vl::com::TaskStrDup(L"号码");
    EXPECT_STREQ(t, L"号码");
    CoTaskMemFree(t);
    CComVariant v(L"text");
    CComVariant copy = v;
    // Different pointers with equal text show a deep copy, which is needed because each variant
    // frees its own string when destroyed.
    EXPECT_NE(copy.bstrVal, v.bstrVal);
    EXPECT_EQ(std::wstring(copy.bstrVal), L"text");
}

} // namespace
