#include "MCConference.h"

#include "DataProc.h"

CMCConference::CMCConference(IQPSUI* server, IMCConferenceHost* host,
    const std::array<CVLMultiCallCardModel*, kCards>& cards)
    : m_pServer(server), m_pHost(host)
{
    for (int i = 0; i < kCards; ++i) {
        m_cards[size_t(i)] = cards[size_t(i)];
        if (!m_cards[size_t(i)]) {
            m_ownCards[size_t(i)] = std::make_unique<CVLMultiCallCardModel>();
            m_cards[size_t(i)] = m_ownCards[size_t(i)].get();
        }
        m_sessionMirror[size_t(i)] = m_cards[size_t(i)]->m_data.nSessionId;
    }
    if (m_pServer)
        m_pServer->AddRef();
}

CMCConference::~CMCConference()
{
    m_timeOuts.Clear();
    if (m_pParties)
        CDataProc::Instance().FreeSCallMemberList(m_pParties);
    if (m_pServer)
        m_pServer->Release();
}

void CMCConference::SetParties(const CALL_PARTY_ARRAY*) {}
bool CMCConference::Start() { return false; }
MCCloseResult CMCConference::RequestClose() { return MCCloseResult::Stay; }
void CMCConference::SinkActionReturn(LONG, LONG, USHORT, LONG) {}
void CMCConference::SinkStateEvent(LONG, SHORT, LONG, LONG) {}
void CMCConference::SinkOtherEvent(LONG, LONG, VARIANT*) {}
void CMCConference::SinkMainEvent(LONG, LONG, VARIANT*) {}
void CMCConference::OnEventMessage(int, UINT, std::unique_ptr<MCEventRecord>) {}
void CMCConference::OnPageMessage(UINT, WPARAM, LPARAM) {}
void CMCConference::OnTimer(UINT) {}
void CMCConference::OnMaxCallDurReturn(LONG, int, ULONG) {}
void CMCConference::OnCardNotify(int, UINT) {}
void CMCConference::OnCommand(UINT, int) {}
void CMCConference::HangUpMember(int, bool) {}
void CMCConference::EndCall() {}
void CMCConference::MuteAll() {}
void CMCConference::AllSpeak() {}
void CMCConference::TalkControl(int) {}
void CMCConference::StartCall() {}
void CMCConference::CallAgain() {}
void CMCConference::DialOne(int) {}
bool CMCConference::CheckNumbers(int) { return false; }
int CMCConference::AddMemberFromRecord(tagTreeItemPMData*, const tagPhoneInfo*, MCAddSource) { return 0; }
void CMCConference::OnTreeDoubleClick(tagTreeItemPMData*) {}
bool CMCConference::CheckTypedNumber(int) { return false; }
void CMCConference::LookUpCardNumber(int) {}
void CMCConference::RemoveMember(int) {}
void CMCConference::ClearParticipants() {}
std::vector<MCMenuItem> CMCConference::PhoneMenu(int) const { return {}; }
bool CMCConference::ChoosePhone(int, int) { return false; }
std::vector<MCMenuItem> CMCConference::CardMenu(int) const { return {}; }
void CMCConference::SendRaised() {}
void CMCConference::SendSms(int) {}
void CMCConference::SendAddContact(int) {}
void CMCConference::SendContactCard(int) {}
void CMCConference::SendContactCard(IDispatch*) {}
void CMCConference::SendRecharge() {}
void CMCConference::SendMemo() {}
void CMCConference::SendCallRecord() {}
CString CMCConference::MemberNames(bool) const { return {}; }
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
CString CMCConference::FormatDuration(int) { return {}; }
void CMCConference::SetCardMode(int card, UINT mode)
{
    Card(card).m_nMode = mode;
    Card(card).m_bTipShown = FALSE;
    Changed(card);
}
void CMCConference::SetCardTip(int card, const CString& tip, COLORREF colour)
{
    Card(card).m_crTip = colour;
    SetCardTip(card, tip);
}
void CMCConference::SetCardTip(int card, const CString& tip)
{
    Card(card).SetTipText(tip);
    Changed(card);
}
void CMCConference::SetCardSession(int card, LONG session)
{
    Card(card).m_data.nSessionId = session;
    m_sessionMirror[size_t(card)] = session;
}
LONG CMCConference::CardSession(int card) const { return Card(card).m_data.nSessionId; }
void CMCConference::Changed(int card)
{
    if (m_pHost)
        m_pHost->CardChanged(card);
}
