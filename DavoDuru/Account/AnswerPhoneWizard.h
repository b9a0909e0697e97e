// The answer-phone wizard: adds an answer phone or changes the number of one, after the web
// API has sent a confirmation code to the number and checked the code the user typed. Three
// steps (number, code, result) in a modal dialog on a UI thread of its own, at most one
// wizard per kind; the registry below keeps them, and the exit closes what is open.
#pragma once

#include "mfc/afx.h"

#include "MessageRouter.h"
#include "ShellServices.h"

#include "ButtonBase.h"
#include "ComboBoxExx.h"
#include "EditLimitText.h"
#include "PhoneValidateStepTip.h"
#include "StaticEx.h"
#include "kxhelp/PhoneHelper.h"

#include <memory>
#include <string>

// Page 2 to the wizard: wParam 0 a code was asked for and the countdown runs, 1 it ended.
#define WM_CODECOUNTDOWN 0x610
// The registry's close-all to each open wizard: the wizard ends as cancelled.
#define WM_CLOSEVALIDATEPHONE 0x531
// Wizard thread to the requesting window: wParam (result << 16) | kind, lParam the wizard's
// tagPhoneInfoNode, which then belongs to the receiver (delete it).
#define WM_VALIDATEPHONE_DONE 0x532

namespace shell {

enum : int { eAnswerPhoneAdd = 1, eAnswerPhoneModify = 2 };

class CValidatePhoneWinThread;

class CSetCallInPhonePage1 : public CDialog {
public:
    explicit CSetCallInPhonePage1(CWnd* parent = nullptr);
    ~CSetCallInPhonePage1() override;
    BOOL Create(CWnd* parent);

    CStaticEx m_stcNumberLabel, m_stcKindLabel;
    CComboBoxExx m_cmbKind;
    CEditLimitText m_edtNumber;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnKindClicked();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

class CSetCallInPhonePage2 : public CDialog {
public:
    explicit CSetCallInPhonePage2(CWnd* parent = nullptr);
    ~CSetCallInPhonePage2() override;
    BOOL Create(CWnd* parent);

    // Ends a running countdown (the code's time is up or the request failed).
    void StopCountdown();
    int GetCountdown() const { return m_nCountdown; }

    CStaticEx m_stcAnswerLabel, m_stcCodeLabel;
    CEdit m_edtShowNumber;
    CEdit m_edtCode;
    CButtonEx m_btnGetCode;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnGetCode();
    void OnTimer(UINT_PTR id);
    LRESULT OnWebApiResult(WPARAM, LPARAM request);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    // A code can be typed only while a countdown runs, i.e. while the get-code button is off.
    void SyncCodeEdit();
    void NotifyWizard(WPARAM ended);

    int m_nCountdown = 0;
};

class CSetCallInPhonePage3 : public CDialog {
public:
    explicit CSetCallInPhonePage3(CWnd* parent = nullptr);
    ~CSetCallInPhonePage3() override;
    BOOL Create(CWnd* parent);

    CStaticEx m_stcResult1, m_stcResult2;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

class CSetCallInPhone : public CDialog, public CRouterObserver {
public:
    CSetCallInPhone(CValidatePhoneWinThread* thread, CWnd* parent = nullptr);
    ~CSetCallInPhone() override;

    void OnRouterMsg(tagRouterMessage* msg) override;

    int GetStep() const { return m_nStep; }
    int GetKind() const;
    const tagPhoneInfoNode* GetPhone() const;

    CPhoneValidateStepTip m_stepTip;
    CSetCallInPhonePage1 m_page1;
    CSetCallInPhonePage2 m_page2;
    CSetCallInPhonePage3 m_page3;
    CButtonEx m_btnPrevious, m_btnNext, m_btnCancel, m_btnFinish;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void OnSize(UINT type, int cx, int cy);
    void OnNext();
    void OnPrevious();
    void OnFinish();
    LRESULT OnCodeCountdown(WPARAM ended, LPARAM);
    LRESULT OnWebApiResult(WPARAM, LPARAM request);
    LRESULT OnCloseWizard(WPARAM, LPARAM);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void FillNumberPage();
    void CheckNumber();
    void CheckCode();
    void SaveSeatPhone();
    void FillResultPage();
    void EnableButtons();
    void GoToStep(int step);
    void Layout();
    void SetResult(int result);
    std::wstring NumberText(bool withExtension) const;

    CValidatePhoneWinThread* m_pThread = nullptr;
    int m_nStep = 0;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CBrush m_brBkgnd;
};

class CValidatePhoneWinThread : public CWinThread {
    DECLARE_DYNCREATE(CValidatePhoneWinThread)
public:
    CValidatePhoneWinThread();
    ~CValidatePhoneWinThread() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    int m_nWizardId = 0;
    int m_nResult = 1; // 0 once the phone was added or modified
    int m_nKind = eAnswerPhoneAdd;
    HWND m_hRequester = nullptr;
    std::unique_ptr<tagPhoneInfoNode> m_pPhone;
};

// The registry of open wizards. Kind 1 adds (phone null), kind 2 modifies a copy of `phone`.
// A wizard of the same kind already open is only brought forward. Returns 1.
int OpenAnswerPhoneWizard(int kind, HWND requester, const tagPhoneInfoNode* phone);
void RemoveAnswerPhoneWizard(int wizardId);
// At exit: asks every open wizard to end and empties the registry.
void CloseAllAnswerPhoneWizards();
// The open wizard of a kind and its thread; null when none (or its window is not up yet).
CSetCallInPhone* FindAnswerPhoneWizard(int kind);
size_t AnswerPhoneWizardCount();

// The shell's answer-phone wizard service over this registry.
std::shared_ptr<shell::IAnswerPhoneWizards> MakeAnswerPhoneWizards();

} // namespace shell
