// A service layer of the test's own with a signed-in user, a recording message service and
// the database server on the test program's folder.
#pragma once

#include "ShortMessage_i.h"

#include "../layer_fakes.h"
#include "../service_stubs.h"
#include "NormalTimeouter.h"
#include "ServiceWrappers.h"
#include "StructProc.h"
#include "VLServiceLayer.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

using namespace shell;

namespace smstest {

using namespace svctest;

class SignedIn : public StubAuthUtility {
public:
    // SmsTest::owner is this number as text; the two must change together.
    LONGLONG user = 10086001;
    LONGLONG identity = 20001;
    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = identity;
        return S_OK;
    }
    HRESULT GetUserId(LONGLONG* id) override
    {
        *id = user;
        return S_OK;
    }
};

// The signed-in user with a whole detail: the conversation's own card shows it.
class DetailedUser : public SignedIn {
public:
    // Gives the same card for any user id. The phone array passes to the caller, which is why it
    // comes from CoTaskMemAlloc and not from new.
    HRESULT GetUserDetail(LONGLONG, tagVLALayerLADetail* d) override
    {
        *d = {};
        d->pstrName = CoTaskText(L"王经理");
        d->pstrPosition = CoTaskText(L"销售经理");
        d->pstrCompanyName = CoTaskText(L"维莫通信技术有限公司");
        d->nSex = 1;
        struct Phone {
            INT type;
            const wchar_t *area, *number;
        } phones[] = {{1, L"010", L"62345678"}, {0, L"", L"13911112222"}, {2, L"021", L"55556666"}};
        // Must agree with the rows of phones, the allocation and the loop bound below.
        d->PhoneArray.nSize = 3;
        d->PhoneArray.pArray = static_cast<tagVLALayerPhoneNode*>(CoTaskMemAlloc(3 * sizeof(tagVLALayerPhoneNode)));
        for (int i = 0; i < 3; ++i) {
            tagVLALayerPhoneNode& p = d->PhoneArray.pArray[i];
            // CoTaskMemAlloc leaves its memory unset, so each node is cleared before its fields
            // are filled.
            p = {};
            p.nType = phones[i].type;
            std::wcscpy(p.TAreaCode, phones[i].area);
            std::wcscpy(p.TPhoneNumber, phones[i].number);
        }
        return S_OK;
    }
};

// A short message as the message service was handed it.
struct SentMessage {
    // Tells which of the two send methods was called.
    bool group = false;
    std::wstring id, receivers, content;
    ULONG cookie = 0;
};

class RecordingMsgService : public StubMsgService {
public:
    std::vector<SentMessage> sent;
    // Set this to a failure to play a refused request; the message still lands in sent, because
    // Keep records before it answers.
    HRESULT answer = S_OK;
    HRESULT SendShortMessage(tagVLMSG_SEND_SM* p, ULONG cookie) override { return Keep(false, p, cookie); }
    HRESULT SendGroupShortMessage(tagVLMSG_SEND_SM* p, ULONG cookie) override { return Keep(true, p, cookie); }
    // Accepts the query without handing any balance back.
    HRESULT QueryShortMsgMoney(ULONG) override { return S_OK; }

private:
    // Copies the strings, as the request belongs to the caller, and turns null ones into empty
    // text, since a std::wstring cannot be built from a null pointer.
    HRESULT Keep(bool group, tagVLMSG_SEND_SM* p, ULONG cookie)
    {
        sent.push_back({group, p->pstrMsId ? p->pstrMsId : L"", p->pstrReceiveMoblieNo ? p->pstrReceiveMoblieNo : L"",
            p->pstrMsgContent ? p->pstrMsgContent : L"", cookie});
        return answer;
    }
};

// Runs a statement on the database file beside the server's own connection.
inline bool ExecRaw(const std::string& sql)
{
    sqlite3* raw = nullptr;
    sqlite3_open((vl::ProgramFolder() + "vuserdat").c_str(), &raw);
    // Waits up to 5000 ms for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(raw, 5000);
    bool ok = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(raw);
    return ok;
}

// Gives the first column of the first row as text, so a count comes back as "0" or "3". No row or
// a NULL value gives an empty string.
inline std::wstring QueryText(const std::string& sql)
{
    sqlite3* raw = nullptr;
    // Read-only, so that looking at a missing file does not create it.
    sqlite3_open_v2((vl::ProgramFolder() + "vuserdat").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
    std::string text;
    if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The statement has to go before the connection, as sqlite3_close refuses while one is open.
    // The text was copied above because its pointer dies with the statement.
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return vl::Utf8ToWide(text);
}

class SmsTest : public ::testing::Test {
protected:
    // The hooks point at log, so log is declared before m_guard; layer comes after both and is
    // destroyed first.
    SmsTest() : m_guard(Hooks())
    {
        utility = Make<SignedIn>();
        messages = Make<RecordingMsgService>();
        layer.m_pUtility = utility;
        layer.m_pMessage = messages;
        CVLServiceLayer::SetInstance(&layer);
        // These singletons outlive a test, so whatever an earlier one left in them is cleared
        // first.
        CMAssistant::GetInstance()->Clear();
        CSMessageConversations::Instance().Clear();
        static int next = 1;
        // Process id and counter make the name differ per test, for example T4321-1 and then
        // T4321-2, so rows other tests left in the database do not mix in.
        talking = L"T" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(next++);
    }
    ~SmsTest() override
    {
        // The order matters: the flush and the clearing run while this layer is still the instance
        // and has its database. Only then is the instance unset and the database released.
        CSaveSendMSList::GetInstance()->Flush(-1);
        CSMessageConversations::Instance().Clear();
        CVLServiceLayer::SetInstance(nullptr);
        layer.ReleaseDataBase();
        layer.m_pUtility.Release();
        layer.m_pMessage.Release();
        // The layer's references went just above; these are the ones the fixture itself got from
        // Make.
        utility->Release();
        messages->Release();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.log = &log;
        return h;
    }
    static std::string Narrow(const std::wstring& w) { return vl::WideToUtf8(w); }

    RecordingLog log;
    HooksGuard m_guard;
    CVLServiceLayer layer;
    SignedIn* utility = nullptr;
    RecordingMsgService* messages = nullptr;
    std::wstring talking;
    const std::wstring owner = L"10086001";
};

} // namespace smstest
