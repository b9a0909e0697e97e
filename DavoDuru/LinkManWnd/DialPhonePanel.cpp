/*
 * Takes a phone number from typing, the pad's keys or SetNumber and turns it into a call request
 * or a conversation. The edit field is the only store of the number; changes to it lead to
 * OnNumberChanged, which decides whether the message button is enabled. Button clicks arrive in
 * OnCommand and are handed to the action methods. m_bExpanded steers layout, painting and focus,
 * and Toggle changes it and then lays the panel out again. Call checks the number step by step,
 * looks for a matching contact, fills one call member and passes the request to the host.
 */
#include "DialPhonePanel.h"

#include "ContactAccess.h"
#include "LinkManHost.h"

#include "CallRequest.h"
#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "SkinResourceManager.h"
#include "VLServiceLayer.h"
#include "WindowRegistries.h"
#include "com/variant.h"

#include "mfc/memdc.h"

#include <functional>

namespace shell {

namespace {

// Building a std::wstring from a null pointer is undefined, so a missing part of a phone number
// becomes an empty string.
std::wstring Text(LPCWSTR t)
{
    return t ? t : L"";
}

} // namespace

BEGIN_MESSAGE_MAP(CDialPhonePanel, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CDialPhonePanel::~CDialPhonePanel()
{
    // The window is destroyed while the edit and button members still exist; by the time the base
    // class destructor runs they are gone.
    if (m_hWnd)
        DestroyWindow();
}

std::function<bool()>& CDialPhonePanel::HasCallRecordsHook()
{
    // One static shared by the panels: assigning through the returned reference replaces the check
    // for all of them, and an empty function means the database is asked.
    static std::function<bool()> hook;
    return hook;
}

BOOL CDialPhonePanel::Create(CWnd* parent)
{
    return CDialog::Create(kTemplateId, parent);
}

BOOL CDialPhonePanel::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The number field is the template's rich edit, attached so that it takes a number's
    // characters only and reports its changes.
    m_edNumber.SubclassDlgItem(IDC_NUMBER, this);
    m_edNumber.AttachCtrl(m_edNumber.GetSafeHwnd());
    // A rich edit sends EN_CHANGE only if its event mask asks for it, and OnCommand depends on
    // that notice. The bits already set are kept.
    m_edNumber.SetEventMask(m_edNumber.GetEventMask() | ENM_CHANGE);
    m_edNumber.ShowWindow(SW_HIDE);
    // Control ids and skin ids both run on consecutively from key 0, so one index serves for both.
    // Indexes 0 to 9 are the digits, 10 is the star and 11 the hash, the same order as kChars in
    // PressKey.
    for (int i = 0; i < 12; ++i) {
        m_btnKeys[i].SubclassDlgItem(IDC_KEY0 + i, this);
        m_btnKeys[i].EnableDrawText(FALSE);
        m_btnKeys[i].EnableToolTipEx(FALSE);
        m_btnKeys[i].ShowWindow(SW_HIDE);
        CSkinResourceManager::SkinControl(eSRT_NumButton0 + i, &m_btnKeys[i]);
    }
    struct Action {
        CButtonEx* button;
        UINT id;
        int skin;
    } actions[] = {{&m_btnCall, IDC_CALL, eSRT_BeginPhoneButton}, {&m_btnHangup, IDC_HANGUP, eSRT_HangupButton},
        {&m_btnBackspace, IDC_BACKSPACE, eSRT_CleanNumButton}, {&m_btnMessage, IDC_MESSAGE, eSRT_SMessageButton}};
    for (const Action& a : actions) {
        a.button->SubclassDlgItem(a.id, this);
        a.button->EnableDrawText(FALSE);
        a.button->EnableToolTipEx(FALSE);
        a.button->ShowWindow(SW_HIDE);
        CSkinResourceManager::SkinControl(a.skin, a.button);
    }
    // The number field starts without a number to write to; OnNumberChanged enables the button
    // once a mobile number is there.
    m_btnMessage.EnableWindow(FALSE);
    m_btnMode.SubclassDlgItem(IDC_MODE, this);
    CSkinResourceManager::SkinControl(eSRT_TModeArrowButton, &m_btnMode);
    // The panel starts collapsed, so the caption offers to show the pad; Toggle swaps it for the
    // text that hides it.
    m_btnMode.SetWindowText(L"显示拨号盘");
    SetAppWindowHandle(eAppWnd_DialPad, m_hWnd);
    return TRUE;
}

void CDialPhonePanel::PlaceModeCaption(int cx)
{
    // The arrow sits centred at the top of the bar; its caption starts just right of it and
    // shares its middle line, so that neither covers the other.
    CSize cell;
    m_btnMode.GetBitmapSize(cell);
    CClientDC dc(&m_btnMode);
    // The text must be measured in the button's own font, since a fresh device context has the
    // system font selected. The old font goes back before the context is released.
    CFont* font = m_btnMode.GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    CString caption;
    m_btnMode.GetWindowText(caption);
    const CSize text = dc.GetTextExtent(caption.IsEmpty() ? CString(L"显示拨号盘") : caption);
    if (old)
        dc.SelectObject(old);
    // With a bar 300 wide and an arrow cell of 20, the arrow starts at 140 and the caption at 140
    // + 20 + 4 = 164. A caption taller than the cell would give a negative y, which max turns into
    // 0.
    const int x = (cx - cell.cx) / 2 + cell.cx + 4;
    const int y = std::max(0, (cell.cy - text.cy) / 2);
    m_btnMode.SetTextPos(eTextAtPoint, x, y);
}

void CDialPhonePanel::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is being created, before OnInitDialog has attached the
    // controls; there is nothing to place yet.
    if (!m_edNumber.GetSafeHwnd())
        return;
    const int show = m_bExpanded ? SW_SHOW : SW_HIDE;
    if (!m_bExpanded) {
        m_btnMode.MoveWindow(0, 0, cx, 25);
    } else {
        // Collapsed, the mode bar lies at the top; expanded, it moves to the bottom edge and
        // leaves the space above it to the pad.
        m_btnMode.MoveWindow(0, cy - 25, cx, 25);
    }
    PlaceModeCaption(cx);
    if (m_bExpanded) {
        const CRect band = NumberBand(cx, cy);
        const int left = band.left, t = band.top;
        m_edNumber.MoveWindow(left + 11, t + 9, 180, 25);
        // Each entry is an index into m_btnKeys at its place on the screen, so the last row reads
        // star, 0, hash. Columns are 69 apart with keys 64 wide, making 2 * 69 + 64 = 202, exactly
        // kBandWidth. Key 5, at row 1 and column 1, lands at left + 69 and t + 114.
        static const int kOrder[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 0, 11}};
        static const int kRows[4] = {68, 114, 160, 206};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m_btnKeys[kOrder[r][c]].MoveWindow(left + c * 69, t + kRows[r], 64, 43);
        m_btnMessage.MoveWindow(left, t + 252, 64, 45);
        m_btnCall.MoveWindow(left + 69, t + 252, 64, 45);
        m_btnBackspace.MoveWindow(left + 138, t + 252, 64, 45);
        // The hang-up button gets no area and is left out of the show list below, so it stays
        // hidden from OnInitDialog on.
        m_btnHangup.MoveWindow(0, 0, 0, 0);
    }
    m_edNumber.ShowWindow(show);
    for (CButtonEx& b : m_btnKeys)
        b.ShowWindow(show);
    for (CButtonEx* b : {&m_btnCall, &m_btnMessage, &m_btnBackspace})
        b->ShowWindow(show);
    if (m_bExpanded)
        m_edNumber.SetFocus();
    Invalidate(FALSE);
}

CRect CDialPhonePanel::NumberBand(int cx, int cy)
{
    // OnSize and OnPaint both use this, which keeps the picture behind the number field. The
    // vertical centring uses 305 rather than kBandHeight to leave room for the keys, whose last
    // row ends at 252 + 45 = 297. A client area of 300 by 400 gives left 49 and top 47.
    return CRect(CPoint((cx - kBandWidth) / 2, (cy - 305) / 2), CSize(kBandWidth, kBandHeight));
}

void CDialPhonePanel::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&dc, rc);
    // OnEraseBkgnd only returns TRUE, so the whole background has to be filled here. Drawing goes
    // to the memory context, which is destroyed before dc because it was declared after it.
    mem.FillSolidRect(&rc, m_crBkgnd);
    if (m_bExpanded) {
        // The skin's field picture, stretched behind the number field; its corners keep their
        // size and its key colour shows the white under it.
        auto* field =
            static_cast<tagImageResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NumberEditBkImage));
        if (field && field->ImageInUse.GetSafeHandle()) {
            CRect band = NumberBand(rc.Width(), rc.Height());
            field->ImageInUse.DrawStrtchTranparentBkgnd(&mem, &band, RGB(255, 0, 255));
        }
    }
}

void CDialPhonePanel::OnSetFocus(CWnd* old)
{
    CDialog::OnSetFocus(old);
    if (m_edNumber.GetSafeHwnd() && m_bExpanded)
        m_edNumber.SetFocus();
}

BOOL CDialPhonePanel::PreTranslateMessage(MSG* msg)
{
    // Swallowed before the dialog manager sees them, so the keys never become an IDCANCEL command.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

std::wstring CDialPhonePanel::Number() const
{
    CString text;
    m_edNumber.GetWindowText(text);
    return std::wstring(text.GetString());
}

void CDialPhonePanel::SetNumber(const std::wstring& text)
{
    m_edNumber.SetWindowText(text.c_str());
    // Called directly so that the message button is right whether or not setting the text raises
    // EN_CHANGE. A second run gives the same result, as the state is worked out from the field's
    // text alone.
    OnNumberChanged();
}

void CDialPhonePanel::Toggle(bool notify)
{
    // The arrow's mode, not m_bExpanded, decides the direction, so ReverseMode has to follow on
    // each toggle. Without it the next click would choose the same direction again.
    if (m_btnMode.GetCurMode() == eTModeArrow0) {
        m_bExpanded = 1;
        m_btnMode.SetWindowText(L"隐藏拨号盘");
    } else {
        m_bExpanded = 0;
        m_btnMode.SetWindowText(L"显示拨号盘");
    }
    m_btnMode.ReverseMode();
    CRect rc;
    GetClientRect(&rc);
    // The client size need not have changed, in which case no WM_SIZE would come; the layout is
    // therefore run by hand with the current size.
    OnSize(0, rc.Width(), rc.Height());
    // SendMessage waits, so the receiver has dealt with the new state by the time Toggle returns.
    if (notify && m_hNotifyWnd)
        ::SendMessage(m_hNotifyWnd, WM_DIALPAD_TOGGLED, WPARAM(m_bExpanded), 0);
}

void CDialPhonePanel::PressKey(UINT id)
{
    static const wchar_t kChars[] = L"0123456789*#";
    // The id becomes an index into kChars, so ids outside the pad's range must stop here.
    // IDC_KEYHASH, 1511, gives index 11, the hash.
    if (id < IDC_KEY0 || id > IDC_KEYHASH)
        return;
    // The character goes in at the caret, replacing a selection, as a typed key would.
    m_edNumber.SetFocus();
    const wchar_t text[2] = {kChars[id - IDC_KEY0], 0};
    m_edNumber.ReplaceSel(text, TRUE);
    OnNumberChanged();
}

void CDialPhonePanel::Backspace()
{
    m_edNumber.SetFocus();
    long start = 0, end = 0;
    m_edNumber.GetSel(start, end);
    // With nothing selected, the one character before the caret is selected first; at the start of
    // the text there is none, and nothing happens. In "123" with the caret at 3, the range 2 to 3
    // is removed and "12" remains. An existing selection is removed as it is.
    if (start == end) {
        if (start == 0)
            return;
        m_edNumber.SetSel(start - 1, end);
    }
    m_edNumber.ReplaceSel(L"", TRUE);
    OnNumberChanged();
}

void CDialPhonePanel::OnNumberChanged()
{
    const std::wstring text = Number();
    // The length limit matches SendMessageToNumber, which ignores texts of 10 characters or fewer.
    m_btnMessage.EnableWindow(text.size() >= 11 && IsMobilePhoneNumber(text) ? TRUE : FALSE);
}

BOOL CDialPhonePanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == IDC_NUMBER) {
        if (HIWORD(wParam) == EN_CHANGE)
            OnNumberChanged();
        return TRUE;
    }
    if (id >= IDC_KEY0 && id <= IDC_KEYHASH) {
        PressKey(id);
        return TRUE;
    }
    switch (id) {
    case IDC_CALL: Call(); return TRUE;
    case IDC_BACKSPACE: Backspace(); return TRUE;
    case IDC_MESSAGE: SendMessageToNumber(); return TRUE;
    case IDC_MODE: Toggle(true); return TRUE;
    default: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

bool CDialPhonePanel::HasCallRecords()
{
    // A hook, once set, replaces the database query altogether.
    if (HasCallRecordsHook())
        return HasCallRecordsHook()();
    CComPtr<IDataBase> db = CVLServiceLayer::GetInstance()->GetDataBase();
    if (!db)
        return false;
    CComBSTR user(CVLServiceMAgent::GetInstance()->GetUserIdString().c_str());
    LONG count = 0;
    // A missing database or a failed query counts as having no records, so Call then asks for a
    // number instead.
    return SUCCEEDED(db->GetCommRecordCountByID(user, &count)) && count > 0;
}

// The checks run from cheap to costly, and each failure ends the call and leaves the text in the
// field: online, not empty, length, then phone analysis. Only a number that passes them all
// reaches the contact lookup and the host.
void CDialPhonePanel::Call()
{
    ILinkManHost& host = LinkManHost();
    if (!CVLServiceLayer::GetInstance()->IsOnline()) {
        host.ShowTip(L"客户端掉线，请上线后再次尝试！", 0x30);
        return;
    }
    const std::wstring text = Number();
    if (text.empty()) {
        if (HasCallRecords()) {
            // Posted, not called, so that Call returns before the pad folds. It takes the same
            // route as a click on the mode button, so the notify window is told too.
            if (m_bExpanded)
                PostMessage(WM_COMMAND, MAKEWPARAM(IDC_MODE, BN_CLICKED), 0);
            return;
        }
        host.ShowTip(L"请输入您要呼叫的电话号码！", 0x30);
        return;
    }
    if (text.size() >= size_t(kMaxNumberLength)) {
        host.ShowTip(L"您输入的号码超出了256个字符，请重新输入！", 0x30);
        return;
    }
    // Together with the test above, texts of 3 to 255 characters go on to the analysis.
    if (text.size() <= 2) {
        host.ShowTip(L"您输入的号码格式不正确，请重新输入！", 0x30);
        return;
    }
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    tagPhoneInfo analysed;
    // Only the yes or no of the analysis matters here; info lives just for this if statement, and
    // the parts used in the request are worked out again below.
    if (vlpf::CPhoneInfo info;
        !CPhoneHelper::AnalyzePhone(text, agent->GetAreaCode(), eAddNewAnswerPhoneNumber, info.get())) {
        host.ShowTip(L"您输入的号码无效，请重新输入！", 0x30);
        return;
    }

    tagCallRequest request;
    ClearCallRequest(request);
    request.nRequestType = kCallRequestSingle;
    request.nMemberCount = 1;
    tagCallMember& m = request.Members[0];
    // Starting values for a number that belongs to no contact; a contact found below overwrites
    // them.
    m.nOrgId = INT(agent->GetIdentify());
    m.nSex = 2;
    vlsm::CServicePhone formatted;
    VARIANT found;
    VariantInit(&found);
    const HRESULT hr = ContactService_FindContactByInputPhone(text, formatted.get(), &found);
    // The test is for S_OK itself, so other success codes take the fallback branch too. A null
    // byref inside this branch means no contact, but the formatted number parts are still used.
    if (hr == S_OK && found.vt == VT_BYREF) {
        if (found.byref) {
            CComPtr<IContact> contact;
            // Attach takes over the reference that came in the variant without adding one, so it
            // is released once, at the end of this block.
            contact.Attach(static_cast<IContact*>(found.byref));
            m.nOrgId = lmcall::OrgServerID(contact);
            m.nContactId = lmcall::LMServerID(contact);
            vl::CopyText(m.TName, lmcall::Name(contact));
            m.nSex = lmcall::Sex(contact);
            m.nContactType = INT(lmcall::ContactType(contact));
            // The department's name is preferred; a contact without one shows its organisation's
            // name in the same field.
            if (CComPtr<IDepartment> department = lmcall::Department(contact))
                vl::CopyText(m.TDepartment, lmcall::DepartmentName(department));
            else if (CComPtr<IOrg> org = lmcall::Org(contact))
                vl::CopyText(m.TDepartment, lmcall::OrgName(org));
        }
        m.nPhoneType = formatted->nPhoneType;
        vl::CopyText(m.TCountryCode, Text(formatted->pstrCountry));
        vl::CopyText(m.TAreaCode, Text(formatted->pstrArea));
        vl::CopyText(m.TPhoneNumber, Text(formatted->pstrPhone));
        vl::CopyText(m.TExtention, Text(formatted->pstrExtend));
    } else {
        // Fallback when the lookup gives no formatted number: the text is split into its parts
        // here, and text that cannot be split goes whole into the phone number field.
        tagDialPhone phone {};
        if (AnalyzePhoneToRecord(text, &phone)) {
            m.nPhoneType = phone.nType;
            vl::CopyText(m.TCountryCode, phone.TCountryCode);
            vl::CopyText(m.TAreaCode, phone.TAreaCode);
            vl::CopyText(m.TPhoneNumber, phone.TPhoneNumber);
            vl::CopyText(m.TExtention, phone.TExtention);
        } else {
            vl::CopyText(m.TPhoneNumber, text);
        }
        int mobile = 0;
        // A mobile number gets phone type 0, whatever type the split gave.
        if (CPhoneHelper::IsMobilePhone(text, mobile) && mobile)
            m.nPhoneType = 0;
        if (IVLContactService* service = CVLServiceLayer::GetInstance()->m_pContact) {
            // part holds only pointers into these four strings, so they must stay alive and
            // unchanged until the query returns.
            std::wstring country = m.TCountryCode, area = m.TAreaCode, number = m.TPhoneNumber, ext = m.TExtention;
            VLSV_PHONE_INFO part {m.nPhoneType, country.data(), area.data(), number.data(), ext.data()};
            VARIANT all;
            VariantInit(&all);
            // The type stays 0 unless the query finds at least one contact with this number, which
            // makes it 3.
            m.nContactType = 0;
            if (SUCCEEDED(service->GetAllContactByPhone(&part, &all)) && all.vt == VT_BYREF && all.byref) {
                CComPtr<IContactCollect> contacts;
                contacts.Attach(static_cast<IContactCollect*>(all.byref));
                if (lmcall::Count(contacts) > 0)
                    m.nContactType = 3;
            }
        }
    }
    // The field is cleared only when the host reports success, so after a failure the number is
    // still there to try again.
    if (host.DialRequest(&request))
        SetNumber(L"");
}

void CDialPhonePanel::SendMessageToNumber()
{
    const std::wstring text = Number();
    if (text.size() <= 10)
        return;
    OpenConversationWithNumber(text);
}

} // namespace shell
