/*
 * Shows three sounds as list rows, lets the user listen, switch and pick files, and writes the
 * result out when the settings window applies it. The rows start from default files, are then
 * overlaid with the stored scheme, and from there on live in the page's arrays. Clicks in the
 * cells arrive as computed command ids that OnCommand splits into row and column; changes only
 * update the arrays and notify the owner. ApplySettings passes the arrays to the player and the
 * database and then has the configuration reload the scheme. The row order is shared by all these
 * steps.
 */
#include "SoundPage.h"

#include "DataBase_records.h"
#include "ClientConfig.h"
#include "ShellHooks.h"
#include "Sound.h"
#include "TraySoundResource.h"
#include "VLServiceLayer.h"

#include "SkinResourceManager.h"
#include "mfc/commdlg.h"
#include "mfc/memdc.h"

#include <algorithm>
#include <cwchar>

namespace shell {

namespace {

// These texts also carry state: OnCommand compares a button's caption with kOn to decide which way
// to switch.
const wchar_t kOn[] = L"开启";
const wchar_t kOff[] = L"关闭";

// The rows: the page's name, the database's item type, and the file a fresh scheme uses.
struct RowKind {
    const wchar_t* name;
    tagEVLSoundTipType type;
    const wchar_t* defaultFile;
};
// The order is fixed by ApplySettings, which registers rows 0, 1 and 2 as short message, call and
// system sound by index.
const RowKind kRowKinds[CSetupSetSoundPage::kRows] = {
    {L"短消息", eVLSoundTipType_SMessage, L"smsg.wav"},
    {L"来电", eVLSoundTipType_Call, L"rcall.wav"},
    {L"系统消息", eVLSoundTipType_System, L"system.wav"},
};

void FreeScheme(tagVLSoundTip& scheme)
{
    vldb::FreeSoundItemArray(&scheme.Array);
}

// Copies with the COM allocator, because the text becomes part of a scheme that FreeScheme
// releases. The size includes the terminator, so "ab" takes three characters. The result is null
// when memory runs out.
wchar_t* CoCopy(const CString& text)
{
    const size_t bytes = (size_t(text.GetLength()) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy)
        std::wmemcpy(copy, text.GetString(), size_t(text.GetLength()) + 1);
    return copy;
}

} // namespace

// The buttons inside the list have no entries here, since their ids are computed from row and
// column; OnCommand handles them.
BEGIN_MESSAGE_MAP(CSetupSetSoundPage, CDialog)
    ON_BN_CLICKED(IDC_SOUND_ALL_OFF, OnAllOffClicked)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CSetupSetSoundPage::CSetupSetSoundPage(CWnd* parent)
    : CDialog(IDD, parent)
    , m_strSoundFolder(CClientConfig::Instance().m_strSoundFolder)
{
    // Folder and file name are joined as they stand, so the folder has to end with its separator.
    for (int row = 0; row < kRows; ++row)
        m_strPath[row] = (m_strSoundFolder + kRowKinds[row].defaultFile).c_str();
    // OnCtlColor hands this brush to Windows on each request, so it is created once and kept as
    // long as the page.
    m_brBkgnd.CreateSolidBrush(m_crBkgnd);
}

CSetupSetSoundPage::~CSetupSetSoundPage() = default;

BOOL CSetupSetSoundPage::OnInitDialog()
{
    // The base class comes first; InitControls then attaches its members to the dialog's existing
    // controls.
    CDialog::OnInitDialog();
    InitControls();
    return TRUE;
}

void CSetupSetSoundPage::InitControls()
{
    // 1. The all-off box.
    m_chkAllOff.SubclassDlgItem(IDC_SOUND_ALL_OFF, this);
    m_chkAllOff.SetBkgndColor(m_crBkgnd);
    CSkinResourceManager::SkinControl(eSRT_CheckBox, &m_chkAllOff);

    m_stcSeparator.SubclassDlgItem(IDC_SOUND_SEPARATOR, this);
    if (m_bmpSeparator.LoadBitmap(IDB_SOUND_SEPARATOR))
        m_stcSeparator.SetBitmap(m_bmpSeparator);

    // 2. The list: type, listen, state, file.
    m_lstSound.SubclassDlgItem(IDC_SOUND_LIST, this);
    m_lstSound.SetRowHeigt(20);
    m_lstSound.ModifyStyle(0, LVS_SHOWSELALWAYS);
    m_lstSound.SetExtendedStyle(m_lstSound.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    const struct {
        const wchar_t* title;
        int width;
    } columns[] = {{L"声音类型", 80}, {L"试听", 30}, {L"状态", 40}, {L"声音文件", 167}};
    // A header that this desktop's font draws wider than its column gets the room it needs.
    const int headerMargins = 2 * 6 + 2;
    for (int c = 0; c < 4; ++c) {
        // The margins come to 14. If the title of the 30-wide column measures 24, it gets 38; the
        // 40-wide column with an equally long title stays at 40.
        const int width = std::max(columns[c].width, m_lstSound.GetStringWidth(columns[c].title) + headerMargins);
        m_lstSound.InsertColumn(c, columns[c].title, LVCFMT_LEFT, width);
    }
    m_lstSound.SetHeaderCheckedState(0, 0);
    m_lstSound.SetHeaderLock(TRUE);
    CSkinResourceManager::SkinControl(eSRT_ListControl, &m_lstSound);
    for (int row = 0; row < kRows; ++row) {
        m_lstSound.InsertItem(row, kRowKinds[row].name);
        // The listen button is its icon, named by the column and by its tip.
        m_lstSound.SetButton(row, 1, L"试听");
        m_lstSound.SetItemButtonStyle(row, 1, 0, DT_CENTER, IDI_TRAY_SYSTEM, -1);
        m_lstSound.SetItemText(row, 2, kOn);
        // The caption stays empty for now; ShowRowState fills it once the stored switches are
        // known.
        m_lstSound.SetButton(row, 2, L"");
        m_lstSound.SetItemText(row, 3, m_strPath[row]);
        m_lstSound.SetButtonEdit(row, 3, L"浏览");
        m_lstSound.SetItemButtonStyle(row, 3, 0, DT_CENTER, IDI_SOUND_BROWSE, -1);
    }
    Invalidate();

    // 3. The scheme as the database has it now (a fresh table gets the three defaults).
    tagVLSoundTip scheme {};
    // A failed load is only logged. The scheme then normally stays empty, and the page opens with
    // its default files and all rows on.
    try {
        CClientConfig::LoadSoundScheme(CClientConfig::Instance(), scheme);
    } catch (const _com_error& e) {
        AppLogWriteF(L"读取声音设置失败(0x%08X)。", unsigned(e.Error()));
    }

    // 4. The master switch.
    m_bAllOff = scheme.bEnable == 0 && scheme.Array.uSize > 0 ? 1 : 0;
    m_chkAllOff.SetCheck(m_bAllOff ? BST_CHECKED : BST_UNCHECKED);

    // 5. The rows take the first three items in the order the database returns them.
    for (int row = 0; row < kRows && row < int(scheme.Array.uSize); ++row) {
        const tagVLSoundTipItem& item = scheme.Array.pArray[row];
        m_bEnable[row] = item.bIEnable ? 1 : 0;
        if (item.pstrFilePath && *item.pstrFilePath)
            m_strPath[row] = item.pstrFilePath;
        m_lstSound.SetItemText(row, 3, item.pstrFilePath ? item.pstrFilePath : L"");
    }
    // Covers all rows, not just the loaded ones, so that a row without an item gets its caption as
    // well.
    for (int row = 0; row < kRows; ++row)
        ShowRowState(row);
    EnableStateButtons();
    // Must stay after the loop, which reads the item texts; the paths have been copied into
    // m_strPath by now.
    FreeScheme(scheme);
}

// Sets the cell and the button on it together. The caption has to follow m_bEnable, since the next
// click reads it back.
void CSetupSetSoundPage::ShowRowState(int row)
{
    const wchar_t* text = m_bEnable[row] ? kOn : kOff;
    m_lstSound.SetItemText(row, 2, text);
    m_lstSound.SetButtonText(row, 2, text, SW_SHOW);
}

// Only the state buttons in column 2 are locked; listening and browsing stay available. m_bEnable
// is not touched, so clearing the box brings back the rows' own switches.
void CSetupSetSoundPage::EnableStateButtons()
{
    for (int row = 0; row < kRows; ++row)
        if (CWnd* button = m_lstSound.GetDlgItem(int(CommandOf(row, 2))))
            button->EnableWindow(!m_bAllOff);
}

void CSetupSetSoundPage::MarkChanged()
{
    m_bModified = 1;
    // Posted, not sent, so the owner reacts after the current click has been handled. Without an
    // owner only the flag is set.
    if (m_hOwnerWnd)
        ::PostMessageW(m_hOwnerWnd, WM_SETUPPAGE_CHANGED, 0, 0);
}

void CSetupSetSoundPage::OnAllOffClicked()
{
    // Only the page's own value changes here; the player's master switch follows in ApplySettings.
    m_bAllOff = m_chkAllOff.GetCheck() == BST_CHECKED ? 1 : 0;
    EnableStateButtons();
    MarkChanged();
}

BOOL CSetupSetSoundPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A notification code of 0 is a button click. The range runs from 3001 to 3023, which keeps
    // the row between 0 and 2.
    if (HIWORD(wParam) == 0 && id >= CommandOf(0, 1) && id <= CommandOf(kRows - 1, 3)) {
        // Id 3012 gives 12, so row 1 and column 2: the state button of the call row. Ids in the
        // range that belong to no button, such as 3010 or 3015, end in the default branch.
        const int row = int(id - 3000) / 10;
        const int column = int(id - 3000) % 10;
        switch (column) {
        case 1:
            // The player's master switch decides, not this page's box; nothing to apply.
            CSound::GetInstance()->PlayFile(m_strPath[row].GetString(), L"WAV", CSound::kPlayFlags);
            break;
        case 2: {
            CString text;
            if (CWnd* button = m_lstSound.GetDlgItem(int(id)))
                button->GetWindowText(text);
            // The caption shows the current state, so "开启" switches the row off and any other text
            // switches it on.
            m_bEnable[row] = text != kOn ? 1 : 0;
            ShowRowState(row);
            MarkChanged();
            break;
        }
        case 3:
            Browse(row);
            MarkChanged();
            break;
        default:
            break;
        }
    }
    // Runs for every command, because the base class dispatches the message map; without it the
    // all-off box would never reach OnAllOffClicked.
    return CDialog::OnCommand(wParam, lParam);
}

void CSetupSetSoundPage::Browse(int row)
{
    CFileDialog dialog(TRUE, nullptr, m_strPath[row].GetString(), 0x1004, L"音频文件 (*.wav)|*.wav||)", this);
    // Only an empty row needs a starting folder, as otherwise the dialog is given the row's
    // current file. The pointer refers to a member string, which outlives the modal dialog.
    if (m_strPath[row].IsEmpty())
        dialog.m_ofn.lpstrInitialDir = m_strSoundFolder.c_str();
    if (dialog.DoModal() != IDOK)
        return;
    m_strPath[row] = dialog.GetPathName();
    m_lstSound.SetItemText(row, 3, m_strPath[row]);
    Invalidate();
}

// Works from the page's arrays, not from the controls. The changed flag is left alone, because
// clearing it is the owner's task.
void CSetupSetSoundPage::ApplySettings()
{
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    if (!db)
        return;
    tagVLSoundTip scheme {};
    scheme.Array.pArray = static_cast<tagVLSoundTipItem*>(CoTaskMemAlloc(kRows * sizeof(tagVLSoundTipItem)));
    if (!scheme.Array.pArray)
        return;
    scheme.Array.uSize = kRows;
    for (int row = 0; row < kRows; ++row) {
        tagVLSoundTipItem& item = scheme.Array.pArray[row];
        // CoTaskMemAlloc returns uninitialised memory, so the whole item is cleared before single
        // fields are set.
        item = tagVLSoundTipItem {};
        item.eType = kRowKinds[row].type;
        item.bIEnable = BYTE(m_bEnable[row] ? 1 : 0);
        // The all-off box has no record of its own here; its value is repeated in each of the
        // three items.
        item.bSystemEnable = BYTE(m_bAllOff ? 0 : 1);
        item.pstrFilePath = CoCopy(m_strPath[row]);
    }

    CSound* player = CSound::GetInstance();
    // The player is given the page's values before the database is written, so this step does not
    // depend on the save succeeding.
    player->SetMasterEnable(m_bAllOff ? 0 : 1);
    player->RegisterSoundByType(CSound::eSound_SMessage, m_strPath[0].GetString(), L"WAV", m_bEnable[0]);
    player->RegisterSound(L"SOUND_CALL", m_strPath[1].GetString(), L"WAV", m_bEnable[1]);
    player->RegisterSound(L"SOUND_SYS", m_strPath[2].GetString(), L"WAV", m_bEnable[2]);

    HRESULT hr = db->Sound_Reset();
    // The items are added only after the reset has succeeded, so hr holds the first failure and
    // one log line covers both calls.
    if (SUCCEEDED(hr))
        hr = db->Sound_AddArray(&scheme.Array);
    if (FAILED(hr))
        AppLogWriteF(L"保存声音设置失败(0x%08X)。", unsigned(hr));
    FreeScheme(scheme);

    // Comes after the save so that the configuration reads the new scheme. It also runs after a
    // failed save, and an exception is logged instead of leaving this method.
    try {
        CClientConfig::Instance().ReloadSoundScheme();
    } catch (const _com_error& e) {
        AppLogWriteF(L"读取声音设置失败(0x%08X)。", unsigned(e.Error()));
    }
}

BOOL CSetupSetSoundPage::PreTranslateMessage(MSG* msg)
{
    // Returning TRUE ends the handling of the key. Otherwise the dialog would turn Enter and
    // Escape into its OK and Cancel commands, whose default handlers close it.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CSetupSetSoundPage::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Drawing goes to a memory context to avoid flicker. It is declared after the paint context
    // and so destroyed before it, while its target is still valid.
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    // The skin may supply no frame or no picture; the page then keeps its plain background.
    // Otherwise the band fills the full width at its own height.
    if (frame && frame->TopBkImageInUse.GetSafeHandle()) {
        CBitmapEx& band = frame->TopBkImageInUse;
        band.DrawStrtchBkgnd(&mem, CRect(client.left, client.top, client.right, client.top + band.Height()));
    }
}

HBRUSH CSetupSetSoundPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT type)
{
    // Labels, buttons and the dialog share the page's colour, and transparent text lets it show
    // through. The brush stays the page's property; other control types get the base class's
    // answer.
    if (type == CTLCOLOR_STATIC || type == CTLCOLOR_BTN || type == CTLCOLOR_DLG) {
        dc->SetBkColor(m_crBkgnd);
        dc->SetBkMode(TRANSPARENT);
        return m_brBkgnd;
    }
    return CDialog::OnCtlColor(dc, wnd, type);
}

} // namespace shell
