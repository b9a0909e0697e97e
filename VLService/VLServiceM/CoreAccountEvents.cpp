// The authentication agent's events, messages and answers, relayed to the session and
// to the account, message and telephone services.
#include "ServiceCore.h"
#include "ContactLookup.h"
#include "CoreText.h"
#include "Services.h"

#include "kxhelp/MD5.h"
#include "win/codepage.h"
#include "win/format.h"
#include "win/kernel.h"

#include <clocale>
#include <cstring>
#include <ctime>

namespace vlsm {

using namespace coretext;

namespace {

const wchar_t* kOffline = L"连接服务器超时，请重试！\r\n（错误码：0x00001）";

const wchar_t* LoginFailureText(USHORT code)
{
    switch (code) {
    case 258:
        return kOffline;
    case 273:
        return L"未知错误";
    case 274:
        return L"服务器内部错误";
    case 275:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00002）";
    case 276:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00003）";
    case 277:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00004）";
    case 514:
        return L"用户名或密码错误";
    case 515:
        return L"帐号被禁用或已停用";
    case 516:
        return L"注册手机无效";
    case 517:
        return L"注册邮箱无效";
    default:
        return nullptr;
    }
}

LONG Int32Of(const VARIANT* v)
{
    if (!v)
        return 0;
    switch (v->vt) {
    case VT_I2:
        return v->iVal;
    case VT_UI2:
        return v->uiVal;
    case VT_I4:
    case VT_INT:
        return v->lVal;
    case VT_UI4:
    case VT_UINT:
        return LONG(v->ulVal);
    default:
        return v->lVal;
    }
}

} // namespace

void ServiceCore::ProcessAuthServerEvent(LONG type, VARIANT* wParam, VARIANT* lParam)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerEvent");
    auto* detail = static_cast<tagVLALayerEventDetail*>(vl::com::ByRefAddress(lParam));
    bool session = HasSession();
    if (type == eALayer_Event_MWorkState) {
        LONG mode = Int32Of(wParam);
        if (mode == LONG(VLPROTOLAY_WORKMODE_ONLINE)) {
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_ONLINE.");
            if (!session)
                return;
            bool contactsReady, engineKnown;
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_RUNNING;
                contactsReady = m_contactsState == eVLSV_MODEL_STATE_RUNNING;
                engineKnown = m_engineState == eVLSV_MODEL_STATE_NOREADY || m_engine;
            }
            if (!contactsReady) {
                CComBSTR text(L"正在下载联系人");
                VARIANT v = StringVariant(text);
                FireSessionNotify(0, 0, &v, eVLSV_MODEL_SERVIVCEM);
                return;
            }
            FireSessionState(0, 1, lParam, eVLSV_MODEL_VLUSERAPP);
            if (engineKnown)
                StartConnectXRCTask();
        } else if (mode == LONG(VLPROTOLAY_WORKMODE_OFFLINE) && session) {
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_NOREADY;
            }
            CComBSTR text(kOffline);
            VARIANT v = StringVariant(text);
            FireSessionNotify(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
            FireSessionState(2, 0, lParam, eVLSV_MODEL_VLUSERAPP);
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_engineState = eVLSV_MODEL_STATE_NOREADY;
            }
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_OFFLINE.");
        } else if (mode == LONG(VLPROTOLAY_WORKMODE_FORCEOFFLINE) && session) {
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_NOREADY;
            }
            FireSessionState(7, 1, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_FORCEOFFLINE.");
        } else if (mode == LONG(VLPROTOLAY_WORKMODE_IVRREGISTER) && session) {
            FireSessionState(3, 0, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_IVRREGISTER.");
        } else if (mode == LONG(VLPROTOLAY_WORKMODE_HARDSEATREGISTER) && session) {
            FireSessionState(4, detail ? detail->uErrorCode : 0, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_HARDSEATREGISTER.");
        }
        return;
    }
    if (type == eALayer_Event_LoginProcess && detail) {
        if (detail->uErrorCode != 0) {
            if (!session)
                return;
            USHORT code = detail->uErrorCode;
            if (code == ALAYER_ERROR_IVRREGISTER) {
                FireSessionState(3, 0, lParam, eVLSV_MODEL_VLUSERAPP);
                m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed "
                             L"Error:%d.(ALAYER_ERROR_IVRREGISTER)", int(code));
            } else if (code == ALAYER_ERROR_HARDSEATREGISTER) {
                FireSessionState(4, 0, lParam, eVLSV_MODEL_VLUSERAPP);
                m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed "
                             L"Error:%d.(ALAYER_ERROR_HARDSEATREGISTER)", int(code));
            } else if (const wchar_t* text = LoginFailureText(code)) {
                CComBSTR s(text);
                VARIANT v = StringVariant(s);
                FireSessionNotify(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
                FireSessionState(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
                m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed Error:%d.", int(code));
            }
            return;
        }
        auto progress = [&](const wchar_t* text, const wchar_t* action) {
            if (!session)
                return;
            CComBSTR s(text);
            VARIANT v = StringVariant(s);
            FireSessionNotify(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess %s %s", action, text);
        };
        switch (detail->eAction) {
        case eALayer_Action_Login: {
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_contactsAccount = std::to_string(Int32Of(wParam));
                m_contactsPassword = m_authPassword;
            }
            progress(L"正在登录      ", L"eALayer_Action_Login");
            break;
        }
        case eALayer_Action_PullLastOrg: {
            LONGLONG last = LONGLONG(uint32_t(Int32Of(wParam)));
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_lastOrg = last;
            }
            ActivateCurrentOrg();
            if (session) {
                CComBSTR s(L"正在登录.     ");
                VARIANT v = StringVariant(s);
                FireSessionNotify(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
                RouteBusMessage(eVLSV_MODEL_SERVIVCEM, eVLSV_MODEL_MAINAPP, eVLMSG_MESSAGE_INTER_PULL_LASTORG, nullptr,
                    ULONG(last));
            }
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess eALayer_Action_PullLastOrg %d", int(last));
            break;
        }
        case eALayer_Action_PullSeatPhoneList:
            progress(L"正在登录..    ", L"eALayer_Action_PullSeatPhoneList");
            break;
        case eALayer_Action_PullOutPhoneList:
            progress(L"正在登录...   ", L"eALayer_Action_PullOutPhoneList");
            break;
        case eALayer_Action_PullXrcAccountList:
            progress(L"正在登录....  ", L"eALayer_Action_PullXrcAccountList");
            break;
        case eALayer_Action_PullXrcIPAddrList:
            if (session) {
                progress(L"正在登录..... ", L"eALayer_Action_PullXrcIPAddrList");
                StartConnectXRCTask();
            }
            break;
        case eALayer_Action_InitFinished:
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess eALayer_Action_InitFinished");
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_RUNNING;
            }
            Connect(Component::Contacts);
            break;
        default:
            break;
        }
        return;
    }
    if (type == eALayer_Event_LogoutProcess && detail && session) {
        FireSessionState(1, detail->uErrorCode, lParam, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LogoutProcess ErrorCode:%d", int(detail->uErrorCode));
        return;
    }
    if (type == eALayer_Event_UpdatePermission && session) {
        if (wParam) {
            LONG value = Int32Of(wParam) & 0xFFFF;
            FireSessionState(5, value, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_UpdatePermission pWParam->uiVal %d", int(value));
        } else {
            FireSessionState(5, 0, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_UpdatePermission 0");
        }
    }
}

HRESULT ServiceCore::ProcessAuthServerMsg(LONG type, VARIANT*, VARIANT* lParam)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerMsg");
    void* record = vl::com::ByRefAddress(lParam);
    if (!record)
        return S_OK;
    if (type == eALayer_Message_UPInternetMS) {
        // The sender is looked up in the contacts application without the core's lock held.
        ProcessUpInternetMessage(*static_cast<tagVLALayerUPInternetMessage*>(record));
        return S_OK;
    }
    switch (type) {
    case eALayer_Message_SMState: {
        auto* m = static_cast<tagVLALayerSMStateMessage*>(record);
        CComBSTR id(m->pstrSMessageId), report(m->pstrReport), to(m->pstrToMobile);
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnShortMessageReport(id, BYTE(m->nState), report, to); });
        });
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_SMState MsID:%s State:%d", m->pstrSMessageId ? m->pstrSMessageId : L"",
            int(m->nState));
        break;
    }
    case eALayer_Message_SMTmpState: {
        auto* m = static_cast<tagVLALayerSMTmpStateMessage*>(record);
        CComBSTR id(m->pstrSMessageId), to(m->pstrToMobile);
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnShortMessageTmpReport(id, BYTE(m->nState), to); });
        });
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_SMTmpState MsID:%s State:%d",
            m->pstrSMessageId ? m->pstrSMessageId : L"", int(m->nState));
        break;
    }
    case eALayer_Message_UPSMS: {
        auto* m = static_cast<tagVLALayerUPSMMessage*>(record);
        tagVLMSG_SHORT_MSG msg {m->llMKeyId, m->llOrgId, m->llBillOrgId, m->pstrSendUser, m->pstrSendTime,
            m->pstrMsgContent};
        std::wstring content = m->pstrMsgContent ? m->pstrMsgContent : L"";
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPSMS BillOrg:%I64d KeyID:%I64d OrgID:%I64d SendUser:%s "
                     L"SendTime:%s Send:Content:%s",
            m->llBillOrgId, m->llMKeyId, m->llOrgId, m->pstrSendUser ? m->pstrSendUser : L"",
            m->pstrSendTime ? m->pstrSendTime : L"", content.substr(0, 20).c_str());
        VARIANT v = vl::com::ByRefVariant(&msg);
        // A listener answers a failure when it could not store the message: that failure goes
        // back to the layer, which then leaves the push unacknowledged. With no listener at
        // all nobody kept it either, and the server is left to send it again.
        HRESULT kept = S_OK;
        bool heard = false;
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
                heard = true;
                HRESULT hr = e->OnMessage(eVLMSG_MESSAGE_SHORT, &v);
                if (FAILED(hr) && SUCCEEDED(kept))
                    kept = hr;
            });
        });
        if (!heard) {
            m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPSMS KeyID:%I64d no listener, not acknowledged",
                m->llMKeyId);
            return E_FAIL;
        }
        if (FAILED(kept))
            m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPSMS KeyID:%I64d not stored (0x%08X), not acknowledged",
                m->llMKeyId, unsigned(kept));
        return kept;
    }
    case eALayer_Message_QDNewTask: {
        auto* m = static_cast<tagVLALayerQDNewTask*>(record);
        tagVLQD_NEW_TASK task {m->llOrgId, m->llUserId};
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_QDNewTask llOrgId:%I64d llUserId:%I64d", m->llOrgId,
            m->llUserId);
        VARIANT v = vl::com::ByRefVariant(&task);
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_QD_NEW_TASK, &v); });
        });
        break;
    }
    case eALayer_Message_IVRSwitchSeatPhone: {
        auto* m = static_cast<tagVLALayerIVRSwitchSeatPhoneMessage*>(record);
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_IVRSwitchSeatPhone llMainKeyId:%I64d llOrgId:%I64d ",
            m->llMainKeyId, m->llOrgId);
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            if (m->llOrgId != m_lastOrg)
                break;
        }
        Deliver<CVLAccountService>([&](CVLAccountService* s) {
            s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
                e->OnAccountNotifyEvent(eVLAC_NOTIFY_IVR_LISTEN_PHONE_SWITCH, 0, lParam);
            });
        });
        break;
    }
    case eALayer_Message_OrgMemberPhoneChanged: {
        auto* m = static_cast<tagVLALayerIMPhoneOPMessage*>(record);
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_PHONE_MSG, lParam); });
        });
        if (m->bListenPhoneFlag)
            m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgMemberPhoneChanged Change ListenPhone!");
        if (m->bDisplayPhoneFlag)
            m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgMemberPhoneChanged Change DisplayPhone! ");
        Deliver<CVLAccountService>([&](CVLAccountService* s) {
            s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
                if (m->bListenPhoneFlag)
                    e->OnAccountNotifyEvent(eVLAC_NOTIFY_ADMIN_LISTEN_PHONE_CHANGE, 0, nullptr);
                if (m->bDisplayPhoneFlag)
                    e->OnAccountNotifyEvent(eVLAC_NOTIFY_ADMIN_DISPLAY_PHONE_CHANGE, 0, nullptr);
            });
        });
        break;
    }
    case eALayer_Message_OrgNotic:
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgNotic ");
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_ORG_MSG, lParam); });
        });
        break;
    case eALayer_Message_OperSynMsg: {
        auto* m = static_cast<tagVLALayerOperSynMsg*>(record);
        if (m->llOrgId < 0)
            break;
        CComPtr<IQPServer> engine;
        if (m->nMessageType == 1) {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            engine = m_engine;
            if (engine)
                m_pendingIdentity = m->llOrgId;
        }
        if (engine) {
            LONG used = 0;
            INT busy = 0;
            engine->IsLineUsed(&used, &busy);
            if (busy || used > 0) {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                if (!m_identityRunning && !m_stopping) {
                    if (m_identityThread.joinable())
                        m_identityThread.join();
                    m_identityRunning = true;
                    m_identityThread = std::thread([this] { IdentitySwitchLoop(); });
                }
            } else {
                CComPtr<IVLAuthUtility> utility;
                utility.p = GetUtility();
                if (utility)
                    utility->SwtichIdentify(m->llOrgId, 0);
            }
        }
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
                e->OnOperSynMsgPush(m->nMessageType, m->llOrgId, m->bResend);
            });
        });
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OperSynMsg type:%d org:%I64d resend:%d",
            int(m->nMessageType), m->llOrgId, int(m->bResend));
        break;
    }
    default:
        break;
    }
    return S_OK;
}

void ServiceCore::ProcessAuthServerOperResponse(LONG type, VARIANT* wParam, VARIANT* lParam)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerOperResponse");
    auto* request = static_cast<tagVLALayerRequestResultDetail*>(vl::com::ByRefAddress(wParam));
    if (!request)
        return;
    if ((type == eALayer_Action_SendSM || type == 33) && request->eAction == type) {
        auto* answer = static_cast<tagVLALayerSMSResponse*>(vl::com::ByRefAddress(lParam));
        if (!answer)
            return;
        CComBSTR id(answer->pstrMsId), illegal(answer->pstrIllegalStr);
        CComBSTR sent(request->uErrorCode == 0 ? answer->pstrSendTime : nullptr);
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
                if (type == eALayer_Action_SendSM)
                    e->OnShortMessageStatus(id, ULONG(answer->nRetCode), sent, illegal, request->uCookies);
                else
                    e->OnGroupShortMessageStatus(id, ULONG(answer->nRetCode), sent, illegal, request->uCookies);
            });
        });
        std::wstring illegalText = answer->pstrIllegalStr ? answer->pstrIllegalStr : L"";
        m_log->Write(type == eALayer_Action_SendSM
                ? L"ProcessAuthServerOperResponse: eALayer_Action_SendSM MsID:%s SendTime:%s Illega:%s RetCode:%d"
                : L"ProcessAuthServerOperResponse: eALayer_Action_SendGSM TakingID:%s SendTime:%s Illega:%s RetCode:%d",
            answer->pstrMsId ? answer->pstrMsId : L"", answer->pstrSendTime ? answer->pstrSendTime : L"",
            illegalText.substr(0, 20).c_str(), int(answer->nRetCode));
        return;
    }
    if (type == eALayer_Action_PullMaxcalldur) {
        auto* answer = static_cast<tagVLALayerPullMaxCallDurResponse*>(vl::com::ByRefAddress(lParam));
        if (!answer)
            return;
        m_log->Write(L"ProcessAuthServerOperResponse:eALayer_Action_PullMaxcalldur nRetCode:%d llMaxCallDur:%I64d "
                     L"llBalance:%I64d llAdditionalBalance:%I64d llPrice:%I64d bIsLimit:%d  llConsumeLimit:%I64d  "
                     L"llConsumeed:%I64d  llOrgId:%I64d",
            int(answer->nRetCode), answer->llMaxCallDur, answer->llBalance, answer->llAdditionalBalance,
            answer->llPrice, int(answer->bIsLimit), answer->llConsumeLimit, answer->llConsumeed, answer->llOrgId);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = LONG(answer->llMaxCallDur);
        Deliver<CVLTelephoneService>([&](CVLTelephoneService* s) {
            s->m_cpEvents.Fire([&](_IVLTelephoneServiceEvents* e) {
                e->OnQueryMaxCallDur(answer->nRetCode, &v, request->uCookies);
            });
        });
        return;
    }
    if (type == eALayer_Action_PullOrgBalanceEtc) {
        auto* answer = static_cast<tagVLALayerPullBalanceEtcResponse*>(vl::com::ByRefAddress(lParam));
        if (answer)
            m_log->Write(L"ProcessAuthServerOperResponse: eALayer_Action_PullOrgBalanceEtc type:%d nRetCode:%d "
                         L"llBalance:%I64d llAdditionalBalance:%I64d llPrice:%I64d bIsLimit:0x%02x "
                         L"llConsumeLimit:%I64d llConsumeed:%I64d llOrgId:%I64d",
                int(answer->nServiceType), int(answer->nRetCode), answer->llBalance, answer->llAdditionalBalance,
                answer->llPrice, unsigned(answer->bIsLimit), answer->llConsumeLimit, answer->llConsumeed,
                answer->llOrgId);
        if (answer && answer->nServiceType == 1) {
            Deliver<CVLMsgService>([&](CVLMsgService* s) {
                s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
                    e->OnQueryShortMessageMoney(answer->nRetCode, lParam, request->uCookies);
                });
            });
            return;
        }
        if (answer && answer->nServiceType == 2) {
            Deliver<CVLTelephoneService>([&](CVLTelephoneService* s) {
                s->m_cpEvents.Fire([&](_IVLTelephoneServiceEvents* e) {
                    e->OnQueryPhoneMoney(answer->nRetCode, lParam, request->uCookies);
                });
            });
            return;
        }
    }
    // Answers that are account actions.
    // The log line of each answer; a "%d" takes the answered action, or the request's error
    // for the identity switch. The balance answer logged its own line above.
    static const struct {
        LONG layer;
        ULONG account;
        const wchar_t* log;
    } kActions[] = {
        {10, 13, L"ProcessAuthServerOperResponse: eALayer_Action_PullOrgBalance"},
        {14, 1, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateLADetail"},
        {15, 3, L"ProcessAuthServerOperResponse: eALayer_Action_ModifyPassword"},
        {16, 4, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateDefaultAreaCode"},
        {17, 6, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {21, 5, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {23, 7, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {27, 8, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {18, 9, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateSMSRecvType"},
        {19, 10, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateSMSRecvMobile"},
        {20, 2, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateLADetailAndConfigure"},
        {22, 11, L"ProcessAuthServerOperResponse: Operate OutPhone %d"},
        {28, 12, L"ProcessAuthServerOperResponse: Operate OutPhone %d"},
        {24, 13, nullptr},
        {25, 14, L"ProcessAuthServerOperResponse: eALayer_Action_PullConsumeLimited"},
        {32, 0, L"ProcessAuthServerOperResponse: eALayer_Action_SwitchIndentify:%d"},
    };
    for (const auto& a : kActions) {
        if (a.layer != type)
            continue;
        if (a.log)
            m_log->Write(a.log, type == 32 ? int(request->uErrorCode) : int(type));
        bool ok = request->uErrorCode == 0;
        if (ok && (type == 17 || type == 21 || type == 23 || type == 27))
            SwitchEngineSeatPhone(); // the engine answers on the new seat phone
        if (ok && (type == 22 || type == 28 || type == 32)) {
            if (type == 32)
                ActivateCurrentOrg();
            StartConnectXRCTask();
        }
        VARIANT_BOOL success = ok ? VARIANT_TRUE : VARIANT_FALSE;
        Deliver<CVLAccountService>([&](CVLAccountService* s) {
            s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
                e->OnAccountOperatResponse(a.account, success, lParam, request->uCookies);
            });
        });
        return;
    }
}


void ServiceCore::ProcessUpInternetMessage(const tagVLALayerUPInternetMessage& m)
{
    tagVLMSG_SHORT_MSG msg {0, m.llOrgId, m.llBillOrgId, nullptr, nullptr, m.pstrMsgContent};
    std::wstring sender;
    bool found = false;
    CComPtr<IContactApp> contacts;
    contacts.p = GetContactApp();
    if (contacts) {
        CComPtr<IContact> contact;
        contacts->FindContactByMapID(LONG(m.llOrgId), LONG(m.fromUserId), &contact);
        if (!contact)
            return; // a sender unknown to the address book: the message is dropped
        if (msg.llOrgId <= 0) {
            LONG org = 0;
            contact->get_OrgServerID(&org);
            msg.llOrgId = org;
        }
        _structVLLM_CONTACTINFO info {};
        contact->GetContactContent(&info);
        if (auto* phones = info.pPhoneArray) {
            for (INT i = 0; phones->pPhone && i < phones->nPhoneCount; ++i) {
                if (phones->pPhone[i].Type == 0) {
                    found = phones->pPhone[i].PhoneNumber != nullptr;
                    sender = found ? phones->pPhone[i].PhoneNumber : L"";
                    break;
                }
            }
        }
        FreeContactContent(info);
    }
    if (!found)
        sender = m.pstrReceiveMoblieNo ? m.pstrReceiveMoblieNo : L"";
    msg.pstrSendUser = sender.data();
    std::wstring content = m.pstrMsgContent ? m.pstrMsgContent : L"";
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPInternetMS BillOrg:%I64d KeyID:%I64d OrgID:%I64d "
                 L"SendUser:%s SendTime:%s Send:Content:%s",
        msg.llBillOrgId, msg.llMKeyId, msg.llOrgId, sender.c_str(), L"", content.substr(0, 20).c_str());
    VARIANT v = vl::com::ByRefVariant(&msg);
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_SHORT, &v); });
    });
}

} // namespace vlsm
