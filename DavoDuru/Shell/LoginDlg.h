// The main window's login panel: the accounts used before on this computer, the account and
// password, the remember-password and automatic-login choices, the login through the client
// service layer, and the progress, failure, time-out or upgrade state drawn in its own area.
#pragma once

#include "mfc/afx.h"

#include "MessageRouter.h"
#include "VLServiceLayer.h"

#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "ComboBoxExten.h"
#include "EditEx.h"
#include "HyperLink.h"
#include "StaticEx.h"

#include "DataBase_i.h"

#include <string>
#include <vector>

namespace shell {

class CLoginDlg;

// The panel's second connection to the session's events: progress and failure texts.
class CLoginSessionSink
    : public IDispEventImpl<1, CLoginSessionSink, &DIID__IVLServiceSessionEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    explicit CLoginSessionSink(CLoginDlg* owner) : m_owner(owner) {}
    HRESULT OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src);
    BEGIN_SINK_MAP(CLoginSessionSink)
        SINK_ENTRY_EX(1, DIID__IVLServiceSessionEvents, 1, &CLoginSessionSink::OnServiceNofityEvent)
    END_SINK_MAP()

private:
    CLoginDlg* m_owner;
};

// A stored account as the panel keeps it (the database's record, copied).
struct LoginAccountRecord {
    std::wstring loginAccount, qzid, regEmail, regPhone;
    std::wstring passwordHash;
    int rememberPassword = 0;
    int autoLogin = 0;
};

enum emLoginDisplayState {
    eLoginDisplay_Input = 0,
    eLoginDisplay_LoggingIn = 1,
    eLoginDisplay_Failed = 2,
    eLoginDisplay_TimedOut = 3,
    eLoginDisplay_Upgrade = 4,
};

class CLoginDlg : public CDialog, public CRouterObserver {
public:
    explicit CLoginDlg(CWnd* parent = nullptr);
    ~CLoginDlg() override;

    BOOL Create(CWnd* parent);

    int GetDisplayState() const { return m_nDisplayState; }
    const std::wstring& GetStatusText() const { return m_strStatus; }
    bool IsPasswordTyped() const { return m_bPasswordTyped; }
    const CRect& GetTitleRect() const { return m_rcTitle; }
    const CRect& GetMessageRect() const { return m_rcMessage; }
    const std::vector<LoginAccountRecord>& StoredAccounts() const { return m_accounts; }

    // The main window's logged-in mark: once set the panel stays hidden.
    bool m_bLoggedIn = false;

    // Handlers, callable by the owner and by tests as the controls call them.
    void OnLogin();
    void OnRememberClicked();
    void OnAutoLoginClicked();
    void OnAccountSelChange();
    void OnPasswordChange();
    void OnQuit();
    void OnBack();

    void OnRouterMsg(tagRouterMessage* msg) override;
    void OnSessionNotice(const std::wstring& text);

    CStaticEx m_stcAccount, m_stcPassword;
    CComboBoxExten m_cmbAccount;
    CEditEx m_edtPassword;
    CCheckBoxEx m_chkRemember, m_chkAutoLogin;
    CButtonEx m_btnLogin, m_btnQuit, m_btnBack;
    CHyperLink m_lnkRegister, m_lnkForget;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void PostNcDestroy() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnSetFocus(CWnd* old);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    LRESULT OnSessionText(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void InitControls();
    void LoadStoredAccounts();
    void FillFromRecord(const LoginAccountRecord* record, bool setAutoLogin);
    void SetPasswordFromStore(const std::wstring& hash);
    void SetDisplayState(int state);
    // The upgrade state: the upgrade text without the back button while the update window
    // is waited for (up to `ms`), then the input form again.
    void WaitForUpgrade(UINT ms);
    void LayoutControls();
    bool CheckTexts(bool clearRemember, bool clearAuto);
    std::wstring AccountText();
    std::wstring PasswordText();

    int m_nDisplayState = eLoginDisplay_Input;
    bool m_bUpgradeWaiting = false;
    std::wstring m_strTitle = L"错误提示:";
    std::wstring m_strStatus;
    bool m_bPasswordTyped = false;
    bool m_bFillingPassword = false;
    std::vector<LoginAccountRecord> m_accounts;
    COLORREF m_crBkgnd = RGB(250, 248, 249);
    CRect m_rcTitle, m_rcMessage;
    CFont m_font;
    CBrush m_brBkgnd;
    CLoginSessionSink m_sessionSink {this};
    CComPtr<IVLServiceSession> m_pAdvisedSession;
};

} // namespace shell
