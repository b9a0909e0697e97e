// The layer's sink of the protocol object's events: answers to the layer's own requests are
// dumped, mapped to layer result codes, stored, completed and reported; pushes and notices
// are passed on as layer events and acknowledged.
#pragma once

#include "VLAuthProto_i.h"
#include "VLAuthUtilityLayer_i.h"

#include "com/atl.h"

#include <mutex>

namespace vlau {

// Declared only by name, which is enough because ListAnswered takes the record by reference; code
// that reads its fields needs the full definition.
struct tagRequestCookie;

// The sink's reference counts do not keep it alive, so the event connection has to be closed
// before its holder goes; an event fired later would reach a dead object.
class CAuthProtoEventSink final : public CEmbeddedSink<_IVLAuthProtocolEvents> {
public:
    // Stands for "no connection", so that every other value, zero included, can be kept as a
    // cookie.
    static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

    CAuthProtoEventSink() = default;
    // A copy would carry the same advise cookie, leaving two objects that each seem to own one
    // connection.
    CAuthProtoEventSink(const CAuthProtoEventSink&) = delete;
    CAuthProtoEventSink& operator=(const CAuthProtoEventSink&) = delete;

    DWORD AdviseCookie() const { return m_adviseCookie; }
    // Only records the value: it neither connects nor disconnects, and the previous cookie is
    // overwritten.
    void SetAdviseCookie(DWORD cookie) { m_adviseCookie = cookie; }

    // Lives as long as the protocol agent that holds it: the counts count nothing.

    HRESULT OnProtoStateChangeNotify(tagEMAuthState eState) override;
    // Has no VARIANT with an answer in it; the request type and the cookie are what identify the
    // request that timed out.
    HRESULT OnPacketTimeoutNotify(LONG lRequestType, LONG lReserved, ULONG uCookies) override;
    // Takes a pointer to the VARIANT, where the answer handlers below take it by value.
    HRESULT OnReserved(VARIANT* pvarReserved, ULONG uCookies) override;
    // By the COM rule for input arguments, the VARIANT and what it refers to stay the caller's. A
    // handler copies what it keeps and does not clear it.
    HRESULT OnLoginResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnLogoutResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullOrgListResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullOrgStateResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullOrgOutPhoneListResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullOrgBalanceResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnSendSMSResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnSMStateResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnUPSMSResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullSeatPhoneListResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnSwitchSeatPhoneResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullUserDetailResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnUpdateUserDetailResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnAddSeatPhoneResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnClientReadiedResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullXrcAccountAndPasswordResponse(VARIANT v, ULONG uCookies) override;
    // The spelling has to match the base's declaration: with `override`, a name changed here alone
    // does not compile.
    HRESULT OnSwtichOutPhoneResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnModifyPasswordResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnModifySeatPhoneResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnCancelOutPhoneBindResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnSMessageMaxLenResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullMobileDetailResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullConsumeLimitedResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnIVRInfoCompleteResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullBalanceETCResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullMaxCallDurResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnDelSeatPhoneResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnIMNoticeMessage(VARIANT v, ULONG uCookies) override;
    HRESULT OnIMPhoneOPMessage(VARIANT v, ULONG uCookies) override;
    HRESULT OnIMModifyMemberMessage(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullPhoneOPPermissionResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnIVRSwitchSeatPhoneMessage(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullAreaCodeResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnUpdateAreaCodeResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullLastLoginOrgResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnUpdateLastLoginOrgResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullXrcDistributeIPResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullXrcDistributeAccountResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnForceOffLineMessage(VARIANT v, ULONG uCookies) override;
    HRESULT OnRequestRejectNotify(VARIANT v, ULONG uCookies) override;
    HRESULT OnDataInvalidNotify(VARIANT v, ULONG uCookies) override;
    HRESULT OnUpdateUPSMRecvMobileResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnPullUpdatePermission(VARIANT v, ULONG uCookies) override;
    HRESULT OnUpdateUPSMRecvStrategyResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnSMStateRecvNotify(VARIANT v, ULONG uCookies) override;
    HRESULT OnUPSMRecvNotify(VARIANT v, ULONG uCookies) override;
    HRESULT OnIMMessageRecvNotify(VARIANT v, ULONG uCookies) override;
    HRESULT OnIVRSwitchSeatPhoneMessageRecvNotify(VARIANT v, ULONG uCookies) override;
    HRESULT OnSendGSMSResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnSMTmpStateResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnSMTmpStateRecvNotify(VARIANT v, ULONG uCookies) override;
    // Takes a plain INT and no cookie, so nothing in its arguments can tie the change to a
    // request.
    HRESULT OnAccessStateChangeNotify(INT eState) override;
    HRESULT OnUPInternetMessageResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnOperSynMsgResponse(VARIANT v, ULONG uCookies) override;
    HRESULT OnQDNewTask(VARIANT v, ULONG uCookies) override;

private:
    // What an answer's request record asks for once the answer is stored.
    struct Report;
    // Report is still incomplete here, so it is passed by reference; its definition has to come
    // before the code that builds one.
    void Finish(ULONG uCookies, const Report& report);
    // The action is a parameter, so answers handled alike but reported under different actions can
    // share this one body.
    HRESULT SendSMAnswer(VARIANT v, ULONG uCookies, tagEALayerAction action);
    // Gets the request record itself instead of a cookie, so the caller must have found the record
    // first and keep it alive during the call.
    void ListAnswered(const tagRequestCookie& record, tagEALayerAction action, USHORT code);

    // Starts as kNotAdvised, so a sink that was never connected can be told from a connected one.
    DWORD m_adviseCookie = kNotAdvised;

    // The synchronisation notice whose list refresh is awaited; a newer one replaces it.
    std::mutex m_pendingLock;
    // Tells whether the message below holds a notice. It is needed because a zeroed message could
    // not be told from a real one by its content alone.
    bool m_pendingOperSyn = false;
    // A single slot and no queue: after two notices in a row only the second is left to be
    // completed.
    tagVLAPOperateSynchronousMessagePush m_pendingOperSynMsg {};
};

} // namespace vlau
