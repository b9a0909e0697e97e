// The settings window's own pages (the sound page and the two card pages have headers of
// their own): basic settings, number capture, hot keys, area code, password, message
// receiving, the not-a-member panel and the basic information page. Each page only
// collects; the settings window checks, sends and applies them (SetupDlg.h).
#pragma once

#include "SetupPageBase.h"
#include "SetupResource.h"

#include "AMLinkManTabCtrl.h"
#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "ComboBoxExx.h"
#include "EditEx.h"
#include "HotKeyCtrlEx.h"
#include "StaticEx.h"
#include "XListCtrlEx2.h"

#include "VLAuthUtilityLayer_i.h"
#include "VLServiceM_i.h"
#include "kxhelp/PhoneHelper.h"

#include <memory>
#include <string>
#include <vector>

namespace shell {

// ---- basic settings (index 4) ------------------------------------------------------------------

class CSetupBasePage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_BASE };
    explicit CSetupBasePage(CWnd* parent = nullptr);
    ~CSetupBasePage() override;

    BOOL OnInitDialog() override;
    void InitControls();
    // Start with the system and, when the credentials allow it, the automatic login.
    void ApplySettings();
    BOOL PreTranslateMessage(MSG* msg) override;

    CCheckBoxEx& AutoRunBox() { return m_chkAutoRun; }
    CCheckBoxEx& AutoLoginBox() { return m_chkAutoLogin; }

protected:
    void OnCheckClicked();
    DECLARE_MESSAGE_MAP()

private:
    static bool CredentialsKept();
    CCheckBoxEx m_chkAutoRun;
    CCheckBoxEx m_chkAutoLogin;
};

// ---- number capture (index 5) ------------------------------------------------------------------

// Sets a system hot-key field: HKM_SETHOTKEY with (modifiers << 8) | key, low bytes each.
void SetHotKeyValue(CHotKeyCtrl& field, WORD key, WORD modifiers);

class CSetupCapturePhoneNumberPage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_CAPTURE };
    explicit CSetupCapturePhoneNumberPage(CWnd* parent = nullptr);
    ~CSetupCapturePhoneNumberPage() override;

    BOOL OnInitDialog() override;
    void InitControls();
    // Stores the mode and the capture hot key; returns 0x8 (mode changed) | 0x10 (hot key
    // changed).
    UINT ApplySettings();

    CRadioBtnEx& Radio(UINT id);
    CHotKeyCtrlEx& HotKeyField() { return m_hotKey; }

protected:
    void OnCaptureOff();
    void OnCaptureOn();
    void OnSubModeClicked(UINT id);
    void OnHotKeyChange();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    CRadioBtnEx m_rdoOff;
    CRadioBtnEx m_rdoOn;
    CRadioBtnEx m_rdoMode0;
    CRadioBtnEx m_rdoMode2;
    CRadioBtnEx m_rdoMode3;
    CHotKeyCtrlEx m_hotKey;
    bool m_bFieldBusy = false;
};

// ---- hot keys (index 7) ------------------------------------------------------------------------

struct tagHotKeyName {
    const wchar_t* pszName;
    WORD wVirtualKey;
};
// The named keys, looked up in order; ended by {L"", 0}.
extern const tagHotKeyName g_HotKeyNameTable[];

// The name of a key: the table's, then "0"-"9" and "A"-"Z", then "Num 0"-"Num 9" and
// "Num *" for the keypad; empty for any other key.
std::wstring GetHotKeyName(WORD key);
// The cell text of a message hot key: its modifiers (RegisterHotKey bits: 2 "Ctrl", 1 "Alt",
// 4 "Shift", 8 "WIN") joined by "+", then "+" and the key's name.
std::wstring FormatHotKeyText(WORD modifiers, const std::wstring& keyName);

class CSetupHotKeyPage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_HOTKEY };
    explicit CSetupHotKeyPage(CWnd* parent = nullptr);
    ~CSetupHotKeyPage() override;

    BOOL OnInitDialog() override;
    void InitControls();
    // Shows (and keeps) a hot key; a key without a name becomes "." (190).
    void ShowHotKey(WORD key, WORD modifiers);
    BOOL PreTranslateMessage(MSG* msg) override;

    WORD m_wHotKeyVk = 190;
    WORD m_wHotKeyMods = 3;
    LONG m_bCapturing = 0;

    CXListCtrlEx2& List() { return m_list; }
    std::wstring CellText();

protected:
    void OnRestoreDefault();
    LRESULT OnListEditNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CButtonEx m_btnRestore;
    CXListCtrlEx2 m_list;
};

// ---- area code (index 8) -----------------------------------------------------------------------

class CSetupLocalDistrictNumberPage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_AREACODE };
    explicit CSetupLocalDistrictNumberPage(CWnd* parent = nullptr);
    ~CSetupLocalDistrictNumberPage() override;

    BOOL OnInitDialog() override;
    void InitControls();
    // True when the area table knows the code for country 86; otherwise the page has shown
    // why.
    bool ValidateInput();
    std::wstring GetAreaCode();
    CEditEx& Field() { return m_edtArea; }

protected:
    void OnAreaCodeChange();
    DECLARE_MESSAGE_MAP()

private:
    CEditEx m_edtArea;
    bool m_bReady = false;
};

// ---- password (index 3) ------------------------------------------------------------------------

class CSetupModifyPassWordPage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_PASSWORD };
    static constexpr int kMinLength = 6;
    static constexpr int kMaxLength = 32;
    explicit CSetupModifyPassWordPage(CWnd* parent = nullptr);
    ~CSetupModifyPassWordPage() override;

    BOOL OnInitDialog() override;
    void InitControls();
    // True when the three fields form a valid change; otherwise the page has shown why and
    // emptied the fields.
    bool ValidateInput();
    // Empties the three fields without telling the owner and clears the pending flag.
    void ClearFields();
    void NotifyOwner(WPARAM wParam = 0) override;

    std::wstring GetOldPassword() { return Text(m_edtOld); }
    std::wstring GetNewPassword() { return Text(m_edtNew); }
    std::wstring GetConfirmation() { return Text(m_edtConfirm); }
    CEditEx& Field(UINT id);

protected:
    void OnFieldChange();
    DECLARE_MESSAGE_MAP()

private:
    static std::wstring Text(CEditEx& field);
    bool Refuse(const std::wstring& message);
    CEditEx m_edtOld;
    CEditEx m_edtNew;
    CEditEx m_edtConfirm;
    LONG m_bNotify = 1;
};

// ---- message receiving (index 9) ---------------------------------------------------------------

// One organisation of the message receiving page; one entry per tab, in tab order.
struct tagSMRecvOrgEntry {
    int nTabIndex = 0;
    LONGLONG llOrgId = 0;
    std::vector<std::unique_ptr<tagPhoneInfoNode>> phones;
    LONGLONG llReceiverKey = -1;
    LONGLONG llOrigReceiverKey = -1;
    int nStrategy = eALayer_UPSMRecvType_RecvbyMobileOnCientOffLine;
    int nOrigStrategy = eALayer_UPSMRecvType_RecvbyMobileOnCientOffLine;
    // The organisation's seat phones could not be read: the entry keeps the tab's place and
    // takes part only when the user changes its strategy.
    bool bPhonesUnread = false;
};

class CSetupLAMessageSetup : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_MESSAGE };
    explicit CSetupLAMessageSetup(CWnd* parent = nullptr);
    ~CSetupLAMessageSetup() override;

    BOOL OnInitDialog() override;
    // True when every organisation that does not receive on the client alone has a
    // receiving mobile; otherwise the page has shown which one has none.
    bool ValidateInput();
    // The changed organisations as the combined update's two arrays (COM task memory, the
    // caller's); both null when nothing changed.
    void BuildUpdateArrays(tagVLALayerSMTransferArray** types, tagVLALayerSMRecveMobileArray** mobiles);
    // The current choices become what the server knows.
    void CommitChanges();

    LONGLONG m_llFirstOrgId = -1;

    // Read-outs for the window and tests.
    const std::vector<std::unique_ptr<tagSMRecvOrgEntry>>& Entries() const { return m_entries; }
    int GetSelTab() const { return m_nSelTab; }
    CRadioBtnEx& Radio(UINT id);
    CComboBoxExx& Chooser() { return m_cmbMobile; }
    CAMLinkManTabCtrl& Tabs() { return m_tabs; }

protected:
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnTabSelChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboSelChanged(WPARAM wParam, LPARAM lParam);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();
    void LoadOrganizations();
    void AddOrgEntry(const tagVLALayerOrgDetail& org, int strategy);
    void LoadCurrentMobiles();
    void FillMobileChooser(const std::vector<std::unique_ptr<tagPhoneInfoNode>>& phones, bool disable);
    void StoreShownChoices(tagSMRecvOrgEntry* entry);
    void ShowEntry(int tab);
    void OnStrategyClicked(UINT id);
    void OnChooserChange();
    tagSMRecvOrgEntry* EntryAt(int tab);
    static LONGLONG FindReceiverKey(const tagSMRecvOrgEntry& entry);
    static UINT RadioOf(int strategy);

    CRadioBtnEx m_rdoOffline;
    CRadioBtnEx m_rdoClient;
    CRadioBtnEx m_rdoMobile;
    CRadioBtnEx m_rdoBoth;
    CComboBoxExx m_cmbMobile;
    CAMLinkManTabCtrl m_tabs;
    std::vector<std::unique_ptr<tagSMRecvOrgEntry>> m_entries;
    int m_nSelTab = 0;
    tagSMRecvOrgEntry* m_pCurEntry = nullptr;
    LONGLONG m_llCurOrgId = 0;
};

// ---- not-a-member panel (index 2, accounts of at most one organisation) -------------------------

class CUnJoinOrganization : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_UNJOIN };
    explicit CUnJoinOrganization(CWnd* parent = nullptr);
    ~CUnJoinOrganization() override;

    BOOL OnInitDialog() override;
    void InitControls();
    // Opens the portal's organisation registration page, signed in, in the default browser.
    void OnCreateOrganization();
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    CStaticEx m_stcProcess;
    CStaticEx m_stcLines[4];
    CButton m_btnCreate;
    CBitmap m_bmpCreate;
};

// ---- basic information (index 0) ---------------------------------------------------------------

struct tagWebApiRequest;

class CSetupLABaseInfoPage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_BASEINFO };
    explicit CSetupLABaseInfoPage(CWnd* parent = nullptr);
    ~CSetupLABaseInfoPage() override;

    BOOL OnInitDialog() override;
    void FillAccountInfo(const tagVLAC_ACCOUNT_SIMPLE_INFO* info);
    BOOL PreTranslateMessage(MSG* msg) override;

    // How the activation request is started (PostWebApiRequest; tests put a failing start in
    // its place). 0: not started, the request is still the caller's.
    static int (*s_pfnPostRequest)(tagWebApiRequest* request);

    LONG m_bEmailActivated = 0;
    UINT GetHeadBitmapId() const { return m_nHeadId; }
    CStaticEx& ActivateLink() { return m_stcActivate; }

    void OnChangeMobile();
    void OnModifyEmail();
    void OnActivateEmail();

protected:
    LRESULT OnWebApiResult(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void SetHead(UINT id);
    CStatic m_picHead;
    CBitmap m_bmpHead;
    UINT m_nHeadId = IDB_INFO_HEAD_DEFAULT;
    CStaticEx m_stcLabels[4];
    CEditEx m_edtAccount;
    CEditEx m_edtName;
    CEditEx m_edtMobile;
    CEditEx m_edtEmail;
    CStaticEx m_stcChangeMobile;
    CStaticEx m_stcModifyEmail;
    CStaticEx m_stcActivate;
};

} // namespace shell
