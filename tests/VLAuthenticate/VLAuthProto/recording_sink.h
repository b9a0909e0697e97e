// Records the events of an authentication protocol object: name, cookie and, for records,
// the leading 16-bit field (the result code of every answer). A test that needs more of a
// record reads it in `inspect`, during the call, while the record is valid.
#pragma once

#include "VLAuthProto_i.h"

#include "common/event_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace authtest {

// One recorded callback. State and access changes carry no cookie, so theirs stays 0 and their
// number goes into value. OnPacketTimeoutNotify and OnReserved are the reverse: they keep the
// cookie and leave value at 0.
struct Event {
    std::string name;
    ULONG cookie = 0;
    int value = 0; // the state, or the record's leading 16-bit field
};

// Each callback ends in Push, which stores an Event and answers S_OK. The record callbacks go
// through Note first, which checks the VARIANT, runs inspect and reads the leading field. A test
// then reads the list with Events, Take or Names, or blocks in WaitFor or WaitForState until the
// wanted event is there. The sink must outlive whatever holds a reference to it, because the
// reference count never destroys it.
class RecordingSink final : public _IVLAuthProtocolEvents {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        // The events interface stands in for IUnknown too, so both ids yield the same pointer. Any
        // other id gets a null pointer and E_NOINTERFACE, with no reference added.
        if (iid == IID_IUnknown || iid == __uuidof(_IVLAuthProtocolEvents)) {
            *ppv = static_cast<_IVLAuthProtocolEvents*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++m_ref); }
    // Reaching 0 deletes nothing. The count is still kept so that callers get a plausible return
    // value.
    ULONG Release() override { return ULONG(--m_ref); } // lives on the test's stack

    HRESULT OnProtoStateChangeNotify(tagEMAuthState eState) override { return Push({"State", 0, int(eState)}); }
    // The two LONG arguments are dropped; a test can match this event by name and cookie alone.
    HRESULT OnPacketTimeoutNotify(LONG, LONG, ULONG c) override { return Push({"OnPacketTimeoutNotify", c, 0}); }
    HRESULT OnReserved(VARIANT*, ULONG c) override { return Push({"OnReserved", c, 0}); }
    HRESULT OnAccessStateChangeNotify(INT eState) override { return Push({"Access", 0, eState}); }

// #Name turns the method's own name into the event name, so WaitFor("OnLoginResponse") matches
// what OnLoginResponse recorded. A new record callback needs just one more line in the list below.
#define AUTHTEST_RECORD_EVENT(Name) \
    HRESULT Name(VARIANT v, ULONG c) override { return Note(#Name, v, c); }
    AUTHTEST_RECORD_EVENT(OnLoginResponse)
    AUTHTEST_RECORD_EVENT(OnLogoutResponse)
    AUTHTEST_RECORD_EVENT(OnPullOrgListResponse)
    AUTHTEST_RECORD_EVENT(OnPullOrgStateResponse)
    AUTHTEST_RECORD_EVENT(OnPullOrgOutPhoneListResponse)
    AUTHTEST_RECORD_EVENT(OnPullOrgBalanceResponse)
    AUTHTEST_RECORD_EVENT(OnSendSMSResponse)
    AUTHTEST_RECORD_EVENT(OnSMStateResponse)
    AUTHTEST_RECORD_EVENT(OnUPSMSResponse)
    AUTHTEST_RECORD_EVENT(OnPullSeatPhoneListResponse)
    AUTHTEST_RECORD_EVENT(OnSwitchSeatPhoneResponse)
    AUTHTEST_RECORD_EVENT(OnPullUserDetailResponse)
    AUTHTEST_RECORD_EVENT(OnUpdateUserDetailResponse)
    AUTHTEST_RECORD_EVENT(OnAddSeatPhoneResponse)
    AUTHTEST_RECORD_EVENT(OnClientReadiedResponse)
    AUTHTEST_RECORD_EVENT(OnPullXrcAccountAndPasswordResponse)
    AUTHTEST_RECORD_EVENT(OnSwtichOutPhoneResponse)
    AUTHTEST_RECORD_EVENT(OnModifyPasswordResponse)
    AUTHTEST_RECORD_EVENT(OnModifySeatPhoneResponse)
    AUTHTEST_RECORD_EVENT(OnCancelOutPhoneBindResponse)
    AUTHTEST_RECORD_EVENT(OnSMessageMaxLenResponse)
    AUTHTEST_RECORD_EVENT(OnPullMobileDetailResponse)
    AUTHTEST_RECORD_EVENT(OnPullConsumeLimitedResponse)
    AUTHTEST_RECORD_EVENT(OnIVRInfoCompleteResponse)
    AUTHTEST_RECORD_EVENT(OnPullBalanceETCResponse)
    AUTHTEST_RECORD_EVENT(OnPullMaxCallDurResponse)
    AUTHTEST_RECORD_EVENT(OnDelSeatPhoneResponse)
    AUTHTEST_RECORD_EVENT(OnIMNoticeMessage)
    AUTHTEST_RECORD_EVENT(OnIMPhoneOPMessage)
    AUTHTEST_RECORD_EVENT(OnIMModifyMemberMessage)
    AUTHTEST_RECORD_EVENT(OnPullPhoneOPPermissionResponse)
    AUTHTEST_RECORD_EVENT(OnIVRSwitchSeatPhoneMessage)
    AUTHTEST_RECORD_EVENT(OnPullAreaCodeResponse)
    AUTHTEST_RECORD_EVENT(OnUpdateAreaCodeResponse)
    AUTHTEST_RECORD_EVENT(OnPullLastLoginOrgResponse)
    AUTHTEST_RECORD_EVENT(OnUpdateLastLoginOrgResponse)
    AUTHTEST_RECORD_EVENT(OnPullXrcDistributeIPResponse)
    AUTHTEST_RECORD_EVENT(OnPullXrcDistributeAccountResponse)
    AUTHTEST_RECORD_EVENT(OnForceOffLineMessage)
    AUTHTEST_RECORD_EVENT(OnRequestRejectNotify)
    AUTHTEST_RECORD_EVENT(OnDataInvalidNotify)
    AUTHTEST_RECORD_EVENT(OnUpdateUPSMRecvMobileResponse)
    AUTHTEST_RECORD_EVENT(OnPullUpdatePermission)
    AUTHTEST_RECORD_EVENT(OnUpdateUPSMRecvStrategyResponse)
    AUTHTEST_RECORD_EVENT(OnSMStateRecvNotify)
    AUTHTEST_RECORD_EVENT(OnUPSMRecvNotify)
    AUTHTEST_RECORD_EVENT(OnIMMessageRecvNotify)
    AUTHTEST_RECORD_EVENT(OnIVRSwitchSeatPhoneMessageRecvNotify)
    AUTHTEST_RECORD_EVENT(OnSendGSMSResponse)
    AUTHTEST_RECORD_EVENT(OnSMTmpStateResponse)
    AUTHTEST_RECORD_EVENT(OnSMTmpStateRecvNotify)
    AUTHTEST_RECORD_EVENT(OnUPInternetMessageResponse)
    AUTHTEST_RECORD_EVENT(OnOperSynMsgResponse)
    AUTHTEST_RECORD_EVENT(OnQDNewTask)
#undef AUTHTEST_RECORD_EVENT

    // Called with each record event during the call.
    std::function<void(const std::string& name, const void* record, ULONG cookie)> inspect;

    std::vector<Event> Events() { return m_events.Events(); }
    std::vector<Event> Take() { return m_events.Take(); }
    // The names of the recorded events, leaving out the access-state echoes.
    std::vector<std::string> Names(bool withAccess = false)
    {
        std::vector<std::string> out;
        // A state event gets its number appended, so state 3 reads "State3", and one list of
        // strings can check the order of states and answers together. Result codes and cookies are
        // not shown; take those from Events.
        for (const Event& e : Events())
            if (withAccess || e.name != "Access")
                out.push_back(e.name == "State" ? "State" + std::to_string(e.value) : e.name);
        return out;
    }
    // Waits (up to a reaper limit) until `count` events named `name` were recorded.
    bool WaitFor(const std::string& name, size_t count = 1, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        // The comparison uses the stored name, so "State" counts state events of any value, while
        // the "State3" form made by Names matches nothing here. Use WaitForState for one
        // particular state.
        return m_events.WaitForCount([&](const Event& e) { return e.name == name; }, count, limit);
    }

    // Waits (up to a reaper limit) for a protocol state event of that value.
    bool WaitForState(int state, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        return m_events.WaitForAny([&](const Event& e) { return e.name == "State" && e.value == state; }, limit);
    }

private:
    HRESULT Note(const char* name, VARIANT v, ULONG cookie)
    {
        // The type must be exactly 0x4000, VT_BYREF with no base type; VT_BYREF | VT_I2, for
        // example, would fail. EXPECT is used because ASSERT cannot return from a function with an
        // HRESULT result, so after a failure the event is still recorded.
        EXPECT_EQ(v.vt, 0x4000) << name;
        const void* record = vl::com::ByRefAddress(&v);
        EXPECT_NE(record, nullptr) << name;
        // inspect runs before the event is pushed, so a test woken by WaitFor finds whatever
        // inspect stored already in place. The null check above does not stop the call, so record
        // can be null here. Set inspect before events can arrive, since it is read without a lock.
        if (inspect)
            inspect(name, record, cookie);
        // The record must hold at least two bytes, read as a signed SHORT in the machine's byte
        // order. A null record gives 0, the same value as eVLAP_Ret_Success, so only the failed
        // check above tells the two apart.
        return Push({name, cookie, record ? *static_cast<const SHORT*>(record) : 0});
    }
    HRESULT Push(Event e)
    {
        m_events.Add(std::move(e));
        return S_OK;
    }

    // Starts at 0 because the test's own variable is not a counted reference.
    std::atomic<LONG> m_ref {0};
    vltest::EventRecorder<Event> m_events;
};

} // namespace authtest
