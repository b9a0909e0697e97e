// One whole synchronisation against the service double over the real access link, after a
// real login: the link's VelmorCom logs in, the contact protocol library's R5ABCom shares
// that link, and the contact server of the double answers.
#include "ContactAppTestSupport.h"

#include "common/double_control.h"
#include "gatelink_i.h"

using namespace vltest;

namespace {

// Runs a full contact synchronisation over the real access link against a service double, starting
// with a real login. A state sink records what the link reports, and the test waits on it between
// steps: locate the server, log in, and only then start the contacts application, whose protocol
// library shares the logged-in link. The double answers from the JSON scenario, and the checks at
// the end look for that scenario's names and ids in the application. The application is released
// before the link is disconnected, and the link before COM is shut down.
class StateSink final : public _IVelmorComEvents {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (iid != IID_IUnknown && iid != __uuidof(_IVelmorComEvents)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<_IVelmorComEvents*>(this);
        // A pointer handed out by QueryInterface carries its own reference, which the receiver
        // must release.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override
    {
        // The new count is kept in a local, since the member cannot be read once the object has
        // deleted itself.
        ULONG r = --m_ref;
        if (r == 0)
            delete this;
        return r;
    }
    HRESULT OnReceiveData(VARIANT, LONG) override { return S_OK; }
    HRESULT OnStateChangeNotify(INT eState, VARIANT, SHORT) override
    {
        {
            std::lock_guard lock(m_mutex);
            // The whole history is kept, not just the latest state, so a state that came and went
            // before WaitState was called is still found.
            m_states.push_back(eState);
        }
        m_changed.notify_all();
        return S_OK;
    }
    bool WaitState(int state)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
            [&] { return std::find(m_states.begin(), m_states.end(), state) != m_states.end(); });
    }

private:
    // Starts at 0, so the first CComPtr to hold the object takes the first reference, and its
    // release can bring the count back to 0.
    std::atomic<ULONG> m_ref {0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_states;
};

// The authentication login record: length, command, serial, account, password.
std::vector<uint8_t> LoginRecord(const std::string& account, const std::string& password)
{
    // The record has a fixed size and starts zeroed, so the space after each text is already
    // padding. Numbers are four bytes with the high byte first: 94 in byte 3 is the full length,
    // and 5 in byte 11 is the serial.
    std::vector<uint8_t> r(94, 0);
    r[3] = 94;
    r[4] = 0x10;
    r[7] = 0x01;
    r[11] = 0x05;
    // The account starts at byte 12 and the password at 62, which leaves 50 bytes for the first
    // and 32 for the second. Nothing checks this, so callers must keep within it; "alice" takes
    // bytes 12 to 16.
    std::memcpy(r.data() + 12, account.data(), account.size());
    std::memcpy(r.data() + 62, password.data(), password.size());
    return r;
}

// The test below depends on these values: user_id 77 is the user it starts, map_user 88 finds
// contact 21, and contact 22 sits directly in the root department 5000 while 21 is one level down
// in 5001.
const char* kScenario = R"({
  "accounts": {"alice": {"password": "pw", "user_id": 77}},
  "contacts": {
    "groups": [{"id": 1, "name": "同事"}, {"id": 2, "name": "陌生人"}, {"id": 3, "name": "黑名单"}],
    "private_contacts": [{"id": 11, "name": "张三", "group": 1, "job_title": "经理", "birthday": "1980-05-17",
                          "phones": [{"type": 0, "number": "13800138000"}],
                          "emails": [{"type": 0, "address": "zs@example.com"}],
                          "ims": [{"type": 1, "account": "zs_im"}]}],
    "orgs": [{"id": 500, "name": "北方公司", "root": 5000,
              "departments": [{"id": 5001, "parent": 5000, "name": "销售部"}],
              "contacts": [{"id": 21, "name": "李四", "dept": 5001, "map_user": 88,
                            "phones": [{"type": 1, "area": "0755", "number": "26660000"}]},
                           {"id": 22, "name": "王五", "dept": 5000}]}]
  }
})";

} // namespace

TEST(ContactAppOverTheLink, SynchronisesEveryBookFromTheDoubleAfterALogin)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    FakeLogFile::Install();
    vl::DeleteFile(ContactDBHelper::ContactDbPath());
    gltest::AccessDouble dbl(kScenario, "127.0.0.2");
    CComPtr<IVelmorCom> link;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_VelmorCom, &link), S_OK);
    auto* states = new StateSink();
    // This reference keeps the sink alive; states is only a borrowed pointer, needed because
    // WaitState is not part of the COM interface.
    CComPtr<IUnknown> statesRef(static_cast<IUnknown*>(static_cast<_IVelmorComEvents*>(states)));
    DWORD linkCookie = 0;
    ASSERT_EQ(AtlAdvise(link, statesRef, __uuidof(_IVelmorComEvents), &linkCookie), S_OK);
    std::string locator = "127.0.0.2";
    ASSERT_EQ(link->SetServer(locator.data(), USHORT(dbl.Port("LOCATOR"))), S_OK);
    ASSERT_EQ(link->LocateAccessServer(), S_OK);
    // The result of locating the server comes through the sink, not from the call itself. The
    // login is sent only after this state, and the application is made only after the one awaited
    // below.
    ASSERT_TRUE(states->WaitState(4));
    auto record = LoginRecord("alice", "pw");
    ULONG queued = 0;
    ASSERT_EQ(link->SendLogInCommand(reinterpret_cast<char*>(record.data()), INT(record.size()), &queued), S_OK);
    ASSERT_TRUE(states->WaitState(9));

    {
        // The inner block makes the application and its sink go away while the link is still up.
        CComObject<CContactApp>* raw = nullptr;
        ASSERT_EQ(CComObject<CContactApp>::CreateInstance(&raw), S_OK);
        CComPtr<IContactApp> app(static_cast<IContactApp*>(raw));
        auto sink = vl::contacts::NewObject<EventSink>();
        DWORD cookie = 0;
        ASSERT_EQ(AtlAdvise(app, static_cast<_IContactAppEvents*>(sink.p), __uuidof(_IContactAppEvents), &cookie),
            S_OK);
        ASSERT_EQ(app->StartupContactApp(CComBSTR(L"77")), S_OK);
        // The lookups below make sense only after this event, as the books fill while the answers
        // come in.
        ASSERT_TRUE(sink->WaitCommon(1, 20000)) << "the synchronisation did not finish";

        // Organisations, private groups, private pages, departments, organisation pages.
        auto received = dbl.WaitReceived(2, "", 5);
        // One request for each step listed above. The scenario is small enough for a single page
        // of each kind; more contacts could raise the number.
        EXPECT_EQ(received.size(), 5u);

        CComPtr<IContact> zhang;
        // Organisation 0 is the personal book, so this finds private contact 11.
        app->FindContact(0, 11, &zhang);
        ASSERT_TRUE(zhang);
        _structVLLM_CONTACTINFO content {};
        zhang->GetContactContent(&content);
        EXPECT_STREQ(content.pName, L"张三");
        EXPECT_STREQ(content.pJobTitle, L"经理");
        // The arrays are separate allocations, so each is checked before the next line reads its
        // first entry.
        ASSERT_TRUE(content.pPhoneArray);
        EXPECT_STREQ(content.pPhoneArray->pPhone[0].PhoneNumber, L"13800138000");
        ASSERT_TRUE(content.pEmailArray);
        EXPECT_STREQ(content.pEmailArray->pEmail[0].MailAddress, L"zs@example.com");
        ASSERT_TRUE(content.pImArray);
        EXPECT_STREQ(content.pImArray->pIM[0].ImAccount, L"zs_im");
        // GetContactContent fills the structure with texts and arrays that the caller owns and
        // must free.
        vl::contacts::FreeContactInfo(&content);

        CComPtr<IContact> li;
        // The contact found belongs to organisation 500 although the first argument is 0, so 0
        // does not limit this lookup to the personal book.
        app->FindContactByMapID(0, 88, &li);
        ASSERT_TRUE(li);
        CComPtr<IDepartment> sales;
        ASSERT_EQ(li->get_Department(&sales), S_OK);
        CComBSTR deptName;
        sales->get_DepartmentName(&deptName);
        EXPECT_EQ(deptName.str(), L"销售部");
        CComPtr<IContact> wang;
        app->FindContact(500, 22, &wang);
        EXPECT_TRUE(wang);
        CComPtr<IDepartment> blacklist;
        CComPtr<IOrg> personal;
        app->FindOrg(0, &personal);
        ASSERT_TRUE(personal);
        // The double does send a group with this name, number 3, yet the personal organisation
        // must not offer it as a department.
        EXPECT_EQ(personal->FindDepartmentByName(CComBSTR(L"黑名单"), &blacklist), S_FALSE);
        AtlUnadvise(app, __uuidof(_IContactAppEvents), cookie);
    }
    link->Disconnect();
    AtlUnadvise(link, __uuidof(_IVelmorComEvents), linkCookie);
    // The last use of the link has to end before CoUninitialize, so the pointer is released by
    // hand and not left to the end of the scope.
    link.Release();
    CoUninitialize();
}
