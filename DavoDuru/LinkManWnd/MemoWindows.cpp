#include "MemoWindows.h"

#include "LinkManHost.h"

#include "ServiceMAgent.h"
#include "SkinResourceManager.h"
#include "VLServiceLayer.h"
#include "com/bstr.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>

namespace shell {

namespace {

constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPCHILDREN;
constexpr COLORREF kButtonBack = RGB(255, 244, 205);

template <size_t N>
std::wstring Field(const WCHAR (&t)[N])
{
    return std::wstring(t, wcsnlen(t, N));
}

std::wstring Trim(const std::wstring& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](wchar_t c) { return std::iswspace(c); });
    return first < last.base() ? std::wstring(first, last.base()) : std::wstring();
}

std::wstring UserId()
{
    return CVLServiceMAgent::GetInstance()->GetUserIdString();
}

std::wstring ShowNumber(const std::wstring& country, const std::wstring& area, const std::wstring& number,
    const std::wstring& extension, LONG type)
{
    std::wstring text;
    if (!number.empty())
        CPhoneHelper::ShowPhoneNumber(country, area, number, extension, type, text, eToTelrecords);
    return text;
}

std::wstring FormatTime(LONGLONG t)
{
    const std::time_t value = std::time_t(t);
    std::tm tm {};
    if (!localtime_r(&value, &tm))
        return L"";
    wchar_t text[32] {};
    return std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &tm) ? text : L"";
}

// The origin session travels in the two words after the session.
LONGLONG Origin(const tagMemorandumInfo& info)
{
    LONGLONG value = 0;
    std::memcpy(&value, info.lOrgLevelIds, sizeof value);
    return value;
}
void SetOrigin(tagMemorandumInfo& info, LONGLONG origin)
{
    std::memcpy(info.lOrgLevelIds, &origin, sizeof origin);
}

// The dialogs' buttons: the skin's push button on the light yellow of the memo windows.
void MakeButton(CButtonEx& button, const wchar_t* text, const CRect& rc, CWnd* parent, UINT id)
{
    button.Create(text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rc, parent, id);
    button.SetBkgndColor(kButtonBack);
    button.EnableToolTipEx(FALSE);
    CSkinResourceManager::SkinControl(eSRT_Button, &button);
}

void ApplyFont(CWnd& wnd, CFont& font)
{
    wnd.SetFont(&font, FALSE);
}

} // namespace

// ---- shared frame ----

BEGIN_MESSAGE_MAP(CMemoWindowBase, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_WINDOWPOSCHANGING()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CMemoWindowBase::CMemoWindowBase(int index, HWND owner)
    : m_nIndex(index)
    , m_hOwner(owner)
    , m_template(kWindowStyle, short(kWidth * 2 / 3), short(kHeight * 4 / 7))
{
    InitModalIndirect(m_template.Get(), nullptr);
    LOGFONTW lf {};
    lf.lfHeight = 15;
    lf.lfWeight = FW_BOLD;
    wcscpy(lf.lfFaceName, L"Arial");
    m_fontCaption.CreateFontIndirect(&lf);
    LOGFONTW tf {};
    tf.lfHeight = -12;
    wcscpy(tf.lfFaceName, L"宋体");
    m_fontText.CreateFontIndirect(&tf);
    m_brBody.CreateSolidBrush(RGB(240, 248, 255));
    m_brStatus.CreateSolidBrush(RGB(233, 242, 252));
}

HBRUSH CMemoWindowBase::OnCtlColor(CDC* dc, CWnd* wnd, UINT type)
{
    if (type != CTLCOLOR_STATIC || !wnd)
        return CDialog::OnCtlColor(dc, wnd, type);
    const UINT id = UINT(wnd->GetDlgCtrlID());
    if (m_nStatusId && id == m_nStatusId) {
        dc->SetTextColor(RGB(255, 0, 0));
        dc->SetBkColor(RGB(233, 242, 252));
        return static_cast<HBRUSH>(m_brStatus.GetSafeHandle());
    }
    dc->SetTextColor(m_nGreyTextId && id == m_nGreyTextId ? RGB(130, 130, 130) : RGB(10, 10, 10));
    dc->SetBkColor(RGB(240, 248, 255));
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brBody.GetSafeHandle());
}

CRect CMemoWindowBase::Placement(int index, int screenWidth, int screenHeight)
{
    int x = screenWidth / 2 + index * 30 - kWidth / 2;
    if (x + kWidth > screenWidth)
        x = screenWidth - kWidth;
    int y = screenHeight / 2 + index * 30 - kHeight / 2;
    if (y + kHeight > screenHeight)
        y = screenHeight - kHeight;
    return CRect(x, y, x + kWidth, y + kHeight);
}

std::function<bool(const std::wstring&)>& CMemoWindowBase::ConfirmHook()
{
    static std::function<bool(const std::wstring&)> hook;
    return hook;
}

bool CMemoWindowBase::Confirm(const std::wstring& text)
{
    if (ConfirmHook())
        return ConfirmHook()(text);
    const int answer = LinkManHost().ShowTip(text, MB_OKCANCEL | MB_ICONINFORMATION);
    return answer == IDOK || answer == IDYES;
}

BOOL CMemoWindowBase::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pDb = CVLServiceLayer::GetInstance()->GetDataBase();
    const CRect place = Placement(m_nIndex, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ::SetWindowPos(m_hWnd, HWND_TOP, place.left, place.top, kWidth, kHeight, SWP_NOACTIVATE);
    MakeButton(m_btnClose, L"×", CRect(kWidth - 28, 4, kWidth - 6, 24), this, IDCANCEL);
    return TRUE;
}

void CMemoWindowBase::OnWindowPosChanging(WINDOWPOS* pos)
{
    pos->cx = kWidth;
    pos->cy = kHeight;
}

void CMemoWindowBase::SetCaption(const std::wstring& caption)
{
    m_strCaption = caption.c_str();
    SetWindowText(m_strCaption);
    Invalidate();
}

void CMemoWindowBase::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, rc.Width(), 30, RGB(11, 139, 206));
    mem.FillSolidRect(0, 30, rc.Width(), rc.Height() - 30, RGB(240, 248, 255));
    CPen border(PS_SOLID, 1, RGB(14, 146, 204));
    CPen* oldPen = mem.SelectObject(&border);
    mem.MoveTo(0, 30);
    mem.LineTo(0, rc.Height() - 1);
    mem.LineTo(rc.Width() - 1, rc.Height() - 1);
    mem.LineTo(rc.Width() - 1, 29);
    mem.SelectObject(oldPen);
    CFont* oldFont = mem.SelectObject(&m_fontCaption);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(255, 255, 255));
    CRect band(10, 0, rc.Width() - 34, 30);
    mem.DrawText(m_strCaption, -1, &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (m_nTypeIcon == 0) {
        CBrush dot(RGB(11, 139, 206));
        CBrush* oldBrush = mem.SelectObject(&dot);
        mem.Ellipse(rc.Width() - 20, 36, rc.Width() - 12, 44);
        mem.SelectObject(oldBrush);
    }
    mem.SelectObject(oldFont);
    dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

LRESULT CMemoWindowBase::Notify(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::IsWindow(m_hOwner) ? ::SendMessage(m_hOwner, message, wParam, lParam) : 0;
}

// ---- new memo ----

BEGIN_MESSAGE_MAP(CAddMemorandumDlg, CMemoWindowBase)
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MEMO_REFRESH, OnRefresh)
END_MESSAGE_MAP()

CAddMemorandumDlg::CAddMemorandumDlg(std::unique_ptr<tagAddMemoRequest> request, int index, HWND owner)
    : CMemoWindowBase(index, owner)
{
    if (request) {
        m_nKind = request->nKind;
        m_lPayOrgId = request->lPayOrgId;
        m_llSession = request->llSessionId;
        if (request->pMembers && request->nMemberCount > 0) {
            const tagMemoMember& m = *request->pMembers;
            m_lOrgId = m.lOrgId;
            m_nContactType = m.nLMType;
            m_lContactId = m.lLMId;
            m_strName = Field(m.TName);
            m_phone = m.Phone;
        }
    }
    m_tCreated = LONGLONG(std::time(nullptr));
}

CAddMemorandumDlg::~CAddMemorandumDlg() = default;

bool CAddMemorandumDlg::CanSave(const std::wstring& text)
{
    return !text.empty() && text.size() <= size_t(kMaxText) && !Trim(text).empty();
}

std::wstring CAddMemorandumDlg::MakeCaption(int kind, const std::wstring& name, LONGLONG session)
{
    wchar_t text[128] {};
    if (kind == eMemoType_None)
        std::swprintf(text, 128, L"新增与%ls的备忘记录", name.c_str());
    else if (kind == eMemoType_MCall && session < 0)
        return L"新增我的多方通话备忘录";
    else
        std::swprintf(text, 128, L"新增与%ls的通话备忘记录", name.c_str());
    return text;
}

std::wstring CAddMemorandumDlg::PhoneText() const
{
    return ShowNumber(Field(m_phone.TCountryCode), Field(m_phone.TAreaCode), Field(m_phone.TPhoneNumber),
        Field(m_phone.TExtention), m_phone.nType);
}

BOOL CAddMemorandumDlg::OnInitDialog()
{
    CMemoWindowBase::OnInitDialog();
    if (m_strName.empty() && m_nContactType == eLinkmanType_Stranger)
        m_strName = PhoneText();
    SetCaption(MakeCaption(m_nKind, m_strName, m_llSession));
    if (m_nKind == eMemoType_MCall)
        m_lOrgId = 0;

    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_WANTRETURN,
        CRect(13, 43, 335, 150), this, kEditId, WS_EX_NOPARENTNOTIFY);
    LOGFONTW lf {};
    lf.lfHeight = -13;
    lf.lfWeight = FW_SEMIBOLD;
    wcscpy(lf.lfFaceName, L"宋体");
    m_fontEdit.CreateFontIndirect(&lf);
    m_edit.SetFont(&m_fontEdit, FALSE);
    m_edit.LimitText(kMaxText + 1);
    m_edit.SetRowHeight(400);
    m_edit.SetEventMask(ENM_CHANGE);

    m_nStatusId = kStatusId;
    m_nGreyTextId = kCounterId;
    m_counter.Create(L"已输入0/500字", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(13, 160, 150, 180), this, kCounterId);
    ApplyFont(m_counter, m_fontText);
    m_status.Create(L"保存成功！", WS_CHILD | SS_CENTER, CRect(10, 125, kWidth - 12, 149), this, kStatusId);
    ApplyFont(m_status, m_fontText);
    MakeButton(m_btnHistory, L"历史记录", CRect(180, 158, 250, 182), this, kHistoryId);
    MakeButton(m_btnSave, L"保存", CRect(262, 158, 330, 182), this, kSaveId);
    ApplyFont(m_btnHistory, m_fontText);
    ApplyFont(m_btnSave, m_fontText);
    m_btnSave.EnableWindow(FALSE);
    if (!m_pDb)
        m_btnHistory.EnableWindow(FALSE);
    RefreshHistoryButton();
    m_edit.SetFocus();
    SetForegroundWindow();
    return FALSE;
}

std::wstring CAddMemorandumDlg::Text() const
{
    CString text;
    m_edit.GetWindowText(text);
    return text.GetString();
}

void CAddMemorandumDlg::SetText(const std::wstring& text)
{
    m_edit.SetWindowText(text.c_str());
    OnTextChanged();
}

CString CAddMemorandumDlg::StatusText() const
{
    if (!m_status.IsWindowVisible())
        return CString();
    CString text;
    m_status.GetWindowText(text);
    return text;
}

CString CAddMemorandumDlg::CounterText() const
{
    CString text;
    m_counter.GetWindowText(text);
    return text;
}

void CAddMemorandumDlg::OnTextChanged()
{
    const std::wstring text = Text();
    wchar_t counter[48] {};
    std::swprintf(counter, 48, L"已输入%d/500字", int(text.size()));
    m_counter.SetWindowText(counter);
    m_btnSave.EnableWindow(m_pDb && CanSave(text));
}

BOOL CAddMemorandumDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == kEditId && HIWORD(wParam) == EN_CHANGE) {
        OnTextChanged();
        return TRUE;
    }
    if (id == kSaveId && HIWORD(wParam) == BN_CLICKED) {
        Save();
        return TRUE;
    }
    if (id == kHistoryId && HIWORD(wParam) == BN_CLICKED) {
        OpenHistory();
        return TRUE;
    }
    return CMemoWindowBase::OnCommand(wParam, lParam);
}

tagMemorandumInfo CAddMemorandumDlg::Target() const
{
    tagMemorandumInfo info;
    info.nKind = m_nKind;
    info.llCallId = m_llSession;
    info.lOrgId = m_lOrgId;
    info.nContactType = m_nContactType;
    info.lContactId = m_lContactId;
    CopyCallText(info.TName, m_strName);
    return info;
}

void CAddMemorandumDlg::RefreshHistoryButton()
{
    if (!m_pDb)
        return;
    CComBSTR user(UserId());
    const std::wstring number = m_nContactType == eLinkmanType_Stranger || m_nContactType == eLinkmanType_Other
        ? Field(m_phone.TPhoneNumber)
        : std::wstring();
    CComBSTR phone(number);
    LONG count = 0;
    m_pDb->GetMemoCountByIDAndTyep(user, -1, m_lOrgId, emLinkmanType(m_nContactType), m_lContactId, phone, &count);
    m_btnHistory.EnableWindow(count >= 1);
}

bool CAddMemorandumDlg::MemoExists()
{
    if (!m_pDb)
        return false;
    CComBSTR user(UserId()), name(m_strName), time(FormatTime(m_tCreated));
    LONG exists = 0;
    m_pDb->IsMemoExist(m_nSequence, user, m_nSequence >= 0 ? -1 : m_llSession, m_nSequence >= 0 ? -1 : m_lOrgId,
        m_nSequence >= 0 ? -1 : m_lContactId, name, time, &exists);
    return exists != 0;
}

void CAddMemorandumDlg::Save()
{
    const std::wstring text = Text();
    if (!m_pDb || Trim(text).empty())
        return;
    const std::wstring time = FormatTime(m_tCreated);
    const std::wstring user = UserId();
    bool saved = false;
    auto add = [&](const std::wstring& phone) {
        std::wstring u = user, name = m_strName, number = phone, memo = text, when = time;
        tagMemoInfo info {};
        info.pOAInternalID = u.data();
        info.eMemoType = emMemoType(m_nKind);
        info.nPayOrgServerID = m_lPayOrgId;
        info.nOrgServerID = m_lOrgId;
        info.nLMServerID = m_lContactId;
        info.eLinkmanType = emLinkmanType(m_nContactType);
        info.pLinkmanName = name.data();
        info.pPhoneNumber = number.data();
        info.pMemoText = memo.data();
        info.pDateTime = when.data();
        info.nSessionID = m_llSession;
        if (m_pDb->AddMemoInfo(&info) != S_OK)
            return false;
        CComBSTR bu(user), bt(text), bw(time);
        LONG sequence = -1;
        if (SUCCEEDED(m_pDb->GetMemoSequenceByMemoTextAndAddDateTime(bu, bt, bw, &sequence)))
            m_nSequence = sequence;
        return true;
    };
    if (m_nSequence < 0) {
        saved = add(PhoneText());
        ShowStatus(saved ? L"保存成功！" : L"保存失败！");
    } else if (!MemoExists()) {
        saved = add(Field(m_phone.TPhoneNumber));
        ShowStatus(saved ? L"保存成功！" : L"保存失败！");
    } else {
        CComBSTR bu(user), bw(time), bt(text);
        saved = m_pDb->UpdateMemoText(m_nSequence, bu, -1, -1, bw, bt) == S_OK;
        ShowStatus(saved ? L"更新成功！" : L"更新失败！");
    }
    RefreshHistoryButton();
    if (!saved)
        return;
    m_strSavedTime = time;
    tagMemorandumInfo target = Target();
    std::wstring timeText = time;
    Notify(WM_MEMO_TEXT, reinterpret_cast<WPARAM>(&target), reinterpret_cast<LPARAM>(timeText.c_str()));
    if (m_llSession > 0) {
        target.llCallId = -1;
        Notify(WM_MEMO_TEXT, reinterpret_cast<WPARAM>(&target), reinterpret_cast<LPARAM>(timeText.c_str()));
    }
}

void CAddMemorandumDlg::ShowStatus(const wchar_t* text)
{
    m_status.SetWindowText(text);
    m_status.ShowWindow(SW_SHOW);
    m_edit.MoveWindow(13, 43, 320, 80);
    SetTimer(kStatusTimer, 3000, nullptr);
}

void CAddMemorandumDlg::OnTimer(UINT_PTR id)
{
    if (id != kStatusTimer)
        return;
    KillTimer(kStatusTimer);
    m_status.ShowWindow(SW_HIDE);
    m_edit.MoveWindow(13, 43, 320, 107);
}

void CAddMemorandumDlg::OpenHistory()
{
    tagMemorandumInfo info;
    info.llCallId = -1;
    SetOrigin(info, m_llSession);
    if (m_nKind == eMemoType_None) {
        info.lOrgId = m_lOrgId;
        info.nContactType = m_nContactType;
        info.lContactId = m_lContactId;
        CopyCallText(info.TName, m_strName);
    } else if (m_nKind == eMemoType_SCall) {
        info.nKind = eMemoType_SCall;
        info.lOrgId = m_lOrgId;
        info.lContactId = m_lContactId;
        info.nContactType = m_nContactType;
        info.nPhoneType = m_phone.nType;
        CopyCallText(info.TCountryCode, Field(m_phone.TCountryCode));
        CopyCallText(info.TAreaCode, Field(m_phone.TAreaCode));
        CopyCallText(info.TPhoneNumber, Field(m_phone.TPhoneNumber));
        CopyCallText(info.TExtention, Field(m_phone.TExtention));
        const std::wstring number = Field(m_phone.TPhoneNumber);
        std::wstring name = m_strName;
        if ((m_nContactType == eLinkmanType_Stranger || m_nContactType == eLinkmanType_Other) && !number.empty()) {
            int mobile = 0;
            name = CPhoneHelper::IsMobilePhone(number, mobile) && mobile ? number
                                                                          : Field(m_phone.TAreaCode) + number;
        }
        CopyCallText(info.TName, name);
    } else {
        info.nKind = eMemoType_MCall;
        info.lOrgId = m_lOrgId;
        info.nContactType = eLinkmanType_Self;
        info.lContactId = LONG(CVLServiceMAgent::GetInstance()->GetUserId());
        CopyCallText(info.TName, L"我的所有多方通话");
    }
    Notify(WM_MEMO_BROWSE, reinterpret_cast<WPARAM>(&info), 0);
}

LRESULT CAddMemorandumDlg::OnRefresh(WPARAM, LPARAM)
{
    RefreshHistoryButton();
    return 0;
}

void CAddMemorandumDlg::OnClose()
{
    OnCancel();
}

void CAddMemorandumDlg::OnCancel()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    if (!Trim(Text()).empty() && m_btnSave.IsWindowEnabled() && !MemoExists() &&
        Confirm(L"备忘录未保存，是否保存？"))
        Save();
    EndDialog(IDCANCEL);
}

void CAddMemorandumDlg::OnDestroy()
{
    KillTimer(kStatusTimer);
    tagMemorandumInfo info;
    info.llCallId = m_llSession;
    info.lOrgId = m_lOrgId;
    info.lContactId = m_lContactId;
    Notify(WM_MEMO_ENDED, 0, reinterpret_cast<LPARAM>(&info));
    CMemoWindowBase::OnDestroy();
}

// ---- browser ----

BEGIN_MESSAGE_MAP(CQueryMemorandumDlg, CMemoWindowBase)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MEMO_TEXT, OnMemoText)
    ON_MESSAGE(WM_MEMO_REFRESH, OnRefresh)
END_MESSAGE_MAP()

CQueryMemorandumDlg::CQueryMemorandumDlg(std::unique_ptr<tagMemorandumInfo> info, int index, HWND owner)
    : CMemoWindowBase(index, owner)
{
    if (info)
        m_target = *info;
}

CQueryMemorandumDlg::~CQueryMemorandumDlg() = default;

std::wstring CQueryMemorandumDlg::PhoneText() const
{
    return ShowNumber(Field(m_target.TCountryCode), Field(m_target.TAreaCode), Field(m_target.TPhoneNumber),
        Field(m_target.TExtention), m_target.nPhoneType);
}

BOOL CQueryMemorandumDlg::OnInitDialog()
{
    CMemoWindowBase::OnInitDialog();
    m_view.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
        CRect(13, 43, 13 + 335, 43 + 150), this, kEditId, 0);
    m_view.LimitText(kMaxText);
    m_view.SetRowHeight(400);
    m_page.Create(L"0/0", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(290, 166, 320, 180), this, kPageId);
    ApplyFont(m_page, m_fontText);
    MakeButton(m_btnNew, L"新增", CRect(13, 161, 63, 184), this, kNewId);
    MakeButton(m_btnDelete, L"删除", CRect(68, 161, 118, 184), this, kDeleteId);
    MakeButton(m_btnAll, L"查看全部", CRect(218, 161, 278, 184), this, kAllId);
    MakeButton(m_btnPrev, L"<", CRect(283, 168, 288, 177), this, kPrevId);
    MakeButton(m_btnNext, L">", CRect(0, 168, 5, 177), this, kNextId);
    for (CButtonEx* b : {&m_btnNew, &m_btnDelete, &m_btnAll})
        ApplyFont(*b, m_fontText);
    Load(L"");
    std::wstring name = Field(m_target.TName);
    if (name.empty() && m_target.nContactType == eLinkmanType_Stranger) {
        name = PhoneText().substr(0, 64);
        CopyCallText(m_target.TName, name);
    }
    wchar_t caption[128] {};
    if (m_target.nKind == eMemoType_MCall) {
        std::swprintf(caption, 128, L"我的所有多方通话备忘记录");
    } else if (m_target.llCallId > 0) {
        std::swprintf(caption, 128, L"与%ls的通话备忘记录", name.c_str());
    } else {
        std::swprintf(caption, 128, L"与%ls的备忘记录", name.c_str());
        m_btnAll.ShowWindow(SW_HIDE);
    }
    SetCaption(caption);
    if (m_target.nKind == eMemoType_MCall)
        m_target.lOrgId = 0;
    SetForegroundWindow();
    return TRUE;
}

void CQueryMemorandumDlg::Load(const std::wstring& timeToSelect)
{
    m_entries.clear();
    m_nShown = 0;
    if (m_pDb) {
        std::wstring phone = PhoneText();
        if (phone.empty() && m_target.nContactType == eLinkmanType_Stranger)
            phone = Field(m_target.TName);
        CComBSTR user(UserId()), number(phone);
        tagMemoInfoArray memos {};
        if (SUCCEEDED(m_pDb->GetMemoInfoByIDAndTyep(user, m_target.llCallId, m_target.lOrgId,
                emLinkmanType(m_target.nContactType), m_target.lContactId, number, &memos))) {
            for (int32_t i = 0; memos.pMemoInfo && i < memos.nCount; ++i) {
                const tagMemoInfo& m = memos.pMemoInfo[i];
                Entry e;
                e.nSequence = m.nMemoSequence;
                e.target.nKind = m.eMemoType;
                e.target.llCallId = m.nSessionID;
                e.target.lOrgId = m.nOrgServerID;
                e.target.nContactType = m.eLinkmanType;
                e.target.lContactId = m.nLMServerID;
                CopyCallText(e.target.TName, std::wstring(m.pLinkmanName ? m.pLinkmanName : L"").substr(0, 63));
                CopyCallText(e.target.TPhoneNumber, std::wstring(m.pPhoneNumber ? m.pPhoneNumber : L"").substr(0, 63));
                e.text = std::wstring(m.pMemoText ? m.pMemoText : L"").substr(0, 1000);
                e.time = std::wstring(m.pDateTime ? m.pDateTime : L"").substr(0, 20);
                m_entries.push_back(std::move(e));
            }
        }
        FreeMemoInfos(memos);
    }
    if (!m_entries.empty()) {
        m_btnDelete.EnableWindow(TRUE);
        m_nShown = int(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (!timeToSelect.empty() && wcscasecmp(m_entries[i].time.c_str(), timeToSelect.c_str()) == 0) {
                m_nShown = int(i) + 1;
                break;
            }
        m_nTypeIcon = 0;
        m_view.MoveWindow(13, 43, 322, 107);
        ShowEntry();
        UpdatePageText();
        ShowPaging(true);
    } else {
        m_btnDelete.EnableWindow(FALSE);
        m_nTypeIcon = 2;
        m_view.MoveWindow(103, 53, 232, 97);
        if (m_target.llCallId <= 0) {
            m_page.SetWindowText(L"0/0");
            m_view.SetWindowText(L"无备忘记录。");
            ShowPaging(true);
        } else {
            m_view.SetWindowText(L"此时间段内无备忘记录。");
            ShowPaging(false);
        }
    }
    Invalidate();
}

void CQueryMemorandumDlg::ShowEntry()
{
    m_view.SetWindowText(L"");
    if (m_nShown < 1 || m_nShown > int(m_entries.size()))
        return;
    m_view.SetRowHeight(400);
    const Entry& e = m_entries[size_t(m_nShown - 1)];
    m_view.InsertTimeText(e.time.c_str());
    m_view.InsertContentText(e.text.c_str());
}

void CQueryMemorandumDlg::UpdatePageText()
{
    wchar_t text[32] {};
    std::swprintf(text, 32, L"%d/%d", m_nShown, int(m_entries.size()));
    m_page.SetWindowText(text);
    ShowPaging(m_page.IsWindowVisible() != FALSE || !m_entries.empty());
}

void CQueryMemorandumDlg::ShowPaging(bool shown)
{
    if (shown) {
        CString text;
        m_page.GetWindowText(text);
        const int width = 6 * text.GetLength();
        m_btnAll.MoveWindow(218, 161, 60, 23);
        m_btnPrev.MoveWindow(283, 168, 5, 9);
        m_page.MoveWindow(290, 166, width, 14);
        m_btnNext.MoveWindow(290 + width + 2, 168, 5, 9);
    } else {
        m_btnAll.MoveWindow(258, 161, 60, 23);
    }
    for (CWnd* w : {static_cast<CWnd*>(&m_btnPrev), static_cast<CWnd*>(&m_btnNext), static_cast<CWnd*>(&m_page)})
        w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

bool CQueryMemorandumDlg::PagingShown() const
{
    return m_page.IsWindowVisible() != FALSE;
}

CString CQueryMemorandumDlg::PageText() const
{
    CString text;
    m_page.GetWindowText(text);
    return text;
}

CString CQueryMemorandumDlg::ViewText() const
{
    CString text;
    m_view.GetWindowText(text);
    return text;
}

void CQueryMemorandumDlg::ShowNext(int step)
{
    const int count = int(m_entries.size());
    if (count <= 1)
        return;
    m_nShown += step;
    if (m_nShown < 1)
        m_nShown = count;
    if (m_nShown > count)
        m_nShown = 1;
    ShowEntry();
    UpdatePageText();
}

void CQueryMemorandumDlg::DeleteShown()
{
    if (!m_pDb || m_nShown < 1 || m_nShown > int(m_entries.size()))
        return;
    if (!Confirm(L"您确定要删除当前所查看的这条备忘录吗?"))
        return;
    const Entry deleted = m_entries[size_t(m_nShown - 1)];
    LONG ok = 0;
    m_pDb->DelMemoInfo(deleted.nSequence, &ok);
    if (!ok)
        return;
    const LONGLONG session = m_target.llCallId;
    if (!(deleted.target.llCallId == session && session <= 0)) {
        tagMemorandumInfo changed = deleted.target;
        if (session > 0)
            changed.llCallId = -1;
        Notify(WM_MEMO_TEXT, reinterpret_cast<WPARAM>(&changed), 0);
    }
    tagMemorandumInfo mine = m_target;
    Notify(WM_MEMO_REFRESH, reinterpret_cast<WPARAM>(&mine), 0);
    mine.llCallId = session < 0 ? Origin(m_target) : -1;
    Notify(WM_MEMO_REFRESH, reinterpret_cast<WPARAM>(&mine), 0);
    m_entries.erase(m_entries.begin() + (m_nShown - 1));
    if (m_nShown > int(m_entries.size()))
        m_nShown = int(m_entries.size());
    if (m_entries.empty()) {
        m_view.SetWindowText(L"");
        m_page.SetWindowText(L"0/0");
        Load(L"");
        m_btnDelete.EnableWindow(FALSE);
        return;
    }
    ShowEntry();
    UpdatePageText();
}

void CQueryMemorandumDlg::NewMemo()
{
    auto request = std::make_unique<tagAddMemoRequest>();
    request->nMemberCount = 1;
    request->pMembers = std::make_unique<tagMemoMember>();
    tagMemoMember& m = *request->pMembers;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.lOrgId = m_target.lOrgId;
    m.nLMType = m_target.nContactType;
    m.lLMId = m_target.lContactId;
    CopyCallText(m.TName, Field(m_target.TName));
    if (m_target.nContactType == eLinkmanType_Stranger || m_target.nContactType == eLinkmanType_Other) {
        m.Phone.nType = m_target.nPhoneType;
        CopyCallText(m.Phone.TCountryCode, Field(m_target.TCountryCode));
        CopyCallText(m.Phone.TAreaCode, Field(m_target.TAreaCode));
        CopyCallText(m.Phone.TPhoneNumber, Field(m_target.TPhoneNumber));
        CopyCallText(m.Phone.TExtention, Field(m_target.TExtention));
    }
    const bool any = m_nShown >= 1 && m_nShown <= int(m_entries.size());
    const LONGLONG entrySession = any ? m_entries[size_t(m_nShown - 1)].target.llCallId : -1;
    request->llSessionId = entrySession;
    request->nKind = any && entrySession > 0 && m_target.llCallId > 0 ? m_entries[size_t(m_nShown - 1)].target.nKind
                                                                      : m_target.nKind;
    if (m_target.llCallId <= 0) {
        request->nKind = eMemoType_None;
        request->llSessionId = -1;
    }
    if (m_target.nKind == eMemoType_MCall) {
        request->nKind = eMemoType_MCall;
        m.nLMType = eLinkmanType_Self;
    }
    // The main window's handler owns the request from here, posted or sent.
    if (!any) {
        Notify(WM_MEMO_NEW, reinterpret_cast<WPARAM>(request.release()), 0);
    } else if (::IsWindow(m_hOwner) &&
        ::PostMessage(m_hOwner, WM_MEMO_NEW, reinterpret_cast<WPARAM>(request.get()), 0)) {
        request.release();
    }
}

void CQueryMemorandumDlg::ViewAll()
{
    tagMemorandumInfo info = m_target;
    info.llCallId = -1;
    SetOrigin(info, m_target.llCallId);
    Notify(WM_MEMO_BROWSE, reinterpret_cast<WPARAM>(&info), 0);
}

BOOL CQueryMemorandumDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kNewId: NewMemo(); return TRUE;
        case kDeleteId: DeleteShown(); return TRUE;
        case kAllId: ViewAll(); return TRUE;
        case kNextId: ShowNext(1); return TRUE;
        case kPrevId: ShowNext(-1); return TRUE;
        default: break;
        }
    }
    return CMemoWindowBase::OnCommand(wParam, lParam);
}

LRESULT CQueryMemorandumDlg::OnMemoText(WPARAM, LPARAM lParam)
{
    Load(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
    RedrawWindow();
    return 0;
}

void CQueryMemorandumDlg::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CQueryMemorandumDlg::OnDestroy()
{
    tagMemorandumInfo info = m_target;
    Notify(WM_MEMO_ENDED, 1, reinterpret_cast<LPARAM>(&info));
    CMemoWindowBase::OnDestroy();
}

// ---- threads ----

IMPLEMENT_DYNCREATE(CAddMemorandumThread, CWinThread)
IMPLEMENT_DYNCREATE(CQueryMemorandumThread, CWinThread)

BOOL CAddMemorandumThread::InitInstance()
{
    CoInitialize(nullptr);
    {
        CAddMemorandumDlg dialog(std::move(m_pRequest), m_nIndex, m_hOwner);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CAddMemorandumThread::ExitInstance()
{
    CoUninitialize();
    return CWinThread::ExitInstance();
}

BOOL CQueryMemorandumThread::InitInstance()
{
    CoInitialize(nullptr);
    {
        CQueryMemorandumDlg dialog(std::move(m_pInfo), m_nIndex, m_hOwner);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CQueryMemorandumThread::ExitInstance()
{
    CoUninitialize();
    return CWinThread::ExitInstance();
}

CWinThread* CMemoThreadStarter::StartAddMemo(int cascade, HWND owner, std::unique_ptr<tagAddMemoRequest> request)
{
    auto* thread = static_cast<CAddMemorandumThread*>(
        AfxBeginThread(RUNTIME_CLASS(CAddMemorandumThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!thread)
        return nullptr;
    thread->m_nIndex = cascade;
    thread->m_hOwner = owner;
    thread->m_pRequest = std::move(request);
    thread->ResumeThread();
    return thread;
}

CWinThread* CMemoThreadStarter::StartMemoBrowser(int cascade, HWND owner, std::unique_ptr<tagMemorandumInfo> info)
{
    auto* thread = static_cast<CQueryMemorandumThread*>(
        AfxBeginThread(RUNTIME_CLASS(CQueryMemorandumThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!thread)
        return nullptr;
    thread->m_nIndex = cascade;
    thread->m_hOwner = owner;
    thread->m_pInfo = std::move(info);
    thread->ResumeThread();
    return thread;
}

} // namespace shell
