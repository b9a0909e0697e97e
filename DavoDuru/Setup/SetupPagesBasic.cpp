// The client's own settings: start and login, number capture and the message hot key.
#include "SetupPages.h"

#include "ClientConfig.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"

#include "SkinResourceManager.h"
#include "mfc/hotkeys.h"

#include <algorithm>

namespace shell {

namespace {

const wchar_t kInvalidCaptureKey[] = L"请输入“0-9”、“A-Z”、“F1-F12”之间的有效值！";

} // namespace

// ---- basic settings ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSetupBasePage, CSetupPageBase)
    ON_BN_CLICKED(IDC_BASE_AUTORUN, OnCheckClicked)
    ON_BN_CLICKED(IDC_BASE_AUTOLOGIN, OnCheckClicked)
END_MESSAGE_MAP()

CSetupBasePage::CSetupBasePage(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CSetupBasePage::~CSetupBasePage() = default;

BOOL CSetupBasePage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    InitControls();
    return TRUE;
}

// Automatic login needs an account, a password hash and the remember flag together. InitControls
// uses this to enable the box and ApplySettings to decide whether to store it.
bool CSetupBasePage::CredentialsKept()
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    return !layer->GetAccount().empty() && !layer->GetPasswordMD5().empty() && layer->GetRememberPassword();
}

void CSetupBasePage::InitControls()
{
    m_chkAutoRun.SubclassDlgItem(IDC_BASE_AUTORUN, this);
    m_chkAutoLogin.SubclassDlgItem(IDC_BASE_AUTOLOGIN, this);
    m_chkAutoRun.SetCheck(CClientConfig::Instance().m_bRunWithSystem ? BST_CHECKED : BST_UNCHECKED);
    m_chkAutoLogin.SetCheck(CVLServiceLayer::GetInstance()->GetAutoLogin() ? BST_CHECKED : BST_UNCHECKED);
    for (CCheckBoxEx* box : {&m_chkAutoRun, &m_chkAutoLogin}) {
        box->SetBkgndColor(m_crBkgnd);
        CSkinResourceManager::SkinControl(eSRT_CheckBox, box);
    }
    // The box is only disabled, not cleared, so it still shows the stored setting.
    if (!CredentialsKept())
        m_chkAutoLogin.EnableWindow(FALSE);
}

void CSetupBasePage::OnCheckClicked()
{
    MarkChanged();
}

// The credentials are tested again here because they may have changed since the page was built.
// Without them the stored automatic login setting is left alone, whatever the box shows.
void CSetupBasePage::ApplySettings()
{
    CClientConfig::Instance().m_bRunWithSystem = m_chkAutoRun.GetCheck() == BST_CHECKED;
    if (CredentialsKept())
        CVLServiceLayer::GetInstance()->SetAutoLogin(m_chkAutoLogin.GetCheck() == BST_CHECKED ? 1 : 0);
}

// Escape would otherwise cancel the dialog. VK_CANCEL is Ctrl+Break. Both the press and the
// release are swallowed.
BOOL CSetupBasePage::PreTranslateMessage(MSG* msg)
{
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && (msg->wParam == VK_CANCEL || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- number capture ------------------------------------------------------------------------------

void SetHotKeyValue(CHotKeyCtrl& field, WORD key, WORD modifiers)
{
    // HKM_SETHOTKEY expects the virtual key in the low byte and the HOTKEYF_ flags in the byte
    // above. Ctrl (0x02) with A (0x41) gives 0x0241; the masks keep a larger value from spilling
    // into the other byte.
    field.SendMessage(HKM_SETHOTKEY, WPARAM(((modifiers & 0xFF) << 8) | (key & 0xFF)), 0);
}

// The three mode buttons have no entries here: OnCommand catches their clicks and sends them to
// one handler together with the id.
BEGIN_MESSAGE_MAP(CSetupCapturePhoneNumberPage, CSetupPageBase)
    ON_BN_CLICKED(IDC_CAPTURE_OFF, OnCaptureOff)
    ON_BN_CLICKED(IDC_CAPTURE_ON, OnCaptureOn)
    ON_EN_CHANGE(IDC_CAPTURE_HOTKEY, OnHotKeyChange)
END_MESSAGE_MAP()

CSetupCapturePhoneNumberPage::CSetupCapturePhoneNumberPage(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CSetupCapturePhoneNumberPage::~CSetupCapturePhoneNumberPage() = default;

BOOL CSetupCapturePhoneNumberPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    InitControls();
    return TRUE;
}

// Every id that is not listed gives the mode 3 button, so pass only the five radio ids.
CRadioBtnEx& CSetupCapturePhoneNumberPage::Radio(UINT id)
{
    switch (id) {
    case IDC_CAPTURE_OFF: return m_rdoOff;
    case IDC_CAPTURE_ON: return m_rdoOn;
    case IDC_CAPTURE_MODE0: return m_rdoMode0;
    case IDC_CAPTURE_MODE2: return m_rdoMode2;
    default: return m_rdoMode3;
    }
}

void CSetupCapturePhoneNumberPage::InitControls()
{
    // The order matters: checks[i] in the rows below belongs to ids[i], and indexes 2 to 4 are the
    // sub modes.
    const UINT ids[] = {IDC_CAPTURE_OFF, IDC_CAPTURE_ON, IDC_CAPTURE_MODE0, IDC_CAPTURE_MODE2, IDC_CAPTURE_MODE3};
    for (UINT id : ids) {
        Radio(id).SubclassDlgItem(int(id), this);
        Radio(id).SetBkgndColor(m_crBkgnd);
        CSkinResourceManager::SkinControl(eSRT_RadioBox, &Radio(id));
    }
    // off, on, mode 0, mode 2, mode 3
    const CClientConfig& config = CClientConfig::Instance();
    struct Row {
        int mode;
        int checks[5];
    };
    // Each row is the complete picture for one stored mode. The off row also checks mode 0, so a
    // sub mode is shown as selected even while all three are disabled.
    static const Row rows[] = {
        {eCaptureMode_Screen, {0, 1, 1, 0, 0}},
        {eCaptureMode_Smart, {0, 1, 0, 1, 0}},
        {eCaptureMode_Selection, {0, 1, 0, 0, 1}},
        {eCaptureMode_Off, {1, 0, 1, 0, 0}},
    };
    // A stored mode that matches no row leaves the buttons as the template has them, and
    // ApplySettings then keeps that mode unless a button is checked.
    for (const Row& row : rows) {
        if (row.mode != config.m_nScreenCaptureMode)
            continue;
        for (int i = 0; i < 5; ++i)
            Radio(ids[i]).SetCheck(row.checks[i]);
        if (row.mode == eCaptureMode_Off)
            for (int i = 2; i < 5; ++i)
                Radio(ids[i]).EnableWindow(FALSE);
    }

    m_hotKey.SubclassDlgItem(IDC_CAPTURE_HOTKEY, this);
    // The flag marks the field as being set by code, so that OnHotKeyChange does not take a change
    // notice for the user's input.
    m_bFieldBusy = true;
    SetHotKeyValue(m_hotKey, config.m_CapturePhoneNumberHotkey.wVirtualKey,
        config.m_CapturePhoneNumberHotkey.wModifiers);
    m_bFieldBusy = false;
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_hotKey);
}

// Gives the sub modes the same state as the off row in InitControls: mode 0 checked and all three
// disabled. The earlier sub mode is not remembered.
void CSetupCapturePhoneNumberPage::OnCaptureOff()
{
    m_rdoOn.SetCheck(0);
    m_rdoMode0.SetCheck(1);
    m_rdoMode2.SetCheck(0);
    m_rdoMode3.SetCheck(0);
    for (CRadioBtnEx* sub : {&m_rdoMode0, &m_rdoMode2, &m_rdoMode3})
        sub->EnableWindow(FALSE);
    MarkChanged();
}

// Switching on starts from mode 0 each time, whichever sub mode was selected before it was
// switched off.
void CSetupCapturePhoneNumberPage::OnCaptureOn()
{
    m_rdoOff.SetCheck(0);
    m_rdoOn.SetCheck(1);
    m_rdoMode0.SetCheck(1);
    m_rdoMode2.SetCheck(0);
    m_rdoMode3.SetCheck(0);
    for (CRadioBtnEx* sub : {&m_rdoMode0, &m_rdoMode2, &m_rdoMode3})
        sub->EnableWindow(TRUE);
    MarkChanged();
}

// Choosing a sub mode implies that capture is on. The loop checks the clicked button and clears
// the other two explicitly.
void CSetupCapturePhoneNumberPage::OnSubModeClicked(UINT id)
{
    m_rdoOn.SetCheck(1);
    for (UINT sub : {UINT(IDC_CAPTURE_MODE0), UINT(IDC_CAPTURE_MODE2), UINT(IDC_CAPTURE_MODE3)})
        Radio(sub).SetCheck(sub == id ? 1 : 0);
    MarkChanged();
}

// The low word of wParam is the control id and the high word the notification. Returning TRUE ends
// the handling here; everything else goes on to the base class and the message map.
BOOL CSetupCapturePhoneNumberPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_CAPTURE_MODE0 || id == IDC_CAPTURE_MODE2 || id == IDC_CAPTURE_MODE3)) {
        OnSubModeClicked(id);
        return TRUE;
    }
    return CSetupPageBase::OnCommand(wParam, lParam);
}

// Judges the field after each change: Ctrl+C is cut back to Ctrl, an allowed key marks the page as
// changed, and any other key brings a message and empties the field.
void CSetupCapturePhoneNumberPage::OnHotKeyChange()
{
    if (m_bFieldBusy)
        return;
    WORD key = 0, modifiers = 0;
    m_hotKey.GetHotKey(key, modifiers);
    if (modifiers == HOTKEYF_CONTROL && (key == 0x43 || key == 0x63)) {
        // Ctrl+C is the copy that selection capture relies on: the field keeps Ctrl alone.
        m_bFieldBusy = true;
        // 0x200 is HOTKEYF_CONTROL in the high byte with no key in the low byte. The busy flag is
        // needed because this set could otherwise re-enter the handler.
        m_hotKey.SendMessage(HKM_SETHOTKEY, 0x200, 0);
        m_bFieldBusy = false;
        return;
    }
    // The ranges are the digits, the letters, keypad 0 to 9 and F1 to F12. Key 0 means that only
    // modifiers are held so far and has to pass, or the message would appear before the user
    // reaches the main key. Insert (0x2D), for example, is refused.
    const bool allowed = key == 0 || (key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A)
        || (key >= 0x60 && key <= 0x69) || (key >= 0x70 && key <= 0x7B);
    if (allowed) {
        if (key == 0 && modifiers == 0)
            return;
        MarkChanged();
        return;
    }
    Shell().prompts->MessageBox(kInvalidCaptureKey, 0x40);
    m_bFieldBusy = true;
    SetHotKeyValue(m_hotKey, 0, 0);
    m_bFieldBusy = false;
}

// Returns what has changed: 0x8 for the capture mode, 0x10 for the hot key, 0x18 for both and 0
// for neither. Values that have not changed are not written.
UINT CSetupCapturePhoneNumberPage::ApplySettings()
{
    CClientConfig& config = CClientConfig::Instance();
    const int current = config.m_nScreenCaptureMode;
    int mode = current;
    // Off must be tested first: mode 0 is checked as well while capture is off, and testing it
    // earlier would store the screen mode instead.
    if (m_rdoOff.GetCheck())
        mode = eCaptureMode_Off;
    else if (m_rdoMode0.GetCheck())
        mode = eCaptureMode_Screen;
    else if (m_rdoMode2.GetCheck())
        mode = eCaptureMode_Smart;
    else if (m_rdoMode3.GetCheck())
        mode = eCaptureMode_Selection;
    UINT bits = 0;
    if (mode != current) {
        // The configuration gets the old mode along with the new one, so current has to be read
        // before this call.
        config.SetScreenCaptureModes(mode, current);
        bits |= 0x8;
    }
    WORD key = 0, modifiers = 0;
    m_hotKey.GetHotKey(key, modifiers);
    // The modifiers are the hot key control's HOTKEYF_ flags and are compared and stored in that
    // form. They are not the MOD_ flags that FormatHotKeyText reads, where Alt and Shift have each
    // other's values.
    if (modifiers != config.m_CapturePhoneNumberHotkey.wModifiers
        || key != config.m_CapturePhoneNumberHotkey.wVirtualKey) {
        config.m_CapturePhoneNumberHotkey.wModifiers = modifiers;
        config.m_CapturePhoneNumberHotkey.wVirtualKey = key;
        bits |= 0x10;
    }
    return bits;
}

// ---- hot keys ------------------------------------------------------------------------------------

const tagHotKeyName g_HotKeyNameTable[] = {
    {L"Page Up", 33}, {L"Page Down", 34}, {L"End", 35}, {L"Home", 36}, {L"←", 37}, {L"↑", 38}, {L"→", 39},
    {L"↓", 40}, {L"Pause Break", 19}, {L"Caps Lock", 20}, {L";", 186}, {L",", 188}, {L"/", 191},
    {L"'", 222}, {L".", 190}, {L"Scroll Lock", 145}, {L"F1", 112}, {L"F2", 113}, {L"F3", 114},
    {L"F4", 115}, {L"F5", 116}, {L"F6", 117}, {L"F7", 118}, {L"F8", 119}, {L"F9", 120}, {L"F10", 121},
    {L"F11", 122}, {L"F12", 123}, {L"", 0},
};

// An empty result means that the key cannot be used, and callers rely on that. The table is
// searched first, up to its row with an empty name.
std::wstring GetHotKeyName(WORD key)
{
    for (const tagHotKeyName* row = g_HotKeyNameTable; row->pszName[0]; ++row)
        if (row->wVirtualKey == key)
            return row->pszName;
    // The virtual key codes of digits and capital letters equal their character codes, so the code
    // itself is the name: 65 gives "A". Keypad keys are counted from VK_NUMPAD0 below, so 101
    // gives "Num 5".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        return std::wstring(1, wchar_t(key));
    // The keypad keys get names of their own, so they cannot pass for letters.
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return L"Num " + std::wstring(1, wchar_t(L'0' + (key - VK_NUMPAD0)));
    if (key == VK_MULTIPLY)
        return L"Num *";
    return {};
}

// Takes MOD_ flags and names them in a fixed order, whatever order they were pressed in.
// MOD_CONTROL | MOD_ALT with "." gives "Ctrl+Alt+.".
std::wstring FormatHotKeyText(WORD modifiers, const std::wstring& keyName)
{
    std::wstring text;
    const struct {
        WORD bit;
        const wchar_t* name;
    } parts[] = {{MOD_CONTROL, L"Ctrl"}, {MOD_ALT, L"Alt"}, {MOD_SHIFT, L"Shift"}, {MOD_WIN, L"WIN"}};
    for (const auto& part : parts) {
        if (!(modifiers & part.bit))
            continue;
        if (!text.empty())
            text += L"+";
        text += part.name;
    }
    return text + L"+" + keyName;
}

BEGIN_MESSAGE_MAP(CSetupHotKeyPage, CSetupPageBase)
    ON_BN_CLICKED(IDC_HOTKEY_RESTORE, OnRestoreDefault)
    ON_MESSAGE(WM_XLIST_CELL_HOVER, OnListEditNotify)
END_MESSAGE_MAP()

CSetupHotKeyPage::CSetupHotKeyPage(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CSetupHotKeyPage::~CSetupHotKeyPage() = default;

BOOL CSetupHotKeyPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    InitControls();
    return TRUE;
}

void CSetupHotKeyPage::InitControls()
{
    m_btnRestore.SubclassDlgItem(IDC_HOTKEY_RESTORE, this);
    m_btnRestore.SetBkgndColor(RGB(4, 144, 205));
    CSkinResourceManager::SkinControl(eSRT_Button, &m_btnRestore);

    m_list.SubclassDlgItem(IDC_HOTKEY_LIST, this);
    m_list.ModifyStyle(0, LVS_SHOWSELALWAYS);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_list.SetHeaderLock(TRUE);
    m_list.InsertColumn(0, L"功能说明", LVCFMT_LEFT, 127);
    m_list.InsertColumn(1, L"热键", LVCFMT_LEFT, 190);
    m_list.SetRowHeigt(20);
    // The row has to exist before ShowHotKey runs at the end, since that writes to row 0, column
    // 1. The text set on the next line is replaced there by the configured hot key.
    m_list.InsertItem(0, L"提取消息");
    m_list.SetItemText(0, 1, L"Ctrl+Alt+.");
    m_list.SetEdit(0, 1, 1);
    m_list.SetEditHintText(L"直接按键盘设置");
    CSkinResourceManager::SkinControl(eSRT_ListControl, &m_list);

    const CClientConfig& config = CClientConfig::Instance();
    ShowHotKey(config.m_CaptureMsgHotkey.wVirtualKey, config.m_CaptureMsgHotkey.wModifiers);
}

// Sets the page's key and modifiers as well as the cell, and works before the list has a window. A
// key without a name is replaced by the period key (190), so the stored key and the displayed text
// agree.
void CSetupHotKeyPage::ShowHotKey(WORD key, WORD modifiers)
{
    m_wHotKeyVk = key;
    m_wHotKeyMods = modifiers;
    std::wstring name = GetHotKeyName(key);
    if (name.empty()) {
        name = L".";
        m_wHotKeyVk = 190;
    }
    if (m_list.GetSafeHwnd())
        m_list.SetItemText(0, 1, FormatHotKeyText(modifiers, name).c_str());
}

std::wstring CSetupHotKeyPage::CellText()
{
    return m_list.GetItemText(0, 1).GetString();
}

void CSetupHotKeyPage::OnRestoreDefault()
{
    // Ctrl and Alt are added to the modifiers already held. VK_DELETE has no name in
    // GetHotKeyName, so ShowHotKey turns it into the period key, and plain Ctrl+Alt ends up as
    // "Ctrl+Alt+.".
    m_wHotKeyMods |= MOD_ALT | MOD_CONTROL;
    ShowHotKey(VK_DELETE, m_wHotKeyMods);
    MarkChanged();
}

// Follows the edit box in the hot key cell. While it has the focus, m_bCapturing makes
// PreTranslateMessage read key releases as input; when it loses the focus, the cell is written
// again from the stored values.
LRESULT CSetupHotKeyPage::OnListEditNotify(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case eEditFocusGained: {
        m_bCapturing = 1;
        const std::wstring name = GetHotKeyName(m_wHotKeyVk);
        // The edit box shows the key's name alone; the modifiers appear only in the finished cell
        // text.
        m_list.SetEditText(name.empty() ? L"无" : name.c_str());
        break;
    }
    case eEditFocusLost:
        // The cell shows the modifiers that are stored, not a fixed Ctrl+Alt.
        m_list.SetItemText(0, 1, FormatHotKeyText(m_wHotKeyMods, GetHotKeyName(m_wHotKeyVk)).c_str());
        m_bCapturing = 0;
        break;
    default: break;
    }
    return 0;
}

// Return, Escape and Space are swallowed on the press so that they do not act on the dialog.
// During capture the key is taken on its release.
BOOL CSetupHotKeyPage::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    if (msg->message == WM_KEYUP && m_bCapturing) {
        const WORD key = LOWORD(msg->wParam);
        const std::wstring name = GetHotKeyName(key);
        if (!name.empty()) {
            // Only the key is replaced. Modifiers held during the press are not read, so releasing
            // F5 while Ctrl+Alt is stored gives "Ctrl+Alt+F5".
            m_wHotKeyVk = key;
            m_list.SetItemText(0, 1, FormatHotKeyText(m_wHotKeyMods, name).c_str());
            // Posted rather than sent, so the list handles the end of the edit after this key
            // message.
            m_list.PostMessage(WM_EDIT_NOTIFY, eEditFocusLost, LPARAM(GetDlgCtrlID()));
            MarkChanged();
        } else {
            // Keys without a name arrive here, among them Ctrl, Shift and Alt themselves, and
            // leave the stored hot key as it was.
            m_list.SetEditText(L"无效按键");
            ::MessageBeep(MB_OK);
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

} // namespace shell
