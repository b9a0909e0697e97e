// The DataBase class through COM: registration, creation, the result rules and the one
// table layer all objects of the process share.
#include "db_fixture.h"

#include "com/com.h"
#include "com/registry.h"

#include <thread>

using namespace dbtest;
using vl::database::CDBVisitor;

namespace {

// Returns a null pointer when creation fails. The check inside has to be EXPECT, since gtest's
// ASSERT macros return without a value and so don't compile in a function that returns one.
CComPtr<IDataBase> NewDataBase()
{
    CComPtr<IDataBase> db;
    EXPECT_EQ(vl::com::CreateInstance(CLSID_DataBase, &db), S_OK);
    return db;
}

} // namespace

TEST(DataBaseCom, RegisteredUnderItsProgIds)
{
    CLSID clsid {};
    ASSERT_EQ(CLSIDFromProgID(L"DataBase.DataBase", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DataBase);
    ASSERT_EQ(CLSIDFromProgID(L"DataBase.DataBase.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DataBase);
    LPOLESTR progId = nullptr;
    // Both ProgIDs lead to the one CLSID, but the way back gives the versioned name. The text
    // arrives in COM task memory, hence the CoTaskMemFree once it has been compared.
    ASSERT_EQ(ProgIDFromCLSID(CLSID_DataBase, &progId), S_OK);
    EXPECT_EQ(W(progId), L"DataBase.DataBase.1");
    CoTaskMemFree(progId);
    const std::wstring appId = L"{C395325A-F56C-4DA1-86BD-5F0592531478}";
    EXPECT_EQ(vl::reg::GetString(vl::reg::Hive::ClassesRoot, L"CLSID\\" + vl::com::GuidToString(CLSID_DataBase), L"AppID"), appId);
    EXPECT_EQ(vl::reg::GetString(vl::reg::Hive::ClassesRoot, L"AppID\\" + appId), L"DataBase");
}

TEST(DataBaseCom, InterfacesOfTheObject)
{
    auto db = NewDataBase();
    ASSERT_TRUE(db);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(db->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&dispatch)), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(db->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(__uuidof(_IDataBaseEvents), &point), S_OK);
    // COM identity rule: asked for IUnknown, every interface of one object must give the same
    // pointer. The raw pointers are compared, one reached from IDataBase and one from the
    // connection point container.
    CComPtr<IUnknown> a, b;
    db->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    container->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a.p, b.p);
}

TEST(DataBaseCom, ResultRules)
{
    auto db = NewDataBase();
    // Starting values such as -1 here and 9 for the count below differ from the expected 0, so a
    // method that left its output unwritten would fail the test.
    LONG exists = -1;
    EXPECT_EQ(db->IsAccountExist(Bstr(L"nobody"), &exists), S_OK); // always S_OK
    EXPECT_EQ(exists, 0);
    // S_FALSE is a success code, so "no such record" passes a FAILED check. A caller that needs
    // the answer has to compare with S_OK.
    EXPECT_EQ(db->INSTANTMESSAGE_ExistRecord(Bstr(L"nobody"), 0), S_FALSE);
    EXPECT_EQ(db->ORGT_CheckOrgExist(Bstr(L"nobody"), 1), S_FALSE);
    UINT count = 9;
    EXPECT_EQ(db->ORGT_GetCount(Bstr(L"nobody"), &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(db->Sound_Reset(), S_OK);
    EXPECT_EQ(db->QD_SmTemp_AddRecord(1, nullptr), S_FALSE);
    EXPECT_EQ(db->BeginDBTransact(), S_OK);
    EXPECT_EQ(db->EndDBTransact(), S_OK);
    int n = -1;
    EXPECT_EQ(db->MSM_GetMoreSMessageRecordNumByTalkingId(Bstr(L""), Bstr(L""), &n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_NO_THROW(ThrowIfFailed(db->Sound_IsExist(eVLSoundTipType_Call)));
}

TEST(DataBaseCom, RecordsTravelInTaskMemory)
{
    auto db = NewDataBase();
    // Fields not set here stay null from the zero fill. The literals are cast because the record's
    // members are non-const.
    tagCommRecord r {};
    r.eCommType = eCommType_CallIn;
    r.pCalledPhone = const_cast<LPWSTR>(L"13800138000");
    r.pLinkmanName = const_cast<LPWSTR>(L"张三");
    r.pLocalDateTime = const_cast<LPWSTR>(L"2015-06-01 10:00:00");
    LONG ok = 0;
    ASSERT_EQ(db->AddCommRecord(Bstr(L"com-user"), &r, &ok), S_OK);
    ASSERT_EQ(ok, 1);
    // The count of 1 presumes that the default database file holds no earlier call of com-user:
    // objects made through COM don't get a file per test.
    tagCommRecordArray list {};
    ASSERT_EQ(db->GetCommRecordByOrgID(Bstr(L"com-user"), 0, &list), S_OK);
    ASSERT_EQ(list.nCount, 1);
    EXPECT_EQ(W(list.pCommRecord[0].pLinkmanName), L"张三");
    EXPECT_EQ(W(list.pCommRecord[0].pSeralise), L""); // never written: an empty text
    Free(list);

    BSTR locale = nullptr;
    ASSERT_EQ(db->GetFixPhoneLocaleByArea(Bstr(L"86"), Bstr(L"0755"), &locale), S_OK);
    EXPECT_EQ(TakeBstr(locale), L"广东-深圳");
}

TEST(DataBaseCom, ObjectsShareOneTableLayerUntilTheLastIsReleased)
{
    std::string path = CDBVisitor::DefaultPath();
    {
        // This block must release both objects before the third is created. One survivor would
        // keep the table layer and its cached name alive, and the last check would still see the
        // old text.
        auto first = NewDataBase();
        auto second = NewDataBase();
        BSTR name = nullptr;
        ASSERT_EQ(first->GetProvinceNameByCode(1, &name), S_OK);
        EXPECT_EQ(TakeBstr(name), L"北京市");
        {
            // Changes the file behind the table layer's back, through a connection that closes
            // with this scope. From here on the cached name and the stored name differ, which
            // tells a cached answer from a fresh read.
            RawDb raw(path);
            ASSERT_TRUE(raw.Exec("update TPROVINCE set F_PROVINCE_NAME='Beijing' where F_CODE=1"));
        }
        // The second object asks the same table layer: its cache still holds the name.
        ASSERT_EQ(second->GetProvinceNameByCode(1, &name), S_OK);
        EXPECT_EQ(TakeBstr(name), L"北京市");
    }
    // All released: the next object builds a new table layer with empty caches.
    auto third = NewDataBase();
    BSTR name = nullptr;
    ASSERT_EQ(third->GetProvinceNameByCode(1, &name), S_OK);
    EXPECT_EQ(TakeBstr(name), L"Beijing");
    // Puts the name back, because the default file outlives this test and the first lookup above
    // expects the original text.
    RawDb raw(path);
    raw.Exec("update TPROVINCE set F_PROVINCE_NAME='北京市' where F_CODE=1");
}

TEST(DataBaseCom, FirstObjectsOnTwoThreadsGetOneTableLayer)
{
    // Repeated because two first calls rarely collide in a single round. Each thread writes its
    // own slot and both are joined before the slots are read.
    for (int round = 0; round < 20; ++round) {
        CDBVisitor* seen[2] = {};
        std::thread a([&] { seen[0] = CDBVisitor::GetInstance(); });
        std::thread b([&] { seen[1] = CDBVisitor::GetInstance(); });
        a.join();
        b.join();
        EXPECT_NE(seen[0], nullptr);
        EXPECT_EQ(seen[0], seen[1]);
        // One release for each GetInstance. With a reference left over, the next round would find
        // a finished instance and no longer exercise the simultaneous first creation.
        CDBVisitor::ReleaseInstance();
        CDBVisitor::ReleaseInstance();
    }
}
