// The login road through the real stack until the address book is synchronised: the
// registered service manager, contacts application, authentication layer and telephony
// engine against the service double with the demo scenario over loopback, then the demo's
// contacts read through the contact service.
#include "VLServiceM_i.h"
#include "VLContactAppCom_i.h"

#include "service_log.h"

#include "common/double_process.h"
#include "com/atl.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

// Each session event becomes one line of text, stored under the lock. The test thread sleeps in
// Wait while another thread delivers the events, so the lines and the wake-up must share that
// lock.
class SessionEvents final : public CEmbeddedSink<_IVLServiceSessionEvents> {
public:
    HRESULT OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override
    {
        // The four parts are type, code, source model and text, separated by single spaces. Wait
        // compares whole lines, so a change of this layout breaks the lines tests wait for.
        Add(L"notify " + std::to_wstring(type) + L" " + std::to_wstring(code) + L" " + std::to_wstring(src) + L" " +
            Text(v));
        return S_OK;
    }
    HRESULT OnServiceStateEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override
    {
        // The variant is left out here, so type 0, code 1 and source 2 give exactly "state 0 1 2",
        // the line the login below waits for.
        Add(L"state " + std::to_wstring(type) + L" " + std::to_wstring(code) + L" " + std::to_wstring(src));
        return S_OK;
    }
    bool Wait(const std::wstring& line, int seconds)
    {
        std::unique_lock<std::mutex> g(m_lock);
        // The predicate searches the whole list, not just the newest line, and runs before the
        // first sleep. An event that came before the call therefore counts, and a timeout returns
        // false.
        return m_wake.wait_for(g, std::chrono::seconds(seconds),
            [&] { return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end(); });
    }
    std::wstring All()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::wstring all;
        for (auto& l : m_lines)
            all += l + L"\n";
        return all;
    }

private:
    // A null variant, another variant type or a null string all give empty text, so a notify line
    // then ends in a space.
    static std::wstring Text(const VARIANT* v) { return v && v->vt == VT_BSTR && v->bstrVal ? v->bstrVal : L""; }
    void Add(std::wstring line)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back(std::move(line));
        m_wake.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::wstring> m_lines;
};

template <class T>
CComPtr<T> Take(VARIANT& v)
{
    CComPtr<T> p;
    // Attach takes over the reference the service left in the variant without adding one. T must
    // be the interface that was stored, because the address is cast without a check, and a variant
    // may be taken only once.
    p.Attach(static_cast<T*>(vl::com::ByRefAddress(&v)));
    return p;
}

std::wstring NameOf(IContact* c)
{
    CComBSTR name;
    if (c)
        c->get_Name(&name);
    // A null BSTR must not reach the wstring constructor, so a missing contact or name becomes an
    // empty string.
    return name ? std::wstring(name) : L"";
}

TEST(ServiceManagerContactsRoad, LoginSynchronisesTheAddressBookAndTheContactServiceFindsIt)
{
    vltest::DoubleProcess dbl("access_double.py", {"--scenario-name", "demo", "--bind", "127.0.0.2"});
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/vlsm-contacts-XXXXXX";
    std::string folder = mkdtemp(tmpl);
    // Declared outside the inner block so that the sink outlives the session that calls it.
    SessionEvents events;
    {
        CComPtr<IVLServiceSession> session;
        ASSERT_EQ(vl::com::CreateInstance<IVLServiceSession>(CLSID_VLServiceSession, &session), S_OK);
        DWORD cookie = 0;
        // The sink is connected before the engine starts and before the login, so no event of
        // either step is missed.
        AtlAdvise(session, &events, __uuidof(_IVLServiceSessionEvents), &cookie);
        CComBSTR logs(vl::Utf8ToWide(folder).c_str());
        session->SetLogPath(logs);
        VL_SERVER_INFO server {};
        // The struct is zeroed and the copy stops one byte short, which keeps the address
        // terminated.
        strncpy(server.ServerIP, "127.0.0.2", sizeof server.ServerIP - 1);
        server.Port = USHORT(dbl.Port("LOCATOR"));
        VL_SERVER_INFO_ARRAY servers {1, &server};
        session->SetServerParam(eVLSV_SERVER_AUTH, &servers);
        LONG started = 0;
        session->StartServiceEngine(0, 0, &started);
        ASSERT_EQ(started, 1);
        emVLSV_MODEL_STATE state = eVLSV_MODEL_STATE_UNKNOWN;
        session->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &state);
        // NOREADY at this point shows the application exists but has no synchronised address book
        // yet; the same query must give RUNNING after the login.
        ASSERT_EQ(state, eVLSV_MODEL_STATE_NOREADY) << "the contacts application was not created";

        CComBSTR user(L"zhangwei"), pw(L"vm123456");
        ASSERT_EQ(session->Login(user, pw, 0), S_OK);
        // The session is ready once the account is online and the address book synchronised.
        ASSERT_TRUE(events.Wait(L"state 0 1 2", 60)) << vl::WideToUtf8(events.All());
        // The state is asked for again only after the ready event, since Login returns before the
        // address book is there.
        session->GetModelState(eVLSV_MODEL_VLCONTACTAPP, &state);
        EXPECT_EQ(state, eVLSV_MODEL_STATE_RUNNING);
        session->GetModelState(eVLSV_MODEL_VLUSERAPP, &state);
        EXPECT_EQ(state, eVLSV_MODEL_STATE_RUNNING);

        CComPtr<IVLContactService> contacts;
        ASSERT_EQ(vl::com::CreateInstance<IVLContactService>(CLSID_VLContactService, &contacts), S_OK);
        VARIANT v;
        VariantInit(&v);
        contacts->FindContact(20001, 60002, &v);
        auto li = Take<IContact>(v);
        EXPECT_EQ(NameOf(li), L"李娜");

        wchar_t mobile[] = L"13800138003";
        // Only the type and the number are given; country, area and extension stay null.
        VLSV_PHONE_INFO phone {0, nullptr, nullptr, mobile, nullptr};
        VariantInit(&v);
        contacts->FindContactByPhone(0, &phone, &v);
        auto byPhone = Take<IContactCollect>(v);
        ASSERT_TRUE(byPhone);
        LONG count = 0;
        byPhone->get_Count(&count);
        // Fatal on purpose: item 0 below is read only when there is exactly one match.
        ASSERT_EQ(count, 1);
        CComPtr<IContact> wang;
        byPhone->get_Item(0, &wang);
        EXPECT_EQ(NameOf(wang), L"王强");

        // The sub phone of the organisation logged in is found as typed.
        CComBSTR typed(L"8002");
        // Zeroed so that the frees below meet null, not stray pointers, if the search fills
        // nothing in.
        VLSV_PHONE_INFO formatted {};
        VariantInit(&v);
        contacts->FindContactByInputPhone(0, typed, &formatted, &v);
        auto bySub = Take<IContact>(v);
        EXPECT_EQ(NameOf(bySub), L"李娜");
        EXPECT_EQ(formatted.nPhoneType, 6);
        // The strings written to the record belong to the caller. CoTaskMemFree accepts null, so
        // parts that were not filled in need no test.
        for (LPWSTR p : {formatted.pstrCountry, formatted.pstrArea, formatted.pstrPhone, formatted.pstrExtend})
            CoTaskMemFree(p);

        VariantInit(&v);
        contacts->FindDepartment(20001, 200011, &v);
        auto sales = Take<IDepartment>(v);
        ASSERT_TRUE(sales);
        CComPtr<IContactCollect> salesPeople;
        sales->GetContactCollect(&salesPeople);
        ASSERT_TRUE(salesPeople);
        salesPeople->get_Count(&count);
        EXPECT_EQ(count, 2);
        VariantInit(&v);
        contacts->FindOrg(20002, &v);
        auto other = Take<IOrg>(v);
        ASSERT_TRUE(other);
        CComBSTR otherName;
        other->get_OrgName(&otherName);
        EXPECT_EQ(std::wstring(otherName), L"广州市天河区云帆贸易商行");

        // The built-in trade list reaches the caller's own array.
        tagTradeInfoArray trades {};
        // The variant carries the address of the local header, so the service writes the count and
        // the array pointer straight into it.
        v = vl::com::ByRefVariant(&trades);
        ASSERT_EQ(contacts->GetAllTradeInfo(&v), S_OK);
        ASSERT_GT(trades.nCount, 20);
        ASSERT_NE(trades.pTradeInfo, nullptr);
        EXPECT_EQ(trades.pTradeInfo[0].nCode, 1);
        EXPECT_EQ(std::wstring(trades.pTradeInfo[0].pName), L"高新技术");
        // The names go first, because their pointers are stored in the array that is freed after
        // the loop.
        for (INT i = 0; i < trades.nCount; ++i)
            CoTaskMemFree(trades.pTradeInfo[i].pName);
        CoTaskMemFree(trades.pTradeInfo);

        contacts.Release();
        // The connection is ended with the cookie from the advise while the session pointer is
        // still held; leaving the block then releases the session before the log is read.
        AtlUnadvise(session, __uuidof(_IVLServiceSessionEvents), cookie);
    }

    // No password or digest in the service manager's log.
    std::string log = ReadServiceLog(folder);
    // This line must be present, which shows the log was really written. With an empty log the
    // searches for secrets below would pass without proving anything.
    EXPECT_NE(log.find("StartupContactApp: LinkMan Server"), std::string::npos);
    EXPECT_EQ(log.find("vm123456"), std::string::npos);
    EXPECT_EQ(log.find("f97b38a115d1763e44afe7b35c4103c8"), std::string::npos);
    EXPECT_EQ(log.find("xrc-2024"), std::string::npos);
    // Reached only when no ASSERT has returned early, so a fatal failure leaves the folder and its
    // log on disk.
    std::filesystem::remove_all(folder);
}

} // namespace
