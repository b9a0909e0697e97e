// CSCallOutDlg: the window of one outgoing (two-leg callback) call. It first asks the telephone
// service whether and how long the user may call and stays hidden until the answer; then it
// dials through the server, follows both legs through the engine's events and hands the call
// to the talking window once both talk.
#pragma once

#include "ActionList.h"
#include "NodeManage.h"
#include "SCallBaseDlg.h"
#include "ServiceSink.h"
#include "ShadowWnd.h"

#include "ButtonSEx.h"

#include <memory>
#include <string>

namespace qpui {

// The window shows its drop shadow (wParam 0, lParam 0).
constexpr UINT WM_SCALL_SHOW_SHADOW = 0x1400;

class CSCallOutDlg : public CSCallBaseDlg {
public:
    enum { IDC_REDIAL = 203, IDC_HANGUP = 204, IDC_QUICKDIAL = 206 };
    static constexpr UINT_PTR kStatusTimer = 1000;

    // Takes both records over (either may be null).
    CSCallOutDlg(PHONE_INFO* selfPhone, CALL_PARTY_INFO* party, CWnd* parent = nullptr);
    ~CSCallOutDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void CloseNow() override;
    void LinkLost() override;
    bool Lingering() const override { return m_bLinkLost; }

    // The charging texts' status and what the window shows, for the roads and tests.
    int GetStatus() const { return m_nStatus; }
    const std::wstring& GetBaseText() const { return m_strBase; }
    const std::wstring& GetShownText() const { return m_strShown; }
    BOOL IsHiddenUntilAnswer() const { return m_bHidden; }
    BOOL IsActive() const { return m_bActive; }
    plexon::CButtonSEx& RedialButton() { return m_btnRedial; }
    plexon::CButtonSEx& HangUpButton() { return m_btnHangUp; }
    CSTalkingLmNodeManage& Nodes() { return m_nodes; }

protected:
    void OnCloseBtnClicked() override;
    void OnPinBtnClicked() override;
    void OnActionReturn(long session, long result, short res, long reserved) override;
    void OnStateEvent(long session, short state, long eventType, long seatHook, VARIANT* callRes) override;
    void OnOtherEvent(long event, long value, VARIANT* detail) override;
    void OnMainEvent(long session, long msgType, VARIANT* msg) override;
    void FillWindowState(tagSCallWindowState& state) const override;

    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnWindowPosChanging(WINDOWPOS* pos);
    void OnShowWindow(BOOL show, UINT status);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnDestroy();
    void OnRedial();
    void OnHangUp();
    LRESULT OnShowShadow(WPARAM, LPARAM);
    LRESULT OnRaise(WPARAM, LPARAM);
    LRESULT OnMaxCallDur(WPARAM, LPARAM);
    LRESULT OnChargeNotice(WPARAM, LPARAM);
    LRESULT OnMerge(WPARAM, LPARAM);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void SetStatus(int code, const std::wstring& text = {}, bool showNow = true);
    void ButtonsByStatus();
    void EnableCallButtons();
    void Release(bool shadow);
    void ChargeCheck();
    void Dial();
    void HangUpCall();
    void HandOver();
    void EndOfCall(const char* keyword);
    void Layout();
    void Cleanup();

    CBitmap m_bmpSmall;
    CFont m_font, m_fontBold, m_fontBig;
    BOOL m_bActive = TRUE;
    std::wstring m_strSelfPhone;
    CActionTimeoutList m_actions;
    CSTalkingLmNodeManage m_nodes;
    CComPtr<IVLTelephoneService> m_pTelService;
    CVLQPServiceEventHandler m_telSink;
    int m_nStatus = 0;
    int m_nPartyClass = 0;
    std::wstring m_strShown, m_strBase;
    int m_nDots = 0;
    bool m_bCursorIn = false;
    bool m_bShown = false;
    CImageList m_ilStatus;
    int m_nIcon = 0;
    BOOL m_bHidden = TRUE;
    BYTE m_bQdShown = 0;
    BYTE m_bHandedOver = 0;
    plexon::CButtonSEx m_btnRedial, m_btnHangUp, m_btnQuickDial;
    LONGLONG m_llOrgId = 0;
    bool m_bLinkLost = false;
    bool m_bClosed = false;
};

} // namespace qpui
