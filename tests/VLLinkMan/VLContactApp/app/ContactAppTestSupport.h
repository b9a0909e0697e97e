// The contacts application driven over the fake access link: a scripted contact server that
// answers every packet the protocol library sends (answers written by hand from the packet
// tables), an event sink that keeps what the application fires, and a fixture that makes the
// application in a fresh program folder.
#pragma once

// The scripts are written as aggregates that leave the later fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "common/contact_proto_support.h"
#include "common/scripted_contact_server.h"

#include "ContactApp.h"
#include "ContactRecords.h"
#include "ContactRequestManager.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vltest {

// ---- Events ---------------------------------------------------------------------------------

struct SeenEvent {
    int kind = 0; // 1 department, 2 contact, 3 common
    LONG type = 0;
    LONG result = 0;
    // Tells an event without a VARIANT from one with an empty VARIANT, since infoType is 0 in both
    // cases.
    bool hasInfo = false;
    VARTYPE infoType = 0;
    tagContactEventInfo contact {};
    tagDepartmentEventInfo department {};
    ULONG cookie = 0;
};

// Keeps a copy of each event the application fires, so that a test can look at it later. The
// callbacks add to one list under a mutex and wake any waiter; the test side waits for common
// events, or counts and takes events by kind.
class EventSink : public CComObjectRootEx<CComMultiThreadModel>, public _IContactAppEvents {
public:
    BEGIN_COM_MAP(EventSink)
        COM_INTERFACE_ENTRY(_IContactAppEvents)
    END_COM_MAP()

    HRESULT OnDepartmentEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies) override
    {
        SeenEvent e {1, eType, eResult, pInfo != nullptr, pInfo ? pInfo->vt : VARTYPE(0)};
        // The record is copied only when the VARIANT gives an address; otherwise the zeroed
        // default stays.
        if (auto* info = static_cast<tagDepartmentEventInfo*>(vl::com::ByRefAddress(pInfo)))
            e.department = *info;
        e.department.pDepartment = nullptr; // lives for the call only
        e.cookie = nCookies;
        Push(e);
        return S_OK;
    }
    HRESULT OnContactEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies) override
    {
        SeenEvent e {2, eType, eResult, pInfo != nullptr, pInfo ? pInfo->vt : VARTYPE(0)};
        if (auto* info = static_cast<tagContactEventInfo*>(vl::com::ByRefAddress(pInfo))) {
            e.contact = *info;
            // Must be noted here, before the pointer is cleared below, because the stored event no
            // longer shows whether a contact came with it.
            hadContact.push_back(info->pContact != nullptr);
        }
        e.contact.pContact = nullptr;
        e.cookie = nCookies;
        Push(e);
        return S_OK;
    }
    HRESULT OnCommonEvent(LONG nType, LONG nResult, ULONG) override
    {
        Push(SeenEvent {3, nType, nResult});
        return S_OK;
    }

    // Waits for the n-th common event; false on time-out.
    bool WaitCommon(size_t n = 1, int ms = 10000)
    {
        std::unique_lock lock(m_mutex);
        // Counts the events still in the list, so one that arrived before the call is enough at
        // once, while events already removed by Take(3) no longer count.
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return CountLocked(3) >= n; });
    }
    size_t Count(int kind)
    {
        std::lock_guard lock(m_mutex);
        return CountLocked(kind);
    }
    std::vector<SeenEvent> Take(int kind)
    {
        // One lock covers both the copy and the erase. If it were released between them, an event
        // arriving in the gap would be erased without being returned.
        std::lock_guard lock(m_mutex);
        std::vector<SeenEvent> out;
        for (auto& e : m_events)
            if (e.kind == kind)
                out.push_back(e);
        std::erase_if(m_events, [&](const SeenEvent& e) { return e.kind == kind; });
        return out;
    }

    // One entry for each contact event that carried a record, in order of arrival. Events without
    // a record add nothing, and Take does not clear it, so its positions need not match those in
    // Take(2).
    std::vector<bool> hadContact;

private:
    // The caller must already hold m_mutex. It cannot be locked again here, as std::mutex is not
    // recursive.
    size_t CountLocked(int kind) const
    {
        size_t n = 0;
        for (auto& e : m_events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }
    void Push(const SeenEvent& e)
    {
        {
            // The inner block ends the lock before the notify, so a woken waiter can take the
            // mutex straight away.
            std::lock_guard lock(m_mutex);
            m_events.push_back(e);
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SeenEvent> m_events;
};

// ---- The fixture ----------------------------------------------------------------------------

inline std::wstring W(const std::string& utf8)
{
    return vl::Utf8ToWide(utf8);
}

class ContactAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes go in before the application is made, so that it cannot meet the real ones.
        // Their state is shared by the whole process, so creation, send result and sent packets
        // are also put back to their starting values.
        FakeLogFile::Install();
        FakeR5ABCom::Install();
        FakeR5ABCom::RefuseCreation(false);
        FakeR5ABCom::SendResult(S_OK);
        // The result is dropped on purpose; the call empties the list of packets an earlier test
        // left behind.
        FakeR5ABCom::TakeSent();
        vl::DeleteFile(ContactDBHelper::ContactDbPath());
        MakeApp();
    }
    void TearDown() override { ReleaseApp(); }

    // Does not touch the database file, so a test can call ReleaseApp and then MakeApp to restart
    // the application on the contacts it has stored. Each call also brings a new sink with no
    // events.
    void MakeApp()
    {
        CComObject<CContactApp>* raw = nullptr;
        ASSERT_EQ(CComObject<CContactApp>::CreateInstance(&raw), S_OK);
        // Plain pointer without a reference of its own; it is valid only while m_app keeps the
        // object alive. CreateInstance returns the object with no references, so the assignment to
        // m_app takes the first one.
        m_object = raw;
        m_app = static_cast<IContactApp*>(raw);
        m_app->QueryInterface(__uuidof(IMemberGroup), reinterpret_cast<void**>(&m_groups));
        auto sink = vl::contacts::NewObject<EventSink>();
        m_sink = sink.p;
        ASSERT_EQ(AtlAdvise(m_app, static_cast<_IContactAppEvents*>(m_sink), __uuidof(_IContactAppEvents), &m_cookie),
            S_OK);
    }
    // Can be called twice: a test may release the application itself, and TearDown then finds
    // nothing to do.
    void ReleaseApp()
    {
        if (!m_app)
            return;
        // The sink is disconnected while the application pointer is still valid. The sink itself
        // stays in m_sink, so its events can be read after the release.
        AtlUnadvise(m_app, __uuidof(_IContactAppEvents), m_cookie);
        m_groups.Release();
        m_object = nullptr;
        m_app.Release();
    }

    // Starts the application for the user and answers until it is quiet; waits for the
    // completion event when `complete`.
    void Sync(bool complete = true, const wchar_t* user = L"10001")
    {
        // Taken before the start, so that a completion from an earlier Sync does not count. With
        // one event already held, the wait below asks for the second.
        const size_t before = m_sink->Count(3);
        CComBSTR name(user);
        ASSERT_EQ(m_app->StartupContactApp(name), S_OK);
        server.Pump();
        if (complete) {
            ASSERT_TRUE(m_sink->WaitCommon(before + 1)) << "no completion event";
        }
    }

    CComPtr<IOrg> Org(LONG id)
    {
        // The result code is ignored here and in the next two helpers; the pointer starts as null,
        // and that is how a test sees that nothing was found.
        CComPtr<IOrg> org;
        m_app->FindOrg(id, &org);
        return org;
    }
    CComPtr<IContact> Contact(LONG org, LONG id)
    {
        CComPtr<IContact> c;
        m_app->FindContact(org, id, &c);
        return c;
    }
    CComPtr<IDepartment> Department(LONG org, LONG id)
    {
        CComPtr<IDepartment> d;
        m_app->FindDepartment(org, id, &d);
        return d;
    }
    // The contact must not be null, so check the lookup first.
    static std::wstring Name(IContact* c)
    {
        CComBSTR n;
        c->get_Name(&n);
        return n.str();
    }

    ScriptedContactServer server;
    CComPtr<IContactApp> m_app;
    CComPtr<IMemberGroup> m_groups;
    CContactApp* m_object = nullptr;
    CComPtr<EventSink> m_sink;
    DWORD m_cookie = 0;
};

} // namespace vltest
