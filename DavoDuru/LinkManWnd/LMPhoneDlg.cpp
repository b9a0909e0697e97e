/*
 * Runs the number editor over a phone record that the caller owns and must keep alive until
 * DoModal returns. OnInitDialog spreads the record over a country combo and three edits and sets
 * m_bReady near its end; from then on a change by the user goes through Refresh, which writes the
 * controls back into the record and rebuilds the preview. OnOK refreshes once more and closes when
 * the parts suit the kind of number. It looks for an area code and extension in the controls,
 * because Refresh may blank both in the record.
 */
#include "LMPhoneDlg.h"

#include "DataBase_records.h"
#include "PhoneText.h"
#include "ShellServices.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"

#include "SkinResourceManager.h"

#include <cwchar>

namespace shell {

namespace {

// A COLORREF holds blue, green and red from the high byte down, so 0xF5E5D5 is red 213, green 229,
// blue 245.
constexpr COLORREF kBackground = 0xF5E5D5;
constexpr COLORREF kButtonColour = 0xC28408;
constexpr LONG kChina = 86;
// CountryIsChina compares the combo's text with this name, so the database's name for code 86 has
// to be the same text.
const wchar_t kChinaName[] = L"中国";

// Gives an empty text for a control that has no window yet.
CString TextOf(CWnd& wnd)
{
    CString text;
    if (wnd.GetSafeHwnd())
        wnd.GetWindowText(text);
    return text;
}

std::wstring DecimalOf(LONG value)
{
    return std::to_wstring(value);
}

} // namespace

BEGIN_MESSAGE_MAP(CEditLinkPhoneDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_MESSAGE(WM_COMBOBOX_SELCHANGED, OnComboSelChanged)
END_MESSAGE_MAP()

CEditLinkPhoneDlg::CEditLinkPhoneDlg(tagPhoneInfoNode* phone, CWnd* parent)
    : CDialog(IDD_EDITLINKPHONE, parent), m_pPhone(phone)
{
    m_brBkgnd.CreateSolidBrush(kBackground);
}

// Falls back to China's name without a database, on a failed lookup and on an empty name, so the
// combo is not left blank at the start.
CString CEditLinkPhoneDlg::CountryName(LONG code)
{
    if (!m_pDataBase)
        return kChinaName;
    CComBSTR name;
    if (FAILED(m_pDataBase->GetCountryNameByCode(code, &name)) || name.Length() == 0)
        return kChinaName;
    return CString(name.m_str);
}

BOOL CEditLinkPhoneDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pDataBase = CVLServiceLayer::GetInstance()->GetDataBase();
    const UINT labels[4] = {IDC_PHONE_LBL_PREVIEW, IDC_PHONE_LBL_COUNTRY, IDC_PHONE_LBL_AREA, IDC_PHONE_LBL_NUMBER};
    for (int i = 0; i < 4; ++i) {
        m_labels[i].SubclassDlgItem(labels[i], this);
        m_labels[i].SetBkgndModeTrans(TRUE);
    }
    m_stcPreview.SubclassDlgItem(IDC_PHONE_PREVIEW, this);
    m_stcPreview.SetBkgndModeTrans(TRUE);
    m_cmbCountry.SubclassDlgItem(IDC_PHONE_COUNTRY, this);
    m_cmbCountry.SetNotifyWnd(m_hWnd);
    for (auto [edit, id] : {std::pair{&m_edtArea, IDC_PHONE_AREA}, std::pair{&m_edtNumber, IDC_PHONE_NUMBER},
             std::pair{&m_edtExtension, IDC_PHONE_EXTENSION}}) {
        edit->SubclassDlgItem(id, this);
        edit->EnableNumberMode(TRUE);
        CSkinResourceManager::SkinControl(eSRT_EditControl, edit);
    }
    for (auto [button, id] : {std::pair{&m_btnOK, UINT(IDOK)}, std::pair{&m_btnCancel, UINT(IDCANCEL)}}) {
        button->SubclassDlgItem(id, this);
        button->SetBkgndColor(kButtonColour);
        CSkinResourceManager::SkinControl(eSRT_Button, button);
    }
    if (m_pDataBase) {
        vldb::CCountryArray countries;
        if (SUCCEEDED(m_pDataBase->GetAllCountry(countries.get())))
            for (int i = 0; i < countries->nCount && countries->pCountry; ++i)
                m_cmbCountry.AddItemIntoList(countries->pCountry[i].nCode, countries->pCountry[i].pName, 0);
    }
    // Posted, so the layout runs once the buttons are subclassed; OnSize measures the client area
    // itself, and the zero sizes do no harm.
    PostMessage(WM_SIZE, 0, 0);
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);

    tagPhoneInfoNode& phone = *m_pPhone;
    const LONG country = std::wcstol(phone.strCountryCode.c_str(), nullptr, 10);
    // A record without a country code is split into parts here. Keeping the number in strOldPhone
    // stops the same text from being split again when the record is next opened.
    if (country == 0 && CString(phone.strShowNumber.c_str()).CompareNoCase(phone.strOldPhone.c_str()) != 0) {
        phone.strOldPhone = phone.strShowNumber;
        AnalyzePhoneToNode(phone.strShowNumber, &phone);
    }
    // Read again, since the analysis above may have filled in the country code.
    const LONG shownCountry = std::wcstol(phone.strCountryCode.c_str(), nullptr, 10);
    // Notices are off so that setting the text does not pass for a choice by the user.
    m_cmbCountry.EnableNotify(FALSE);
    m_cmbCountry.SetWindowTextW(CountryName(shownCountry == 0 ? kChina : shownCountry));
    m_cmbCountry.EnableNotify(TRUE);
    m_edtArea.SetWindowText(phone.strAreaCode.c_str());
    m_edtNumber.SetWindowText(phone.strPhoneNumber.c_str());
    m_edtExtension.SetWindowText(phone.strExtention.c_str());
    std::wstring full;
    CPhoneHelper::ShowPhoneNumber(&phone, full, eToPhoneStringResult);
    m_strPreview = full.c_str();
    m_stcPreview.SetWindowText(m_strPreview);
    // Filling the edits above can raise EN_CHANGE. Had Refresh run then, it would have copied
    // still empty controls over the record's parts.
    m_bReady = true;
    CenterWindow();
    return TRUE;
}

bool CEditLinkPhoneDlg::CountryIsChina()
{
    return TextOf(m_cmbCountry) == kChinaName;
}

// Carries the controls into the record and derives the other texts from them. With country 86,
// area 10, number 12345678 and extension 123, strShowNumber becomes "861012345678" and the preview
// "00861012345678,123".
void CEditLinkPhoneDlg::Refresh()
{
    if (!m_bReady)
        return;
    const CString countryText = TextOf(m_cmbCountry);
    LONG country = countryText.IsEmpty() ? 0 : m_cmbCountry.GetKeyByDescription(countryText);
    if (country <= 0)
        country = kChina;
    tagPhoneInfoNode& phone = *m_pPhone;
    phone.strCountryCode = DecimalOf(country);
    phone.strAreaCode = TextOf(m_edtArea).GetString();
    phone.strPhoneNumber = TextOf(m_edtNumber).GetString();
    phone.strExtention = TextOf(m_edtExtension).GetString();
    phone.strShowNumber = phone.strCountryCode + phone.strAreaCode + phone.strPhoneNumber;
    emPHONE_NUMBER_TYPE type {};
    // A foreign number keeps no area code or extension in the record, while the edits still show
    // what was typed.
    if (GetPhoneNodeType(phone, type) && type == eForeignPhone) {
        phone.strAreaCode.clear();
        phone.strExtention.clear();
    }
    CPhoneHelper::ShowPhoneNumber(&phone, phone.strPhoneFullDescription, eToPhoneStringResult);
    CPhoneHelper::ShowPhoneNumber(&phone, phone.strPhoneFullDescriptionWithoutFlag, eToPurePhoneStringResult);
    m_strPreview.Format(L"00%ld", long(country));
    m_strPreview += TextOf(m_edtArea) + TextOf(m_edtNumber);
    if (!TextOf(m_edtExtension).IsEmpty())
        m_strPreview += L"," + TextOf(m_edtExtension);
    m_stcPreview.SetWindowText(m_strPreview);
}

void CEditLinkPhoneDlg::OnOK()
{
    const UINT info = 0x40, question = 0x44;
    // The type test works on a copy filled from the controls, so it writes nothing to the caller's
    // record.
    tagPhoneInfoNode probe = *m_pPhone;
    probe.strAreaCode = TextOf(m_edtArea).GetString();
    probe.strPhoneNumber = TextOf(m_edtNumber).GetString();
    probe.strExtention = TextOf(m_edtExtension).GetString();
    emPHONE_NUMBER_TYPE type {};
    const bool china = CountryIsChina();
    if (china && !probe.strAreaCode.empty() && GetPhoneNodeType(probe, type) && type == eServicePhone) {
        if (ShowSystemTip(L"中国大陆服务号码不允许带区号是否自动过滤掉？", question, 340, 151, this) != IDYES)
            return;
        m_edtArea.SetWindowText(L"");
    }
    // For China an area code alone is enough to skip the question; for other countries the local
    // number itself must be there.
    const bool incomplete = china ? (TextOf(m_edtArea).IsEmpty() && TextOf(m_edtNumber).IsEmpty())
                                  : TextOf(m_edtNumber).IsEmpty();
    if (incomplete &&
        ShowSystemTip(L"您输入的号码尚未完整，会导致无法完整还原，是否需要保存？", question, 340, 151, this) != IDYES) {
        // Answering no empties these controls and carries on; it does not return to the dialog.
        m_cmbCountry.EnableNotify(FALSE);
        m_cmbCountry.SetWindowTextW(L"");
        m_cmbCountry.EnableNotify(TRUE);
        m_edtArea.SetWindowText(L"");
        m_edtNumber.SetWindowText(L"");
    }
    // Needed because the combo was changed with its notices off; the mobile test below reads the
    // refreshed record.
    Refresh();
    const bool partsBeyondNumber = !TextOf(m_edtArea).IsEmpty() || !TextOf(m_edtExtension).IsEmpty();
    // An empty country text is let through here, as Refresh counts it as 86.
    if (!CountryIsChina() && !TextOf(m_cmbCountry).IsEmpty() && partsBeyondNumber) {
        ShowSystemTip(L"号码格式不正确，国外号码暂时不允许带区号或分机号，请重新输入！", info, 340, 151, this);
        return;
    }
    if (partsBeyondNumber && GetPhoneNodeType(*m_pPhone, type) && type == eChineMobile) {
        ShowSystemTip(L"号码格式不正确，手机号码不允许带区号或分机号，请重新输入！", info, 340, 151, this);
        return;
    }
    EndDialog(IDOK);
}

// Refresh has already put the edits into the caller's record, and cancelling leaves them there;
// for a country other than China the area code and extension are dropped as well.
void CEditLinkPhoneDlg::OnCancel()
{
    if (!CountryIsChina()) {
        m_pPhone->strAreaCode.clear();
        m_pPhone->strExtention.clear();
    }
    EndDialog(IDCANCEL);
}

BOOL CEditLinkPhoneDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == IDC_PHONE_AREA || id == IDC_PHONE_NUMBER || id == IDC_PHONE_EXTENSION)) {
        Refresh();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_PHONE_COUNTRY) {
        if (m_cmbCountry.GetAllCout() > 0)
            m_cmbCountry.PopDropDowList();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CEditLinkPhoneDlg::OnComboSelChanged(WPARAM, LPARAM)
{
    Refresh();
    return 0;
}

void CEditLinkPhoneDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // WM_SIZE can arrive before OnInitDialog has attached the buttons.
    if (m_btnOK.GetSafeHwnd() && m_btnCancel.GetSafeHwnd()) {
        m_btnOK.MoveWindow(client.right - 160, client.bottom - 46, 70, 22);
        m_btnCancel.MoveWindow(client.right - 85, client.bottom - 46, 70, 22);
    }
}

// Fills the whole client area, since OnEraseBkgnd reports the erasing as done without painting.
void CEditLinkPhoneDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBackground);
}

HBRUSH CEditLinkPhoneDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(kBackground);
        return m_brBkgnd;
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

void RegisterLinkPhoneDialog()
{
    shell::RegisterEditLinkPhoneDialog([](CWnd* parent, tagPhoneInfoNode* phone) -> INT_PTR {
        // The dialog dereferences the record without a test, so a null one ends here as a cancel.
        if (!phone)
            return IDCANCEL;
        CEditLinkPhoneDlg dialog(phone, parent);
        return dialog.DoModal();
    });
}

} // namespace shell
