/*
 * Shows one customer's data, lets the user mark and save the call's result, and adds the customer
 * to the personal contacts. OnInitDialog lays out the controls, checks whether the number is a
 * contact and asks for the earlier calls, which come back as a message and fill the history list.
 * A save collects the window's state for a worker; the record id that comes back is kept, so the
 * next save updates the same record. One table drives the radio buttons' creation, captions and
 * result codes. Contacts are reached through an interface, with a service-backed version used when
 * the caller gives none.
 */
#include "QuickDialInfo.h"

#include "DataProc.h"
#include "QPUILog.h"
#include "QPUI_i.h"

#include "com/variant.h"

#include <ctime>

namespace qpui {

namespace {

constexpr wchar_t kDlg[] = L"CDialogQuickDialInfo::";
constexpr wchar_t kFriends[] = L"我的好友";
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kTransparent = RGB(254, 254, 254);

void Enter(const wchar_t* name)
{
    LogPrint(L"enter func %s", (std::wstring(kDlg) + name).c_str());
}

void Failed(const wchar_t* name, int line)
{
    LogPrint(L"func %s deal failed at %d", (std::wstring(kDlg) + name).c_str(), line);
}

// The radio buttons in the order their mark is read, with what each means.
struct ResultRadio {
    UINT id;
    ULONG connect, result;
    const wchar_t* text;
    POINT at;
};
// Results 1 to 4 go with connect 0 and 5 to 7 with connect 1. The captions match DialedStatusText,
// where result n is entry n - 1, so both tables have to change together. An id added here also
// needs a case in Radio, whose result is used without a null test.
constexpr ResultRadio kRadios[] = {
    {IDC_QD_RADIO_OFF, 0, 1, L"关机", {110, 99}},
    {IDC_QD_RADIO_BUSY, 0, 2, L"占线", {200, 99}},
    {IDC_QD_RADIO_NOANSWER, 0, 3, L"未接电话", {290, 99}},
    {IDC_QD_RADIO_INVALID, 0, 4, L"无效电话", {380, 99}},
    {IDC_QD_RADIO_INTENTION, 1, 5, L"有意向", {110, 129}},
    {IDC_QD_RADIO_NOINTENTION, 1, 6, L"无意向", {200, 129}},
    {IDC_QD_RADIO_LATER, 1, 7, L"暂不方便", {290, 129}},
};

// A text cut to a buffer of `bytes` bytes of UTF-16 with its terminator.
std::wstring Fit(const std::wstring& text, size_t bytes)
{
    // One character is kept back for the terminator: with two-byte characters, 402 bytes give 402
    // / 2 - 1 = 200. The size must hold at least one character, or the subtraction wraps round and
    // nothing is cut.
    const size_t chars = bytes / sizeof(wchar_t) - 1;
    return text.size() > chars ? text.substr(0, chars) : text;
}

// The personal contacts through the contact service.
class CServiceContactBook : public CQDContactBook {
public:
    // A failed creation leaves m_service empty; the methods below test for that and report it.
    CServiceContactBook()
    {
        IVLContactService* service = nullptr;
        if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLContactService, &service)) && service)
            m_service.Attach(service);
    }

    // Asks about one number after another and stops at the first hit. Without the service the
    // answer is false, and a lookup that fails counts as no hit for that number.
    bool IsContact(const std::list<tagPhoneInfoNode>& phones) override
    {
        if (!m_service) {
            Failed(L"IsContact", 879);
            return false;
        }
        for (const tagPhoneInfoNode& p : phones) {
            // The service's structure takes writable pointers, while the nodes are const, so it
            // gets copies that live through the call.
            std::wstring country = p.strCountryCode, area = p.strAreaCode, number = p.strPhoneNumber,
                         extension = p.strExtention;
            VLSV_PHONE_INFO phone {INT(p.nPhoneType), country.data(), area.data(), number.data(), extension.data()};
            VARIANT v;
            VariantInit(&v);
            if (FAILED(m_service->FindContactByPhoneSp(&phone, &v)))
                continue;
            void* found = v.vt == VT_BYREF ? vl::com::ByRefAddress(&v) : nullptr;
            if (found) {
                // The contact comes with one reference of the caller's.
                static_cast<IUnknown*>(found)->Release();
                return true;
            }
        }
        return false;
    }

    // Goes from the service to its organisations, takes the first one, searches its departments
    // for the one named kFriends and adds the contact there. A step that fails sets its own number
    // in failLine, which the caller logs.
    LONG AddToFriends(_structVLLM_CONTACTINFO& contact, int& failLine) override
    {
        if (!m_service) {
            failLine = 597;
            return -1;
        }
        CComPtr<IOrgCollect> orgs = TakeOrgCollect(m_service);
        if (!orgs) {
            failLine = 606;
            return -1;
        }
        CComPtr<IOrg> personal;
        if (FAILED(orgs->get_Item(0, &personal)) || !personal) {
            failLine = 614;
            return -1;
        }
        CComPtr<IDepartmentCollect> departments;
        if (FAILED(personal->GetDepCollect(&departments)) || !departments) {
            failLine = 622;
            return -1;
        }
        // Stays 0 if the count can't be read; the loop is then skipped and the case ends as a
        // missing department.
        LONG count = 0;
        departments->get_Count(&count);
        CComPtr<IDepartment> friends;
        for (LONG i = 0; i < count && !friends; ++i) {
            CComPtr<IDepartment> d;
            if (FAILED(departments->get_Item(i, &d)) || !d)
                continue;
            BSTR name = nullptr;
            if (SUCCEEDED(d->get_DepartmentName(&name)) && name && std::wstring(name) == kFriends)
                friends = d;
            // The name belongs to the caller and is freed on each pass that asked for it;
            // SysFreeString accepts null, so a failed read needs no branch of its own.
            SysFreeString(name);
        }
        if (!friends) {
            failLine = 445;
            return -1;
        }
        LONG cookie = 0;
        if (FAILED(friends->AddContact(&contact, &cookie))) {
            failLine = 735;
            return -1;
        }
        return cookie;
    }

private:
    CComPtr<IVLContactService> m_service;
};

} // namespace

BEGIN_MESSAGE_MAP(CDialogQuickDialInfo, CDialog)
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_QD_SAVE, OnBtnClickedSaveRecord)
    ON_BN_CLICKED(IDC_QD_ADD_CONTACT, OnBtnClickedAddPersonalContact)
    ON_MESSAGE(WM_QD_CALLRESULT_RETURN, OnCallResultHandlerResult)
    ON_MESSAGE(WM_QD_FOLLOWLIST_RESULT, OnGetFollowList)
END_MESSAGE_MAP()

CDialogQuickDialInfo::CDialogQuickDialInfo(BYTE opener, const tagQDPhoneIdInfo& info, CWnd* parent,
    std::unique_ptr<CQDContactBook> contacts)
    : CDialog(IDD_QUICKDIAL_INFO, parent),
      m_nCallType(opener == eSCallDlgOut ? eQDCallOut : opener == eSCallDlgIn ? eQDCallIn : eQDCallOther), m_info(info),
      m_contacts(std::move(contacts))
{
    if (!m_contacts)
        m_contacts = std::make_unique<CServiceContactBook>();
    m_font.CreateFont(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    m_listFont.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

CDialogQuickDialInfo::~CDialogQuickDialInfo() = default;

// Ties the member objects to the controls of the dialog template. The add and save buttons are
// missing here because OnInitDialog creates them itself.
void CDialogQuickDialInfo::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_QD_TITLE, m_stTitle);
    DDX_Control(dx, IDC_QD_NAME, m_stName);
    DDX_Control(dx, IDC_QD_REMARK, m_stRemark);
    DDX_Control(dx, IDC_QD_NOCONNECT, m_stNoConnect);
    DDX_Control(dx, IDC_QD_CONNECT, m_stConnect);
    DDX_Control(dx, IDC_QD_DESCRIPTION_TEXT, m_stDescription);
    DDX_Control(dx, IDC_QD_HISTORY_TEXT, m_stHistory);
    for (const ResultRadio& r : kRadios)
        DDX_Control(dx, int(r.id), *Radio(r.id));
    DDX_Control(dx, IDC_QD_DESCRIPTION, m_editDescription);
    DDX_Control(dx, IDC_QD_HISTORY, m_listHistory);
}

CRadioBtnEx* CDialogQuickDialInfo::Radio(UINT id)
{
    switch (id) {
    case IDC_QD_RADIO_OFF: return &m_rdOff;
    case IDC_QD_RADIO_BUSY: return &m_rdBusy;
    case IDC_QD_RADIO_NOANSWER: return &m_rdNoAnswer;
    case IDC_QD_RADIO_INVALID: return &m_rdInvalid;
    case IDC_QD_RADIO_INTENTION: return &m_rdIntention;
    case IDC_QD_RADIO_NOINTENTION: return &m_rdNoIntention;
    case IDC_QD_RADIO_LATER: return &m_rdLater;
    default: return nullptr;
    }
}

// Prepares the window while it is hidden; it appears when the window list shows it. The order
// matters: controls first, then the customer's data, then the contact check, which may disable the
// add button, and the history request last.
BOOL CDialogQuickDialInfo::OnInitDialog()
{
    Enter(L"OnInitDialog");
    // The base class runs DoDataExchange, so the control members have no windows before this call.
    CDialog::OnInitDialog();
    ShowWindow(SW_HIDE);
    // A tool window gets no taskbar button. The style is changed while the window is hidden,
    // because the taskbar takes note of it when a window is shown.
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);

    struct Label {
        CStaticExEx& text;
        const wchar_t* content;
        POINT at;
        bool tip;
    } labels[] = {
        {m_stTitle, L"客户资料", {230, 10}, true},
        {m_stName, L"姓名：", {20, 40}, true},
        {m_stRemark, L"备注：", {20, 60}, true},
        {m_stNoConnect, L"电话未接通：", {20, 100}, true},
        {m_stConnect, L"电话接通：", {20, 130}, true},
        {m_stDescription, L"通话描述：", {20, 160}, false},
        {m_stHistory, L"联络记录：", {20, 240}, false},
    };
    for (Label& l : labels) {
        l.text.SetFont(&m_font);
        l.text.SetBkgndModeTrans(TRUE);
        l.text.SetBkgndColor(kBackground);
        l.text.EnableAutoTextLength(TRUE);
        if (l.tip)
            l.text.EnableToolTipEx(TRUE);
        l.text.SetWindowTextEx(l.content);
        // Only the position is set; the zero size is ignored because of SWP_NOSIZE.
        l.text.SetWindowPos(nullptr, l.at.x, l.at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const ResultRadio& r : kRadios) {
        CRadioBtnEx* radio = Radio(r.id);
        radio->SetFont(&m_font);
        radio->SetTransBkgndMode(TRUE);
        radio->SetBkgndColor(kBackground);
        radio->SetBkgndImage(IDB_MSGBOX_CHOICE, 6, 1);
        radio->SetWindowText(r.text);
        radio->MoveWindow(r.at.x, r.at.y, 85, 20);
    }
    m_editDescription.SetFont(&m_font);
    m_editDescription.MoveWindow(10, 175, 480, 50);
    // Agrees with the 402-byte cut in SaveRecord, which also comes to 200 characters, so typed
    // text isn't shortened a second time.
    m_editDescription.SetLimitText(200);
    m_editDescription.SetFBorderColor(RGB(212, 208, 200));
    m_editDescription.SetFInBorderColor(RGB(255, 255, 255));

    // The dialed time fills its 115-pixel column in the list's smaller face.
    m_listHistory.SetFont(&m_listFont);
    m_listHistory.MoveWindow(10, 255, 480, 100);
    m_listHistory.SetExtendedStyle(m_listHistory.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_listHistory.SetRowHeight(20);
    m_listHistory.SetHeaderHeight(20);
    m_listHistory.SetHeadBkgndColor(RGB(240, 240, 240));
    m_listHistory.SetBorderColorCustom(true);
    m_listHistory.SetFrameBorderColor(RGB(212, 208, 200));
    // The widths add up to 115 + 85 + 60 + 60 + 156 = 476, just inside the list's 480 pixels.
    // InitFollowData fills the columns by index, so their order is fixed by both places.
    const struct {
        const wchar_t* title;
        int width;
    } columns[] = {{L"时间", 115}, {L"联络人", 85}, {L"呼叫类型", 60}, {L"呼叫标记", 60}, {L"通话描述", 156}};
    for (int i = 0; i < 5; ++i) {
        m_listHistory.InsertColumn(i, columns[i].title, LVCFMT_CENTER, columns[i].width);
        m_listHistory.SetColomnAlignMode(i, i < 4 ? 1 : 0);
    }

    const struct {
        plexon::CButtonSEx& button;
        const wchar_t* text;
        UINT id, image;
        int x;
    } buttons[] = {
        {m_btnAdd, L"添加", IDC_QD_ADD_CONTACT, IDB_QD_ADD, 100},
        {m_btnSave, L"保存", IDC_QD_SAVE, IDB_QD_SAVE, 300},
    };
    for (const auto& b : buttons) {
        b.button.Create(b.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(b.x, 360, b.x + 60, 382), this, b.id);
        // The picture centred at the button's own size (60 x 22, the picture's): the caption
        // stays the button's text, drawn over the picture, which carries none.
        b.button.SetBMPImages(b.image, 4, 1, kTransparent);
        b.button.SetTextAlign(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        b.button.SetFont(L"Tahoma", 14, FW_NORMAL, FALSE);
    }

    InitUserData();
    if (m_contacts->IsContact(PhoneList()))
        m_btnAdd.EnableWindow(FALSE);
    // Comes last because the answer needs this window's handle and a list whose columns exist.
    CQuickDialInfoData::Instance().GetFollowList(GetSafeHwnd(), m_info.uPhoneId);
    return TRUE;
}

void CDialogQuickDialInfo::InitUserData()
{
    Enter(L"InitUserData");
    // Replaces the whole text of the label, so the caption is written again in front of the value.
    m_stName.SetWindowTextEx(CString(L"姓名：") + m_info.strUserName.c_str());
    m_stRemark.SetWindowTextEx(CString(L"备注：") + m_info.strRemark.c_str());
}

// Swallows the Return key, which the dialog would otherwise take as its default button. The
// description box doesn't get it either, so Return adds no line there.
BOOL CDialogQuickDialInfo::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// The first call stores the time and saves at once, so the call has a record even if the user
// marks nothing. A later call is logged and changes neither the time nor the record.
void CDialogQuickDialInfo::SetCallStartTime(int64_t time)
{
    Enter(L"SetCallStartTime");
    if (m_bStartSet) {
        Failed(L"SetCallStartTime", 67);
        return;
    }
    m_tStart = time;
    m_bStartSet = true;
    SaveRecord();
}

// Takes the first checked button in table order: 占线 gives {0, 2} and 有意向 gives {1, 5}. With none
// marked it gives {0, 0}, a result outside the table's 1 to 7. The cast is needed because Radio is
// not const.
std::pair<ULONG, ULONG> CDialogQuickDialInfo::GetResultStatus() const
{
    for (const ResultRadio& r : kRadios)
        if (const_cast<CDialogQuickDialInfo*>(this)->Radio(r.id)->GetCheck() == BST_CHECKED)
            return {r.connect, r.result};
    return {0, 0};
}

// Copies the window's state into a work record, so the worker doesn't touch the controls. The
// service's answer comes back to OnCallResultHandlerResult.
void CDialogQuickDialInfo::SaveRecord()
{
    Enter(L"SaveRecord");
    const auto [connect, result] = GetResultStatus();
    tagQDCallResultWork work;
    work.hWnd = GetSafeHwnd();
    // 0 until a save has been answered, which asks for a new record; after that it is the id of
    // the record to update.
    work.nId = m_nRecordId;
    work.nCallType = m_nCallType;
    work.uPhoneId = m_info.uPhoneId;
    work.uDuration = m_uDuration;
    work.uConnectStatus = connect;
    work.uCallResult = result;
    const time_t start = time_t(m_tStart);
    std::tm local {};
    localtime_r(&start, &local);
    wchar_t text[32] = {};
    // Largest unit first and zero-padded, so SortFollowList can order the times as plain text. The
    // result has 19 characters, well within the 32.
    wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &local);
    work.strDialedTime = text;
    CString description;
    // Without an edit window the description is saved empty.
    if (::IsWindow(m_editDescription.GetSafeHwnd()))
        m_editDescription.GetWindowText(description);
    work.strDescription = Fit(std::wstring(description.GetString()), 402);
    CQuickDialInfoData::Instance().CallResultHandler(work);
}

void CDialogQuickDialInfo::OnBtnClickedSaveRecord()
{
    SaveRecord();
}

LRESULT CDialogQuickDialInfo::OnCallResultHandlerResult(WPARAM, LPARAM lParam)
{
    // A failed save answers no record id; the one of the last good save stays, so the next
    // save still updates that record instead of making a second one.
    if (LONG(lParam) > 0)
        m_nRecordId = LONG(lParam);
    return 0;
}

LRESULT CDialogQuickDialInfo::OnGetFollowList(WPARAM, LPARAM lParam)
{
    Enter(L"OnGetFollowList");
    // Takes ownership before anything else, so the list is freed on each way out.
    std::unique_ptr<QDFollowList> list(reinterpret_cast<QDFollowList*>(lParam));
    if (!list) {
        Failed(L"OnGetFollowList", 413);
        return 0;
    }
    m_follow = std::move(*list);
    InitFollowData();
    return 0;
}

const wchar_t* CDialogQuickDialInfo::CallTypeText(LONG callType)
{
    return callType == eQDCallOut ? L"去电" : callType == eQDCallIn ? L"来电" : L"其他";
}

const wchar_t* CDialogQuickDialInfo::DialedStatusText(ULONG status)
{
    static const wchar_t* const kTexts[] = {L"关机", L"占线", L"未接电话", L"无效电话", L"有意向", L"无意向", L"暂不方便"};
    // Status 3 reads entry 2, 未接电话. The lower bound keeps 0 from wrapping round in the unsigned
    // subtraction, so 0 and 8 both give 未知.
    return status >= 1 && status <= 7 ? kTexts[status - 1] : L"未知";
}

void CDialogQuickDialInfo::InitFollowData()
{
    // Cleared first, so a new list replaces the old rows instead of adding to them.
    m_listHistory.DeleteAllItems();
    int row = 0;
    for (const tagQDFollowInfo& f : m_follow) {
        // InsertItem creates the row together with column 0; the other columns can be set only
        // after that.
        m_listHistory.InsertItem(row, f.strDialedTime.c_str());
        m_listHistory.SetItemText(row, 1, f.strUserName.c_str());
        m_listHistory.SetItemText(row, 2, CallTypeText(f.nCallType));
        m_listHistory.SetItemText(row, 3, DialedStatusText(f.uDialedStatus));
        m_listHistory.SetItemText(row, 4, f.strDescription.c_str());
        ++row;
    }
}

// Splits the number into country code, area code and so on when it can be analysed; otherwise the
// list holds the raw number alone. The result has exactly one entry in both cases.
std::list<tagPhoneInfoNode> CDialogQuickDialInfo::PhoneList() const
{
    tagPhoneInfoNode phone;
    if (CPhoneHelper::AnalyzePhone(m_info.strPhoneNum, &phone, emPHONE_NUMBER_SOURCE_TYPE(5))) {
        CPhoneHelper::ShowPhoneNumber(&phone, phone.strShowNumber, emPHONE_NUMBER_SHOWDESTINATION_TYPE(2));
        CPhoneHelper::ShowPhoneNumber(&phone, phone.strPhoneFullDescription, emPHONE_NUMBER_SHOWDESTINATION_TYPE(18));
        CPhoneHelper::ShowPhoneNumber(
            &phone, phone.strPhoneFullDescriptionWithoutFlag, emPHONE_NUMBER_SHOWDESTINATION_TYPE(19));
    } else {
        // Starts again from an empty node, so nothing from the failed analysis is left in it.
        phone = tagPhoneInfoNode();
        phone.strPhoneNumber = m_info.strPhoneNum;
    }
    // Set after both branches, since the reset above would wipe it.
    phone.nPhoneType = LONG(CPhoneHelper::GetPhoneTypeByString(L"办公电话"));
    return {phone};
}

void CDialogQuickDialInfo::OnBtnClickedAddPersonalContact()
{
    Enter(L"OnBtnClickedAddPersonalContact");
    const std::list<tagPhoneInfoNode> phones = PhoneList();
    // Asked again because the number may have become a contact since the window opened.
    if (m_contacts->IsContact(phones)) {
        Failed(L"OnBtnClickedAddPersonalContact", 709);
        return;
    }
    // Local copies, since the contact structure takes writable pointers. By the rule in Fit the
    // name is cut to 44 characters and the remark to 499.
    std::wstring name = Fit(m_info.strUserName, 90), remark = Fit(m_info.strRemark, 1000), department = kFriends;
    std::vector<std::wstring> texts;
    // The items keep pointers into these strings, and a growing vector would move them and leave
    // the pointers dangling. Four texts are added per phone, so a fifth would need a larger
    // reserve.
    texts.reserve(phones.size() * 4);
    std::vector<_structVLLM_PHONEINFO> items;
    for (const tagPhoneInfoNode& p : phones) {
        _structVLLM_PHONEINFO item {};
        item.Type = BYTE(p.nPhoneType);
        texts.push_back(p.strCountryCode);
        item.CountryCode = texts.back().data();
        texts.push_back(p.strAreaCode);
        item.AreaCode = texts.back().data();
        texts.push_back(p.strPhoneNumber);
        item.PhoneNumber = texts.back().data();
        texts.push_back(p.strExtention);
        item.Extension = texts.back().data();
        items.push_back(item);
    }
    // The array and the contact only point at locals of this method, which stay alive until
    // AddToFriends returns.
    _structVLLM_PHONEINFO_ARRAY phoneArray {INT(items.size()), items.data()};
    _structVLLM_CONTACTINFO contact {};
    contact.pName = name.data();
    contact.bSex = 2;
    contact.pDepartmentName = department.data();
    contact.pRemark = remark.data();
    contact.pPhoneArray = &phoneArray;
    int failLine = 0;
    const LONG cookie = m_contacts->AddToFriends(contact, failLine);
    if (cookie == -1) {
        Failed(L"OnBtnClickedAddPersonalContact", failLine);
        return;
    }
    // An answer of 1 also counts as a failure: it is logged and the button stays enabled, so the
    // user can try again.
    if (cookie == 1) {
        Failed(L"OnBtnClickedAddPersonalContact", 743);
        return;
    }
    m_btnAdd.EnableWindow(FALSE);
}

void CDialogQuickDialInfo::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBackground);
    CPen pen(PS_SOLID, 1, RGB(175, 175, 175));
    CPen* old = dc.SelectObject(&pen);
    for (int y : {30, 85}) {
        dc.MoveTo(10, y);
        dc.LineTo(client.right - 10, y);
    }
    // The pen must be out of the device context before its destructor deletes it, so the old one
    // is put back first.
    dc.SelectObject(old);
    CBrush frame(RGB(202, 202, 202));
    // The full window size that MoveDlgQuickDialInfo sets, so the frame runs along the window's
    // edge.
    CRect outline(0, 0, 500, 400);
    dc.FrameRect(&outline, &frame);
}

void CDialogQuickDialInfo::OnClose()
{
    CloseNow();
}

// The Escape key ends up here. The base version would call EndDialog, which only hides a window
// made with Create, so the window is destroyed through CloseNow instead.
void CDialogQuickDialInfo::OnCancel()
{
    CloseNow();
}

// A second call finds no window and does nothing, so closing from the list after the user has
// closed the window is harmless.
void CDialogQuickDialInfo::CloseNow()
{
    if (!::IsWindow(GetSafeHwnd()))
        return;
    // Only the window's own thread destroys it: from the list's thread it is asked, and the
    // window is gone when the answer comes back.
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
        // WM_CLOSE leads through OnClose back into this method, this time on the window's own
        // thread, where it reaches DestroyWindow. SendMessage waits for that to finish.
        SendMessage(WM_CLOSE);
        return;
    }
    ShowWindow(SW_HIDE);
    DestroyWindow();
}

} // namespace qpui
