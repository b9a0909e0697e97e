/*
 * Runs a multi-party call over a fixed row of cards, where card 0 is the seat's own phone and the
 * others are members. Engine events arrive on the firing thread, are matched to cards by session
 * number and posted to the window's thread, where the card modes, the log and the clock are
 * changed. A call passes through number checks, a query of the allowed duration, session creation
 * and MakeCall; members then leave a dialling queue one at a time as each step is reported over.
 * Waits added beside each request stand in for answers that do not come. The host does everything
 * visible, and most steps tolerate its absence.
 */
#include "MCConference.h"

#include "CallRequest.h"
#include "ContactTrees.h"
#include "DataProc.h"
#include "QPUILog.h"
#include "VLServiceM_i.h"

#include "com/com.h"
#include "com/runtime.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace qpui {

namespace {

constexpr emPHONE_NUMBER_SHOWDESTINATION_TYPE kCardShow = emPHONE_NUMBER_SHOWDESTINATION_TYPE(3);
// Extensions get their own treatment: QueryOne completes them to a full number,
// AddMemberFromRecord skips them for a user without an organisation, and CheckTypedNumber compares
// them by bare digits.
constexpr LONG kExtensionType = 6;

CString ShowText(const tagPhoneInfo& phone)
{
    std::wstring text;
    CPhoneHelper::ShowPhoneNumber(&phone, text, kCardShow);
    return CString(text.c_str());
}

// An empty text counts as all digits, so a phone without a country code or an extension still
// passes the filter in Start. A text such as +86 fails because of its sign.
bool AllDigits(const std::wstring& s)
{
    return std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// A bounded, terminated copy into a fixed field.
template <size_t N>
void CopyField(WCHAR (&field)[N], const wchar_t* text)
{
    // Cleared first, so that a null text leaves an empty field instead of the old content.
    field[0] = 0;
    if (!text)
        return;
    // wcsncpy writes no terminator when the text fills the count, so the last place is set by hand
    // afterwards. A 32-character field keeps at most 31 characters.
    wcsncpy(field, text, N - 1);
    field[N - 1] = 0;
}

// The engine splits a typed number into its parts; false when it gave no number.
bool Translate(IQPSUI* server, const std::wstring& text, tagPhoneInfo& phone)
{
    if (!server)
        return false;
    PHONE_INFO info {};
    // Converted before phone is written, because the text may be one of phone's own parts, as it
    // is in QueryOne. The local also keeps the characters alive that vText points at during the
    // engine call.
    const std::string narrow = CDataProc::WideToAnsi(text.c_str());
    VARIANT vPhone = vl::com::ByRefVariant(&info);
    VARIANT vText = vl::com::ByRefVariant(narrow.c_str());
    server->TranslatePhoneNumber(0, &vPhone, &vText);
    // The number part decides the outcome, not the call's return value. On false phone is left as
    // it was, and callers rely on that: CheckTypedNumber and LookUpCardNumber fill it beforehand
    // and go on with what they put there. On success the four parts change and the phone type does
    // not.
    if (!info.pstrPhone || !*info.pstrPhone)
        return false;
    phone.strCountryCode = CDataProc::AnsiToWide(info.pstrCountry);
    phone.strAreaCode = CDataProc::AnsiToWide(info.pstrArea);
    phone.strPhoneNumber = CDataProc::AnsiToWide(info.pstrPhone);
    phone.strExtention = CDataProc::AnsiToWide(info.pstrExtend);
    return true;
}

std::vector<std::wstring> Parts(const tagPhoneInfo& p)
{
    return {p.strCountryCode, p.strAreaCode, p.strPhoneNumber, p.strExtention};
}

const wchar_t* ActionText(LONG action)
{
    switch (action) {
    case eActDialSeat: return L"呼叫坐席失败";
    case eActHookSeat: return L"挂断坐席失败";
    case eActDialUser: return L"呼叫%s失败";
    case eActHookUser: return L"挂断%s失败";
    case eActSeatJoinConf: return L"坐席加入会议失败";
    case eActUserJoinConf: return L"%s加入会议失败";
    case eActSetConfUser: return L"%s改变参会方式失败";
    default: return L"操作失败";
    }
}

// The name is passed for every pattern. Those without %s ignore the extra argument, so the seat's
// and the members' texts from ActionText can share one call: 呼叫%s失败 with the name A gives 呼叫A失败. A
// percent sign in a name does no harm, as the name is an argument and not the pattern.
CString Format1(const wchar_t* pattern, const CString& name)
{
    CString s;
    s.Format(pattern, LPCWSTR(name));
    return s;
}

} // namespace

// ---- construction -------------------------------------------------------------------------

CMCConference::CMCConference(IQPSUI* server, IMCConferenceHost* host,
    const std::array<CVLMultiCallCardModel*, kCards>& cards)
    : m_pServer(server), m_pHost(host)
{
    for (int i = 0; i < kCards; ++i) {
        m_cards[size_t(i)] = cards[size_t(i)];
        // A place the caller left empty gets a model owned by this object, so m_cards holds a
        // model at every index and Card can be used without a null test.
        if (!m_cards[size_t(i)]) {
            m_ownCards[size_t(i)] = std::make_unique<CVLMultiCallCardModel>();
            m_cards[size_t(i)] = m_ownCards[size_t(i)].get();
        }
        // The sinks compare against this copy of the session numbers instead of the card models.
        // From here on it has to follow each change of a card's session.
        m_sessionMirror[size_t(i)] = m_cards[size_t(i)]->m_data.nSessionId;
    }
    if (m_pServer)
        m_pServer->AddRef();
}

CMCConference::~CMCConference()
{
    // The pending waits were created with a pointer to this object, so they go before anything
    // they could still use.
    m_timeOuts.Clear();
    if (m_pParties)
        CDataProc::Instance().FreeSCallMemberList(m_pParties);
    if (m_pServer)
        m_pServer->Release();
}

// Replaces the kept parties with a copy of the given ones. The old list is freed and the pointer
// nulled before the new copy is tried, so null input or a failed copy leaves no parties at all
// rather than the earlier call's.
void CMCConference::SetParties(const CALL_PARTY_ARRAY* parties)
{
    CDataProc& proc = CDataProc::Instance();
    if (m_pParties) {
        proc.FreeSCallMemberList(m_pParties);
        m_pParties = nullptr;
    }
    if (!parties)
        return;
    auto* list = CDataProc::New<tagSCallMemberList>();
    if (!list)
        return;
    if (!proc.PartyArrayToMemberList(list, parties)) {
        // The list came zero-filled from New, so a copy that stopped half way can be freed by the
        // ordinary routine.
        proc.FreeSCallMemberList(list);
        return;
    }
    m_pParties = list;
}

// Puts party i on card i, the seat first, and stops at the last card if there are more parties. A
// party without a record leaves its card untouched. The result is true only with at least two
// parties, the seat and somebody to call.
bool CMCConference::Start()
{
    SetConferenceMode(kMCConfNotStarted);
    const int count = m_pParties ? m_pParties->nCount : 0;
    CDataProc& proc = CDataProc::Instance();
    for (int i = 0; i < count && i < kCards; ++i) {
        const CALL_PARTY_INFO* party = m_pParties->pMembers ? m_pParties->pMembers[i].pCallParty : nullptr;
        if (!party)
            continue;
        CVLMultiCallCardModel& card = Card(i);
        card.m_nMode = kMCIdle;
        card.m_phones.RemoveAllPhone();
        auto phoneOf = [](const PHONE_INFO& p) {
            tagPhoneInfo phone;
            phone.nPhoneType = p.nPhoneType;
            phone.strCountryCode = CDataProc::AnsiToWide(p.pstrCountry);
            phone.strAreaCode = CDataProc::AnsiToWide(p.pstrArea);
            phone.strPhoneNumber = CDataProc::AnsiToWide(p.pstrPhone);
            phone.strExtention = CDataProc::AnsiToWide(p.pstrExtend);
            return phone;
        };
        if (i == 0 || !party->pPhoneArray) {
            // The seat has its one phone; a member handed without a phone list keeps the one it has.
            if (party->pPhone)
                card.m_phones.AddPhone(phoneOf(*party->pPhone));
        } else {
            std::list<tagPhoneInfoNode> list;
            proc.PhoneArrayToList(list, party->pPhoneArray);
            proc.RemoveDuplicatePhones(list);
            for (const tagPhoneInfoNode& n : list) {
                // One part with a character other than a digit drops the whole phone. Empty parts
                // are accepted.
                if (!AllDigits(n.strCountryCode) || !AllDigits(n.strAreaCode) || !AllDigits(n.strPhoneNumber) ||
                    !AllDigits(n.strExtention))
                    continue;
                tagPhoneInfo phone;
                phone.nPhoneType = n.nPhoneType;
                phone.strCountryCode = n.strCountryCode;
                phone.strAreaCode = n.strAreaCode;
                phone.strPhoneNumber = n.strPhoneNumber;
                phone.strExtention = n.strExtention;
                card.m_phones.AddPhone(phone);
            }
        }
        card.m_nDefaultPhone = party->nDefaultPhoneNum;
        CString number;
        if (const tagPhoneInfo* phone = DefaultPhone(i))
            number = ShowText(*phone);
        // A party without a name shows its number in both places, and 空 when it has no usable
        // number either. DisplayName and the log therefore have something to print for a card
        // filled here.
        if (party->pstrUsr && *party->pstrUsr) {
            card.m_strName = party->pstrUsr;
            card.m_strNumber = number;
        } else {
            card.m_strName = card.m_strNumber = number.IsEmpty() ? CString(L"空") : number;
        }
        card.m_data.nMemberId = int32_t(party->uContactPersonID);
        card.m_data.nOrgId = int32_t(party->uOrgID);
        card.m_data.nContactType = party->nContactType;
        card.m_data.nCallerKind = int32_t(party->uWhoIsCall);
        card.m_data.nHeadPicture = int32_t(party->uHeadImageID);
        Changed(i);
        if (i == 0 && m_pHost)
            m_pHost->SetPhoneLabel(number);
    }
    // This timer drives the pending waits, with one Tick per second. The 4 and 40 given to
    // AddTimeOut are therefore about that many seconds.
    if (m_pHost)
        m_pHost->StartTimer(kMCTimerTimeOuts, 1000, true);
    return count > 1;
}

// Before the start or after the end the window closes at once unless contacts are loading or a leg
// is still up. A running conference asks first, even if no card is live. In any other mode it
// closes only if a leg is up and the user agrees. Without a host nobody can be asked, so the
// answer is Stay.
MCCloseResult CMCConference::RequestClose()
{
    const bool busy = AnyMode(0, 5, kMCConnecting, kMCConnected);
    const bool loading = m_pHost && m_pHost->IsLoading();
    if (m_nConfMode == kMCConfNotStarted || m_nConfMode == kMCConfEnded) {
        if (loading) {
            m_pHost->MessageBox(MCBox::Kind1, L"多方通话", L"正在获取联系人数据，请稍后进行关闭操作", false);
            return MCCloseResult::Stay;
        }
        if (!busy)
            return MCCloseResult::Close;
    }
    if (m_nConfMode != kMCConfRunning && !busy)
        return MCCloseResult::Stay;
    if (loading) {
        m_pHost->MessageBox(MCBox::Kind1, L"多方通话", L"正在获取联系人数据，请稍后进行关闭操作", false);
        return MCCloseResult::Stay;
    }
    if (!m_pHost || m_pHost->MessageBox(MCBox::Kind2, L"关闭提示", L"是否结束多方通话?", true) != IDOK)
        return MCCloseResult::Stay;
    // The hang-ups are only requested here; Close is returned without waiting for their answers.
    for (int i = 0; i < kCards; ++i)
        if (Card(i).m_nMode == kMCConnecting || Card(i).m_nMode == kMCConnected)
            HangUpNow(i);
    return MCCloseResult::Close;
}

// ---- the sink (firing thread) ---------------------------------------------------------------

void CMCConference::SinkActionReturn(LONG session, LONG result, USHORT res, LONG action)
{
    // Sink calls come on the engine's thread. They change no card: they read the session mirror,
    // wrap the values in a record and post it, and OnEventMessage does the work on the window's
    // thread.
    if (m_bClosing || !m_pHost)
        return;
    // The loop does not stop at the first match. Each card carrying the session gets a record of
    // its own, because the receiver takes ownership of it.
    for (int i = 0; i < kCards; ++i)
        if (m_sessionMirror[size_t(i)] == session)
            m_pHost->PostEvent(i, WM_MCEVENT_ACTION,
                std::make_unique<MCEventRecord>(MCEventRecord::Action(session, result, res, action)));
}

void CMCConference::SinkStateEvent(LONG session, SHORT state, LONG eventType, LONG seatHook)
{
    if (m_bClosing || !m_pHost)
        return;
    // Matched in the same way as an action's return. A session that no card carries any longer
    // produces no message, so late events of a replaced session end here.
    for (int i = 0; i < kCards; ++i)
        if (m_sessionMirror[size_t(i)] == session)
            m_pHost->PostEvent(i, WM_MCEVENT_STATE,
                std::make_unique<MCEventRecord>(MCEventRecord::State(session, state, eventType, seatHook)));
}

void CMCConference::SinkOtherEvent(LONG event, LONG value, VARIANT* detail)
{
    if (m_bClosing || !m_pHost)
        return;
    auto record = std::make_unique<MCEventRecord>(MCEventRecord::Other(event, value));
    // The detail lives only during the call: its call record id travels in the record.
    if (event == eQPOtherRecordId && detail && detail->vt == VT_I8)
        record->llDetail = detail->llVal;
    // These events belong to the whole call and not to one card. They are posted under card 0, and
    // OnOtherEvent ignores the index.
    m_pHost->PostEvent(0, WM_MCEVENT_OTHER, std::move(record));
}

// Lets through one case only: a message for this page's main session whose leading LONG asks to
// raise the window. The value is read during the call and only a plain page message is posted, so
// nothing points into the sender's record afterwards.
void CMCConference::SinkMainEvent(LONG session, LONG type, VARIANT* message)
{
    if (m_bClosing || !m_pHost || session != m_lMainSession || type != eVLMSG_MESSAGE_INTER_MASSISTANT || !message)
        return;
    auto* value = static_cast<const LONG*>(vl::com::ByRefAddress(message));
    if (value && *value == eAssistantRaise)
        m_pHost->PostPage(WM_MC_RAISE, 0, 0);
}

// ---- the window's thread --------------------------------------------------------------------

void CMCConference::OnEventMessage(int card, UINT message, std::unique_ptr<MCEventRecord> record)
{
    // The record is owned from here on, so returning early also frees it. The closing flag is
    // tested again because a record may have been posted before closing began.
    if (!record || m_bClosing || card < 0 || card >= kCards)
        return;
    switch (message) {
    case WM_MCEVENT_STATE:
        // State and action records go to the pending waits as well as to the card, and to the
        // waits first. Other events do not feed them.
        m_timeOuts.Feed(kMCWaitAction, *record);
        OnStateEvent(card, *record);
        break;
    case WM_MCEVENT_ACTION:
        m_timeOuts.Feed(kMCWaitAction, *record);
        OnActionReturn(card, *record);
        break;
    case WM_MCEVENT_OTHER:
        OnOtherEvent(card, *record);
        break;
    default:
        break;
    }
}

void CMCConference::OnPageMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MC_PROGRESS:
        OnProgress(int(wParam), int(lParam));
        break;
    case WM_MC_QUERYDONE:
        OnQueryDone(wParam, lParam);
        break;
    case WM_MC_ALLDOWN:
        OnAllDown();
        break;
    case WM_MC_RAISE:
        if (m_pHost)
            m_pHost->RaiseWindow();
        SendRaised();
        break;
    // The layout is this page's own and not the usual one of WM_COMMAND: wParam holds the command
    // and lParam the card, as the posts in OnCardNotify and DialOne fill them.
    case WM_COMMAND:
        OnCommand(UINT(wParam), int(lParam));
        break;
    default:
        break;
    }
}

void CMCConference::OnTimer(UINT id)
{
    switch (id) {
    case kMCTimerTimeOuts:
        m_timeOuts.Tick();
        break;
    case kMCTimerClock:
        // Reported before counting, so the first tick shows 0 and the third shows 2 while
        // m_nElapsed moves on to 3.
        if (m_pHost)
            m_pHost->ReportProgress(WPARAM(m_nElapsed), kMCClockTick);
        ++m_nElapsed;
        break;
    // Stops itself before dialling, so one failed dial leads to one next attempt and not to a
    // repeated one.
    case kMCTimerNextMember:
        if (m_pHost)
            m_pHost->StopTimer(kMCTimerNextMember);
        DialFront();
        break;
    default:
        break;
    }
}

// ---- small helpers --------------------------------------------------------------------------

CString CMCConference::DisplayName(int card) const
{
    const CVLMultiCallCardModel& c = Card(card);
    return c.m_strName.IsEmpty() ? c.m_strNumber : c.m_strName;
}

void CMCConference::Log(COLORREF colour, const CString& text)
{
    if (m_pHost)
        m_pHost->AppendLog(colour, text);
}

void CMCConference::Changed(int card)
{
    if (m_pHost)
        m_pHost->CardChanged(card);
}

// Both ends are included: (0, 5) covers the seat and the members, while (1, 5) leaves out the
// seat.
bool CMCConference::AnyMode(int first, int last, UINT mode) const
{
    for (int i = first; i <= last; ++i)
        if (Card(i).m_nMode == mode)
            return true;
    return false;
}

bool CMCConference::AnyMode(int first, int last, UINT mode1, UINT mode2) const
{
    return AnyMode(first, last, mode1) || AnyMode(first, last, mode2);
}

// Tells this page's own member sessions from foreign ones. DialCard adds every session it creates
// to the list, under the same lock.
bool CMCConference::IsPageSession(LONG session) const
{
    std::lock_guard guard(m_sessionsLock);
    return std::find(m_sessions.begin(), m_sessions.end(), session) != m_sessions.end();
}

// Set the mode before the tip when both change. A new mode switches the shown tip off, so a tip
// written earlier would disappear with it.
void CMCConference::SetCardMode(int card, UINT mode)
{
    // A new mode drops the old tip, as the card window does; the same mode keeps the tip just set.
    if (Card(card).m_nMode != mode)
        Card(card).m_bTipShown = FALSE;
    Card(card).m_nMode = mode;
    Changed(card);
}

void CMCConference::SetCardTip(int card, const CString& tip, COLORREF colour)
{
    // The colour is stored first because the overload called next also announces the change, and
    // the host should then find both in place.
    Card(card).m_crTip = colour;
    SetCardTip(card, tip);
}

void CMCConference::SetCardTip(int card, const CString& tip)
{
    Card(card).SetTipText(tip);
    Changed(card);
}

// The one place that gives a card a new session number. The model and the mirror must change
// together: the sinks look only at the mirror, while HangUpNow and the waits read the model.
void CMCConference::SetCardSession(int card, LONG session)
{
    Card(card).m_data.nSessionId = session;
    m_sessionMirror[size_t(card)] = session;
}

LONG CMCConference::CardSession(int card) const
{
    return Card(card).m_data.nSessionId;
}

// May be null when the card has no phone at its default index, so callers test it. The pointer
// leads into the card's own phone list; take a copy before that list is emptied, as
// LookUpCardNumber does.
const tagPhoneInfo* CMCConference::DefaultPhone(int card) const
{
    const CVLMultiCallCardModel& c = Card(card);
    return c.m_phones.GetAt(c.GetDefaultPhoneIndex());
}

bool CMCConference::SameDefaultPhone(int a, int b) const
{
    const tagPhoneInfo* pa = DefaultPhone(a);
    const tagPhoneInfo* pb = DefaultPhone(b);
    return pa && pb && CPhoneHelper::CmpPhone(*pa, *pb);
}

// Posted instead of called, so OnProgress runs after the current event has been handled completely
// and does not find half-changed cards.
void CMCConference::PostProgress(int card, int code)
{
    if (m_pHost)
        m_pHost->PostPage(WM_MC_PROGRESS, WPARAM(card), LPARAM(code));
}

// The wait remembers the session the card has at this moment. The session must therefore be set
// before the wait is added, as DialCard does before SendDial.
void CMCConference::AddTimeOut(int card, LONG action, LONG ticks)
{
    m_timeOuts.Add(std::make_unique<CMCPmTimeOutNotify>(this, card, action, CardSession(card), ticks));
}

// ---- conference modes, the clock and the end --------------------------------------------------

void CMCConference::SetConferenceMode(int mode)
{
    const int previous = m_nConfMode;
    // Mode 0 is the state before any call. Once the conference has left it, a request to return is
    // ignored, queue and status included.
    if (mode == 0 && previous != 0)
        return;
    m_nConfMode = mode;
    // Entering mode 1 empties the dialling queue before the host hears of the change, so members
    // still waiting are not dialled afterwards.
    if (mode == 1)
        QueueClear();
    if (m_pHost)
        m_pHost->ConferenceModeChanged(mode, previous);
    // The host is told directly and not through SetGroupMode, which stays silent when the mode is
    // already 4 and would leave the button unrefreshed.
    if (mode == 2) {
        // Running, the group button offers mute-all again.
        m_nGroupMode = 4;
        if (m_pHost)
            m_pHost->GroupButtonChanged(4);
    }
    if (mode == 0)
        SetStatus(L"多方通话未发起...");
}

void CMCConference::SetGroupMode(int mode)
{
    if (m_nGroupMode == mode)
        return;
    m_nGroupMode = mode;
    if (m_pHost)
        m_pHost->GroupButtonChanged(mode);
}

void CMCConference::SetStatus(const CString& text)
{
    if (m_pHost)
        m_pHost->SetStatus(text);
}

void CMCConference::StartClock()
{
    m_nElapsed = 0;
    if (!m_pHost)
        return;
    m_pHost->ReportProgress(0, kMCClockStarted);
    m_pHost->StartTimer(kMCTimerClock, 1000, true);
}

CString CMCConference::FormatDuration(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    // The minutes go on counting past the hour, so a long conference shows its whole length.
    CString s;
    // 3725 seconds give 62分05秒, because 62 times 60 is 3720. Negative values were raised to 0
    // above.
    s.Format(L"%02d分%02d秒！", seconds / 60, seconds % 60);
    return s;
}

void CMCConference::ConferenceEnded()
{
    // The length is logged if the conference ever started or the clock has counted. Otherwise the
    // status goes back to the text for a call that was not started.
    if (m_bConfStarted || m_nElapsed != 0) {
        Log(kMCTipRed, CString(L"多方通话已结束，通话时间为") + FormatDuration(m_nElapsed));
        SetStatus(L"多方通话已结束");
    } else {
        SetStatus(L"多方通话未发起...");
    }
    SetConferenceMode(kMCConfEnded);
    if (m_pHost) {
        m_pHost->MemoEnabled(false);
        m_pHost->StopTimer(kMCTimerClock);
        m_pHost->ReportProgress(WPARAM(m_nElapsed), kMCClockEnded);
    }
    // Cleared last, because the log line and the report to the host still need it. Several callers
    // test it for non-zero before coming here, and the zero keeps them from ending the same
    // conference twice.
    m_nElapsed = 0;
}

// Used after one leg has gone: it does nothing while another leg is connecting or connected, and
// marks the whole conference over otherwise.
void CMCConference::OverCheck()
{
    if (AnyMode(0, 5, kMCConnecting, kMCConnected))
        return;
    MarkOver();
}

void CMCConference::AllDown()
{
    for (int i = 0; i < kCards; ++i)
        if (Card(i).m_nMode == kMCConnecting || Card(i).m_nMode == kMCConnected) {
            SetCardMode(i, kMCIdle);
            SetCardTip(i, L"已断开", kMCTipRed);
        }
    MarkOver();
}

// Ends the conference whatever the cards show. ConferenceEnded runs only if the clock had counted,
// and the status set afterwards replaces the one it wrote. The over flag then silences ringback
// lines in OnStateEvent and failure lines in OnActionReturn.
void CMCConference::MarkOver()
{
    SetConferenceMode(kMCConfEnded);
    if (m_nElapsed != 0)
        ConferenceEnded();
    SetStatus(L"多方通话结束");
    m_bWaitSeat = false;
    m_bConfOver = true;
}

// Answers the engine's notice that the conference closed. Unlike AllDown it also takes the cards
// out of the queue, and it ends the conference only if it found a live card, so a repeated notice
// changes nothing.
void CMCConference::OnAllDown()
{
    bool down = false;
    for (int i = 0; i < kCards; ++i)
        if (Card(i).m_nMode == kMCConnecting || Card(i).m_nMode == kMCConnected) {
            SetCardMode(i, kMCIdle);
            SetCardTip(i, L"已断开", kMCTipRed);
            QueueRemove(i);
            down = true;
        }
    if (down)
        ConferenceEnded();
}

// ---- the event windows' handling --------------------------------------------------------------

void CMCConference::UpdateGroupButton(bool afterHook)
{
    if (m_nConfMode != kMCConfRunning)
        return;
    // Looks at connected members only. With one muted and one speaking both flags turn false and
    // the button stays as it is. With nobody connected both stay true, and then afterHook decides:
    // 3 after a hang-up, 4 otherwise.
    bool allSpeak = true, noneSpeak = true;
    for (int i = 1; i < kCards; ++i)
        if (Card(i).m_nMode == kMCConnected) {
            if (Card(i).m_nAllowSpeak)
                noneSpeak = false;
            else
                allSpeak = false;
        }
    if (afterHook && noneSpeak)
        SetGroupMode(3);
    else if (allSpeak)
        SetGroupMode(4);
}

// The seat's phone is down. In a running conference, or with the clock counting, it is logged as a
// hang-up; if the seat was only being called, its card just goes back. Members still connecting
// are put down too, while connected ones stay, and the conference ends only when none of those is
// left.
void CMCConference::SeatHungUp(int card)
{
    if ((m_nConfMode == kMCConfRunning || m_nElapsed > 0) && Card(card).m_nMode != kMCIdle) {
        Log(kMCGrey, L"您 已经挂机!");
        SetCardMode(card, kMCIdle);
        SetCardTip(card, L"已挂断", kMCTipRed);
    } else if (Card(0).m_nMode == kMCConnecting) {
        SetCardMode(0, kMCIdle);
        SetCardTip(0, L"已断开", kMCTipRed);
    }
    for (int i = 1; i < kCards; ++i)
        if (Card(i).m_nMode == kMCConnecting) {
            SetCardMode(i, kMCIdle);
            SetCardTip(i, L"已断开", kMCTipRed);
        }
    if (!AnyMode(0, 5, kMCConnected) && m_nElapsed != 0)
        ConferenceEnded();
}

// Session 0 is the seat's own leg and any other number is a member's. The states take a member
// from ringing through talking to conference, and the cards, the clock and the seat flags follow.
// Most of the order between seat and members is kept in m_bWaitSeat and m_bSeatLeft.
void CMCConference::OnStateEvent(int card, const MCEventRecord& r)
{
    const LONG session = r.lSessionID;
    const CString name = DisplayName(card);
    CVLMultiCallCardModel& c = Card(card);
    switch (r.sState) {
    case eQPInComing:
        if (session == 0)
            Log(kMCGrey, L"正在回拨坐席...");
        else if (Card(0).m_nMode == kMCConnected)
            Log(kMCGrey, L"正在呼叫：" + name);
        break;
    case eQPOutCalling:
        // After the end, or for a member session this page did not create, ringback is not logged.
        if (m_bConfOver || (session != 0 && !IsPageSession(session)))
            break;
        Log(kMCGrey, session == 0 ? CString(L"主叫回铃...") : name + L" 已回铃");
        break;
    case eQPTalking:
        if (session == 0) {
            // Waiting for the seat, this is its first pick-up: the wait ends and the clock starts.
            // Not waiting and with members connected, plain talking means that the seat has
            // dropped out of the conference, and m_bSeatLeft keeps that from being logged again
            // until it returns.
            if (m_bWaitSeat) {
                m_bWaitSeat = false;
                SetCardMode(card, kMCConnected);
                Log(kMCGrey, AnyMode(1, 5, kMCConnected) ? L"主叫话机已经接通" : L"主叫话机已经接通，正在呼叫被叫...");
                if (m_nElapsed == 0) {
                    StartClock();
                    m_bConfStarted = true;
                }
            } else if (AnyMode(1, 5, kMCConnected)) {
                if (!m_bSeatLeft && m_bConfStarted)
                    Log(kMCTipRed, L"您已经离开了会议!");
                m_bSeatLeft = true;
            }
        } else if (IsPageSession(session)) {
            if (c.m_nMode != kMCConnected) {
                Log(kMCGrey, name + L" 已接听");
                SetCardMode(card, kMCConnected);
            }
            LONG seat = eQPNoSession;
            // A member may answer while the seat's own event has not been handled. The engine is
            // then asked for the state of session 0, and if the seat is talking the clock starts
            // here. Clearing m_bWaitSeat keeps the seat's later event from starting it a second
            // time.
            if (m_bWaitSeat && m_pServer && SUCCEEDED(m_pServer->GetSessionState(0, &seat)) && seat == eQPTalking) {
                m_bWaitSeat = false;
                if (m_nElapsed == 0) {
                    StartClock();
                    m_bConfStarted = true;
                }
            }
        }
        break;
    case eQPConfTalk:
        c.SetAllowSpeak(1);
        m_bConfStarted = true;
        if (session != 0) {
            Log(kMCGrey, name + L" 已可以发言");
            SetCardMode(card, kMCConnected);
            // A member id of -1 stands for no known contact, so the card offers to add one.
            if (c.m_data.nMemberId == -1)
                c.m_bAddContact = TRUE;
            // A member can speak in the conference only with the seat in it, so the seat's card is
            // brought to connected if its own event has not done so.
            if (Card(0).m_nMode != kMCConnected)
                SetCardMode(0, kMCConnected);
            SetConferenceMode(kMCConfRunning);
            m_bSeatLeft = false;
            // This member is in, so the queue may go on to the next one.
            PostProgress(card, kMCStepOver);
        } else {
            SetCardMode(card, kMCConnected);
            if (m_nConfMode != kMCConfRunning)
                SetConferenceMode(kMCConfRunning);
            // Checked before the flag is cleared below: the return is announced only if the seat
            // had been reported as gone and somebody is still there.
            if (AnyMode(1, 5, kMCConnected) && m_bSeatLeft)
                Log(kMCTipRed, L"您回到了会议!");
            m_bSeatLeft = false;
        }
        Changed(card);
        UpdateGroupButton(false);
        break;
    case eQPConfListen: {
        Log(kMCDarkGrey, name + L" 已被禁止发言");
        // Set before the loop, so this member counts as muted too. When no connected member may
        // speak, a running conference gets group mode 3.
        c.SetAllowSpeak(0);
        Changed(card);
        bool allMuted = true;
        for (int i = 1; i < kCards; ++i)
            if (Card(i).m_nMode == kMCConnected && Card(i).m_nAllowSpeak)
                allMuted = false;
        if (allMuted && m_nConfMode == kMCConfRunning)
            SetGroupMode(3);
        break;
    }
    case eQPHook:
    case eQPEnded:
        if (session == 0) {
            SeatHungUp(card);
        } else {
            Log(kMCGrey, name + L" 已经断开!");
            if (c.m_nMode == kMCConnecting || c.m_nMode == kMCConnected) {
                SetCardMode(card, kMCIdle);
                SetCardTip(card, L"已断开", kMCTipRed);
            }
        }
        // With no leg left, AllDown marks the conference over and, if the clock had counted, ends
        // it through ConferenceEnded. That clears m_nElapsed, so the test after it does not end it
        // again.
        if (!AnyMode(0, 5, kMCConnecting, kMCConnected)) {
            AllDown();
            if (!AnyMode(0, 5, kMCConnected) && m_nElapsed != 0)
                ConferenceEnded();
        }
        UpdateGroupButton(true);
        break;
    default:
        break;
    }
}

void CMCConference::OnActionReturn(int card, const MCEventRecord& r)
{
    const LONG session = r.lSessionID;
    const LONG action = r.lActionOrValue;
    // Handled ahead of the other checks: the engine confirms that the seat's phone was hung up,
    // which is treated like the seat's own hook event.
    if (action == eActHookSeat && r.nRes == eQPPlatform_Succeeded && session == 0)
        SeatHungUp(card);
    if (r.lResult < 0)
        return;
    const CString name = DisplayName(card);
    // The action got no proper answer. A failed dial still advances the queue, even after the
    // conference is over, when the log line is left out; without that step the members behind it
    // would go on waiting.
    if (r.lResult != eQPAction_Answered) {
        if (action == kMCActionDial)
            PostProgress(card, kMCStepOver);
        if (m_bConfOver)
            return;
        if (session != 0)
            Log(kMCGrey, Format1(ActionText(action), name));
        else
            Log(kMCGrey, action == eActSeatJoinConf ? CString(L"坐席回到会议失败") : Format1(ActionText(action), name));
        return;
    }
    // Success needs no work here, because the state events that follow move the card.
    if (r.nRes == eQPPlatform_Succeeded)
        return;
    // The platform answered and refused. The card goes back to idle with the reason as its tip,
    // and the queue moves on. The tip is set after the mode, which would otherwise hide it.
    const CString text = r.nRes == eQPPlatform_LinesFull ? CString(L"超过最大连接线路数") : Format1(ActionText(action), name);
    SetCardMode(card, kMCIdle);
    SetCardTip(card, text, kMCTipRed);
    Log(kMCGrey, text);
    PostProgress(card, kMCStepOver);
}

void CMCConference::OnOtherEvent(int, const MCEventRecord& r)
{
    switch (r.lEvent) {
    case eQPOtherNetInterrupt: {
        Log(kMCRed, L"网络已中断！");
        // Without the network no leg can still be up: every connecting or connected card is
        // shown down and the clock stops, so the window can close without asking.
        m_bLinkLost = true;
        for (int i = 0; i < kCards; ++i)
            if (Card(i).m_nMode == kMCConnecting || Card(i).m_nMode == kMCConnected) {
                SetCardMode(i, kMCIdle);
                SetCardTip(i, L"已断开", kMCTipRed);
            }
        // Waiting members, pending waits and the next-member timer are all dropped, so that
        // nothing dials or hangs up later on the broken link.
        QueueClear();
        m_timeOuts.Clear();
        if (m_pHost) {
            m_pHost->StopTimer(kMCTimerClock);
            m_pHost->StopTimer(kMCTimerNextMember);
            m_pHost->ReportProgress(WPARAM(m_nElapsed), kMCClockEnded);
        }
        SetConferenceMode(kMCConfEnded);
        m_bWaitSeat = false;
        m_bConfOver = true;
        break;
    }
    case eQPOtherRecordId: {
        bool held = false;
        for (int i = 0; i < kCards; ++i)
            held = held || CardSession(i) == r.lActionOrValue;
        // The record id counts only if the session named by the event is on one of the cards and
        // the id is positive. It is kept with the first party, where SendMemo and SendCallRecord
        // read it.
        if (!held || !m_pParties || m_pParties->nCount < 1 || !m_pParties->pMembers || r.llDetail <= 0)
            break;
        m_pParties->pMembers[0].llRID = r.llDetail;
        if (m_pHost)
            m_pHost->MemoEnabled(true);
        if (m_pServer)
            SendCallRecord();
        break;
    }
    case eQPOtherConfClose:
        if (m_pHost)
            m_pHost->PostPage(WM_MC_ALLDOWN, 0, 0);
        break;
    default:
        break;
    }
}

// ---- user actions ------------------------------------------------------------------------------

void CMCConference::OnCardNotify(int card, UINT code)
{
    if (card < 0 || card >= kCards)
        return;
    switch (code) {
    case MCN_CLOSE:
        RemoveMember(card);
        break;
    case MCN_NUMBER:
        // A usable number is put on the card first, and the tree lookup is posted to run once this
        // notification has returned.
        if (CheckTypedNumber(card) && m_pHost)
            m_pHost->PostPage(WM_COMMAND, kMCCmdLookUp, card);
        break;
    case MCN_DIAL:
        DialOne(card);
        break;
    case MCN_HANGUP:
        // The card's own button asks before a hang-up that may take the seat down; the menu
        // command in OnCommand does not ask.
        HangUpMember(card, true);
        break;
    case MCN_ADD_CONTACT:
        if (Card(card).m_bAddContact)
            SendAddContact(card);
        break;
    case MCN_TALK_CONTROL:
        TalkControl(card);
        break;
    default:
        break;
    }
}

void CMCConference::OnCommand(UINT id, int card)
{
    // Judged once for all commands. The button commands concern the whole conference and work with
    // any card value.
    const bool hasCard = card >= 0 && card < kCards;
    switch (id) {
    case kMCCmdHangUp:
        if (hasCard)
            HangUpMember(card, false);
        break;
    case kMCCmdDial:
        if (hasCard)
            DialOne(card);
        break;
    case kMCCmdTalkControl:
        if (hasCard)
            TalkControl(card);
        break;
    case kMCCmdSms:
        if (hasCard)
            SendSms(card);
        break;
    case kMCCmdContactCard:
        if (hasCard)
            SendContactCard(card);
        break;
    case kMCCmdRemove:
        if (hasCard)
            RemoveMember(card);
        break;
    case kMCCmdLookUp:
        if (hasCard)
            LookUpCardNumber(card);
        break;
    case kMCBtnEnd:
        EndCall();
        break;
    case kMCBtnAllSpeak:
        AllSpeak();
        break;
    case kMCBtnClear:
        ClearParticipants();
        break;
    case kMCBtnCallAgain:
        CallAgain();
        break;
    case kMCBtnMuteAll:
        MuteAll();
        break;
    case kMCBtnStart:
        StartCall();
        break;
    case kMCBtnMemo:
        // The memo is built from the first party, so without that record the button does nothing.
        if (m_pServer && m_pParties && m_pParties->nCount > 0 && m_pParties->pMembers &&
            m_pParties->pMembers[0].pCallParty)
            SendMemo();
        break;
    default:
        break;
    }
}

// ---- hanging up and the conference controls ------------------------------------------------------

void CMCConference::HangUpMember(int card, bool ask)
{
    if (ask && !m_bSeatLeft && card > 0) {
        // The question is for the foremost live member while the seat is not connected yet, since
        // ending that leg may end the seat's as well. With card 1 connecting, hanging up card 2
        // asks nothing; hanging up card 1 does.
        const bool earlier = card > 1 && AnyMode(1, card - 1, kMCConnecting, kMCConnected);
        if (!earlier && Card(0).m_nMode != kMCConnected && m_pHost) {
            CString text;
            text.Format(L"主叫未接通，挂断\"%s\"将可能挂断主叫，是否确定挂断？", LPCWSTR(DisplayName(card)));
            if (m_pHost->MessageBox(MCBox::Kind2, L"提示", text, true) != IDOK)
                return;
        }
    }
    HangUpNow(card);
}

// Sends the request and leaves the card's mode alone, which changes when the hook event arrives.
// Leaving the queue keeps the member from being dialled afterwards, and the wait of 4 ticks covers
// a hang-up that is not answered.
void CMCConference::HangUpNow(int card)
{
    if (!m_pServer) {
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Standard, L"", L"打电话接口无效!", false);
        return;
    }
    SetCardTip(card, L"正在挂机...", kMCTipRed);
    m_pServer->HangUp(CardSession(card));
    QueueRemove(card);
    AddTimeOut(card, kMCActionHangUp, 4);
}

void CMCConference::EndCall()
{
    if (!m_pServer) {
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Standard, L"", L"打电话接口无效!", false);
        return;
    }
    bool any = false;
    if (Card(0).m_nMode == kMCConnecting || Card(0).m_nMode == kMCConnected) {
        any = true;
        SetCardTip(0, L"正在挂机...", kMCTipRed);
        AddTimeOut(0, kMCActionHangUp, 4);
        // A seat that has already left a started conference is not hung up again. Its tip and its
        // wait are set all the same.
        if (!(m_bSeatLeft && m_bConfStarted))
            m_pServer->HangUp(0);
    }
    for (int i = 1; i < kCards; ++i)
        if (Card(i).m_nMode == kMCConnecting || Card(i).m_nMode == kMCConnected) {
            any = true;
            HangUpNow(i);
        }
    // No leg was live, so no event will come to close the conference, and it is ended directly.
    if (!any)
        ConferenceEnded();
}

void CMCConference::MuteAll()
{
    if (!m_pServer)
        return;
    // Only the requests go out here. Each card's speaking flag and the group button change when
    // the engine reports the new state.
    for (int i = 0; i < kCards; ++i)
        if (Card(i).m_nMode == kMCConnected)
            m_pServer->ChangeUserConfState(CardSession(i), 1);
}

void CMCConference::AllSpeak()
{
    if (!m_pServer)
        return;
    for (int i = 0; i < kCards; ++i)
        if (Card(i).m_nMode == kMCConnected)
            m_pServer->ChangeUserConfState(CardSession(i), 0);
}

void CMCConference::TalkControl(int card)
{
    // The engine takes 1 to mute and 0 to let speak, as MuteAll and AllSpeak show. Passing the
    // present permission therefore toggles it: a member who may speak (1) is muted, a muted one
    // (0) may speak again.
    if (m_pServer)
        m_pServer->ChangeUserConfState(CardSession(card), Card(card).m_nAllowSpeak);
}

// ---- the dialling queue ----------------------------------------------------------------------------

void CMCConference::QueueClear()
{
    // Each queue helper holds the lock for its own step only. Two helpers called one after the
    // other are not one atomic step.
    std::lock_guard guard(m_queueLock);
    m_queue.clear();
}

void CMCConference::QueueRemove(int card)
{
    std::lock_guard guard(m_queueLock);
    // Removes every occurrence, and a card that is not queued is no error. Callers can remove
    // without asking first.
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), card), m_queue.end());
}

bool CMCConference::QueueContains(int card) const
{
    std::lock_guard guard(m_queueLock);
    return std::find(m_queue.begin(), m_queue.end(), card) != m_queue.end();
}

void CMCConference::QueuePushBack(int card)
{
    std::lock_guard guard(m_queueLock);
    m_queue.push_back(card);
}

void CMCConference::QueuePushFront(int card)
{
    std::lock_guard guard(m_queueLock);
    m_queue.push_front(card);
}

// Gives -1 for an empty queue, while 0 is the seat waiting its turn. Callers looking for a member
// to dial therefore reject everything below 1.
int CMCConference::QueueFront() const
{
    std::lock_guard guard(m_queueLock);
    return m_queue.empty() ? -1 : m_queue.front();
}

size_t CMCConference::QueueSize() const
{
    std::lock_guard guard(m_queueLock);
    return m_queue.size();
}

std::deque<int> CMCConference::Queue() const
{
    std::lock_guard guard(m_queueLock);
    return m_queue;
}

std::vector<LONG> CMCConference::PageSessions() const
{
    std::lock_guard guard(m_sessionsLock);
    return m_sessions;
}

// ---- numbers, queries and dialling --------------------------------------------------------------

bool CMCConference::CheckNumbers(int first)
{
    // Each card in use must have a default number, and no two may share one. Only later cards are
    // compared, as earlier pairs have been seen: four cards need six comparisons. The first
    // problem ends the check. A start below 0 is raised to 0.
    for (int i = std::max(first, 0); i < kCards; ++i) {
        if (Card(i).m_nMode == kMCEmpty)
            continue;
        const tagPhoneInfo* phone = DefaultPhone(i);
        if (!phone || phone->strPhoneNumber.empty()) {
            SetCardTip(i, L"无效电话号码", kMCTipRed);
            Log(kMCRed, DisplayName(i) + L" 无效电话号码,呼叫失败！");
            return false;
        }
        // The number is valid now, so a warning left by an earlier check is blanked. Tips with
        // other texts are not touched.
        if (Card(i).m_strTip == L"无效电话号码")
            SetCardTip(i, L" ");
        for (int j = i + 1; j < kCards; ++j) {
            const tagPhoneInfo* other = DefaultPhone(j);
            if (Card(j).m_nMode == kMCEmpty || !other || other->strPhoneNumber.empty())
                continue;
            if (CPhoneHelper::CmpPhone(*phone, *other)) {
                Log(kMCRed, DisplayName(i) + L" 与 " + DisplayName(j) + L" 号码相同，呼叫失败");
                return false;
            }
            if (Card(i).m_strTip == L"号码相同")
                SetCardTip(i, L" ");
            if (Card(j).m_strTip == L"号码相同")
                SetCardTip(j, L" ");
        }
    }
    return true;
}

// Looks for equal numbers first because this check tells the user in a message box; the one inside
// CallAgain only writes to the log.
void CMCConference::StartCall()
{
    for (int i = 0; i < kCards; ++i)
        for (int j = i + 1; j < kCards; ++j)
            if (Card(i).m_nMode != kMCEmpty && Card(j).m_nMode != kMCEmpty && SameDefaultPhone(i, j)) {
                if (m_pHost)
                    m_pHost->MessageBox(MCBox::Kind1, L"提示", L"相同号码存在于列表中，呼叫失败！", false);
                return;
            }
    CallAgain();
}

void CMCConference::CallAgain()
{
    if (!m_pServer) {
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Kind2, L"多方通话", L"打电话接口无效！", false);
        return;
    }
    if (!CheckNumbers(0))
        return;
    // With a query still pending the call is not repeated; control falls through to the log line
    // asking the user to wait. The same line is reached when StartQueries finds nothing to ask.
    if (!m_timeOuts.AnyPending(kMCWaitQuery)) {
        SetCardSession(0, 0);
        QueueClear();
        int idle = 0;
        for (int i = 0; i < kCards; ++i)
            idle += Card(i).m_nMode == kMCIdle;
        // The seat and at least one member have to be idle, otherwise there is nobody to connect.
        if (idle < 2) {
            SetCardMode(0, kMCIdle);
            QueueClear();
            return;
        }
        if (StartQueries(-1))
            return;
    }
    Log(kMCRed, L"正在查询余额,请稍后呼叫...");
}

void CMCConference::DialOne(int card)
{
    if (!m_pServer) {
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Kind2, L"多方通话", L"打电话接口无效！", false);
        return;
    }
    // A number still being typed has to be put on the card before CheckNumbers reads it. The tree
    // lookup is posted and runs later.
    if (Card(card).m_nMode == kMCTyping && CheckTypedNumber(card) && m_pHost)
        m_pHost->PostPage(WM_COMMAND, kMCCmdLookUp, card);
    if (!CheckNumbers(0))
        return;
    // Nothing is up, so dial and hang-up waits left from an earlier call are reset before they can
    // act on the new one.
    if (!AnyMode(0, 5, kMCConnecting, kMCConnected)) {
        m_timeOuts.Reset(kMCWaitAction, MCEventRecord::ResetProbe(kMCActionDial));
        m_timeOuts.Reset(kMCWaitAction, MCEventRecord::ResetProbe(kMCActionHangUp));
    }
    if (!StartQueries(card))
        Log(kMCRed, L"正在查询余额,请稍后呼叫...");
}

// A card number asks for that card alone, and -1 asks for each idle member with a phone. One round
// at a time: the answers share the same flags, so a second round would mix with the first. False
// means that nothing was asked.
bool CMCConference::StartQueries(int single)
{
    if (m_timeOuts.AnyPending(kMCWaitQuery))
        return false;
    if (single >= 0) {
        if (!DefaultPhone(single))
            return false;
        if (Card(0).m_nMode == kMCIdle)
            m_pServer->CloseSession(0);
        // Set to good before the query goes out, because OnMaxCallDurReturn only turns them on
        // what the answer says.
        m_bSingleTimedOut = false;
        m_bLastOk = true;
        QueryOne(single);
        m_timeOuts.Add(std::make_unique<CMCQMTimeOutNotify>(this, 1, single, 10));
        return true;
    }
    int queries = 0, first = -1;
    // Starts at 1: the seat is not asked about. The flags are reset with the first query only, so
    // a round with nothing to ask leaves them alone.
    for (int i = 1; i < kCards; ++i) {
        if (Card(i).m_nMode != kMCIdle || !DefaultPhone(i))
            continue;
        if (queries == 0) {
            m_bMultiTimedOut = m_bSingleTimedOut = false;
            m_bAllOk = m_bLastOk = true;
            first = i;
        }
        QueryOne(i);
        ++queries;
    }
    // One wait covers the whole round. It carries the number of answers to expect and the first
    // card to dial: with cards 1 and 3 idle that is 2 answers and card 1.
    if (queries > 0)
        m_timeOuts.Add(std::make_unique<CMCQMTimeOutNotify>(this, queries, first, 10));
    return queries > 0;
}

void CMCConference::QueryOne(int card)
{
    const tagPhoneInfo* source = DefaultPhone(card);
    if (!source || !m_pHost)
        return;
    tagPhoneInfo called = *source;
    // An extension is completed into a full number before the platform is asked.
    if (called.nPhoneType == kExtensionType)
        Translate(m_pServer, called.strPhoneNumber, called);
    // The host may change the organisation through this local, and m_llCurOrg takes it over only
    // when the query was accepted.
    LONGLONG org = m_llCurOrg;
    if (m_pHost->QueryMaxCallDuration(called, m_lMainSession, &org))
        m_llCurOrg = org;
}

void CMCConference::OnMaxCallDurReturn(LONG cookie, int code, ULONG seconds)
{
    // The query was sent with the main session as its cookie, so an answer for another page is
    // dropped here.
    if (cookie != m_lMainSession)
        return;
    switch (code) {
    case eMaxDurUnlimited:
        m_bLastOk = true;
        m_uMaxDur = 0;
        break;
    case eMaxDurLimited:
        m_bLastOk = true;
        // Keeps the shortest limit, with 0 standing for none: 600 and then 300 seconds leave 300.
        // SendDial hands the value on with each call.
        if (m_uMaxDur == 0 || seconds < m_uMaxDur)
            m_uMaxDur = seconds;
        break;
    case eMaxDurOverLimit:
        m_nRefusal = eChargeOverLimit;
        break;
    case eMaxDurLowBalance:
        m_nRefusal = m_llCurOrg != 0 ? eChargeEnterpriseBalance : eChargePersonalBalance;
        break;
    case eMaxDurNoPolicy:
        m_nRefusal = eChargeNoPolicy;
        break;
    default:
        break;
    }
    // m_bLastOk follows the latest answer and decides for a single card. m_bAllOk stays false
    // after one refusal, even if later answers are good, and decides for a whole round.
    if (code == eMaxDurOverLimit || code == eMaxDurLowBalance || code == eMaxDurNoPolicy || code == eMaxDurQueryFailed)
        m_bLastOk = m_bAllOk = false;
    // Fed for every answer, good or bad, as the round's wait counts answers and not successes.
    m_timeOuts.Feed(kMCWaitQuery, MCEventRecord {});
}

// Shows why no call is placed. Only a balance problem offers a choice, so the recharge page opens
// on OK in that case alone; for the other two reasons OK just closes the box. A conference that
// had not started is marked ended.
void CMCConference::Refusal()
{
    const bool balance = m_nRefusal != eChargeNoPolicy && m_nRefusal != eChargeOverLimit;
    const CString text = m_nRefusal == eChargeNoPolicy    ? CString(L"找不到计费策略，请联系企业管理员！")
                         : m_nRefusal == eChargeOverLimit ? CString(L"您本月的消费额度已用完，请联系企业管理员！")
                                                          : CString(L"余额不足，马上充值？");
    if (m_nConfMode == kMCConfNotStarted)
        SetConferenceMode(kMCConfEnded);
    Log(kMCTipRed, balance ? CString(L"您的余额已不足，请尽快充值！") : text);
    if (m_pHost && m_pHost->MessageBox(MCBox::Kind1, L"提示", text, balance) == IDOK && balance)
        SendRecharge();
}

// Carries on after the duration queries. For a full round wParam is the first card to dial, for a
// single query it is the card asked about, and for a time-out it is that card or the value for all
// of them.
void CMCConference::OnQueryDone(WPARAM wParam, LPARAM kind)
{
    const int w = int(wParam);
    if (kind == kMCQuerySeveralIn) {
        if (m_bMultiTimedOut) {
            AllDown();
            Log(kMCRed, L"查询余额失败！");
            if (m_pHost)
                m_pHost->MessageBox(MCBox::Kind1, L"提示", L"查询余额超时!", false);
            return;
        }
        if (!m_bAllOk) {
            Refusal();
            return;
        }
        // Every idle card, the seat included, is set connecting and queued in card order. Once the
        // second is taken there is really a call to place, and only then are old waits reset and
        // session 0 closed, a single time.
        int taken = 0;
        for (int i = 0; i < kCards; ++i) {
            if (Card(i).m_nMode != kMCIdle)
                continue;
            SetCardMode(i, kMCConnecting);
            SetCardTip(i, L"等待接通...", kMCTipBlue);
            if (++taken == 2) {
                m_timeOuts.Reset(kMCWaitAction, MCEventRecord::ResetProbe(kMCActionDial));
                m_timeOuts.Reset(kMCWaitAction, MCEventRecord::ResetProbe(kMCActionHangUp));
                if (m_pServer)
                    m_pServer->CloseSession(0);
            }
            QueuePushBack(i);
        }
        if (taken > 1) {
            if (m_nConfMode == kMCConfNotStarted || m_nConfMode == kMCConfEnded) {
                SetConferenceMode(kMCConfRunning);
                SetStatus(L"正在接通中...");
            }
            if (w >= 0 && w < kCards) {
                // Puts the seat at the head of the queue whether or not it was queued. With cards
                // 0, 1 and 3 idle the queue is 0, 1, 3 and card 1 is dialled, which rings the seat
                // first.
                QueueRemove(0);
                QueuePushFront(0);
                m_bWaitSeat = true;
                DialCard(w);
            }
        }
        return;
    }
    if (kind == kMCQueryOneIn) {
        if (w < 0 || w >= kCards)
            return;
        if (!m_bSingleTimedOut) {
            if (!m_bLastOk) {
                Refusal();
                return;
            }
            // An idle seat has to be called along with the member, so it starts connecting and its
            // pick-up will start the clock.
            if (Card(0).m_nMode == kMCIdle) {
                SetCardTip(0, L"等待接通...", kMCTipBlue);
                SetCardMode(0, kMCConnecting);
                m_bWaitSeat = true;
            }
            SetCardMode(w, kMCConnecting);
            SetCardTip(w, L"等待接通...", kMCTipBlue);
            if (m_nConfMode == kMCConfNotStarted || m_nConfMode == kMCConfEnded) {
                SetConferenceMode(kMCConfRunning);
                SetStatus(L"正在接通中...");
            }
            DialCard(w);
        } else if (w > 0 && Card(w).m_nMode == kMCConnecting) {
            SetCardMode(w, kMCIdle);
            Log(kMCRed, L"查询余额失败！");
        } else if (m_pHost) {
            m_pHost->MessageBox(MCBox::Kind1, L"提示", L"查询余额超时!", false);
        }
        return;
    }
    if (kind == kMCQueryTimedOut) {
        if (w == kMCQueryEveryCard) {
            // Remembered so that a round reported complete after this is refused instead of
            // dialled.
            m_bMultiTimedOut = true;
            AllDown();
            Log(kMCRed, L"查询余额失败！");
            return;
        }
        m_bSingleTimedOut = true;
        // The wait carries the card it asked for: that card, and no other, goes back.
        if (w >= 0 && w < kCards && Card(w).m_nMode == kMCConnecting)
            SetCardMode(w, kMCIdle);
        Log(kMCRed, L"查询余额失败！");
    }
}

void CMCConference::DialCard(int card)
{
    if (!m_pServer || card < 0 || card >= kCards)
        return;
    // The seat's leg is always session 0. Setting it again matters after a failed dial, which
    // leaves -1 on the card, as the seat's events would otherwise find no card.
    SetCardSession(0, 0);
    LONG session = 0, detail = 0, result = 0;
    m_pServer->CreateSession(&session, &detail, &result);
    if (result != eQPCreateSession_Created) {
        SetCardTip(card, L"呼叫失败...", kMCTipRed);
        SetCardMode(card, kMCIdle);
        // If the seat was only connecting for this call, the whole attempt is put down.
        if (Card(0).m_nMode == kMCConnecting) {
            SetCardMode(0, kMCIdle);
            AllDown();
        } else if (QueueContains(card)) {
            // A queued member whose dial cannot start has had its step: the next one goes on
            // rather than waiting behind it for good.
            PostProgress(card, kMCStepOver);
        }
        const wchar_t* text = result == eQPCreateSession_NotConnected && detail == eQPEngineIVRInUse          ? L"IVR正在使用,呼叫失败"
                              : result == eQPCreateSession_NotConnected && detail == eQPEngineNetInterrupted ? L"网络中断,呼叫失败"
                              : result == eQPCreateSession_Busy                                               ? L"会话忙,呼叫失败"
                              : result == eQPCreateSession_LinesFull                                          ? L"线路已满,呼叫失败"
                                                                                          : L"呼叫失败";
        Log(kMCRed, text);
        return;
    }
    // Stored before MakeCall, so that the first events of the new session already find their card.
    SetCardSession(card, session);
    {
        std::lock_guard guard(m_sessionsLock);
        m_sessions.push_back(session);
    }
    LONG seat = eQPNoSession;
    m_pServer->GetSessionState(0, &seat);
    bool seatSide = false;
    // The seat is not up by its card and not talking by the engine, so this call rings the seat
    // first. seatSide then makes SendDial put the wait on the seat's card.
    if ((Card(0).m_nMode == kMCIdle || Card(0).m_nMode == kMCConnecting) && seat != eQPTalking) {
        SetCardMode(0, kMCConnecting);
        SetCardTip(0, L"正在接通...", kMCTipRed);
        Log(kMCGrey, L"正在接通主叫接听话机...");
        seatSide = true;
    } else {
        SetCardTip(card, L"正在接通...", kMCTipRed);
    }
    SetCardMode(card, kMCConnecting);
    bool appended = false;
    // A card dialled alone is not queued yet. It joins at the end, and if the seat is still to be
    // reached the seat goes in front of everybody.
    if (!QueueContains(card)) {
        QueuePushBack(card);
        appended = true;
        if (Card(0).m_nMode != kMCConnected && seat != eQPTalking) {
            SetCardTip(card, L"等待接通...", kMCTipBlue);
            if (!QueueContains(0))
                QueuePushFront(0);
        }
    }
    Card(card).m_nFirstRun = 0;
    // How long the queue may be for a newly added card to be dialled at once: itself alone with
    // the seat connected, itself and the seat otherwise. With 0 and 1 queued, adding card 3 makes
    // three, so it waits for OnProgress. A card that was queued before has been chosen by its
    // caller and is sent right away.
    const size_t limit = Card(0).m_nMode == kMCConnected ? 1 : 2;
    if (!appended || QueueSize() <= limit)
        SendDial(card, seatSide);
}

void CMCConference::SendDial(int card, bool seatSide)
{
    AddTimeOut(seatSide ? 0 : card, kMCActionDial, 40);
    CVLMultiCallCardModel& c = Card(card);
    const tagPhoneInfo* phone = DefaultPhone(card);
    // The phone record below holds bare pointers into these texts, so they must outlive the engine
    // call. A card without a phone gives four empty texts and no null pointers.
    std::string parts[4];
    if (phone) {
        parts[0] = CDataProc::WideToAnsi(phone->strCountryCode.c_str());
        parts[1] = CDataProc::WideToAnsi(phone->strAreaCode.c_str());
        parts[2] = CDataProc::WideToAnsi(phone->strPhoneNumber.c_str());
        parts[3] = CDataProc::WideToAnsi(phone->strExtention.c_str());
    }
    PHONE_INFO dialled {};
    dialled.nPhoneType = phone ? INT(phone->nPhoneType) : 0;
    dialled.pstrCountry = parts[0].data();
    dialled.pstrArea = parts[1].data();
    dialled.pstrPhone = parts[2].data();
    dialled.pstrExtend = parts[3].data();
    // Falls back from the name to the number and then to 未命名, so the engine gets a text in each
    // case.
    std::wstring name(LPCWSTR(!c.m_strName.IsEmpty()     ? c.m_strName
                              : !c.m_strNumber.IsEmpty() ? c.m_strNumber
                                                         : CString(L"未命名")));
    CALL_PARTY_INFO party {};
    party.uContactPersonID = UINT(c.m_data.nMemberId);
    party.uOrgID = LONGLONG(c.m_data.nOrgId);
    party.uWhoIsCall = UINT(c.m_data.nCallerKind);
    party.nContactType = c.m_data.nContactType;
    party.pstrUsr = name.data();
    party.pPhone = &dialled;
    tagSCallMember member {};
    member.lSessionID = CardSession(card);
    member.uMaxDur = m_uMaxDur;
    member.pCallParty = &party;
    // A list of one member. It and all it points to are locals, so the pointers hold only until
    // MakeCall returns.
    tagSCallMemberList list {1, 1, &member};
    VARIANT v = vl::com::ByRefVariant(&list);
    m_pServer->MakeCall(0, &v);
}

void CMCConference::DialFront()
{
    const int front = QueueFront();
    // Rejects an empty queue (-1) and the seat (0), which is rung through a member's dial and not
    // by itself.
    if (front < 1 || front >= kCards)
        return;
    DialCard(front);
    // A dial that could not even start has put its card back; its tip says why.
    if (Card(front).m_nMode != kMCConnecting)
        return;
    SetCardTip(front, L"正在接通...", kMCTipRed);
    // If the seat had to be rung first, the wait added by SendDial belongs to card 0. This one
    // watches the member itself.
    AddTimeOut(front, kMCActionDial, 40);
}

// Moves the dialling on. kMCStepOver takes a finished card from the queue and finds the next one;
// kMCHangUpEnded and kMCDialEnded clean up after a hang-up or a dial that has run its course. The
// first is also posted by the event handlers of this class.
void CMCConference::OnProgress(int card, int code)
{
    if (card < 0 || card >= kCards)
        return;
    if (code == kMCStepOver) {
        // A member's step is reported both by its event and by its dial's notification; the
        // second report finds it gone from the queue and must not dial the next member again.
        if (card != 0 && !QueueContains(card) && QueueSize() != 0)
            return;
        QueueRemove(card);
        // Nobody is left to dial, so members still connecting cannot be reached any more and are
        // put down. If nobody is connected either, the conference ends.
        if (QueueSize() == 0) {
            for (int i = 1; i < kCards; ++i)
                if (Card(i).m_nMode == kMCConnecting) {
                    SetCardMode(i, kMCIdle);
                    SetCardTip(i, L"已断开", kMCTipRed);
                }
            if (!AnyMode(0, 5, kMCConnected))
                ConferenceEnded();
            return;
        }
        if (card != 0) {
            // A member is done but the seat still heads the queue. The seat is taken out and the
            // next member dialled only when its leg has settled: idle, talking, held or in the
            // conference. While it is ringing, its own step will carry on later.
            if (QueueFront() == 0) {
                LONG seat = eQPNoSession;
                if (m_pServer)
                    m_pServer->GetSessionState(0, &seat);
                if (seat == eQPIdle || seat == eQPTalking || seat == eQPUserHold || seat == eQPConfTalk || seat == eQPConfListen) {
                    QueueRemove(0);
                    DialFront();
                }
            } else {
                DialFront();
            }
            return;
        }
        // The seat itself is done. The member at the front was dialled together with it, so its
        // session state decides what comes next.
        const int front = QueueFront();
        if (front < 1 || front >= kCards)
            return;
        LONG state = eQPNoSession;
        if (m_pServer)
            m_pServer->GetSessionState(CardSession(front), &state);
        // A range test, so it depends on the order of the engine's state values: everything from
        // incoming to ringback means that the member's leg is on its way and only needs a wait.
        if (state >= eQPInComing && state <= eQPRingBack) {
            SetCardTip(front, L"正在接通...", kMCTipRed);
            AddTimeOut(front, kMCActionDial, 40);
            return;
        }
        // A leg that has gone puts the card down, and one already in the conference needs nothing
        // more. Both then leave the queue and the next member is dialled. In any other state the
        // member is left alone.
        if (state == eQPNoSession || state == eQPHook || state == eQPEnded) {
            SetCardMode(front, kMCIdle);
            SetCardTip(front, L"已断开", kMCTipRed);
        } else if (state != eQPConfTalk && state != eQPConfListen) {
            return;
        }
        QueueRemove(front);
        DialFront();
        return;
    }
    if (code == kMCHangUpEnded) {
        // The hang-up is sent once more before the cards are put down. For the seat that means all
        // live cards and the whole queue; for a member it means leaving the queue, after which
        // OverCheck sees whether anyone remains.
        if (m_pServer)
            m_pServer->HangUp(CardSession(card));
        if (card == 0) {
            QueueClear();
            for (int i = 0; i < kCards; ++i)
                if (Card(i).m_nMode == kMCConnecting || Card(i).m_nMode == kMCConnected)
                    SetCardMode(i, kMCIdle);
        } else {
            QueueRemove(card);
        }
        OverCheck();
        return;
    }
    if (code == kMCDialEnded) {
        const LONG session = CardSession(card);
        // Only a member has a session above 0. Otherwise the seat did not answer: the front of the
        // queue and all live members go down, as there is no one to connect them to. Kept in a
        // variable because the session is overwritten at the end.
        const bool hadSession = session > 0;
        if (hadSession) {
            if (m_pServer)
                m_pServer->HangUp(session);
        } else {
            const int front = QueueFront();
            if (front >= 0) {
                QueueRemove(front);
                if (Card(front).m_nMode == kMCConnecting) {
                    SetCardMode(front, kMCIdle);
                    SetCardTip(front, L"已断开", kMCTipRed);
                }
            }
            for (int i = 1; i < kCards; ++i)
                if (Card(i).m_nMode == kMCConnecting || Card(i).m_nMode == kMCConnected) {
                    SetCardMode(i, kMCIdle);
                    SetCardTip(i, L"已断开", kMCTipRed);
                }
            Log(kMCGrey, L"主叫无响应");
        }
        OverCheck();
        QueueRemove(card);
        if (hadSession) {
            const int front = QueueFront();
            if (front >= 1 && front < kCards) {
                // The next member waits a second after a failed dial, without holding the thread.
                if (m_pHost)
                    m_pHost->StartTimer(kMCTimerNextMember, 1000, false);
            } else if (front == 0) {
                QueueRemove(0);
                DialFront();
            }
        }
        // Set last, after the hang-up has used the old number. Late events of that session no
        // longer match this card.
        SetCardSession(card, -1);
    }
}

// ---- members onto cards ------------------------------------------------------------------------------

void CMCConference::ResetCard(int card)
{
    Card(card).Reset();
    // The mirror lies outside the model, so resetting the model does not reach it. Left as it was,
    // it would still deliver the old session's events to the emptied card.
    m_sessionMirror[size_t(card)] = -1;
    Changed(card);
}

// Compares default phones only. Two contacts may share a number further down their lists until one
// of them chooses it, which is why ChoosePhone asks again.
bool CMCConference::DefaultPhoneTaken(int card, const tagPhoneInfo& phone) const
{
    for (int j = 0; j < kCards; ++j) {
        if (j == card || Card(j).m_nMode == kMCEmpty)
            continue;
        const tagPhoneInfo* other = DefaultPhone(j);
        if (other && CPhoneHelper::CmpPhone(*other, phone))
            return true;
    }
    return false;
}

void CMCConference::TakeContact(int card, IDispatch* contact)
{
    CVLMultiCallCardModel& c = Card(card);
    if (c.m_data.pContact)
        c.m_data.pContact->Release();
    c.m_data.pContact = contact;
    if (contact)
        contact->AddRef();
}

// Puts a tree record on the first empty card and returns that card, or 0 when nothing was added.
// With preferred given, that number becomes the default if the record has it. A refusal may clear
// the record's mark, so the tree does not show a member who is not on the page.
int CMCConference::AddMemberFromRecord(tagTreeItemPMData* record, const tagPhoneInfo* preferred, MCAddSource source)
{
    if (!record || !record->pMember)
        return 0;
    tagTreeItemMemberPart* m = record->pMember;
    if (!m->pPhones && m_pHost)
        m_pHost->LoadMemberPhones(record);
    if (!m->pPhones || m->nPhoneCount <= 0) {
        record->nMark = 0;
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Kind2, L"提示", L"电话号码为空，添加失败！", false);
        return 0;
    }
    int card = -1;
    for (int i = 0; i < kCards && card < 0; ++i)
        if (Card(i).m_nMode == kMCEmpty)
            card = i;
    if (card < 0) {
        if (!preferred)
            record->nMark = 0;
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Kind1, L"提示", L"多方通话已经超过指定人数！", false);
        return 0;
    }
    CVLMultiCallCardModel& c = Card(card);
    c.m_phones.RemoveAllPhone();
    c.m_nMode = kMCIdle;
    // An index into the card's list and not the record's, since skipped extensions and repeats
    // shift the places. For A, A, B with B preferred the card holds A, B and chosen is 1, although
    // B was third in the record.
    int chosen = 0;
    bool found = false;
    for (int k = 0; k < m->nPhoneCount; ++k) {
        const tagPhoneInfo& p = m->pPhones[k];
        // A user without an organisation cannot reach an extension.
        if (p.nPhoneType == kExtensionType && m_llCurOrg == 0)
            continue;
        bool repeated = false;
        for (int a = 0; a < c.m_phones.GetCount() && !repeated; ++a)
            repeated = CPhoneHelper::CmpPhone(*c.m_phones.GetAt(a), p);
        if (repeated)
            continue;
        c.m_phones.AddPhone(p);
        if (preferred && !found && CPhoneHelper::CmpPhone(p, *preferred)) {
            chosen = c.m_phones.GetCount() - 1;
            found = true;
        }
    }
    c.m_nDefaultPhone = chosen;
    const tagPhoneInfo* def = DefaultPhone(card);
    // Can be judged only now that the default phone is known. The card is already filled at this
    // point, so a refusal has to empty it again.
    if (def && DefaultPhoneTaken(card, *def)) {
        ResetCard(card);
        if (!preferred && (m->nContactType != eContactType_Stranger || source == MCAddSource::DoubleClick))
            record->nMark = 0;
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Kind2, L"提示", L"已有相同号码存在于列表中，添加失败！", false);
        return 0;
    }
    c.m_data.nMemberId = m->lContactId;
    c.m_data.nOrgId = m->lOrgId;
    c.m_data.nContactType = m->nContactType;
    c.m_data.nHeadPicture = m->nHeadImage;
    // Marks a remote member. MemberNames leaves out cards of the own side, so this keeps the
    // member in the lists of names.
    c.m_data.nCallerKind = eQPRemoteParty;
    TakeContact(card, m->pContact);
    record->nMark = 1;
    if (m_pHost)
        m_pHost->TreesChanged();
    if (m->nContactType != eContactType_Stranger) {
        c.m_strName = record->szName;
        c.m_strNumber = c.m_phones.GetCount() ? ShowText(*c.m_phones.GetAt(0)) : CString();
    } else {
        c.m_strName.Empty();
        c.m_strNumber = ShowText(m->pPhones[0]);
        c.m_bAddContact = TRUE;
    }
    Changed(card);
    return card;
}

// Always takes the mark off the record. The message appears only if no member card is empty, so
// with room left the click ends without a word.
void CMCConference::FullPageCheck(tagTreeItemPMData* record)
{
    record->nMark = 0;
    if (m_pHost)
        m_pHost->TreesChanged();
    if (AnyMode(1, 5, kMCEmpty))
        return;
    if (m_pHost)
        m_pHost->MessageBox(MCBox::Kind2, L"多方通话", L"多方通话已经超过指定人数！", false);
}

// A set mark asks for the contact to be added and a cleared one for its removal. Adding somebody
// already on a card takes the mark off again instead of filling a second card. Removal empties the
// idle cards of that contact, and if there is none it falls back to FullPageCheck.
void CMCConference::OnTreeDoubleClick(tagTreeItemPMData* record)
{
    if (!record || !record->pMember) {
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Kind2, L"多方通话", L"用户数据为空！", false);
        return;
    }
    if (m_pHost && m_pHost->IsLoading() && m_pParties && m_pParties->nCount > 1) {
        record->nMark = 0;
        m_pHost->MessageBox(MCBox::Kind2, L"多方通话", L"未初始化完成，请稍后...！", false);
        return;
    }
    const LONG id = record->pMember->lContactId;
    auto holds = [&](int i) { return Card(i).m_nMode != kMCEmpty && Card(i).m_data.nMemberId == id; };
    if (record->nMark) {
        for (int i = 0; i < kCards; ++i)
            if (holds(i)) {
                FullPageCheck(record);
                return;
            }
        AddMemberFromRecord(record, nullptr, MCAddSource::DoubleClick);
        return;
    }
    bool reset = false;
    for (int i = 0; i < kCards; ++i) {
        if (!holds(i))
            continue;
        // A card in use cannot be dropped by a click, so the mark is put back to agree with the
        // page.
        if (Card(i).m_nMode != kMCIdle) {
            record->nMark = 1;
            if (m_pHost) {
                m_pHost->TreesChanged();
                m_pHost->MessageBox(MCBox::Kind2, L"多方通话", L"正在通话中无法取消！", false);
            }
            return;
        }
        ResetCard(i);
        reset = true;
    }
    if (reset) {
        if (m_pHost)
            m_pHost->TreesChanged();
        return;
    }
    FullPageCheck(record);
}

int CMCConference::AddMemberWithPhone(tagTreeItemPMData* record, int phoneIndex)
{
    if (!record || !record->pMember)
        return 0;
    const tagTreeItemMemberPart* m = record->pMember;
    // An index outside the record's phones is no error: the member is added without a preferred
    // number, and its first usable phone becomes the default.
    const tagPhoneInfo* preferred =
        m->pPhones && phoneIndex >= 0 && phoneIndex < m->nPhoneCount ? &m->pPhones[phoneIndex] : nullptr;
    const tagPhoneInfo copy = preferred ? *preferred : tagPhoneInfo {};
    return AddMemberFromRecord(record, preferred ? &copy : nullptr, MCAddSource::Menu);
}

// Handles the first member of the request only. A contact id is looked up in both trees, and the
// first tree that knows it settles the matter, even if adding then fails. Otherwise the number is
// treated as a stranger's, using a tree record for it if there is one.
int CMCConference::AddFromCallRequest(const tagCallRequest& request)
{
    if (request.nMemberCount < 1)
        return 0;
    const tagCallMember& first = request.Members[0];
    tagPhoneInfo phone;
    phone.nPhoneType = first.nPhoneType;
    phone.strCountryCode = first.TCountryCode;
    phone.strAreaCode = first.TAreaCode;
    phone.strPhoneNumber = first.TPhoneNumber;
    phone.strExtention = first.TExtention;
    // A request without a contact names no tree member: id 0 would match any stranger.
    if (first.nContactId != 0)
        for (int t = 0; t < 2; ++t) {
            const std::vector<tagTreeItemPMData*>* records = m_pHost ? m_pHost->TreeRecords(t) : nullptr;
            tagTreeItemPMData* member = records ? lmtree::FindMemberById(*records, first.nContactId, first.nOrgId) : nullptr;
            if (!member)
                continue;
            const int card = AddMemberFromRecord(member, &phone, MCAddSource::Search);
            if (card && m_pHost)
                m_pHost->ExpandMemberGroup(member, t);
            return card;
        }
    bool valid = true;
    // A stranger without a single number part was probably handed over with the number in the name
    // field, so the engine tries to split that text.
    if (first.nContactType == eContactType_Stranger && phone.strCountryCode.empty() && phone.strAreaCode.empty() &&
        phone.strPhoneNumber.empty() && phone.strExtention.empty())
        valid = Translate(m_pServer, first.TName, phone);
    const std::vector<tagTreeItemPMData*>* personal = m_pHost ? m_pHost->TreeRecords(0) : nullptr;
    tagTreeItemPMData* stranger = personal ? lmtree::FindStrangerByName(*personal, LPCWSTR(ShowText(phone))) : nullptr;
    // Without a tree stranger of that number, a record of its own lives only for the add.
    tagTreeItemPMData temporary;
    tagTreeItemMemberPart part;
    if (!stranger) {
        temporary.nKind = eTreeItemMember;
        lmtree::SetRecordName(temporary, first.TName);
        part.lContactId = first.nContactId;
        part.lOrgId = first.nOrgId;
        part.nContactType = first.nContactType;
        part.nHeadImage = first.nHeadImage;
        part.nPhoneCount = 1;
        part.pPhones = &phone;
        temporary.pMember = &part;
        stranger = &temporary;
    }
    // Reported only here because the message shows the name of the record chosen above.
    if (!valid) {
        if (m_pHost) {
            CString text;
            text.Format(L"无效电话号码 %s ！", stranger->szName);
            m_pHost->MessageBox(MCBox::Kind2, L"多方通话", text, false);
        }
        return 0;
    }
    return AddMemberFromRecord(stranger, nullptr, MCAddSource::Search);
}

tagTreeItemPMData* CMCConference::TreeMemberById(LONG contactId, LONG orgId) const
{
    for (int t = 0; t < 2; ++t) {
        const std::vector<tagTreeItemPMData*>* records = m_pHost ? m_pHost->TreeRecords(t) : nullptr;
        if (tagTreeItemPMData* r = records ? lmtree::FindMemberById(*records, contactId, orgId) : nullptr)
            return r;
    }
    return nullptr;
}

// Turns the text typed on a card into its phone. False means there is nothing to dial; a text that
// is no number also empties a card without a name. A contact found by the number lends its own
// form of it, and the card ends with this one phone as its default.
bool CMCConference::CheckTypedNumber(int card)
{
    CVLMultiCallCardModel& c = Card(card);
    const CString text = c.m_strNumber;
    if (!CVLMultiCallCardModel::IsNumberText(text)) {
        if (c.m_strName.IsEmpty())
            ResetCard(card);
        return false;
    }
    // Separators are dropped before anything is compared: 12-34 56 becomes 123456.
    std::wstring cleaned;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] != L'-' && text[i] != L' ')
            cleaned += text[i];
    tagPhoneInfo typed;
    // Filled before Translate, which leaves it alone when it fails, so the digits as typed remain
    // the number.
    typed.strPhoneNumber = cleaned;
    Translate(m_pServer, cleaned, typed);
    bool matched = false;
    LONG contactId = 0, orgId = 0;
    if (m_pHost && m_pHost->FindContactByPhone(typed, &contactId, &orgId))
        if (tagTreeItemPMData* member = TreeMemberById(contactId, orgId)) {
            if (!member->pMember->pPhones)
                m_pHost->LoadMemberPhones(member);
            const tagTreeItemMemberPart* m = member->pMember;
            for (int k = 0; m->pPhones && k < m->nPhoneCount && !matched; ++k) {
                const tagPhoneInfo& p = m->pPhones[k];
                // An extension is compared with the digits as typed, because the engine may have
                // expanded typed into a full number. Other phones are compared by their parts.
                if (p.nPhoneType == kExtensionType ? p.strPhoneNumber == cleaned : CPhoneHelper::CmpPhone(p, typed)) {
                    typed = p;
                    matched = true;
                }
            }
        }
    if (typed.strCountryCode.empty() && typed.strAreaCode.empty() && typed.strPhoneNumber.empty() &&
        typed.strExtention.empty()) {
        SetCardTip(card, L"无效电话号码", kMCTipRed);
        c.m_phones.RemoveAllPhone();
        Changed(card);
        return false;
    }
    if (!matched) {
        c.m_strName.Empty();
        // The text to show is taken before parts with other characters are emptied below. The
        // country code is emptied only if it contains both a minus and a plus sign, so +86 stays.
        c.m_strNumber = ShowText(typed);
        for (std::wstring* part : {&typed.strExtention, &typed.strAreaCode, &typed.strPhoneNumber})
            if (!AllDigits(*part))
                part->clear();
        const std::wstring& cc = typed.strCountryCode;
        if (!AllDigits(cc) && cc.find(L'-') != std::wstring::npos && cc.find(L'+') != std::wstring::npos)
            typed.strCountryCode.clear();
    }
    c.m_phones.RemoveAllPhone();
    c.m_phones.AddPhone(typed);
    c.m_nDefaultPhone = 0;
    Changed(card);
    return true;
}

void CMCConference::LookUpCardNumber(int card)
{
    CVLMultiCallCardModel& c = Card(card);
    const tagPhoneInfo* first = c.m_phones.GetAt(0);
    if (!first)
        return;
    // A copy, because first points into the phone list that is emptied and refilled further down.
    const tagPhoneInfo phone = *first;
    const std::vector<std::wstring> parts = Parts(phone);
    tagTreeItemPMData* member = nullptr;
    // The two trees are searched in turn, the enterprise tree (1) first when the user has an
    // organisation and the personal one (0) first otherwise. A contact found in both is taken from
    // the first.
    for (int t : m_llCurOrg != 0 ? std::array<int, 2> {1, 0} : std::array<int, 2> {0, 1}) {
        const std::vector<tagTreeItemPMData*>* records = m_pHost ? m_pHost->TreeRecords(t) : nullptr;
        if (records && (member = lmtree::FindMemberByPhone(*records, parts, 0)) != nullptr)
            break;
    }
    auto refuse = [&] {
        ResetCard(card);
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Kind1, L"提示", L"已有相同号码存在于列表中，添加失败！", false);
    };
    // Nobody in the trees has this number, so the card keeps it and offers to add a contact,
    // unless another card already uses it.
    if (!member || !member->pMember) {
        if (DefaultPhoneTaken(card, phone)) {
            refuse();
            return;
        }
        c.m_bAddContact = TRUE;
        Changed(card);
        return;
    }
    if (DefaultPhoneTaken(card, phone)) {
        refuse();
        return;
    }
    tagTreeItemMemberPart* m = member->pMember;
    // A known contact takes over the card with name, ids and all its phones, and the number that
    // was typed is kept as the default. A stranger only gets a number to show and the offer to be
    // added.
    if (m->nContactType != eContactType_Stranger) {
        c.m_strName = member->szName;
        c.m_strNumber = (phone.strCountryCode + phone.strAreaCode + phone.strPhoneNumber + phone.strExtention).c_str();
        c.m_data.nMemberId = m->lContactId;
        c.m_data.nOrgId = m->lOrgId;
        c.m_data.nContactType = m->nContactType;
        c.m_data.nHeadPicture = m->nHeadImage;
        c.m_data.hTreeItem = m->hParent;
        c.m_data.nWhatTree = 1;
        TakeContact(card, m->pContact);
        member->nMark = 1;
        c.m_phones.RemoveAllPhone();
        int chosen = 0;
        for (int k = 0; m->pPhones && k < m->nPhoneCount; ++k) {
            const tagPhoneInfo& p = m->pPhones[k];
            bool repeated = false;
            for (int a = 0; a < c.m_phones.GetCount() && !repeated; ++a)
                repeated = CPhoneHelper::CmpPhone(*c.m_phones.GetAt(a), p);
            if (repeated)
                continue;
            c.m_phones.AddPhone(p);
            if (CPhoneHelper::CmpPhone(p, phone))
                chosen = c.m_phones.GetCount() - 1;
        }
        // A record without phones must not leave the card with nothing to dial, so the typed
        // number goes back on.
        if (c.m_phones.GetCount() == 0)
            c.m_phones.AddPhone(phone);
        c.m_nDefaultPhone = chosen;
        c.m_bAddContact = FALSE;
    } else {
        c.m_strName.Empty();
        if (m->pPhones && m->nPhoneCount > 0) {
            c.m_strNumber = ShowText(m->pPhones[0]);
        } else {
            // Starts as a copy, so the number itself is shown if the engine cannot complete it.
            tagPhoneInfo completed = phone;
            Translate(m_pServer, phone.strPhoneNumber, completed);
            c.m_strNumber = ShowText(completed);
        }
        c.m_bAddContact = TRUE;
        TakeContact(card, m->pContact);
        member->nMark = 1;
    }
    if (m_pHost)
        m_pHost->TreesChanged();
    Changed(card);
}

void CMCConference::RemoveMember(int card)
{
    // The seat's card cannot be removed, and a member in a call has to be hung up first.
    if (card < 1 || card >= kCards)
        return;
    CVLMultiCallCardModel& c = Card(card);
    if (c.m_nMode != kMCTyping && c.m_nMode != kMCIdle)
        return;
    if (DefaultPhone(card)) {
        // If another card still holds the same contact, the tree mark has to stay, since the
        // contact is still on the page.
        bool shared = false;
        for (int j = 1; j < kCards && !shared; ++j)
            shared = j != card && Card(j).m_nMode != kMCEmpty && Card(j).m_data.nMemberId == c.m_data.nMemberId &&
                     Card(j).m_data.nOrgId == c.m_data.nOrgId;
        if (!shared && m_pHost) {
            const std::vector<tagTreeItemPMData*>* personal = m_pHost->TreeRecords(0);
            const std::vector<tagTreeItemPMData*>* enterprise = m_pHost->TreeRecords(1);
            tagTreeItemPMData* record = nullptr;
            // Three ways to find the tree record, from the surest to the weakest: the contact
            // object itself, then its ids, and for a stranger the name shown on the card.
            if (c.m_data.pContact) {
                auto* contact = static_cast<const IDispatch*>(c.m_data.pContact);
                const std::vector<tagTreeItemPMData*>* tree = c.m_data.nOrgId > 0 ? enterprise : personal;
                record = tree ? lmtree::FindMemberByLMObject(*tree, contact) : nullptr;
            } else if (c.m_data.nContactType != eContactType_Stranger) {
                record = TreeMemberById(c.m_data.nMemberId, c.m_data.nOrgId);
            } else if (personal) {
                record = lmtree::FindStrangerByName(*personal, LPCWSTR(DisplayName(card)));
            }
            if (record) {
                record->nMark = 0;
                m_pHost->TreesChanged();
            }
        }
    }
    // Comes last, as the search above reads the contact, ids and name that this wipes.
    ResetCard(card);
}

void CMCConference::ClearParticipants()
{
    if (m_pHost && m_pHost->IsLoading()) {
        m_pHost->MessageBox(MCBox::Kind2, L"多方通话", L"未初始化完成，请稍后...", false);
        return;
    }
    // Only idle members go. Those in a call or still being typed stay on their cards.
    for (int i = 1; i < kCards; ++i)
        if (Card(i).m_nMode == kMCIdle)
            RemoveMember(i);
}

std::vector<MCMenuItem> CMCConference::PhoneMenu(int card) const
{
    std::vector<MCMenuItem> menu;
    const CVLMultiCallCardModel& c = Card(card);
    const int def = c.GetDefaultPhoneIndex();
    // The command is the first phone command plus the index, so subtracting it gives the index
    // that ChoosePhone expects. The current default is the entry with the different flag.
    for (int k = 0; k < c.m_phones.GetCount(); ++k)
        menu.push_back({LPCWSTR(ShowText(*c.m_phones.GetAt(k))), UINT(kMCCmdPhoneFirst + k), k == def ? 0x18u : 0x10u});
    return menu;
}

bool CMCConference::ChoosePhone(int card, int index)
{
    const tagPhoneInfo* phone = Card(card).m_phones.GetAt(index);
    if (!phone)
        return false;
    // Checked again at this point, since a number that was only further down the list becomes the
    // default now and may equal another card's.
    if (DefaultPhoneTaken(card, *phone)) {
        if (m_pHost)
            m_pHost->MessageBox(MCBox::Kind2, L"提示", L"已有相同号码存在于列表中，切换失败！", false);
        return false;
    }
    Card(card).m_nDefaultPhone = index;
    Changed(card);
    return true;
}

std::vector<MCMenuItem> CMCConference::CardMenu(int card) const
{
    std::vector<MCMenuItem> menu;
    const CVLMultiCallCardModel& c = Card(card);
    if (c.m_nMode == kMCEmpty)
        return menu;
    auto add = [&](const wchar_t* text, UINT id) { menu.push_back({text, id, 0}); };
    // The seat can only be hung up; it is neither removed nor dialled by itself.
    if (card == 0) {
        if (c.m_nMode == kMCConnecting || c.m_nMode == kMCConnected)
            add(L"挂断", kMCCmdHangUp);
        return menu;
    }
    if (c.m_nMode == kMCConnected) {
        add(L"挂断", kMCCmdHangUp);
        add(c.m_nAllowSpeak ? L"禁止对方发言" : L"允许对方发言", kMCCmdTalkControl);
    } else if (c.m_nMode == kMCConnecting) {
        add(L"挂断", kMCCmdHangUp);
    } else if (c.m_nMode == kMCIdle) {
        // DialCard clears m_nFirstRun once a session was created, and the text then changes from
        // calling to calling again.
        add(c.m_nFirstRun ? L"发起呼叫" : L"重新呼叫", kMCCmdDial);
        add(L"移除", kMCCmdRemove);
    }
    const tagPhoneInfo* phone = DefaultPhone(card);
    int mobile = 0;
    // The length is tested first, so a number of 10 characters or fewer gets no text message
    // entry, whatever the helper says.
    if (phone && phone->strPhoneNumber.size() > 10 && CPhoneHelper::IsMobilePhone(phone, mobile) && mobile)
        add(L"发送短信", kMCCmdSms);
    if (!c.m_strName.IsEmpty() && c.m_data.nContactType != eContactType_Stranger)
        add(L"查看个人名片", kMCCmdContactCard);
    return menu;
}

// ---- messages to the main program ------------------------------------------------------------------

CString CMCConference::MemberNames(bool forRecord) const
{
    // Joins the names with 、 and cuts the last one off: A and B build up A、B、 and give A、B. Empty
    // cards, cards being typed and the own side are left out. For the call record a member without
    // name or number appears as 未命名.
    CString names;
    for (int i = 0; i < kCards; ++i) {
        const CVLMultiCallCardModel& c = Card(i);
        if (c.m_nMode == kMCEmpty || c.m_nMode == kMCTyping || c.m_data.nCallerKind == eQPOwnSide)
            continue;
        CString name = c.m_strName.IsEmpty() ? c.m_strNumber : c.m_strName;
        if (name.IsEmpty() && forRecord)
            name = L"未命名";
        names += name + L"、";
    }
    if (names.GetLength() > 0 && names[names.GetLength() - 1] == L'、')
        names = names.Left(names.GetLength() - 1);
    return names;
}

vlsm::CServicePhone CMCConference::PopPhone(const tagPhoneInfo* phone)
{
    vlsm::CServicePhone made;
    if (!phone)
        return made;
    made->pstrCountry = vl::com::TaskStrDup(phone->strCountryCode);
    made->pstrArea = vl::com::TaskStrDup(phone->strAreaCode);
    made->pstrPhone = vl::com::TaskStrDup(phone->strPhoneNumber);
    made->pstrExtend = vl::com::TaskStrDup(phone->strExtention);
    return made;
}

void CMCConference::SendRaised()
{
    if (!m_pHost)
        return;
    tagVLMSG_INTER_MASSISTANT record {};
    record.nAction = 2;
    record.eCallType = 3;
    record.lReserved = m_lMainSession;
    m_pHost->Broadcast(eVLMSG_MESSAGE_INTER_MASSISTANT, &record, ULONG(m_lMainSession));
}

void CMCConference::SendSms(int card)
{
    const CVLMultiCallCardModel& c = Card(card);
    SendSms(c.m_data.nOrgId, c.m_data.nMemberId, c.m_data.nContactType, DefaultPhone(card));
}

void CMCConference::SendSms(LONG orgId, LONG contactId, LONG contactType, const tagPhoneInfo* phone)
{
    if (!m_pHost)
        return;
    tagVLMSG_INTER_POP_REQUEST record {};
    record.lOrgServerId = orgId;
    record.lLMServerId = contactId;
    record.nLMType = contactType;
    vlsm::CServicePhone detail = PopPhone(phone);
    // Copies only the pointers. The texts belong to detail, which has to live until Broadcast
    // returns.
    record.PhoneDetail = *detail;
    m_pHost->Broadcast(eVLMSG_MESSAGE_INTER_SMS_POP, &record, ULONG(m_lMainSession));
}

void CMCConference::SendAddContact(int card)
{
    if (!m_pHost)
        return;
    tagVLMSG_INTER_POP_REQUEST record {};
    vlsm::CServicePhone detail = PopPhone(DefaultPhone(card));
    record.PhoneDetail = *detail;
    m_pHost->Broadcast(eVLMSG_MESSAGE_INTER_ADDLM_POP, &record, ULONG(m_lMainSession));
}

void CMCConference::SendContactCard(int card)
{
    const CVLMultiCallCardModel& c = Card(card);
    CComPtr<IDispatch> contact;
    if (c.m_data.pContact)
        c.m_data.pContact->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&contact));
    else if (m_pHost)
        contact.Attach(m_pHost->FindContactObject(c.m_data.nOrgId, c.m_data.nMemberId));
    if (contact)
        SendContactCard(contact);
}

void CMCConference::SendContactCard(IDispatch* contact)
{
    if (!m_pHost || !contact)
        return;
    tagVLMSG_INTER_POP_REQUEST record {};
    record.pObject = contact;
    // The record carries a bare pointer, so an extra reference is held for as long as the
    // broadcast runs.
    contact->AddRef();
    m_pHost->Broadcast(eVLMSG_MESSAGE_INTER_LKMINFO_POP, &record, ULONG(m_lMainSession));
    contact->Release();
}

void CMCConference::SendRecharge()
{
    if (m_pHost)
        m_pHost->Broadcast(eVLMSG_MESSAGE_INTER_RECHARGE, nullptr, 0);
}

void CMCConference::SendMemo()
{
    if (!m_pHost || !m_pParties || m_pParties->nCount < 1 || !m_pParties->pMembers)
        return;
    const tagSCallMember& first = m_pParties->pMembers[0];
    // Owns the phone texts that the record points to, so it stays in scope past the broadcast.
    // Without a party the phone is simply empty.
    vlsm::CServicePhone phone = CDataProc::ServicePhoneOf(first.pCallParty ? first.pCallParty->pPhone : nullptr, 0);
    tagVLMSG_INTER_MEMO_REQUEST record {};
    record.eType = 2;
    record.nLMType = 4;
    record.llSessionId = first.llRID;
    // The joined names can be longer than the field; CopyField cuts them and keeps the terminator.
    // The temporary string lasts until the copy is done.
    CopyField(record.TLMName, LPCWSTR(MemberNames(false)));
    if (const CALL_PARTY_INFO* party = first.pCallParty) {
        record.lOrgId = LONG(party->uOrgID);
        record.lLMId = LONG(party->uContactPersonID);
        CopyField(record.TOrgName, party->pstrOrgName);
        CopyField(record.TDepartment, party->pstrDepartment);
    }
    record.PhoneItem = *phone;
    m_pHost->Broadcast(eVLMSG_MESSAGE_INTER_MEMO, &record, ULONG(first.lSessionID));
}

void CMCConference::SendCallRecord()
{
    if (!m_pHost || !m_pParties || m_pParties->nCount < 1 || !m_pParties->pMembers)
        return;
    const tagSCallMember& first = m_pParties->pMembers[0];
    tagVLMSG_INTER_MCR_REQUEST record {};
    // The id that arrived with the record event. OnOtherEvent stores it just before calling here,
    // so the call record names the right call.
    record.llCofId = first.llRID;
    record.eLMType = 4;
    if (const CALL_PARTY_INFO* party = first.pCallParty) {
        record.lLMOrgId = LONG(party->uOrgID);
        record.lLMId = LONG(party->uContactPersonID);
    }
    CopyField(record.TDescription, LPCWSTR(MemberNames(true)));
    m_pHost->Broadcast(eVLMSG_MESSAGE_INTER_MCR, &record, ULONG(first.lSessionID));
}

} // namespace qpui
