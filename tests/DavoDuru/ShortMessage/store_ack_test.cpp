// A received short message is committed before the authentication layer acknowledges its
// push: the real service layer, service manager, authentication layer and database server
// against the access double, with the GUI loop left alone while the push is answered.
#include "ShortMessage_i.h"

#include "MessageRouter.h"
#include "ShellHooks.h"
#include "StructProc.h"
#include "VLServiceLayer.h"
#include "common/double_control.h"
#include "sms_double.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace shell;

namespace {

const char kBind[] = "127.0.0.5";

using smsdouble::DemoScenario;
using smsdouble::Online;

// The program's short-message host: the store before acknowledgement, counted.
class CountingHost : public IShortMessageHost {
public:
    std::atomic<int> stored {0}, repeated {0}, failed {0};
    void Initialize() override {}
    HRESULT StoreReceivedSMessage(const tagVLMSG_SHORT_MSG& message, bool& fresh) override
    {
        HRESULT hr = shell::StoreReceivedSMessage(message, fresh);
        (FAILED(hr) ? failed : fresh ? stored : repeated)++;
        return hr;
    }
};

// Counts the received-message notices the sink posts (router 405) once the loop runs.
class ReceivedNotices : public CRouterObserver {
public:
    ReceivedNotices()
    {
        m_nObserverKind = eObserver_MainWindow;
        CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    }
    void OnRouterMsg(tagRouterMessage* msg) override
    {
        if (msg->nType == eRouterMsg_ShortMessage)
            ++received;
    }
    int received = 0;
};

// The row of a push key as the database server keeps it, read through its own interface.
int RowsOfKey(LONGLONG key, std::wstring* content = nullptr)
{
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    if (!db)
        return -1;
    tagComSMessage row {};
    LONG found = 0;
    db->SM_GetRecordByMKeyId(CComBSTR(L"10086001"), key, &row, &found);
    if (found && content)
        *content = row.pMessageContent ? row.pMessageContent : L"";
    vldb::FreeComSMessage(&row);
    if (!found)
        return 0;
    // Exactly one: a second row under the key would be a duplicate.
    sqlite3* raw = nullptr;
    sqlite3_open_v2((vl::ProgramFolder() + "vuserdat").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "select count(*) from TSMESSAGE where F_MKEYID=?", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, key);
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return n;
}

bool ExecRaw(const char* sql)
{
    sqlite3* raw = nullptr;
    sqlite3_open((vl::ProgramFolder() + "vuserdat").c_str(), &raw);
    sqlite3_busy_timeout(raw, 5000);
    bool ok = sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(raw);
    return ok;
}

std::string Push(LONGLONG key, const std::string& content)
{
    return R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":)" + std::to_string(key) +
        R"(,"pstrSendUser":"13912345678","pstrMsgContent":")" + content + R"("}})";
}

// The acknowledgements of a key, once `waitFor` acknowledgements of any key came in (or the
// time is up).
size_t Acks(gltest::AccessDouble& dbl, LONGLONG key, int waitFor = 0, int timeoutMs = 10000)
{
    std::string req = R"({"cmd":"auth_requests","command":"0x80000010")";
    if (waitFor > 0)
        req += R"(,"count":)" + std::to_string(waitFor) + R"(,"timeout_ms":)" + std::to_string(timeoutMs);
    gltest::Json answer = dbl.Request(req + "}");
    size_t n = 0;
    if (auto requests = answer.get_child_optional("requests"))
        for (const auto& [name, r] : *requests)
            if (r.get("llSMMessageId", std::string()) == std::to_string(key))
                ++n;
    return n;
}

} // namespace

TEST(StoreBeforeAcknowledgement, RowCommittedFirstFailedWriteUnacknowledgedRepeatStoredOnce)
{
    gltest::AccessDouble dbl(DemoScenario(), kBind);
    smsdouble::DoubleConfig config;
    config.bind = kBind;
    char tmpl[] = "/tmp/vlsms-ack-XXXXXX";
    config.folder = std::string(mkdtemp(tmpl)) + "/";
    config.locator = dbl.Port("LOCATOR");
    Online network;
    CountingHost host;
    ShellHooks hooks;
    hooks.config = &config;
    hooks.mainWindow = &network;
    hooks.messages = &host;
    ShellHooks previous = SetShellHooks(hooks);

    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    ReceivedNotices notices;
    ASSERT_TRUE(smsdouble::SignIn(layer)) << "not online";

    // 1. From here the GUI loop is not pumped: the acknowledgement cannot wait for it.
    dbl.Do(Push(7001, "周五开会"));
    ASSERT_EQ(Acks(dbl, 7001, 1), 1u);
    std::wstring content;
    EXPECT_EQ(RowsOfKey(7001, &content), 1) << "row not there when the push was acknowledged";
    EXPECT_EQ(content, L"周五开会");

    // 2. The same push again (its acknowledgement was lost): acknowledged again, one row.
    dbl.Do(Push(7001, "周五开会"));
    ASSERT_EQ(Acks(dbl, 7001, 2), 2u);
    EXPECT_EQ(RowsOfKey(7001), 1);
    EXPECT_EQ(host.stored.load(), 1);
    EXPECT_EQ(host.repeated.load(), 1);

    // 3. The table cannot be written: no row, no acknowledgement.
    ASSERT_TRUE(ExecRaw("ALTER TABLE TSMESSAGE RENAME TO TSMESSAGE_AWAY"));
    dbl.Do(Push(7002, "unstored"));
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return host.failed.load() > 0; }, 10000));
    EXPECT_EQ(Acks(dbl, 7002, 3, 1500), 0u) << "acknowledged a message that was not stored";
    ASSERT_TRUE(ExecRaw("ALTER TABLE TSMESSAGE_AWAY RENAME TO TSMESSAGE"));
    EXPECT_EQ(RowsOfKey(7002), 0);
    // The server's next attempt is stored and acknowledged.
    dbl.Do(Push(7002, "stored later"));
    EXPECT_EQ(Acks(dbl, 7002, 3), 1u);
    EXPECT_EQ(RowsOfKey(7002), 1);

    // Shown once each: one notice for 7001 (the repeat posts none) and one for 7002.
    vl::mfc::test::PumpUntil([&] { return notices.received >= 2; }, 5000);
    vl::mfc::test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(notices.received, 2);

    // 4. A conversation's send through the real message service: stored, at the double as
    // 0x10000008, logged; the double's answer code is stored as the record's status, and a
    // request the double leaves unanswered ends as "发送超时" (272) rather than staying at 0.
    CSerMsgController* controller = CSerMsgController::GetInstance();
    controller->Initialize();
    tagSMSBalanceInfo balance;
    balance.bValid = 1;
    balance.llBalance = 100000;
    std::vector<std::string> shownState;
    CSMessageSender::Hooks senderHooks;
    senderHooks.online = [&] { return layer->IsOnline(); };
    senderHooks.showSent = [&](const tagSMessage& r) { shownState.push_back(vl::WideToUtf8(r.strMessageId)); };
    CSMessageSender sender(senderHooks);
    auto send = [&](const wchar_t* text) {
        tagSMessage m = NewSMessage();
        m.strOAInternalID = L"10086001";
        m.strMessageId = MakeSMessageId();
        m.bIOFlag = 1;
        m.strMessageContent = text;
        EXPECT_EQ(sender.Send(m, L"13912345678", false, 20001, 20001, 0, balance), 1);
        return m.strMessageId;
    };
    auto stateOf = [](const std::wstring& id) {
        int32_t state = -1;
        CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
        LONG found = 0;
        db->SM_GetSMessageRecordStateByMessageId(CComBSTR(id.c_str()), &state, &found);
        return found ? state : -1;
    };
    struct Case {
        const char* what;
        std::string script;
        int status;
        int waitMs;
    };
    const Case cases[] = {
        {"refused for the balance", R"({"cmd":"set_answer","command":"0x10000008","result":2})", 2, 15000},
        {"never answered", R"({"cmd":"set_answer","command":"0x10000008","answer":false})", 272, 60000},
    };
    int sends = 0;
    for (const Case& c : cases) {
        dbl.Do(c.script);
        std::wstring id = send(L"明天见");
        ++sends;
        EXPECT_EQ(stateOf(id), 0) << c.what << ": stored before it went out";
        // The request leaves on the authentication layer's own thread: wait for it to arrive.
        gltest::Json sent = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000008","count":)" +
            std::to_string(sends) + R"(,"timeout_ms":10000})");
        bool atDouble = false;
        if (auto requests = sent.get_child_optional("requests"))
            for (const auto& [name, r] : *requests)
                atDouble = atDouble || r.get("pstrMsId", std::string()) == vl::WideToUtf8(id);
        EXPECT_TRUE(atDouble) << c.what;
        EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return stateOf(id) == c.status; }, c.waitMs))
            << c.what << ": status " << stateOf(id);
    }
    EXPECT_EQ(shownState.size(), 2u);

    layer->StopServices();
    layer->ReleaseDataBase();
    SetShellHooks(previous);
}
