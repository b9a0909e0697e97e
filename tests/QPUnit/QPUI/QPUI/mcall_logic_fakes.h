// What the conference logic's tests stand on: the shared call-window server, recording the
// calls the page makes and answering from its script, a host that records everything the page
// would show and queues what it would post, and a fixture that opens the page with the seat
// and its members and pumps the posted messages by hand.
#pragma once

#include "MCConference.h"

#include "ContactTrees.h"
#include "DataProc.h"
#include "VLServiceM_i.h"
#include "common/fake_call_window.h"

#include "com/atl.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mctest {

using namespace qpui;

inline std::string Narrow(const CString& s)
{
    return CDataProc::WideToAnsi(LPCWSTR(s));
}

// A record to the main program as it was when broadcast (the page frees it afterwards).
struct BusCopy {
    LONG type = 0;
    ULONG cookie = 0;
    bool hasRecord = false;
    // 5
    INT nAction = 0;
    BYTE eCallType = 0;
    LONG lReserved = 0;
    // 6, 7, 11
    LONG lOrgServerId = 0, lLMServerId = 0;
    INT nLMType = 0;
    std::wstring country, area, phone, extension;
    IDispatch* pObject = nullptr;
    // 9, 10
    BYTE eType = 0;
    LONG lOrgId = 0, lLMId = 0;
    LONGLONG llId = 0;
    std::wstring names, orgName, department;
};

struct BoxCall {
    MCBox kind;
    std::string caption, text;
    bool withCancel;
};

// The host: what the page shows, as records; what it posts, queued until Pump.
class RecordingHost : public IMCConferenceHost {
public:
    CMCConference* page = nullptr;
    std::vector<std::pair<COLORREF, std::string>> log;
    std::vector<BoxCall> boxes;
    std::deque<int> boxAnswers; // IDOK when empty
    std::map<UINT, std::pair<UINT, bool>> timers; // running timers: interval, repeat
    std::vector<BusCopy> bus;
    std::vector<std::pair<WPARAM, LPARAM>> progress;
    std::vector<std::string> status;
    std::vector<int> modes;
    std::vector<int> groupModes;
    std::vector<std::pair<std::string, LONG>> queries; // called number, cookie
    LONGLONG queryOrg = 0;
    std::string phoneLabel;
    bool memo = false;
    int raised = 0;
    bool loading = false;
    std::vector<tagTreeItemPMData*> trees[2];
    int treesChanged = 0;
    std::map<std::string, std::pair<LONG, LONG>> contactsByNumber;

    void AppendLog(COLORREF colour, const CString& text) override { log.emplace_back(colour, Narrow(text)); }
    int MessageBox(MCBox kind, const CString& caption, const CString& text, bool withCancel) override
    {
        boxes.push_back({kind, Narrow(caption), Narrow(text), withCancel});
        if (boxAnswers.empty())
            return IDOK;
        const int answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    void StartTimer(UINT id, UINT ms, bool repeat) override { timers[id] = {ms, repeat}; }
    void StopTimer(UINT id) override { timers.erase(id); }
    void Broadcast(LONG type, void* record, ULONG cookie) override
    {
        BusCopy c;
        c.type = type;
        c.cookie = cookie;
        c.hasRecord = record != nullptr;
        auto w = [](const wchar_t* s) { return std::wstring(s ? s : L""); };
        if (record && type == eVLMSG_MESSAGE_INTER_MASSISTANT) {
            auto* r = static_cast<tagVLMSG_INTER_MASSISTANT*>(record);
            c.nAction = r->nAction;
            c.eCallType = r->eCallType;
            c.lReserved = r->lReserved;
        } else if (record && (type == 6 || type == 7 || type == 11)) {
            auto* r = static_cast<tagVLMSG_INTER_POP_REQUEST*>(record);
            c.lOrgServerId = r->lOrgServerId;
            c.lLMServerId = r->lLMServerId;
            c.nLMType = r->nLMType;
            c.country = w(r->PhoneDetail.pstrCountry);
            c.area = w(r->PhoneDetail.pstrArea);
            c.phone = w(r->PhoneDetail.pstrPhone);
            c.extension = w(r->PhoneDetail.pstrExtend);
            c.pObject = r->pObject;
        } else if (record && type == eVLMSG_MESSAGE_INTER_MEMO) {
            auto* r = static_cast<tagVLMSG_INTER_MEMO_REQUEST*>(record);
            c.eType = r->eType;
            c.lOrgId = r->lOrgId;
            c.lLMId = r->lLMId;
            c.nLMType = r->nLMType;
            c.llId = r->llSessionId;
            c.names = r->TLMName;
            c.orgName = r->TOrgName;
            c.department = r->TDepartment;
            c.phone = w(r->PhoneItem.pstrPhone);
            c.area = w(r->PhoneItem.pstrArea);
        } else if (record && type == eVLMSG_MESSAGE_INTER_MCR) {
            auto* r = static_cast<tagVLMSG_INTER_MCR_REQUEST*>(record);
            c.llId = r->llCofId;
            c.lOrgId = r->lLMOrgId;
            c.lLMId = r->lLMId;
            c.eType = r->eLMType;
            c.names = r->TDescription;
        }
        bus.push_back(c);
    }
    void PostEvent(int card, UINT message, std::unique_ptr<MCEventRecord> record) override
    {
        std::lock_guard guard(m_lock);
        Posted p;
        p.event = true;
        p.a = UINT(card);
        p.message = message;
        p.record = std::move(record);
        m_posted.push_back(std::move(p));
    }
    void PostPage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard guard(m_lock);
        Posted p;
        p.a = message;
        p.w = wParam;
        p.l = lParam;
        m_posted.push_back(std::move(p));
    }
    void ReportProgress(WPARAM wParam, LPARAM code) override { progress.emplace_back(wParam, code); }
    void SetStatus(const CString& text) override { status.push_back(Narrow(text)); }
    void SetPhoneLabel(const CString& text) override { phoneLabel = Narrow(text); }
    void CardChanged(int) override {}
    void ConferenceModeChanged(int mode, int) override { modes.push_back(mode); }
    void GroupButtonChanged(int mode) override { groupModes.push_back(mode); }
    void MemoEnabled(bool on) override { memo = on; }
    void RaiseWindow() override { ++raised; }
    bool QueryMaxCallDuration(const tagPhoneInfo& called, LONG cookie, LONGLONG* org) override
    {
        queries.emplace_back(CDataProc::WideToAnsi(called.strPhoneNumber.c_str()), cookie);
        *org = queryOrg;
        return true;
    }
    bool IsLoading() override { return loading; }
    const std::vector<tagTreeItemPMData*>* TreeRecords(int which) override
    {
        return which == 0 || which == 1 ? &trees[which] : nullptr;
    }
    void TreesChanged() override { ++treesChanged; }
    std::vector<std::pair<tagTreeItemPMData*, int>> expanded;
    void ExpandMemberGroup(tagTreeItemPMData* record, int tree) override { expanded.emplace_back(record, tree); }
    bool FindContactByPhone(const tagPhoneInfo& phone, LONG* contact, LONG* org) override
    {
        auto it = contactsByNumber.find(CDataProc::WideToAnsi(phone.strPhoneNumber.c_str()));
        if (it == contactsByNumber.end())
            return false;
        *contact = it->second.first;
        *org = it->second.second;
        return true;
    }

    // Hands every posted message back to the page, in order, until none is left.
    void Pump()
    {
        for (;;) {
            Posted p;
            {
                std::lock_guard guard(m_lock);
                if (m_posted.empty())
                    return;
                p = std::move(m_posted.front());
                m_posted.pop_front();
            }
            if (p.event)
                page->OnEventMessage(int(p.a), p.message, std::move(p.record));
            else
                page->OnPageMessage(p.a, p.w, p.l);
        }
    }
    // Hands over only the event records, leaving the page's own messages queued.
    void DeliverEvents()
    {
        std::deque<Posted> keep;
        std::deque<Posted> events;
        {
            std::lock_guard guard(m_lock);
            for (auto& p : m_posted)
                (p.event ? events : keep).push_back(std::move(p));
            m_posted = std::move(keep);
        }
        for (auto& p : events)
            page->OnEventMessage(int(p.a), p.message, std::move(p.record));
    }
    // The page messages waiting (message, wParam, lParam), without handing them over.
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> PagePosts()
    {
        std::lock_guard guard(m_lock);
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> out;
        for (auto& p : m_posted)
            if (!p.event)
                out.emplace_back(p.a, p.w, p.l);
        return out;
    }
    size_t EventPosts()
    {
        std::lock_guard guard(m_lock);
        size_t n = 0;
        for (auto& p : m_posted)
            n += p.event;
        return n;
    }
    void DropPosts()
    {
        std::lock_guard guard(m_lock);
        m_posted.clear();
    }
    bool Logged(const std::string& text) const
    {
        for (auto& l : log)
            if (l.second == text)
                return true;
        return false;
    }
    size_t LogCount(const std::string& text) const
    {
        size_t n = 0;
        for (auto& l : log)
            n += l.second == text;
        return n;
    }

private:
    struct Posted {
        bool event = false;
        UINT a = 0; // the card, or the page message
        UINT message = 0;
        WPARAM w = 0;
        LPARAM l = 0;
        std::unique_ptr<MCEventRecord> record;
    };
    std::mutex m_lock;
    std::deque<Posted> m_posted;
};

// The parties a multi-party window is opened with: the seat, then members by number and name.
struct PartyList {
    struct Entry {
        std::string number;
        std::wstring name;
        UINT id = 0;
    };
    std::vector<Entry> entries;
    std::vector<PHONE_INFO> phones;
    std::vector<PHONE_ARRAY> arrays;
    std::vector<CALL_PARTY_INFO> parties;
    CALL_PARTY_ARRAY array;

    explicit PartyList(std::vector<Entry> e) : entries(std::move(e))
    {
        phones.resize(entries.size());
        arrays.resize(entries.size());
        parties.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            phones[i].pstrPhone = entries[i].number.data();
            arrays[i].nPhoneCount = 1;
            arrays[i].pPhone = &phones[i];
            parties[i].uWhoIsCall = i == 0 ? 0 : 1;
            parties[i].uContactPersonID = entries[i].id;
            parties[i].nContactType = entries[i].id ? 2 : 0;
            parties[i].pstrUsr = entries[i].name.empty() ? nullptr : entries[i].name.data();
            parties[i].pPhone = &phones[i];
            parties[i].pPhoneArray = i == 0 ? nullptr : &arrays[i];
        }
        array.iMakeType = 1;
        array.nCallPartyCount = INT(parties.size());
        array.pCallPartyInfo = parties.data();
    }
};

inline tagPhoneInfo Phone(const wchar_t* number, LONG type = 0)
{
    tagPhoneInfo p;
    p.nPhoneType = type;
    p.strPhoneNumber = number;
    return p;
}

// The page opened with the seat and two members, over the fakes.
struct PageFixture : ::testing::Test {
    CComObject<vltest::FakeCallWindow>* server = nullptr;
    CComPtr<IQPSUI> serverRef;
    RecordingHost host;
    std::unique_ptr<CMCConference> page;

    static constexpr LONG kMain = 1001;

    void SetUp() override
    {
        ASSERT_EQ(S_OK, CComObject<vltest::FakeCallWindow>::CreateInstance(&server));
        server->QueryInterface(IID_IQPSUI, reinterpret_cast<void**>(&serverRef));
        page = std::make_unique<CMCConference>(serverRef.p, &host);
        host.page = page.get();
        page->SetMainSession(kMain);
    }
    void TearDown() override
    {
        page.reset();
        serverRef.Release();
    }

    // The seat "075588880000" and members 张三 13800138001, 李四 13800138002 (or the given ones).
    bool Open(std::vector<PartyList::Entry> entries = {{"075588880000", L"", 0}, {"13800138001", L"张三", 11},
                  {"13800138002", L"李四", 12}})
    {
        PartyList parties(std::move(entries));
        page->SetParties(&parties.array);
        return page->Start();
    }
    void State(LONG session, SHORT state)
    {
        page->SinkStateEvent(session, state, 0, 0);
        host.Pump();
    }
    void Action(LONG session, LONG result, USHORT res, LONG action)
    {
        page->SinkActionReturn(session, result, res, action);
        host.Pump();
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            page->OnTimer(kMCTimerTimeOuts);
            host.Pump();
        }
    }
    void Answer(int code, ULONG seconds, LONG cookie = kMain)
    {
        page->OnMaxCallDurReturn(cookie, code, seconds);
        host.Pump();
    }
    // Call again, both members' duration answers in: the seat is being dialled with member 1.
    void Dialling()
    {
        page->OnCommand(kMCBtnCallAgain);
        host.Pump();
        Answer(2, 600);
        Answer(2, 300);
    }
    // The seat has answered and member 1 (session 101) talks in the conference.
    void OneConnected()
    {
        Dialling();
        State(0, 4);
        State(101, 6);
    }
    UINT Mode(int card) const { return page->Card(card).m_nMode; }
    std::string Tip(int card) const { return Narrow(page->Card(card).m_strTip); }
};

} // namespace mctest
