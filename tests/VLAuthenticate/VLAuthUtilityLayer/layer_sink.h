// A recording sink of the layer's events.
#pragma once

#include "VLAuthUtilityLayer_i.h"

#include "com/atl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vlautest {

// The protocol records take non-const string pointers. The text is neither copied nor writable, so
// it may only go into records whose receiver just reads it.
inline LPWSTR W(const wchar_t* s)
{
    return const_cast<LPWSTR>(s);
}

// The call-server account and the one address the layer hands the telephony engine.
inline void ExpectCallServer(IVLAuthLayerAgent* agent, const wchar_t* account, UINT port)
{
    // The layer allocates each array and the caller frees it with CoTaskMemFree. The size is
    // checked before the first element is read.
    tagVLALayerXrcDistAccountArray accounts {};
    ASSERT_EQ(agent->GetXrcDistributeAccountAndPsw(&accounts), S_OK);
    ASSERT_EQ(accounts.nSize, 1);
    EXPECT_STREQ(accounts.pArray[0].TAccount, account);
    CoTaskMemFree(accounts.pArray);
    tagVLALayerXrcDistIPArray addresses {};
    ASSERT_EQ(agent->GetXrcDistributeServer(&addresses), S_OK);
    ASSERT_EQ(addresses.nSize, 1);
    EXPECT_EQ(addresses.pArray[0].uPort, port);
    CoTaskMemFree(addresses.pArray);
}

// One event of _IVLAuthLayerAgentEvents as the sink saw it.
struct LayerEv {
    // Names the callback the event came through. Type numbers are to be compared together with the
    // kind, as Steps and Of do.
    enum Kind { Service = 1, Message = 2, Result = 3 } kind = Service;
    LONG type = 0;
    // Separates a missing argument from one that is present but VT_EMPTY; the login tests check
    // both forms.
    bool wNull = true;
    VARTYPE wvt = VT_EMPTY;
    LONGLONG wval = 0;
    bool lNull = true;
    // the detail (wParam of results, lParam of process events)
    bool hasDetail = false;
    LONG action = 0;
    USHORT code = 0;
    UINT cookie = 0;
    // a result's record: its nRetCode, or the detail of a switch's last step
    SHORT recRet = 0;
    // Filled only for a switch result, whose record is itself an event detail and not a structure
    // that begins with a result code.
    LONG lastAction = 0;
    USHORT lastCode = 0;
    // a message's fields
    LONGLONG msgId = 0;
    std::wstring msgText;
    bool msgTextNull = false;
    INT synType = -1;
    LONGLONG synOrg = 0;
    BYTE synResend = 0;
    ULONG state = 0; // the layer's state word when the event came
};

// Callbacks may come from another thread than the test's, so the event list is guarded by a lock
// and the waits are woken through a condition variable. Records are copied into LayerEv during the
// callback, and no pointer into them is kept.
class LayerSink final : public CEmbeddedSink<_IVLAuthLayerAgentEvents> {
public:

    // Holds no reference, so the fixture has to pass nullptr before it releases the agent.
    void Watch(IVLAuthLayerAgent* agent) { m_agent = agent; }

    HRESULT OnServiceEvent(LONG nType, VARIANT* w, VARIANT* l) override
    {
        LayerEv e = Start(LayerEv::Service, nType, w, l);
        // A null address means that the event carries no detail; hasDetail then stays false and
        // action and code stay 0.
        if (auto* d = static_cast<tagVLALayerEventDetail*>(vl::com::ByRefAddress(l)))
            Detail(e, d->eAction, d->uErrorCode, d->uCookies);
        return Add(e);
    }
    HRESULT OnRequestResult(LONG nType, VARIANT* w, VARIANT* l) override
    {
        LayerEv e = Start(LayerEv::Result, nType, w, l);
        if (auto* d = static_cast<tagVLALayerRequestResultDetail*>(vl::com::ByRefAddress(w)))
            Detail(e, d->eAction, d->uErrorCode, d->uCookies);
        if (void* rec = vl::com::ByRefAddress(l)) {
            // The record's layout depends on the event type, so this choice must come before any
            // cast.
            if (nType == eALayer_Action_SwitchIndentify) {
                auto* last = static_cast<tagVLALayerEventDetail*>(rec);
                e.lastAction = last->eAction;
                e.lastCode = last->uErrorCode;
            } else if (nType == eALayer_Action_PullMobileDetail) {
                // Reuses the message fields: the number prefix goes into msgId and the city name
                // into msgText.
                auto* m = static_cast<tagVLALayerMobileDetail*>(rec);
                e.msgId = m->llMobilePrex;
                e.msgText = m->pstrCityName ? m->pstrCityName : L"";
            } else {
                e.recRet = *static_cast<SHORT*>(rec); // every other result record begins with it
            }
        }
        return Add(e);
    }
    HRESULT OnServiceMessage(LONG nType, VARIANT* w, VARIANT* l) override
    {
        LayerEv e = Start(LayerEv::Message, nType, w, l);
        if (void* rec = vl::com::ByRefAddress(l)) {
            if (nType == eALayer_Message_UPSMS) {
                auto* m = static_cast<tagVLALayerUPSMMessage*>(rec);
                e.msgId = m->llMKeyId;
                // Records whether the send time is null, not the message text; a null text becomes
                // an empty string.
                e.msgTextNull = m->pstrSendTime == nullptr;
                e.msgText = m->pstrMsgContent ? m->pstrMsgContent : L"";
            } else if (nType == eALayer_Message_OperSynMsg) {
                auto* m = static_cast<tagVLALayerOperSynMsg*>(rec);
                e.synType = m->nMessageType;
                e.synOrg = m->llOrgId;
                e.synResend = m->bResend;
            } else {
                // For the remaining message types only the leading 64-bit id is read.
                e.msgId = *static_cast<LONGLONG*>(rec);
            }
        }
        return Add(e);
    }

    std::vector<LayerEv> Events() const
    {
        // Returns a copy made under the lock, so callers can iterate it while new events come in.
        std::lock_guard lock(m_lock);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_events.clear();
    }
    // Waits until an event matching `pred` has come.
    template <class Pred>
    bool WaitFor(Pred pred, int timeoutMs = 5000)
    {
        // The predicate scans the whole list, so an event that came earlier satisfies the wait at
        // once; call Clear() first to wait for a new one. It runs with the lock held and must not
        // call Events() or Clear(). The result is false after the time-out.
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
            [&] { return std::any_of(m_events.begin(), m_events.end(), pred); });
    }
    // Waits until `count` events matching `pred` have come.
    template <class Pred>
    bool WaitCount(Pred pred, size_t count, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_lock);
        // Counts matches from the whole list since the last Clear(), and more than `count` also
        // satisfies it.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
            [&] { return size_t(std::count_if(m_events.begin(), m_events.end(), pred)) >= count; });
    }
    bool WaitWorkState(LONG value, int timeoutMs = 5000)
    {
        return WaitFor([&](const LayerEv& e) {
            return e.kind == LayerEv::Service && e.type == eALayer_Event_MWorkState && e.wval == value;
        }, timeoutMs);
    }

private:
    LayerEv Start(LayerEv::Kind kind, LONG nType, VARIANT* w, VARIANT* l)
    {
        LayerEv e;
        e.kind = kind;
        e.type = nType;
        e.wNull = w == nullptr;
        if (w) {
            e.wvt = w->vt;
            // Widens the three integer types in use to 64 bits. Any other type leaves 0, so wvt
            // has to be checked to tell a real 0 apart.
            e.wval = w->vt == VT_I8 ? w->llVal : w->vt == VT_I4 ? w->lVal : w->vt == VT_I2 ? w->iVal : 0;
        }
        e.lNull = l == nullptr;
        // Asked inside the callback, so it is the state at the moment of the event. The sink's
        // lock is not held yet, which keeps the call into the agent outside it.
        if (m_agent)
            m_agent->GetState(&e.state);
        return e;
    }
    static void Detail(LayerEv& e, LONG action, USHORT code, UINT cookie)
    {
        e.hasDetail = true;
        e.action = action;
        e.code = code;
        e.cookie = cookie;
    }
    HRESULT Add(const LayerEv& e)
    {
        {
            // The inner block releases the lock before the notify, so a woken waiter can take it
            // straight away.
            std::lock_guard lock(m_lock);
            m_events.push_back(e);
        }
        m_changed.notify_all();
        return S_OK;
    }

    IVLAuthLayerAgent* m_agent = nullptr;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<LayerEv> m_events;
};

} // namespace vlautest
