// The five event interfaces heard the way the client's service layer hears them: dispatch
// event sinks (IDispEventImpl with a sink map by DISPID) advised on the service objects,
// each event arriving through Invoke with its arguments converted from the member tables,
// beside the vtable sinks, which keep being called directly.
#include "servicem_fixture.h"

#include "common/vtable_slot.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Joins the lines into one UTF-8 text, a line each, because gtest prints narrow strings readably.
// It is streamed after each EXPECT_TRUE below, so a missing line is shown beside the lines that
// did arrive.
std::string WideLines(const std::vector<std::wstring>& lines)
{
    std::string all;
    for (const auto& l : lines)
        all += vl::WideToUtf8(l) + "\n";
    return all;
}

// Takes long long so that LONG, ULONG, SHORT, BYTE and enum arguments all widen to one type and
// print as decimal digits. A BYTE of 1 becomes "1" and not a control character.
std::wstring Num(long long v)
{
    return std::to_wstring(v);
}

// Lines the handlers write, shared by the sinks of one test.
struct Heard {
    // One vector for all the sinks of a test, so it also keeps the order of arrival across
    // interfaces. It has no lock, unlike RecordingSink, so it suits events delivered on the thread
    // that later reads it.
    std::vector<std::wstring> lines;
    void Add(std::wstring line) { lines.push_back(std::move(line)); }
};

// Hears the session events by DISPID. The source id 1 in the base's template arguments must equal
// the first argument of each SINK_ENTRY_EX, or the entry does not belong to this source. The
// handler's parameter list must match the event's, since the arguments are laid out for it at run
// time.
class SessionEvents final
    : public IDispEventImpl<1, SessionEvents, &DIID__IVLServiceSessionEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    explicit SessionEvents(Heard& heard) : m_heard(heard) {}
    BEGIN_SINK_MAP(SessionEvents)
        SINK_ENTRY_EX(1, DIID__IVLServiceSessionEvents, 2, &SessionEvents::OnServiceStateEvent)
    END_SINK_MAP()
    HRESULT OnServiceStateEvent(LONG type, LONG code, VARIANT*, emVLSV_MODEL_TYPE src)
    {
        // The VARIANT is left out of the line. An event of type 6, code 0 from source 4 is written
        // as "session state 6 0 4", which is the text the test looks for.
        m_heard.Add(L"session state " + Num(type) + L" " + Num(code) + L" " + Num(src));
        return S_OK;
    }

private:
    Heard& m_heard;
};

class AccountEvents final
    : public IDispEventImpl<1, AccountEvents, &DIID__IVLAccountServiceEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    explicit AccountEvents(Heard& heard) : m_heard(heard) {}
    BEGIN_SINK_MAP(AccountEvents)
        SINK_ENTRY_EX(1, DIID__IVLAccountServiceEvents, 1, &AccountEvents::OnAccountOperatResponse)
        SINK_ENTRY_EX(1, DIID__IVLAccountServiceEvents, 2, &AccountEvents::OnAccountNotifyEvent)
    END_SINK_MAP()
    HRESULT OnAccountOperatResponse(ULONG type, VARIANT_BOOL success, VARIANT*, UINT cookies)
    {
        // VARIANT_TRUE is -1, so a successful answer of type 6 with cookie 4 reads "account answer
        // 6 -1 4" and not "6 1 4".
        m_heard.Add(L"account answer " + Num(type) + L" " + Num(success) + L" " + Num(cookies));
        return S_OK;
    }
    HRESULT OnAccountNotifyEvent(LONG type, LONG code, VARIANT*)
    {
        m_heard.Add(L"account notify " + Num(type) + L" " + Num(code));
        return S_OK;
    }

private:
    Heard& m_heard;
};

// Hears the contact and department answers. In both, the record comes first and the cookie last,
// an argument order that differs from the account events, so a mix-up in Invoke's conversion would
// show in the written line.
class ContactEvents final
    : public IDispEventImpl<1, ContactEvents, &DIID__IVLContactServiceEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    explicit ContactEvents(Heard& heard) : m_heard(heard) {}
    BEGIN_SINK_MAP(ContactEvents)
        SINK_ENTRY_EX(1, DIID__IVLContactServiceEvents, 1, &ContactEvents::OnContactOperatResponse)
        SINK_ENTRY_EX(1, DIID__IVLContactServiceEvents, 2, &ContactEvents::OnDepartMentOperatResponse)
    END_SINK_MAP()
    HRESULT OnContactOperatResponse(VARIANT* contact, ULONG type, VARIANT_BOOL success, UINT cookies)
    {
        // The variant carries only the address of the sender's record. The pointer is used within
        // this call and never kept, because the record may be gone once the event returns.
        auto* info = static_cast<tagContactEventInfo*>(vl::com::ByRefAddress(contact));
        // The success argument is a 16-bit value that may hold a result code other than 0 or -1.
        // It is printed as a signed number, so a code squeezed into true or false on its way
        // through Invoke would be noticed.
        m_heard.Add(L"contact " + Num(type) + L" " + Num(SHORT(success)) + L" " + Num(cookies) + L" " +
            (info ? Num(info->nLMServerID) : L"no record"));
        return S_OK;
    }
    HRESULT OnDepartMentOperatResponse(VARIANT* group, ULONG type, VARIANT_BOOL success, UINT cookies)
    {
        // Only the presence of a record is written. The test passes a null group, which has to
        // survive the conversion as "no record".
        m_heard.Add(L"department " + Num(type) + L" " + Num(SHORT(success)) + L" " + Num(cookies) + L" " +
            (vl::com::ByRefAddress(group) ? L"record" : L"no record"));
        return S_OK;
    }

private:
    Heard& m_heard;
};

// The call-ticket sink handles event 3 only; the money answers are not in its map.
class TelephoneEvents final
    : public IDispEventImpl<1, TelephoneEvents, &DIID__IVLTelephoneServiceEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    explicit TelephoneEvents(Heard& heard) : m_heard(heard) {}
    BEGIN_SINK_MAP(TelephoneEvents)
        SINK_ENTRY_EX(1, DIID__IVLTelephoneServiceEvents, 3, &TelephoneEvents::OnCallTicketNotify)
    END_SINK_MAP()
    HRESULT OnCallTicketNotify(VARIANT* detail)
    {
        // Without a record the handler returns S_FALSE and writes nothing, so a ticket event that
        // lost its record on the way appears as a missing line.
        auto* ticket = static_cast<CALL_TICKET*>(vl::com::ByRefAddress(detail));
        if (!ticket)
            return S_FALSE;
        m_heard.Add(L"ticket " + Num(ticket->uRID));
        return S_OK;
    }

private:
    Heard& m_heard;
};

class MessageEvents final
    : public IDispEventImpl<1, MessageEvents, &DIID__IVLMsgServiceEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    explicit MessageEvents(Heard& heard) : m_heard(heard) {}
    BEGIN_SINK_MAP(MessageEvents)
        SINK_ENTRY_EX(1, DIID__IVLMsgServiceEvents, 1, &MessageEvents::OnQueryShortMessageMoney)
        SINK_ENTRY_EX(1, DIID__IVLMsgServiceEvents, 2, &MessageEvents::OnShortMessageReport)
        SINK_ENTRY_EX(1, DIID__IVLMsgServiceEvents, 3, &MessageEvents::OnShortMessageStatus)
        SINK_ENTRY_EX(1, DIID__IVLMsgServiceEvents, 4, &MessageEvents::OnMessage)
        SINK_ENTRY_EX(1, DIID__IVLMsgServiceEvents, 5, &MessageEvents::OnInternalMessage)
    END_SINK_MAP()
    HRESULT OnQueryShortMessageMoney(SHORT code, VARIANT*, ULONG cookies)
    {
        m_heard.Add(L"sms money " + Num(code) + L" " + Num(cookies));
        return S_OK;
    }
    HRESULT OnShortMessageReport(BSTR id, BYTE status, BSTR report, BSTR to)
    {
        // The status is a BYTE and goes through Num to come out as digits. WText turns a null BSTR
        // into an empty text, so a missing report leaves two spaces in a row.
        m_heard.Add(L"sms report " + WText(id) + L" " + Num(status) + L" " + WText(report) + L" " + WText(to));
        return S_OK;
    }
    HRESULT OnShortMessageStatus(BSTR id, ULONG code, BSTR time, BSTR, ULONG cookie)
    {
        m_heard.Add(L"sms status " + WText(id) + L" " + Num(code) + L" " + WText(time) + L" " + Num(cookie));
        return S_OK;
    }
    HRESULT OnMessage(LONG type, VARIANT* msg)
    {
        // The record is read as a short message whatever the type is, so this handler is only fit
        // for events whose variant points at a tagVLMSG_SHORT_MSG or at nothing.
        auto* sm = static_cast<tagVLMSG_SHORT_MSG*>(vl::com::ByRefAddress(msg));
        m_heard.Add(L"message " + Num(type) + L" " + (sm ? WText(sm->pstrMsgContent) : L"no record"));
        return S_OK;
    }
    HRESULT OnInternalMessage(LONG type, VARIANT*, ULONG cookies)
    {
        m_heard.Add(L"internal " + Num(type) + L" " + Num(cookies));
        return S_OK;
    }

private:
    Heard& m_heard;
};

// The services' own methods follow IUnknown's three and IDispatch's four.
TEST(ServiceInterfaces, MethodsSitFromSlotSeven)
{
    using vltest::VtableSlot;
    // Slots count from zero: 3 for IUnknown and 4 for IDispatch put the first own method at 7.
    // GetAllTradeInfo at 18 therefore has 11 own methods before it. Callers built against the
    // interface call by slot, so a method inserted or moved in the declaration would send them to
    // the wrong function.
    EXPECT_EQ(VtableSlot(&IVLContactService::FuzzyQuery), 7u);
    EXPECT_EQ(VtableSlot(&IVLContactService::GetAllTradeInfo), 18u);
    EXPECT_EQ(VtableSlot(&IVLContactService::GetAllContactByPhone), 37u);
    EXPECT_EQ(VtableSlot(&IVLTelephoneService::MakeTelephoneCall), 7u);
    EXPECT_EQ(VtableSlot(&IVLTelephoneService::GetEngineState), 13u);
}

TEST_F(WithContacts, DispatchSinksHearTheFiveEventInterfacesThroughInvoke)
{
    // Declared ahead of the sinks because each keeps a reference to it; locals are destroyed in
    // reverse order, so it outlives them.
    Heard heard;
    SessionEvents sessionEvents(heard);
    AccountEvents accountEvents(heard);
    ContactEvents contactEvents(heard);
    TelephoneEvents telephoneEvents(heard);
    MessageEvents messageEvents(heard);
    TelephoneSink vtableTelephone; // a vtable sink beside them
    // The fakes' last pointers are null until a fake has been constructed, so the services are
    // started and created before anything is fired through them.
    auto s = StartWithBook();
    CComPtr<IVLAccountService> account;
    CComPtr<IVLTelephoneService> tel;
    CComPtr<IVLMsgService> msg;
    ASSERT_EQ(vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account), S_OK);
    ASSERT_EQ(vl::com::CreateInstance<IVLTelephoneService>(CLSID_VLTelephoneService, &tel), S_OK);
    ASSERT_EQ(vl::com::CreateInstance<IVLMsgService>(CLSID_VLMsgService, &msg), S_OK);
    auto contacts = ContactService();
    // Each sink is advised on the object that sources its own interface. IDispEventImpl keeps the
    // connection cookie itself, which is why DispEventUnadvise below needs only the object.
    ASSERT_EQ(sessionEvents.DispEventAdvise(s), S_OK);
    ASSERT_EQ(accountEvents.DispEventAdvise(account), S_OK);
    ASSERT_EQ(contactEvents.DispEventAdvise(contacts), S_OK);
    ASSERT_EQ(telephoneEvents.DispEventAdvise(tel), S_OK);
    ASSERT_EQ(messageEvents.DispEventAdvise(msg), S_OK);
    // AtlAdvise hands the cookie back to the caller, and AtlUnadvise needs it again at the end.
    // This sink joins the same telephone service as telephoneEvents, so one fired event has to
    // reach both kinds of sink.
    DWORD vtableCookie = 0;
    ASSERT_EQ(AtlAdvise(tel, &vtableTelephone, DIID__IVLTelephoneServiceEvents, &vtableCookie), S_OK);

    // Session: the engine reports itself connected.
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->OnServerEvent(1, 2, 1, nullptr); });
    // Account: an answered seat-phone switch and a phone-change push.
    tagVLALayerRequestResultDetail request {eALayer_Action_SwitchSeatPhone, 0, nullptr, 4};
    // The variant points at the request on the stack, which must live until Result returns. The 4
    // in the request comes back as the cookies, the last number of "account answer 6 -1 4".
    VARIANT w = vl::com::ByRefVariant(&request);
    FakeAgent::last->Result(eALayer_Action_SwitchSeatPhone, &w, nullptr);
    // Contacts: a failed delete keeps its 16-bit result value; a group answer without a record.
    tagContactEventInfo info {2001, 11, 0, 101, eContactType_Register, nullptr};
    // The 101 in the record is what the handler reads back as nLMServerID. With the cookie 9
    // passed below, the line ends in "9 101".
    VARIANT v = vl::com::ByRefVariant(&info);
    FakeContactApp::last->Fire([&](_IContactAppEvents* e) {
        e->OnContactEvent(eVLCONTACT_Event_Type_DeleteContact, eVLCONTACT_Event_Result_DeleteContact_Failed, &v, 9);
        e->OnDepartmentEvent(eVLCONTACT_Event_Type_AddGroup, eVLCONTACT_Event_Result_AddGroup_Succeeded, nullptr, 3);
    });
    // Telephone: a money answer (no handler) and a call ticket.
    tagVLALayerPullBalanceEtcResponse money {};
    money.nServiceType = 2;
    tagVLALayerRequestResultDetail balance {eALayer_Action_PullOrgBalanceEtc, 0, nullptr, 3};
    // The first variant holds the request being answered and the second the answer itself. The
    // request's 3 returns as the cookie in the vtable sink's "money 0 3".
    VARIANT bw = vl::com::ByRefVariant(&balance), bl = vl::com::ByRefVariant(&money);
    // TelephoneEvents has no entry for this event, so Invoke finds no handler there. The event
    // must still reach the vtable sink, and must not stop the ticket that follows from being
    // heard.
    FakeAgent::last->Result(eALayer_Action_PullOrgBalanceEtc, &bw, &bl);
    CALL_TICKET ticket;
    // The dispatch sink prints only the id, "ticket 42", while the vtable sink prints the
    // direction too, "ticket 42 O".
    ticket.uRID = 42;
    ticket.cDirect = 'O';
    VARIANT t = vl::com::ByRefVariant(&ticket);
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->CallTicketNotify(t); });
    // Messages: a report with its texts, an incoming short message, a pop-up over the bus.
    wchar_t id[] = L"m1", to[] = L"13900000000", report[] = L"DELIVRD";
    // The record borrows the three arrays above, which are writable because its text members are
    // not const. They and the record stay in scope until Message has returned.
    tagVLALayerSMStateMessage state {1, id, 9, to, report};
    VARIANT l = vl::com::ByRefVariant(&state);
    FakeAgent::last->Message(eALayer_Message_SMState, &l);
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->DisplayUserDetail(); });

    auto lines = heard.lines;
    // Looks for a whole line at any position, so further events, such as those of the start,
    // neither break the check nor fix an order between the interfaces.
    auto has = [&](const std::wstring& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has(L"session state 6 0 4")) << WideLines(lines);
    EXPECT_TRUE(has(L"account answer 6 -1 4")) << WideLines(lines);
    EXPECT_TRUE(has(L"contact 5 " + Num(SHORT(eVLCONTACT_Event_Result_DeleteContact_Failed)) + L" 9 101"))
        << WideLines(lines);
    EXPECT_TRUE(has(L"department 0 0 3 no record")) << WideLines(lines);
    EXPECT_TRUE(has(L"ticket 42")) << WideLines(lines);
    EXPECT_TRUE(has(L"sms report m1 1 DELIVRD 13900000000")) << WideLines(lines);
    EXPECT_TRUE(has(L"internal 13 0")) << WideLines(lines);
    // The vtable sink heard the same telephone events directly, money answer included.
    EXPECT_EQ(vtableTelephone.Lines(), (std::vector<std::wstring> {L"money 0 3", L"ticket 42 O"}));

    // Only the dispatch sink is taken off before the same ticket is fired again. The count of 1
    // then shows both that the first ticket was heard once and that nothing arrives after the
    // unadvise.
    EXPECT_EQ(telephoneEvents.DispEventUnadvise(tel), S_OK);
    FakeEngine::last->Fire([&](_IQPServerEvents* e) { e->CallTicketNotify(t); });
    EXPECT_EQ(std::count(heard.lines.begin(), heard.lines.end(), L"ticket 42"), 1);
    // The remaining sinks are stack objects, so their connections are ended while the services and
    // the sinks are both still alive.
    AtlUnadvise(tel, DIID__IVLTelephoneServiceEvents, vtableCookie);
    sessionEvents.DispEventUnadvise(s);
    accountEvents.DispEventUnadvise(account);
    contactEvents.DispEventUnadvise(contacts);
    messageEvents.DispEventUnadvise(msg);
}

} // namespace
