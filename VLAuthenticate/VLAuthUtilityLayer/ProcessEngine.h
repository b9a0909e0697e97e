// The layer's multi-step processes over the asynchronous protocol: the login with its
// post-login pulls, the logout, the identity (organisation) switch with its switch-back, and
// the combined update of the user's detail and settings.
//
// Each step sends one request with an internal record whose flow names the process; the
// answer handler stores the answer and reports the step here. Which process an answer
// belongs to is read from the module state word when it arrives. The engine's fields are
// guarded by the data center's lock; events and requests leave outside it.
#pragma once

#include "LayerRecords.h"

#include <vector>

namespace vlau {

class CProcessEngine {
public:
    static CProcessEngine& GetInstance();

    // Login: state := 0x820, login counters cleared.
    void ResetForLogin();
    // The last-organisation answer: the organisation to start with is known.
    void SetLastOrgKnown();

    void OnStepResult(tagEALayerAction eAction, bool bFailed, USHORT uRetCode);
    void OnUpdateStepResult(tagEALayerAction eAction, bool bFailed, USHORT uRetCode, UINT uCookie);

    // SwtichIdentify: S_FALSE for the current organisation, else the switch starts.
    HRESULT SwitchIdentity(LONGLONG llOrgId, UINT uCookies);
    void BeginSwitch(LONGLONG llNewOrgId, LONGLONG llOldOrgId, bool bKeepCookie, UINT uCookie);
    // Ends the switch as failed and switches back to the organisation left, once: a
    // switch-back that fails in turn ends there.
    void FailSwitch(tagEALayerAction eAction);

    // Starts the combined update; false for a null request or while one is busy.
    bool StartUpdate(const tagVLALayerUpdateUDetailAndConfigure* request, UINT uCookie);

private:
    CProcessEngine() = default;

    enum StepState : int { NotRequested = 0, Requested = 1, Done = 2, Failed = 3 };
    struct RecvTypeItem {
        LONGLONG llOrgId;
        SHORT eType;
        int state;
    };
    struct RecvMobileItem {
        LONGLONG llOrgId;
        LONGLONG llSeatPhoneMainKeyId;
        int state;
    };
    struct UpdateRequest {
        bool bBusy = false;
        UINT uCookie = 0;
        bool bFailed = false;
        int detailState = NotRequested;
        UserDetail detail;
        LONGLONG llDetailOrgId = 0;
        LONGLONG llDetailUserId = 0;
        int passwordState = NotRequested;
        WCHAR oldPassword[64] = {};
        WCHAR newPassword[64] = {};
        int areaCodeState = NotRequested;
        WCHAR areaCode[16] = {};
        int recvTypeState = NotRequested;
        std::vector<RecvTypeItem> recvTypes;
        int recvMobileState = NotRequested;
        std::vector<RecvMobileItem> recvMobiles;
    };

    void FireLoginEvent(tagEALayerAction eAction, USHORT uRetCode);
    void NextLoginPull();
    void NextSwitchPull(LONGLONG llOrgId);
    void FinishLogin();
    void FailLogin(USHORT uRetCode);
    void StopForIvr();
    void FinishLogout();
    void FailLogout();
    void FinishSwitch(LONGLONG llOrgId);
    void NextUpdateStep();
    void FinishUpdate();
    void FailUpdate();

    // Fields below: under the data center's lock.
    INT nLastOrgTries = 0;
    BOOL bLastOrgKnown = FALSE;
    UINT uSwitchCookie = 0;
    bool bSwitchingBack = false;
    UpdateRequest m_update;
};

} // namespace vlau
