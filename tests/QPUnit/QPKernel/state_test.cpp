// The call state machine on its own: each state's handling of action results and platform
// events, against a host that records what the call windows would hear.

#include "QPSession.h"

#include "win/format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qpk::CQPSession;

// Stands in for the engine: a session asks it for the seat and the current session and reports
// through the two Fire methods. Reports are kept as text in the order they came, so a case can
// check their number, content and order in one comparison.
class Host : public qpk::IQPStateHost {
public:
    std::unique_ptr<CQPSession> seat = std::make_unique<CQPSession>(this, 0, 'O', 0);
    std::unique_ptr<CQPSession> current;
    std::vector<std::string> lines;

    CQPSession* SeatSession() override { return seat.get(); }
    CQPSession* CurrentSession() override { return current.get(); }
    void FireActionReturn(LONG a, LONG r, USHORT p, LONG t) override
    {
        // The fields are session id, library result, platform result and action type. A refused
        // dial of user session 3 gives "AR(3,0,2,4)".
        lines.push_back(vl::FormatA("AR(%d,%d,%d,%d)", a, r, int(p), t));
    }
    void FireStateEvent(LONG a, SHORT s, LONG e, LONG x, const std::string* callRes) override
    {
        // The fields are session id, state, event type, an extra value and the call result. A null
        // callRes is written as "-", which keeps it apart from a text that is present but empty.
        lines.push_back(vl::FormatA("SE(%d,%d,%d,%d,%s)", a, int(s), e, x, callRes ? callRes->c_str() : "-"));
    }
};

using Lines = std::vector<std::string>;

// The session a case is about: the host's seat for id 0, else a user session kept in `user`.
CQPSession* Subject(Host& host, LONG id, std::unique_ptr<CQPSession>& user)
{
    // The returned pointer is not owned by the caller: it lives as long as the host, or as long as
    // `user` holds the session.
    if (id == 0)
        return host.seat.get();
    user = std::make_unique<CQPSession>(&host, id, 'O', 0);
    return user.get();
}
constexpr int kNoSeatCheck = -1;

// One row: the starting state, the action result to dispatch, and what must follow. wantState is
// about the session that gets the result, wantSeat about the host's seat.
struct ActionCase {
    const char* name;
    int state;
    LONG id; // 0: the seat itself
    // R other than 0 means that the library call failed. P is the platform's answer, 1 for
    // success. What V holds depends on the type: the new call id for a user dial (4), a state for
    // a hang-up or conference action.
    int type, R, P, V;
    ULONG W;
    int X;
    LONGLONG confId;
    int wantState;
    Lines want;
    // Matters only for user sessions. With id 0 the subject is the seat itself, and `state` is set
    // after this value and replaces it.
    int seatBefore = 0;
    int wantSeat = kNoSeatCheck;
};

TEST(CallStates, ActionResults)
{
    // An empty list means that the result is dropped without a report. The order within a list
    // counts: a successful user dial reports the state before the answer, a hang-up while talking
    // the other way round. In the talking state a seat hang-up with V 4 leaves the session at 4,
    // while V 9 moves it to 8 and not to 9.
    const ActionCase cases[] = {
        {"idle: a dial-seat result for a user session is dropped", 0, 3, 2, 0, 1, 2, 0, 0, 0, 0, {}},
        {"idle: the seat is dialled", 0, 0, 2, 0, 1, 2, 0, 0, 0, 2, {"SE(0,2,1,1,-)", "AR(0,0,1,2)"}},
        {"idle: the seat's dial refused", 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, {"AR(0,0,2,2)"}},
        {"hook: the seat is dialled again", 8, 0, 2, 0, 1, 2, 0, 0, 0, 2, {"SE(0,2,1,0,-)", "AR(0,0,1,2)"}},
        {"idle: a user is dialled", 0, 3, 4, 0, 1, 7, 99, 1, 0, 1, {"SE(3,1,3,0,-)", "AR(3,0,1,4)"}},
        {"idle: a user's dial refused", 0, 3, 4, 0, 2, 0, 0, 0, 0, 0, {"AR(3,0,2,4)"}},
        {"idle: an unlisted action", 0, 3, 5, 0, 1, 8, 0, 0, 0, 0, {}},
        {"incoming: the user is hung up", 1, 3, 5, 0, 1, 8, 0, 0, 0, 8, {"SE(3,8,17,0,-)", "AR(3,0,1,5)"}},
        {"out-calling: the library times out", 2, 3, 5, 6, 0, 0, 0, 0, 0, 2, {"AR(3,6,0,5)"}},
        {"ring-back: the seat is hung up", 3, 0, 3, 0, 1, 8, 0, 0, 0, 8, {"AR(0,0,1,3)"}},
        {"ring-back: an unlisted action", 3, 3, 5, 0, 1, 8, 0, 0, 0, 3, {}},
        {"talking: the seat hangs up but stays talking", 4, 0, 3, 0, 1, 4, 0, 0, 0, 4, {"AR(0,0,1,3)"}},
        {"talking: the seat hangs up", 4, 0, 3, 0, 1, 9, 0, 0, 0, 8, {"AR(0,0,1,3)"}},
        {"talking: the user is hung up", 4, 3, 5, 0, 1, 8, 0, 0, 0, 8, {"AR(3,0,1,5)", "SE(3,8,4,0,-)"}},
        // A hold's P is the hold type; V is the platform's result and W the seat state.
        {"talking: the user is held", 4, 3, 6, 0, 1, 1, 4, 0, 0, 4, {"AR(3,0,1,6)", "SE(0,4,5,0,-)"}, 0, 4},
        {"talking: a hold keeps a conferencing seat", 4, 3, 6, 0, 1, 1, 4, 0, 0, 4, {"AR(3,0,1,6)", "SE(0,4,5,0,-)"},
            6, 6},
        {"talking: accept", 4, 3, 10, 0, 1, 4, 0, 0, 0, 4, {"AR(3,0,1,10)", "SE(0,4,7,3,-)"}, 0, 4},
        {"talking: the user joins", 4, 3, 15, 0, 1, 6, 0, 0, 555, 6, {"AR(3,0,1,15)", "SE(3,6,11,0,-)"}},
        {"talking: the seat joins", 4, 0, 13, 0, 1, 6, 0, 0, 556, 6, {"AR(0,0,1,13)", "SE(0,6,9,0,-)"}},
        {"user hold: accept whatever the seat state", 5, 3, 10, 0, 1, 2, 0, 0, 0, 5, {"AR(3,0,1,10)", "SE(0,2,7,3,-)"},
            0, 4},
        {"user hold: a seat hang-up is dropped", 5, 3, 3, 0, 1, 8, 0, 0, 0, 5, {}},
        {"conference talk: the seat hangs up", 6, 0, 3, 0, 1, 8, 0, 0, 0, 8, {"AR(0,0,1,3)", "SE(0,9,2,1,-)"}},
        {"conference talk: the seat leaves", 6, 0, 14, 0, 1, 4, 0, 0, 0, 4, {"AR(0,0,1,14)", "SE(0,4,10,0,-)"}},
        {"conference talk: listen only", 6, 3, 16, 0, 1, 7, 0, 0, 0, 7, {"AR(3,0,1,16)", "SE(3,7,12,0,-)"}},
        {"conference talk: the user leaves", 6, 3, 17, 0, 1, 4, 0, 0, 0, 4, {"AR(3,0,1,17)", "SE(3,4,13,0,-)"}},
        // The platform reported the member in the conference before the join's answer came.
        {"conference talk: a late join answer keeps its conference id", 6, 3, 15, 0, 1, 6, 0, 0, 557, 6, {}},
        {"conference listen: may speak again", 7, 3, 16, 0, 1, 6, 0, 0, 0, 6, {"AR(3,0,1,16)", "SE(3,6,12,0,-)"}},
        {"conference listen: accept is dropped", 7, 3, 10, 0, 1, 4, 0, 0, 0, 7, {}},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each row, so no reports or seat state carry over from the row before.
        Host host;
        host.seat->SetState(c.seatBefore);
        std::unique_ptr<CQPSession> user;
        CQPSession* s = Subject(host, c.id, user);
        s->SetState(c.state);
        // Set beforehand so that the check after the dispatch proves something: the mark must be
        // cleared even when the state drops the result.
        s->m_bActionPending = true;
        qpk::QP_ACTION_RESULT r;
        r.type = c.type;
        r.sessionId = c.id;
        r.R = c.R;
        r.P = USHORT(c.P);
        r.V = USHORT(c.V);
        r.W = c.W;
        r.X = USHORT(c.X);
        r.confId = c.confId;
        s->DispatchActionReturn(r);
        EXPECT_EQ(s->State(), c.wantState);
        EXPECT_EQ(host.lines, c.want);
        EXPECT_FALSE(s->m_bActionPending);
        // The rows that leave wantSeat out make no claim about the seat.
        if (c.wantSeat != kNoSeatCheck) {
            EXPECT_EQ(host.seat->State(), c.wantSeat);
        }
        // Only a successful user dial brings ids. In its row V 7 must end up as the call id and W
        // 99 as the rid.
        if (c.type == 4 && c.P == 1) {
            EXPECT_EQ(s->m_nCallID, c.V);
            EXPECT_EQ(s->m_nRID, LONG(c.W));
        }
        // Also covers the late join answer: it reports nothing and changes no state, yet its
        // conference id 557 must be stored.
        if ((c.type == 13 || c.type == 15) && c.confId) {
            EXPECT_EQ(s->m_nConfId, c.confId);
        }
    }
}

// One row: the starting state, a platform event with code and platform state S, and what must
// follow. S is the platform's own value, so wantState can differ from it.
struct EventCase {
    const char* name;
    int state;
    LONG id;
    int code, S;
    int wantState;
    Lines want;
    // 0 or more creates a current session with this m_nMultiMark. It decides between two rows: a
    // seat in conference talk that gets state 4 returns to talking with mark 0 and stays in the
    // conference with mark 1.
    int currentMark = 0; // -1: no current session
    USHORT seatHook = 0;
    // An empty text does not replace the one the session already has, which is why one row expects
    // "before" in its report.
    const char* callRes = "";
};

TEST(CallStates, PlatformEvents)
{
    // The reports carry the raw S while the session takes the mapped state: an incoming seat that
    // gets S 8 reports 8 but moves to 0. S 12 has no mapping, so the session stays put and 12 is
    // still reported. The reported type can differ from the code too: a user hook, 17, arrives as
    // 18, and a seat answer, 22, arrives as 7 during ring-back.
    const EventCase cases[] = {
        {"ring-back: the seat answers (type 7)", 3, 0, 22, 4, 4, {"SE(0,4,7,9,-)"}},
        {"idle: the seat answers (type 22)", 0, 0, 22, 4, 4, {"SE(0,4,22,9,-)"}},
        {"idle: only the seat talks on a seat answer", 0, 3, 22, 4, 0, {"SE(3,4,22,9,-)"}},
        {"idle: a ring-back with no current session", 0, 0, 20, 3, 3, {"SE(0,3,20,0,-)"}, -1},
        {"talking: the user talks on, nothing said", 4, 3, 15, 4, 4, {}},
        {"talking: the user holds", 4, 3, 15, 5, 5, {"SE(3,5,15,0,-)"}},
        {"talking: a seat hook with the seat still talking", 4, 0, 18, 4, 4, {"SE(0,4,18,1,BUSY)"}, 0, 1, "BUSY"},
        {"talking: the seat hangs up", 4, 0, 18, 8, 8, {"SE(0,8,18,1,OK)"}, 0, 1, "OK"},
        {"user hold: a seat hook returns the seat to idle", 5, 0, 18, 9, 0, {"SE(0,9,18,1,OK)"}, 0, 1, "OK"},
        {"incoming: a user's hook is reported as the seat's type", 1, 3, 17, 0, 8, {"SE(3,8,18,0,NOANSWER)"}, 0, 0,
            "NOANSWER"},
        {"incoming: a seat hook hangs up only the seat", 1, 3, 18, 8, 1, {"SE(0,8,18,0,before)"}, 0, 0, ""},
        {"idle: a user's hook changes nothing", 0, 3, 17, 0, 0, {}, 0, 0, "OK"},
        {"conference talk: the seat of a single call talks again", 6, 0, 16, 4, 4, {"SE(0,4,16,9,-)"}, 0},
        {"conference talk: the seat of a conference stays", 6, 0, 16, 4, 6, {}, 1},
        {"conference talk: other seat states move silently", 6, 0, 16, 7, 7, {}},
        {"idle: a state above 9 moves nothing but is reported", 0, 3, 15, 12, 0, {"SE(3,12,15,0,-)"}},
        {"idle: an incoming call is not the seat's", 0, 0, 14, 1, 0, {}},
        {"idle: an incoming call", 0, 3, 14, 1, 1, {"SE(3,1,14,0,-)"}},
        {"hook: the seat dials", 8, 0, 1, 1, 1, {"SE(0,1,19,0,-)"}},
        {"out-calling: a user answer is not its business", 2, 3, 21, 4, 2, {}},
        {"ring-back: the user answers", 3, 3, 21, 4, 4, {"SE(3,4,21,0,-)"}},
        {"ring-back: the user rings again, dropped", 3, 3, 23, 2, 3, {}},
        {"incoming: the seat state maps with table A", 1, 0, 16, 8, 0, {"SE(0,8,16,9,-)"}},
        {"idle: the seat state maps with table B", 0, 0, 16, 8, 8, {"SE(0,8,16,9,-)"}},
        {"idle: the user state maps with table A", 0, 3, 15, 8, 0, {"SE(3,8,15,0,-)"}},
        {"idle: the user answers", 0, 3, 21, 4, 4, {"SE(3,4,21,0,-)"}},
        {"idle: the user rings", 0, 3, 23, 2, 3, {"SE(3,2,23,0,-)"}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        if (c.currentMark >= 0) {
            // Id 9 matches neither the seat nor the user session 3, so the current session is a
            // third one that the subject can reach only through the host.
            host.current = std::make_unique<CQPSession>(&host, 9, 'O', 0);
            host.current->m_nMultiMark = USHORT(c.currentMark);
        }
        std::unique_ptr<CQPSession> user;
        CQPSession* s = Subject(host, c.id, user);
        s->SetState(c.state);
        // A marker that shows whether the event's text replaced the old one.
        s->m_strCallRes = "before";
        qpk::QP_EVENT e;
        e.code = c.code;
        e.state = USHORT(c.S);
        e.seatHook = c.seatHook;
        qpk::CopyText(e.callRes, c.callRes);
        s->DispatchEvent(e);
        EXPECT_EQ(s->State(), c.wantState);
        EXPECT_EQ(host.lines, c.want);
    }
}

TEST(CallStates, HookEventTextsAreKeptOnlyWhereTheStateTakesTheEvent)
{
    Host host;
    // Both sessions get the same event and report to the same host, so the empty list at the end
    // speaks for both. Only the session in the hook state may keep the texts and numbers.
    CQPSession idle(&host, 3, 'O', 0), hung(&host, 4, 'O', 0);
    hung.SetState(qpk::eQPHook);
    qpk::QP_EVENT e;
    e.code = qpk::eEvUserHook;
    e.seatHook = 1;
    e.cdrType = 2;
    e.rid = 77;
    qpk::CopyText(e.callRes, "OK");
    qpk::CopyText(e.callDur, "00:01:05");
    qpk::CopyText(e.account, "acc");
    idle.DispatchEvent(e);
    hung.DispatchEvent(e);
    EXPECT_TRUE(idle.m_strCallRes.empty());
    EXPECT_EQ(hung.m_strCallRes, "OK");
    EXPECT_EQ(hung.m_strCallDur, "00:01:05");
    EXPECT_EQ(hung.m_strAccount, "acc");
    EXPECT_EQ(hung.m_nRID, 77);
    EXPECT_EQ(hung.m_nCDRType, 2);
    EXPECT_EQ(hung.m_bSeatHook, 1);
    // Taking over the details of a late hook event neither moves the session nor reports anything.
    EXPECT_EQ(hung.State(), qpk::eQPHook);
    EXPECT_TRUE(host.lines.empty());

    // An empty text leaves the one kept before.
    qpk::CopyText(e.callRes, "");
    hung.DispatchEvent(e);
    EXPECT_EQ(hung.m_strCallRes, "OK");
}

} // namespace

// The call windows of another module read the states by these numbers (GetSessionState,
// OnStateEvent), and the engine logs each by its name: both stay fixed.
TEST(CallStates, StateNamesKeepTheirNumbersAndLogNames)
{
    // The numbers are written out rather than taken from the enum, so inserting or reordering a
    // state fails here. The two states outside 0 to 8, -1 and 9, have an empty log name.
    const struct {
        emQPSessionState state;
        int number;
        const wchar_t* logName;
    } kStates[] = {
        {eQPNoSession, -1, L""},
        {eQPIdle, 0, L"QP_IDLE_STATE"},
        {eQPInComing, 1, L"QP_INCOMING_STATE"},
        {eQPOutCalling, 2, L"QP_OUTCALLING_STATE"},
        {eQPRingBack, 3, L"QP_RINGBACK_STATE"},
        {eQPTalking, 4, L"QP_TALKING_STATE"},
        {eQPUserHold, 5, L"QP_USERHOLD_STATE"},
        {eQPConfTalk, 6, L"QP_CONFTALK_STATE"},
        {eQPConfListen, 7, L"QP_CONFLISTEN_STATE"},
        {eQPHook, 8, L"QP_HOOK_STATE"},
        {eQPEnded, 9, L""},
    };
    for (const auto& s : kStates) {
        SCOPED_TRACE(s.number);
        EXPECT_EQ(int(s.state), s.number);
        // Wrapped in std::wstring so that the characters are compared and not two pointers.
        EXPECT_EQ(std::wstring(qpk::StateName(s.state)), s.logName);
    }
}

// The call windows and the quick-dial flow pick their refusal texts by these numbers.
TEST(CallStates, CreateSessionResultsKeepTheirNumbers)
{
    // Only the created result is 0; the three refusals are non-zero and distinct.
    EXPECT_EQ(int(eQPCreateSession_Created), 0);
    EXPECT_EQ(int(eQPCreateSession_NotConnected), 1);
    EXPECT_EQ(int(eQPCreateSession_Busy), 2);
    EXPECT_EQ(int(eQPCreateSession_LinesFull), 3);
}

// OnActionReturn's lReserved and nRes as the call windows and the quick-dial flow read them.
TEST(CallStates, ActionAnswersKeepTheirNumbers)
{
    // Two sets of numbers share this table and overlap: 2 is both the seat dial action and the
    // lines-full answer. They stay apart because they travel in different arguments, as in
    // "AR(0,0,2,2)", a seat dial refused with 2.
    const struct {
        int value;
        int number;
    } kCodes[] = {
        {eActDialSeat, 2}, {eActHookSeat, 3}, {eActDialUser, 4}, {eActHookUser, 5},
        {eActSeatJoinConf, 13}, {eActUserJoinConf, 15}, {eActSetConfUser, 16},
        {eQPPlatform_Succeeded, 1}, {eQPPlatform_LinesFull, 2},
    };
    for (const auto& c : kCodes)
        EXPECT_EQ(c.value, c.number);
}
