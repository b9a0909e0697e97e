// The nine states of a call session. Each takes the session's action results and platform
// events, updates the session, moves it on and reports to the call windows.
#pragma once

#include "QPRecords.h"

namespace qpk {

class CQPSession;

class CQPState {
public:
    virtual ~CQPState() = default;
    virtual void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) = 0;
    virtual void OnEvent(CQPSession& session, const QP_EVENT& event) = 0;
};

class CQPIdleState final : public CQPState {
public:
    void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) override;
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

// Incoming and out-calling share their handling of action results.
class CQPCallingState : public CQPState {
public:
    void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) override;
};

class CQPInComingState final : public CQPCallingState {
public:
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

class CQPOutCallingState final : public CQPCallingState {
public:
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

class CQPRingBackState final : public CQPState {
public:
    void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) override;
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

class CQPTalkingState final : public CQPState {
public:
    void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) override;
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

class CQPUserHoldState final : public CQPState {
public:
    void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) override;
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

class CQPConfTalkState final : public CQPState {
public:
    void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) override;
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

class CQPConfListenState final : public CQPState {
public:
    void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) override;
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

class CQPHookState final : public CQPState {
public:
    void OnActionReturn(CQPSession& session, const QP_ACTION_RESULT& result) override;
    void OnEvent(CQPSession& session, const QP_EVENT& event) override;
};

// Platform state values 0-9 as state indexes; -1 (no change) above 9.
int MapA(int platformState);
int MapB(int platformState);

} // namespace qpk
