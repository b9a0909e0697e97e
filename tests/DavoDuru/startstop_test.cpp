// Starting and stopping the services over scripted service objects, and the one database
// object of the process.
#include "layer_fakes.h"
#include "service_stubs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

using namespace svctest;

namespace {

// A scripted service that also keeps one connection point for its events.
template <class Base, class EventItf>
class WithEvents : public Base, public IConnectionPointContainerImpl<WithEvents<Base, EventItf>> {
public:
    // The connection point needs its container, so it is handed this object's own container base.
    // The tests read SinkCount() from it to see whether a sink is still advised.
    CConnectionPoint<EventItf> m_cp {static_cast<IConnectionPointContainer*>(this)};
    BEGIN_CONNECTION_POINT_MAP(WithEvents)
        CONNECTION_POINT_ENTRY(m_cp)
    END_CONNECTION_POINT_MAP()
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv)
    {
        // Only the container interface is answered here; any other query falls through to the
        // scripted base class.
        if (iid == __uuidof(IConnectionPointContainer)) {
            auto* p = static_cast<IConnectionPointContainer*>(this);
            // A successful query gives the caller a reference of its own, so the count goes up
            // before the pointer is handed out.
            p->AddRef();
            *ppv = p;
            return S_OK;
        }
        return Base::_InternalQueryInterface(iid, ppv);
    }
};

// Counts the calls that the service layer makes while starting and stopping. One object serves a
// whole test, so its counters add up over several starts unless the test resets them.
class Session : public FakeSession {
public:
    int serverParams = 0;
    int stops = 0;
    // Result that the engine start hands back: 1 counts as started, 0 as refused.
    LONG engineStarts = 1;
    HRESULT SetServerParam(emVLSV_SERVER_TYPE type, VL_SERVER_INFO_ARRAY* list) override
    {
        // The expectations sit inside the fake and so are checked during StartServices(): the
        // server list must be of the authentication kind and hold exactly one entry.
        ++serverParams;
        EXPECT_EQ(type, eVLSV_SERVER_AUTH);
        EXPECT_EQ(list->nServerCount, 1);
        return S_OK;
    }
    // The call itself succeeds in either case. A refusal shows only in the result value, so the
    // caller has to look at that and not just at the HRESULT.
    HRESULT StartServiceEngine(USHORT, USHORT, LONG* res) override
    {
        *res = engineStarts;
        return S_OK;
    }
    HRESULT StopServiceEngine(LONG) override
    {
        ++stops;
        return S_OK;
    }
};

class Account : public StubAccountService {
public:
    // While this is null the utility query goes to the stub like any other; the fixture sets it
    // before a test body runs.
    CComPtr<IVLAuthUtility> utility;
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv)
    {
        // The account service hands the utility query on to the authentication layer.
        if (iid == __uuidof(IVLAuthUtility) && utility)
            return utility->QueryInterface(iid, ppv);
        return StubAccountService::_InternalQueryInterface(iid, ppv);
    }
};

using SessionObject = WithEvents<Session, _IVLServiceSessionEvents>;
using AccountObject = WithEvents<Account, _IVLAccountServiceEvents>;
using TelephoneObject = WithEvents<StubTelephoneService, _IVLTelephoneServiceEvents>;
using ContactObject = WithEvents<StubContactService, _IVLContactServiceEvents>;
using MessageObject = WithEvents<StubMsgService, _IVLMsgServiceEvents>;

template <class T>
CComPtr<CComObject<T>> Make()
{
    // CreateInstance makes the object with a reference count of zero. The returned smart pointer
    // takes the first reference and is therefore the sole owner; dropping it destroys the object.
    CComObject<T>* p = nullptr;
    CComObject<T>::CreateInstance(&p);
    return CComPtr<CComObject<T>>(p);
}

class Servers : public IClientConfig {
public:
    // Handed out as a copy on each call, so a test may change the list between two starts.
    std::vector<VL_SERVER_INFO> servers;
    std::vector<VL_SERVER_INFO> GetAuthServers() override { return servers; }
};

class Messages : public IShortMessageHost {
public:
    int initialised = 0;
    void Initialize() override { ++initialised; }
};

class StartStopTest : public ::testing::Test {
protected:
    // Hooks() runs before the service objects exist. That works because its create function
    // captures only the fixture and reads the service pointers when it is called, after the
    // constructor body has filled them.
    StartStopTest() : m_guard(Hooks())
    {
        session = Make<SessionObject>();
        account = Make<AccountObject>();
        // The temporary owner lives until the end of the statement, by which time the account's
        // pointer holds its own reference.
        account->utility = static_cast<IVLAuthUtility*>(Make<StubAuthUtility>().p);
        telephone = Make<TelephoneObject>();
        contact = Make<ContactObject>();
        message = Make<MessageObject>();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.config = &config;
        h.log = &log;
        h.messages = &messages;
        h.create = [this](const CLSID& clsid, const IID& iid, void** ppv) -> HRESULT {
            // Database creations are counted under key 9, those of other classes together under
            // key 0. Failed attempts count too, since the counting comes before the refusal.
            ++created[clsid == CLSID_DataBase ? 9 : 0];
            if (missing.count(&clsid) || (clsid == CLSID_VLTelephoneService && noTelephone))
                return REGDB_E_CLASSNOTREG;
            // Borrowed pointer without a reference. Each object has more than one COM base, so the
            // casts below go through the service interface to name one IUnknown unambiguously.
            IUnknown* object = nullptr;
            if (clsid == CLSID_VLServiceSession)
                object = static_cast<IVLServiceSession*>(session.p);
            else if (clsid == CLSID_VLAccountService)
                object = static_cast<IVLAccountService*>(account.p);
            else if (clsid == CLSID_VLTelephoneService)
                object = static_cast<IVLTelephoneService*>(telephone.p);
            else if (clsid == CLSID_VLContactService)
                object = static_cast<IVLContactService*>(contact.p);
            else if (clsid == CLSID_VLMsgService)
                object = static_cast<IVLMsgService*>(message.p);
            // A class that is none of the five services is created for real, which is how the
            // tests get a working database object, unless noDatabase refuses it.
            if (!object)
                return noDatabase ? REGDB_E_CLASSNOTREG : CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, ppv);
            // The reference the caller ends up with is added by this query.
            return object->QueryInterface(iid, ppv);
        };
        return h;
    }

    Servers config;
    RecordingLog log;
    Messages messages;
    // The counters are atomic because the database test reaches the create function with several
    // threads running.
    std::map<int, std::atomic<int>> created;
    std::set<const CLSID*> missing;
    bool noTelephone = false;
    bool noDatabase = false;
    // Declared after config, log and messages, so it is built after them and destroyed before
    // them; the hooks hold plain pointers to all three.
    HooksGuard m_guard;
    CComPtr<CComObject<SessionObject>> session;
    CComPtr<CComObject<AccountObject>> account;
    CComPtr<CComObject<TelephoneObject>> telephone;
    CComPtr<CComObject<ContactObject>> contact;
    CComPtr<CComObject<MessageObject>> message;
};

} // namespace

TEST_F(StartStopTest, StartsTheFiveServicesAndStopsThemAgain)
{
    struct Case {
        bool withServers;
        int serverParams;
    };
    // With an empty server list SetServerParam must not be called at all; with one server it must
    // be called once.
    for (Case c : {Case {false, 0}, Case {true, 1}}) {
        SCOPED_TRACE(c.withServers);
        config.servers.clear();
        if (c.withServers)
            config.servers.push_back(VL_SERVER_INFO {"127.0.0.2", 4000});
        // Reset because both rounds share the session object; its other counters are left to add
        // up.
        session->serverParams = 0;
        CVLServiceLayer layer;
        ASSERT_EQ(layer.StartServices(), 1);
        EXPECT_EQ(session->serverParams, c.serverParams);
        EXPECT_TRUE(layer.m_pUtility);
        EXPECT_EQ(layer.m_pContactForCalls, layer.m_pContact);
        // 0xFEFEFEFE is the cookie of a sink that is not advised, so another value means the
        // connection was made. After the stop the session's sink must be back at it.
        for (DWORD cookie : {layer.m_SessionSink.m_dwEventCookie, layer.m_AccountSink.m_dwEventCookie,
                 layer.m_TelephoneSink.m_dwEventCookie, layer.m_ContactSink.m_dwEventCookie,
                 layer.m_MessageSink.m_dwEventCookie})
            EXPECT_NE(cookie, 0xFEFEFEFEu);
        EXPECT_EQ(session->m_cp.SinkCount(), 1u);
        EXPECT_EQ(message->m_cp.SinkCount(), 1u);
        // A sink already advised is not advised twice.
        EXPECT_THROW(AdviseSink(layer.m_SessionSink, layer.m_pSession), _com_error);
        EXPECT_EQ(session->m_cp.SinkCount(), 1u);

        EXPECT_EQ(layer.StopServices(), 1);
        EXPECT_FALSE(layer.m_pSession || layer.m_pAccount || layer.m_pUtility || layer.m_pTelephone ||
            layer.m_pContact || layer.m_pContactForCalls || layer.m_pMessage);
        // The counts are unsigned, so a sum of zero proves that each one is zero.
        EXPECT_EQ(session->m_cp.SinkCount() + account->m_cp.SinkCount() + telephone->m_cp.SinkCount() +
                contact->m_cp.SinkCount() + message->m_cp.SinkCount(),
            0u);
        EXPECT_EQ(layer.m_SessionSink.m_dwEventCookie, 0xFEFEFEFEu);
    }
    // Totals over both rounds: one initialisation, one engine stop and one logout for each start
    // and stop.
    EXPECT_EQ(messages.initialised, 2);
    EXPECT_EQ(session->stops, 2);
    EXPECT_EQ(session->logouts, 2);
}

TEST_F(StartStopTest, AStartFailingHalfWayKeepsWhatExistsAndStopReleasesOnlyThat)
{
    // The telephone service is refused after session, account and utility exist, so these three
    // stay while telephone, contact and message are never set.
    noTelephone = true;
    CVLServiceLayer layer;
    layer.InitServices();
    EXPECT_TRUE(log.Has(L"加载服务模块失败"));
    EXPECT_TRUE(layer.m_pSession && layer.m_pAccount && layer.m_pUtility);
    EXPECT_FALSE(layer.m_pTelephone || layer.m_pContact || layer.m_pMessage);
    EXPECT_EQ(messages.initialised, 0);
    EXPECT_EQ(layer.StopServices(), 1);
    // The engine was running when the start broke off, so the stop still has to end it, once.
    EXPECT_EQ(session->stops, 1);
    EXPECT_EQ(session->m_cp.SinkCount() + account->m_cp.SinkCount(), 0u);
    EXPECT_EQ(layer.Login(), 0); // without a session nothing logs in
}

TEST_F(StartStopTest, AnEngineThatDoesNotStartStopsTheStart)
{
    // The engine call returns S_OK with result 0. The start must report 0 and must not go on to
    // the account service.
    session->engineStarts = 0;
    CVLServiceLayer layer;
    EXPECT_EQ(layer.StartServices(), 0);
    EXPECT_FALSE(layer.m_pAccount);
    layer.StopServices();
}

TEST_F(StartStopTest, TheDatabaseObjectIsCreatedOnceAndRetriedAfterAFailure)
{
    noDatabase = true;
    CVLServiceLayer layer;
    EXPECT_EQ(layer.CreateDataBase(), 0);
    EXPECT_TRUE(log.Has(L"打开登录帐号配置表数据库失败,错误码: [4]"));
    EXPECT_FALSE(layer.GetDataBase()); // asks again
    // One attempt by CreateDataBase() and one by GetDataBase(): a failure is not remembered.
    EXPECT_EQ(created[9].load(), 2);

    noDatabase = false;
    created[9] = 0;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the vector needs no lock. The pointers are compared
    // but not used, and the layer holds the object until ReleaseDataBase().
    std::vector<IDataBase*> seen(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[size_t(i)] = layer.GetDataBase().p; });
    for (auto& t : threads)
        t.join();
    // Eight threads ask at once while no object exists yet, and still only one creation may
    // happen.
    EXPECT_EQ(created[9].load(), 1);
    ASSERT_NE(seen[0], nullptr);
    for (IDataBase* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(layer.ReleaseDataBase(), 1);
}

TEST_F(StartStopTest, TheSearchesContactServiceGoesWithTheStop)
{
    // The contact search makes its own contact service; it holds the contacts application
    // and so the contact protocol's link, which must not wait for the process to end.
    CVLServiceLayer layer;
    ASSERT_EQ(layer.StartServices(), 1);
    // Qualified because at this scope both the Make above and the one in svctest are visible. This
    // one returns a plain pointer whose reference the test must release itself.
    StubContactService* search = svctest::Make<StubContactService>();
    layer.m_pContactForSearch = search;
    EXPECT_EQ(layer.StopServices(), 1);
    EXPECT_FALSE(layer.m_pContactForSearch);
    // Only the test's own reference is left.
    search->AddRef();
    // Counted through: the test holds 1, AddRef makes it 2, so Release returns 1 if the layer kept
    // nothing. The last Release then destroys the object.
    EXPECT_EQ(search->Release(), 1u);
    search->Release();
}
