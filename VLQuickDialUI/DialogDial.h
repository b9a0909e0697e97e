// CDialogDial: the dial page. It works through the numbers of one task and one number status
// (the page status: 0 new numbers, 5 interested, 7 not convenient, 1 switched off, 2 busy,
// 3 not answered), one at a time: shows the customer, places the call through the dial flow,
// follows its state and duration, takes a result and a description, submits them through
// the task data and moves on. The task page hosts the page of status 0, the follow-up page
// one page per other status.
//
// Call states: 0 no number, 1 ready, 2 calling, 3 talking, 4 ended. After a call, Start,
// Redial and Next wait five seconds. A submission that fails or gets no answer in 30 seconds
// keeps the number and its record and offers Save again; the page never submits by itself.
// Each submission answers for its own number: one still out when Next moved on changes
// nothing of the number shown, and when it fails its result is kept and goes again with the
// page's next submission.
#pragma once

#include "QuickDialMsg.h"
#include "QuickDialRecords.h"
#include "WebLink_i.h"

#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "ComboBoxExx.h"
#include "EditEx.h"
#include "ListCtrlEx.h"
#include "StaticEx.h"

#include "mfc/afx.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace vlqd {

class CDialogDial : public CDialog {
public:
    explicit CDialogDial(CWnd* pParent = nullptr);
    ~CDialogDial() override;

    // Creates the page from its template as a child of `pParent`.
    BOOL Create(CWnd* pParent);
    using CDialog::Create;

    // Binds the page to a task and a status and loads the first number; the same task again
    // keeps the number, state and description.
    void SetTaskId(int taskid, int status, int showFull);
    // Loads that number of the task, unless a call runs.
    void SetPhoneid(int phoneid);
    // Submits the result of an ended, unsaved call: true when nothing was pending or the
    // submission started, false when no result is chosen (the user was told).
    bool SaveDialResult();
    // Clears auto next and loads the next number (the page became visible).
    void RefreshClientData();

    // ---- what the page shows and holds (its owners and tests read it) ----
    // The dial flow's states, and the page's own before a number is shown.
    enum CallState : int {
        kNoNumber = vlqd::QD_DIAL_IDLE,
        kReady = vlqd::QD_DIAL_READY,
        kCalling = vlqd::QD_DIAL_CALLING,
        kTalking = vlqd::QD_DIAL_TALKING,
        kEnded = vlqd::QD_DIAL_ENDED,
    };
    int GetTaskId() const { return m_nTaskId; }
    int GetPageStatus() const { return m_nPageStatus; }
    int GetCallState() const { return m_nCallState; }
    bool IsSaved() const { return m_bSaved; }
    bool IsAutoNext() const { return m_bAutoNext; }
    bool IsCoolingDown() const { return m_bCoolDown; }
    const QDPhoneBrief& GetCurPhone() const { return m_curPhone; }
    int GetCallDuration() const { return m_nCallDuration; }
    // (connect status, call result) of the chosen radio; (0, 0) with none.
    std::pair<int, int> GetResultStatus() const;

    // The masked number: all but the last four characters beyond the first L - 8 become
    // "****" (an 11-digit number keeps 3 + 4).
    static std::wstring MaskNumber(const std::wstring& number);
    // "移动", "联通", "电信" for carriers 0-2, else empty.
    static std::wstring CarrierText(int channal);
    // The mark of a dialled status 1-7; empty for others.
    static std::wstring StatusMark(int status);

    // Page timers.
    static constexpr UINT_PTR kTimerCallClock = 0;
    static constexpr UINT_PTR kTimerCoolDown = 1;
    static constexpr UINT_PTR kTimerSubmit = 2;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    LRESULT OnUpdatePhoneInfo(WPARAM, LPARAM);
    LRESULT OnUpdatePhoneDialInfo(WPARAM, LPARAM);
    LRESULT OnUpdatePhoneFollowInfo(WPARAM, LPARAM);
    LRESULT OnUpdateFollowTemplate(WPARAM, LPARAM);
    LRESULT OnDialUpdateState(WPARAM, LPARAM lParam);
    LRESULT OnDialErrorMsg(WPARAM, LPARAM lParam);
    LRESULT OnSetDialedInfoResult(WPARAM, LPARAM lParam);
    LRESULT OnComboSelChanged(WPARAM, LPARAM);
    void OnComboShowList();
    void OnBnClickedButtonStartCall();
    void OnBnClickedButtonCancel();
    void OnBnClickedButtonStopCall();
    void OnBnClickedButtonSendMsg();
    void OnBnClickedButtonRestartCall();
    void OnBnClickedButtonNext();
    void OnBnClickedButtonSaveRecord();
    DECLARE_MESSAGE_MAP()

protected:
    void InitControls();
    void InitClientData();
    void InitClientDataByPhoneid(int phoneid);
    void LoadNumber(const QDPhoneBrief& phone, bool mayAutoDial);
    void ResetDialData();
    void UpdatePhoneInfo();
    void UpdateDialInfo();
    void UpdateFollowInfo();
    void UpdateFollowTemplate();
    void UpdateRadioBtn();
    void SetButtonState();
    void StartCall();
    void SetCoolDownCaptions(int countdown);
    // A result handed to the task data, kept by its number until the service accepted it.
    struct Submission {
        ST_QDCallResult record {};
        std::wstring dialedtime, description;
        int status = 0;
        bool failed = false; // to be sent again
    };
    bool Submit(Submission& submission);
    // The results of earlier numbers that failed go again.
    void ResubmitEarlier();
    void ResultFailed(ULONG phoneid);

public:
    // Controls (ids of the page's template).
    CStaticEx m_stcStatus, m_stcClient, m_stcPhone, m_stcCount, m_stcLastContact, m_stcRemark;
    CStaticEx m_stcNotConnected, m_stcConnected, m_stcDescription, m_stcRecords, m_stcSaved;
    CButtonEx m_btnStart, m_btnCancel, m_btnStop, m_btnSendMsg, m_btnRestart, m_btnNext, m_btnSave;
    std::array<CRadioBtnEx, 7> m_radios;
    CComboBoxExx m_cmbTemplate;
    CEditEx m_editDescription;
    CListCtrlEx m_listRecords;

protected:
    int m_nTaskId = -1;
    int m_nShowFull = 0;
    int m_nPageStatus = 0;
    int m_nCallState = kNoNumber;
    bool m_bSaved = false;
    QDPhoneBrief m_curPhone;
    QDDialCountData m_dialInfo;
    std::vector<QDFollowRecord> m_followRecords;
    std::vector<QDTemplateItem> m_templates;
    int m_nCallDuration = 0;
    LONGLONG m_tDialStart = 0;
    LONGLONG m_tConnect = 0;
    LONGLONG m_tEnd = 0;
    bool m_bInCall = false;
    bool m_bAutoNext = false;
    bool m_bCoolDown = false;
    int m_nCountdown = 0;
    bool m_bSmsSent = false;
    std::map<ULONG, Submission> m_submissions;
    // The number whose submission the 30-second timer watches.
    ULONG m_nTimedPhone = 0;
};

} // namespace vlqd
