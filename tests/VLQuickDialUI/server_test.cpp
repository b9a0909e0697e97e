// The QuickDialUI server as the main program reaches it: its registration, its ProgIDs, its
// interfaces and where the four methods sit in the dispatch interface.
#include "VLQuickDialUI_i.h"

#include "common/vtable_slot.h"

#include "com/com.h"
#include "com/registry.h"

#include <gtest/gtest.h>

namespace {

using vl::reg::Hive;

TEST(QuickDialServer, IsRegisteredWithItsProgIdsAndAppId)
{
    const std::wstring key = L"CLSID\\" + vl::com::GuidToString(CLSID_QuickDialUI);
    // A missing key or value becomes an empty string, so it fails the comparison and the remaining
    // checks still run.
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key).value_or(L""), L"QuickDialUI Class");
    // Apartment makes COM run the object in a single-threaded apartment, as an object that owns
    // windows needs.
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\InprocServer32", L"ThreadingModel").value_or(L""),
              L"Apartment");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\ProgID").value_or(L""), L"VLQuickDialUI.QuickDialUI.1");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\VersionIndependentProgID").value_or(L""),
              L"VLQuickDialUI.QuickDialUI");
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key + L"\\TypeLib").value_or(L""),
              vl::com::GuidToString(LIBID_VLQuickDialUILib));
    // CurVer leads from the name without a version to the current one, and must change together
    // with ProgID.
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, L"VLQuickDialUI.QuickDialUI\\CurVer").value_or(L""),
              L"VLQuickDialUI.QuickDialUI.1");
    const std::wstring appId = vl::com::GuidToString(APPID_VLQuickDialUI);
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, key, L"AppID").value_or(L""), appId);
    EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, L"AppID\\" + appId).value_or(L""), L"VLQuickDialUI");

    // Both names must lead to the same class, for callers with or without the version.
    for (const wchar_t* progId : {L"VLQuickDialUI.QuickDialUI", L"VLQuickDialUI.QuickDialUI.1"}) {
        CLSID clsid {};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == CLSID_QuickDialUI);
    }
}

TEST(QuickDialServer, OffersItsInterfacesWithTheMethodsInSlotsSevenToTen)
{
    CComPtr<IQuickDialUI> server;
    ASSERT_EQ(vl::com::CreateInstance<IQuickDialUI>(CLSID_QuickDialUI, &server), S_OK);
    CComPtr<IConnectionPointContainer> points;
    EXPECT_EQ(server->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(&points)), S_OK);
    CComPtr<IConnectionPoint> events;
    // Stops here if the query failed, since the next call goes through this pointer.
    ASSERT_TRUE(points);
    EXPECT_EQ(points->FindConnectionPoint(DIID__IQuickDialUIEvents, &events), S_OK);
    CComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(server->QueryInterface(__uuidof(ISupportErrorInfo), reinterpret_cast<void**>(&errors)), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IQuickDialUI), S_OK);

    // IUnknown fills slots 0 to 2 and IDispatch 3 to 6, so the first own method is at 7. Callers
    // built against the interface call by slot: moving a method or inserting one in between would
    // send them to the wrong function.
    EXPECT_EQ(vltest::VtableSlot(&IQuickDialUI::OpenDialog), 7u);
    EXPECT_EQ(vltest::VtableSlot(&IQuickDialUI::SwitchOrgID), 8u);
    EXPECT_EQ(vltest::VtableSlot(&IQuickDialUI::NewTask), 9u);
    EXPECT_EQ(vltest::VtableSlot(&IQuickDialUI::SetHttpInfo), 10u);
}

} // namespace
