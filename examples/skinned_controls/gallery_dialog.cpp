/*
 * Turns the plain items of a dialog template into skinned controls and puts them in sample states.
 * OnInitDialog does the bulk of the work in a fixed order: attach the control objects to their
 * windows, set colours, texts and values, then hand the controls to the skin manager. The theme
 * belongs to the process and not to the dialog, so ApplySkin is static and the application runs it
 * before opening the window. Later messages only repaint the background, record the hold button's
 * notices and reverse button modes.
 */
#include "gallery_dialog.h"

namespace {

// Shared by the erase handler, the control brush and the controls' own backgrounds; if one
// differed, its rectangle would stand out from the dialog.
constexpr COLORREF kSurface = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(17, 24, 39);
constexpr COLORREF kSecondary = RGB(107, 114, 128);

} // namespace

// The handlers are not virtual, so they are reached through this map; a derived dialog must chain
// to it to keep them.
BEGIN_MESSAGE_MAP(CSkinnedGalleryDlg, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_MESSAGE(WM_MODEBUTTON_STATUS, OnHoldStatus)
    ON_BN_CLICKED(IDC_BTN_MODE, OnModeClicked)
    ON_BN_CLICKED(IDC_BTN_PANEL, OnPanelClicked)
END_MESSAGE_MAP()

CSkinnedGalleryDlg::CSkinnedGalleryDlg(std::wstring skinFolder, CWnd* parent)
    : CDialog(IDD_SKINNED_GALLERY, parent), m_skinFolder(std::move(skinFolder))
{
    // Kept as a member because OnCtlColor hands out its handle repeatedly, so the brush has to
    // live as long as the window.
    m_surface.CreateSolidBrush(kSurface);
}

CSkinnedGalleryDlg::~CSkinnedGalleryDlg() = default;

bool CSkinnedGalleryDlg::ApplySkin(const std::wstring& skinFolder)
{
    // Comes before the theme is loaded; the application makes the matching UnInitaliseVarnex call
    // in ExitInstance.
    CSkinResourceManager::InitaliseVarnex();
    CString theme((skinFolder + L"/theme.xml").c_str());
    return CSkinResourceManager::SetApplicationTheme(theme, 0);
}

BOOL CSkinnedGalleryDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The template has already created these windows; subclassing binds each object to one, so
    // calls that need a window handle must come after this block.
    m_title.SubclassDlgItem(IDC_TITLE, this);
    m_holdState.SubclassDlgItem(IDC_HOLD_STATE, this);
    m_status.SubclassDlgItem(IDC_STATUS, this);
    // The label ids must be consecutive. The last id is included: ids 10 to 13 would give i from 0
    // to 3, filling an array of four.
    for (int i = 0; i <= IDC_LABEL_LAST - IDC_LABEL_FIRST; ++i)
        m_labels[i].SubclassDlgItem(IDC_LABEL_FIRST + i, this);
    m_dial.SubclassDlgItem(IDC_BTN_DIAL, this);
    m_hangUp.SubclassDlgItem(IDC_BTN_HANGUP, this);
    m_disabled.SubclassDlgItem(IDC_BTN_DISABLED, this);
    m_arrow.SubclassDlgItem(IDC_BTN_ARROW, this);
    m_mode.SubclassDlgItem(IDC_BTN_MODE, this);
    m_hold.SubclassDlgItem(IDC_BTN_HOLD, this);
    m_panel.SubclassDlgItem(IDC_BTN_PANEL, this);
    m_show.SubclassDlgItem(IDC_CHECK_SHOW, this);
    m_answer.SubclassDlgItem(IDC_CHECK_ANSWER, this);
    m_callBack.SubclassDlgItem(IDC_RADIO_BACK, this);
    m_direct.SubclassDlgItem(IDC_RADIO_DIRECT, this);
    m_name.SubclassDlgItem(IDC_EDIT_NAME, this);
    m_number.SubclassDlgItem(IDC_EDIT_PROMPT, this);
    m_hotKey.SubclassDlgItem(IDC_HOTKEY, this);
    m_download.SubclassDlgItem(IDC_PROG_DLOAD, this);
    m_hatched.SubclassDlgItem(IDC_PROG_HATCH, this);
    m_system.SubclassDlgItem(IDC_PROG_SKIN, this);

    // The statics: the title bold and dark, the hints grey, the status in the call green.
    m_title.SetBkgndColor(kSurface);
    m_title.SetTextColor(kText);
    m_title.SetFontWeight(FW_BOLD);
    m_title.SetFontHeight(14);
    for (CStaticEx* s : {&m_holdState, &m_status})
        s->SetBkgndColor(kSurface);
    m_holdState.SetTextColor(kSecondary);
    m_status.SetTextColor(RGB(22, 163, 74));
    for (CStaticEx& label : m_labels) {
        label.SetBkgndColor(kSurface);
        label.SetTextColor(kSecondary);
    }
    // The list type is spelled out because the pointers have different types, from which a bare
    // braced list could not deduce one.
    for (CButtonBase* b : std::initializer_list<CButtonBase*>{&m_dial, &m_hangUp, &m_disabled, &m_arrow, &m_mode,
                                                              &m_hold, &m_panel})
        b->SetBkgndColor(kSurface);
    m_hangUp.SetToolTipText(L"结束当前通话");
    // The search grid's cells at their own size: stretching would blend the key colour in.
    m_mode.EnableDrawStretchBkgnd(FALSE);
    // Names this dialog as the receiver, whose OnHoldStatus handles the notices.
    m_hold.EnableStatusChangeNotify(TRUE, m_hWnd);
    for (CCheckBoxEx* c : {&m_show, &m_answer})
        c->SetBkgndColor(kSurface);
    for (CRadioBtnEx* r : {&m_callBack, &m_direct})
        r->SetBkgndColor(kSurface);
    m_show.SetCheck(BST_CHECKED);
    m_callBack.SetCheck(BST_CHECKED);

    m_name.SetWindowText(L"张伟");
    m_number.SetPromptText(L"<在此输入号码>");
    m_hotKey.SetHotKey('D', HOTKEYF_CONTROL | HOTKEYF_ALT);

    // The download bar as the add-on installer lays it out: 0 to 100 by ones, its two strips
    // of three pieces, and the worker's posted percentage.
    m_download.SetMaxRange(0, 100);
    m_download.SetStepIt(1);
    m_download.SetBkgndImage(CString((m_skinFolder + L"/progress_track.bmp").c_str()), 3, 1);
    m_download.SetProBkgndImage(CString((m_skinFolder + L"/progress_fill.bmp").c_str()), 3, 1);
    // Posted, so it is handled once messages are pumped again, after the range and pictures above
    // are set.
    m_download.PostMessage(WM_PROGRESS_STEPTO, 65);
    m_hatched.SetMaxRange(0, 100);
    m_hatched.SetStepIt(5);
    m_hatched.SetStepItTo(40);
    m_system.SetRange(0, 100);
    m_system.SetPos(30);

    // Dressed by the skin engine, each with its record type.
    for (CSkinResourceBase* s : std::initializer_list<CSkinResourceBase*>{&m_title, &m_holdState, &m_status})
        CSkinResourceManager::SkinControl(eSRT_Static, s);
    for (CStaticEx& label : m_labels)
        CSkinResourceManager::SkinControl(eSRT_Static, &label);
    for (CSkinResourceBase* s :
         std::initializer_list<CSkinResourceBase*>{&m_dial, &m_hangUp, &m_disabled, &m_arrow, &m_hold})
        CSkinResourceManager::SkinControl(eSRT_Button, s);
    CSkinResourceManager::SkinControl(eSRT_SearchButton, &m_mode);
    CSkinResourceManager::SkinControl(eSRT_TModeArrowButton, &m_panel);
    CSkinResourceManager::SkinControl(eSRT_CheckBox, &m_show);
    CSkinResourceManager::SkinControl(eSRT_CheckBox, &m_answer);
    CSkinResourceManager::SkinControl(eSRT_RadioBox, &m_callBack);
    CSkinResourceManager::SkinControl(eSRT_RadioBox, &m_direct);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_name);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_hotKey);
    CSkinResourceManager::SkinControl(eSRT_ProgressControl, &m_system);
    return TRUE;
}

void CSkinnedGalleryDlg::ShowHoldTip()
{
    // The tip window is created on the first call and reused afterwards; if creation fails,
    // nothing is shown.
    if (!m_tip.GetSafeHwnd() && !m_tip.Create(this))
        return;
    CRect r;
    m_hold.GetWindowRect(&r);
    // The coordinates are screen ones: a button with left 40 and bottom 200 gives 40 and 204, a
    // gap of four pixels.
    m_tip.ShowTipText(L"按住说话：按下开始，松开结束", r.left, r.bottom + 4);
}

BOOL CSkinnedGalleryDlg::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, kSurface);
    // Tells Windows the background is done, so no default erase follows.
    return TRUE;
}

HBRUSH CSkinnedGalleryDlg::OnCtlColor(CDC* dc, CWnd*, UINT)
{
    dc->SetBkColor(kSurface);
    // The brush stays owned by m_surface; the caller must not delete it.
    return HBRUSH(m_surface.GetSafeHandle());
}

LRESULT CSkinnedGalleryDlg::OnHoldStatus(WPARAM wParam, LPARAM)
{
    // The raw value is stored, while the text treats everything except 2 as released.
    m_nHoldStatus = int(wParam);
    m_holdState.SetWindowTextEx(wParam == 2 ? L"按下 pressed" : L"松开 released");
    return 0;
}

void CSkinnedGalleryDlg::OnModeClicked()
{
    m_mode.ReverseMode();
}

void CSkinnedGalleryDlg::OnPanelClicked()
{
    m_panel.ReverseMode();
}
