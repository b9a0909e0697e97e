// One whole login over the real access link against the service double: the protocol
// server and the access client as registered COM servers, the double's demo account.
#include "VLAuthProto_i.h"

#include "common/double_control.h"
#include "common/scenario_file.h"
#include "recording_sink.h"

#include "com/atl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace authtest;

namespace {

// The scenario text tells the double which account, organisations and user details to answer with,
// so the values expected below come from it.
std::string DemoScenario()
{
    return vltest::ScenarioText("demo");
}

// MD5 of the demo account's password, as the authentication layer sends it.
constexpr const wchar_t* kDigest = L"f97b38a115d1763e44afe7b35c4103c8";

// Makes a null text comparable. Building a std::wstring from a null pointer is undefined, and
// "(null)" shows up plainly in a failed comparison.
std::wstring Str(const wchar_t* s)
{
    return s ? s : L"(null)";
}

} // namespace

// Follows one session in order: create, advise, start, log in, pull data, acknowledge a push, log
// out and release. Each step waits for its event before the next, because the answers arrive
// asynchronously.
TEST(AuthProtoLogin, LogsInPullsDataAndLogsOutOverTheAccessLink)
{
    // Declared before the client objects and so destroyed after them: the double is still there
    // while they shut down.
    gltest::AccessDouble dbl(DemoScenario(), "127.0.0.2");

    // Registered under its class id and both ProgIDs.
    CLSID clsid {};
    EXPECT_EQ(CLSIDFromProgID(L"VLAuthProto.VLAuthProtocol.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_VLAuthProtocol);
    EXPECT_EQ(CLSIDFromProgID(L"VLAuthProto.VLAuthProtocol", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_VLAuthProtocol);

    CComPtr<IVLAuthProtocol> proto;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_VLAuthProtocol, &proto), S_OK);
    CComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(proto.QueryInterface(&errorInfo), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IVLAuthProtocol)), S_OK);

    RecordingSink sink;
    DWORD cookie = 0;
    // The sink is a local object that the protocol calls back, so it has to be unadvised before
    // the test ends.
    ASSERT_EQ(AtlAdvise(proto, &sink, __uuidof(_IVLAuthProtocolEvents), &cookie), S_OK);

    const std::filesystem::path logs = std::filesystem::path(::testing::TempDir()) / "vlap_login_logs";
    std::filesystem::create_directories(logs);
    EXPECT_EQ(proto->SetLogDirectPath(CComBSTR(logs.wstring().c_str())), S_OK);

    // The client is given the locator's address alone. The port is asked from the double, not
    // fixed in the test.
    VL_AUTHSERVER_INFO locator {"127.0.0.2", USHORT(dbl.Port("LOCATOR"))};
    VL_AUTHSERVER_INFO_ARRAY servers {1, &locator};
    ASSERT_EQ(proto->StartProto(&servers), S_OK);

    LONGLONG userId = 0;
    std::wstring qzid, orgName, userName;
    // The counts start at -1 so that an answer with an empty list, 0, can be told from no answer.
    int orgCount = -1, phoneCount = -1;
    // Copies the wanted fields while the event is being delivered. The checks then read plain
    // variables after WaitFor and do not depend on how long the records live.
    sink.inspect = [&](const std::string& name, const void* r, ULONG) {
        if (name == "OnLoginResponse") {
            auto* login = static_cast<const tagVLAPLoginResponse*>(r);
            userId = login->llUserId;
            qzid = Str(login->pstrQZID);
        } else if (name == "OnPullOrgListResponse") {
            auto* list = static_cast<const tagVLAPOrgListResponse*>(r);
            orgCount = list->OrgArray.nSize;
            if (list->OrgArray.nSize > 0)
                orgName = Str(list->OrgArray.pArray[0].pstrName);
        } else if (name == "OnPullUserDetailResponse") {
            auto* detail = static_cast<const tagVLAPGetLADetailResponse*>(r);
            userName = Str(detail->LADetail.pstrName);
            phoneCount = detail->LADetail.PhoneArray.nSize;
        }
    };

    // Login is called before the link is up. The call returns S_OK at once and the result comes
    // later in OnLoginResponse.
    ASSERT_EQ(proto->Login(CComBSTR(L"zhangwei"), CComBSTR(kDigest)), S_OK);
    ASSERT_TRUE(sink.WaitFor("OnLoginResponse", 1, std::chrono::seconds(30)));
    auto login = sink.Events();
    const Event answer = [&] {
        for (auto& e : login)
            if (e.name == "OnLoginResponse")
                return e;
        return Event {};
    }();
    EXPECT_EQ(answer.value, 0);
    // Login takes no cookie from the caller, so its answer carries 0.
    EXPECT_EQ(answer.cookie, 0u);
    EXPECT_EQ(userId, 10086001);
    EXPECT_EQ(qzid, L"QZ755001");
    EXPECT_EQ(proto->IsModuleRuning(), S_OK);
    // Starting, Started, Connecting, then InService once the link was up.
    const auto names = sink.Names();
    // The comparison stops after four events, since what follows depends on the answers. State4
    // before State6 shows that the login had to wait for the link.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
        (std::vector<std::string> {"State1", "State3", "State4", "State6"}));

    // The double saw the login record laid out field by field as the protocol has it.
    auto logins = dbl.WaitReceived(3, "0x5001");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].get<std::string>("auth.account"), "zhangwei");
    // The header's 12 bytes, 50 for the account and 32 for the digest. The double reads the length
    // from the packet it received, so this checks the encoder over a real connection.
    EXPECT_EQ(gltest::Int(logins[0], "auth.length"), 94);
    EXPECT_EQ(gltest::Int(logins[0], "auth.serial"), 1);

    // The two requests use different cookies, 7 and 8. The loop below checks that each answer
    // brings back the cookie of its own request.
    EXPECT_EQ(proto->GetOrgList(7), S_OK);
    ASSERT_TRUE(sink.WaitFor("OnPullOrgListResponse", 1, std::chrono::seconds(30)));
    EXPECT_EQ(orgCount, 2);
    EXPECT_EQ(orgName, L"深圳市维摩通信技术有限公司");

    EXPECT_EQ(proto->GetUserDetail(20001, 8), S_OK);
    ASSERT_TRUE(sink.WaitFor("OnPullUserDetailResponse", 1, std::chrono::seconds(30)));
    EXPECT_EQ(userName, L"张伟");
    EXPECT_EQ(phoneCount, 1);
    for (auto& e : sink.Events()) {
        if (e.name == "OnPullOrgListResponse") {
            EXPECT_EQ(e.cookie, 7u);
        } else if (e.name == "OnPullUserDetailResponse") {
            EXPECT_EQ(e.cookie, 8u);
        }
    }

    // A push is told by its event and acknowledged under the push's number.
    dbl.Do(R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":5001,"pstrMsgContent":"收到"}})");
    ASSERT_TRUE(sink.WaitFor("OnUPSMSResponse", 1, std::chrono::seconds(30)));
    // 5001 is the llMKeyId of the push above and names the message being acknowledged. The cookie
    // 9 belongs to the acknowledgement, which is a request with an answer event of its own.
    EXPECT_EQ(proto->SMReplyRecvNotify(0, 5001, 9), S_OK);
    ASSERT_TRUE(sink.WaitFor("OnUPSMRecvNotify", 1, std::chrono::seconds(30)));
    // Asks the double what it received and lets it wait up to 10 seconds for one acknowledgement.
    auto acks = dbl.Do(R"({"cmd":"auth_requests","command":"0x80000010","count":1,"timeout_ms":10000})");
    ASSERT_FALSE(acks.get_child("requests").empty());
    EXPECT_EQ(acks.get_child("requests").front().second.get<std::string>("llSMMessageId"), "5001");

    EXPECT_EQ(proto->Logout(10), S_OK);
    ASSERT_TRUE(sink.WaitFor("OnLogoutResponse", 1, std::chrono::seconds(30)));
    // The logout answer comes first and the change to Free after it, so both are waited for before
    // the last event is checked.
    ASSERT_TRUE(sink.WaitForState(EMAState_Free));
    EXPECT_EQ(sink.Names().back(), "State0");
    EXPECT_EQ(proto->IsModuleRuning(), S_FALSE);

    EXPECT_EQ(proto->ReleaseProto(), S_OK);
    // Unadvised after ReleaseProto, so the sink is still connected while the protocol shuts down.
    AtlUnadvise(proto, __uuidof(_IVLAuthProtocolEvents), cookie);
    proto.Release();

    // The protocol log has the day's file; no digest in it.
    bool hasLog = false;
    for (auto& entry : std::filesystem::directory_iterator(logs)) {
        // rfind with position 0 tests for a prefix. Other files in the folder are not the
        // protocol's log and are passed over.
        if (entry.path().filename().string().rfind("VLAP_", 0) != 0)
            continue;
        hasLog = true;
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // These are the first eight characters of kDigest, enough to find the digest even if it
        // had been cut short.
        EXPECT_EQ(text.find("f97b38a1"), std::string::npos);
        // The login exchange does appear under its command name, so the digest is not absent
        // merely because nothing was logged.
        EXPECT_NE(text.find("AUTH_COMMAND_RES_CLIENTLOGIN"), std::string::npos);
    }
    EXPECT_TRUE(hasLog);
}

// A second login on a link that is already logged in has to be answered at once with 276, and must
// neither reach the server nor disturb the session.
TEST(AuthProtoLogin, ALoginTheLoggedInLinkWillNotCarryIsAnsweredAtOnce)
{
    gltest::AccessDouble dbl(DemoScenario(), "127.0.0.2");
    CComPtr<IVLAuthProtocol> proto;
    ASSERT_EQ(vl::com::CreateInstance(CLSID_VLAuthProtocol, &proto), S_OK);
    RecordingSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(proto, &sink, __uuidof(_IVLAuthProtocolEvents), &cookie), S_OK);
    // A folder of its own keeps this test's log apart from that of the login test.
    const std::filesystem::path logs = std::filesystem::path(::testing::TempDir()) / "vlap_relogin_logs";
    std::filesystem::create_directories(logs);
    EXPECT_EQ(proto->SetLogDirectPath(CComBSTR(logs.wstring().c_str())), S_OK);
    VL_AUTHSERVER_INFO locator {"127.0.0.2", USHORT(dbl.Port("LOCATOR"))};
    VL_AUTHSERVER_INFO_ARRAY servers {1, &locator};
    ASSERT_EQ(proto->StartProto(&servers), S_OK);
    ASSERT_EQ(proto->Login(CComBSTR(L"zhangwei"), CComBSTR(kDigest)), S_OK);
    ASSERT_TRUE(sink.WaitFor("OnLoginResponse", 1, std::chrono::seconds(30)));

    // The access link is logged in (state 9) and takes no second login.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(proto->Login(CComBSTR(L"zhangwei"), CComBSTR(kDigest)), S_OK);
    // The wait of 40 seconds is longer than a request's 30-second deadline. An answer that came
    // from the time-out would still be recorded and then fail the 5-second check, instead of
    // looking like no answer at all.
    ASSERT_TRUE(sink.WaitFor("OnLoginResponse", 2, std::chrono::seconds(40)));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5)) << "not the request's deadline";
    std::vector<Event> answers;
    for (auto& e : sink.Events())
        if (e.name == "OnLoginResponse")
            answers.push_back(e);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].value, 0);
    // 276 marks a login the link did not take; a request that timed out would carry 272.
    EXPECT_EQ(answers[1].value, 276);
    EXPECT_EQ(answers[1].cookie, 0u);
    // The double received the first login and no other, so the second was turned down on the
    // client's side.
    EXPECT_EQ(dbl.Received(R"(,"class":3,"command":"0x5001")").size(), 1u);
    // The link is still logged in and carries requests.
    EXPECT_EQ(proto->GetOrgList(7), S_OK);
    EXPECT_TRUE(sink.WaitFor("OnPullOrgListResponse", 1, std::chrono::seconds(30)));

    EXPECT_EQ(proto->ReleaseProto(), S_OK);
    AtlUnadvise(proto, __uuidof(_IVLAuthProtocolEvents), cookie);
}
