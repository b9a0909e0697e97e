// CSCallInDlg: the screen-pop of one incoming call. It rings, shows who calls and which of the
// user's phones will ring, stacks with the other pop-ups at the top right, offers answer only
// on the lead window, and hands the call to the talking window once the answering phone talks.
#pragma once

#include "ActionList.h"
#include "SCallBaseDlg.h"
#include "ShadowWnd.h"

#include "ButtonSEx.h"
#include "ImageButtons.h"
#include "ToolTipWnd.h"

#include <functional>
#include <memory>
#include <string>

namespace qpui {

class CSCallInDlg : public CSCallBaseDlg {
public:
    enum { IDC_ANSWER = 351, IDC_REFUSE = 352, IDC_THIRD = 353, IDC_QUICKDIAL = 206 };
    static constexpr UINT_PTR kTickTimer = 1000;
    static constexpr UINT_PTR kFlashTimer = 2000;
    static constexpr UINT_PTR kLayoutTimer = 0x5555;
    static constexpr UINT_PTR kMergeTimer = 0x9999;

    // Takes both records over (either may be null).
    CSCallInDlg(LONG session, PHONE_INFO* selfPhone, CALL_PARTY_INFO* caller, CWnd* parent = nullptr);
    ~CSCallInDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void CloseNow() override;
    void LinkLost() override;
    bool Lingering() const override { return m_bLinkLost; }

    // The ring file of an incoming call: the database's call-sound setting, when both its
    // switches are on and it names a file; empty otherwise. Replaceable for tests.
    static std::function<std::wstring()> s_ringSetting;
    static std::wstring DatabaseRingFile();

    // What the window shows, for the roads and tests.
    bool IsRinging() const { return m_bRinging; }
    BOOL AnswerEnabled() const;
    std::wstring CallerLine() const;
    const std::wstring& FinalText() const { return m_strFinal; }
    BOOL IsActive() const { return m_bActive; }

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
    void OnShowWindow(BOOL show, UINT status);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnDestroy();
    void OnSysCommand(UINT id, LPARAM lParam);
    LRESULT OnMerge(WPARAM, LPARAM);
    LRESULT OnRaise(WPARAM, LPARAM);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Answer();
    void HangUpCall();
    void StopRing();
    void EnableButtons(BOOL enable);
    void HandOver();
    void Layout();
    void Cleanup();

    plexon::CButtonEx m_btnAnswer, m_btnRefuse;
    plexon::CButtonSEx m_btnThird, m_btnQuickDial;
    CImageList m_ilStatus;
    int m_nIcon = 0;
    BOOL m_bActive = TRUE;
    BOOL m_bHandedOver = FALSE;
    bool m_bCursorIn = false;
    bool m_bShown = true;
    BOOL m_bHungUp = FALSE;
    BOOL m_bAnswerEnabled = FALSE;
    CFont m_font, m_fontBold;
    CActionTimeoutList m_actions;
    CToolTipWnd m_tip;
    BYTE m_bQdShown = 0;
    bool m_bRinging = false;
    bool m_bLinkLost = false;
    bool m_bClosed = false;
    std::wstring m_strFinal; // the link's end, shown while the window lingers
};

} // namespace qpui
