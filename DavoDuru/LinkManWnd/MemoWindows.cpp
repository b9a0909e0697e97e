/*
 * Runs the two memo dialogs, one that writes a memo and one that pages through stored ones, each
 * modal on a thread of its own. A starter creates the thread suspended, hands it a cascade index,
 * an owner window and a request, then resumes it; the dialog reads and writes the memo database.
 * The dialogs do not address each other here: they send the owner window messages carrying a memo
 * target, and reload or recount when such messages reach them. A target's session is a call's id
 * when positive, while -1 stands for the history across calls. The base class must initialise
 * first, because it fetches the database pointer, which may be null and is tested before use.
 */
#include "MemoWindows.h"

#include "LinkManHost.h"
#include "SCustomMsgBox.h"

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

constexpr COLORREF kButtonBack = RGB(255, 244, 205);
constexpr UINT kNextImage = 318, kPrevImage = 319;

// Reads a fixed-size character array that may be filled to its last element without a terminator:
// wcsnlen stops at N, so the copy never runs past the array.
template <size_t N>
std::wstring Field(const WCHAR (&t)[N])
{
    return std::wstring(t, wcsnlen(t, N));
}

// Strips white space at both ends and keeps what lies between. "  a b " gives "a b". For text of
// white space alone the forward search ends at the end and the reverse one at the beginning, so
// the comparison fails and an empty string comes back.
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

// Yields an empty string when there is no number, even if a country or area code is set. Callers
// rely on that emptiness to fall back to another text.
std::wstring ShowNumber(const std::wstring& country, const std::wstring& area, const std::wstring& number,
    const std::wstring& extension, LONG type)
{
    std::wstring text;
    if (!number.empty())
        CPhoneHelper::ShowPhoneNumber(country, area, number, extension, type, text, eToTelrecords);
    return text;
}

// Formats in local time as 2024-03-05 09:07:00, which is 19 characters and fits the buffer. A time
// that cannot be converted gives an empty string. The same text is stored with a memo and later
// used to find it again, so changing the format would break those lookups.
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
    // Copied bytewise because the value sits in an array of another integer type; memcpy avoids
    // reading it through a pointer of the wrong type or alignment.
    LONGLONG value = 0;
    std::memcpy(&value, info.lOrgLevelIds, sizeof value);
    return value;
}
// Counterpart of Origin: both must copy the same number of bytes to the same place. It overwrites
// whatever the array held, so a target that carries an origin cannot carry level ids there as
// well.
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

// The control only borrows the font handle, so the font has to be a member that outlives the
// control, not a local.
void ApplyFont(CWnd& wnd, CFont& font)
{
    wnd.SetFont(&font, FALSE);
}

void MakeFont(CFont& font, const wchar_t* face, int height, int weight)
{
    LOGFONTW lf {};
    // A negative height asks for the character height in pixels; the other fields stay zero and
    // leave the choice to the font mapper.
    lf.lfHeight = height;
    lf.lfWeight = weight;
    wcscpy(lf.lfFaceName, face);
    font.CreateFontIndirect(&lf);
}

// A grey or black line of text on the box's body.
void MakeLabel(CxStatic& label, const wchar_t* text, const CRect& rc, CWnd* parent, UINT id, COLORREF colour)
{
    label.Create(text, WS_CHILD | WS_VISIBLE | SS_LEFT, rc, parent, id);
    label.SetTransparent(TRUE);
    label.SetFont(L"宋体", -12, FW_NORMAL, FALSE);
    label.SetTextColor(colour);
    label.SetWindowText(text);
}

// A page button: three faces cut from its picture, a tip, no caption.
void MakePageButton(CButtonEx& button, UINT image, const wchar_t* tip, CWnd* parent, UINT id)
{
    button.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 5, 9), parent, id);
    // The picture must keep its own size: the button is 5 by 9 pixels and its caption is empty, so
    // stretching and text drawing are both switched off.
    button.EnableDrawStretchBkgnd(FALSE);
    button.EnableDrawText(FALSE);
    button.SetBkgndImage(image, 3, 1);
    button.EnableToolTipEx(TRUE);
    button.SetToolTipText(tip);
}

} // namespace

// ---- shared frame ----

CMemoWindowBase::CMemoWindowBase(UINT templateId, int index, HWND owner)
    : CBaseMsgBox(eMsgBoxNone, templateId, nullptr)
    , m_nIndex(index)
    , m_hOwner(owner)
{
    SetBoxHeight(kHeight);
    SetCentreOnOwner(FALSE);
}

// Centres the window and shifts it 30 pixels right and down per index, so index 2 lies 60 pixels
// off the centre both ways. A window that would pass the right or bottom edge is pulled back flush
// with it, so high indexes pile up in that corner.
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

// One hook for the whole process, held in a function-local static. While it is set, Confirm asks
// it instead of opening a message box.
std::function<bool(const std::wstring&)>& CMemoWindowBase::ConfirmHook()
{
    static std::function<bool(const std::wstring&)> hook;
    return hook;
}

// Blocks until answered. Without a hook it runs a modal box with a message loop of its own, so
// other messages can reach the window while the question is open.
bool CMemoWindowBase::Confirm(const std::wstring& text)
{
    if (ConfirmHook())
        return ConfirmHook()(text);
    shell::CSCustomMsgBox box(this);
    box.SetCaption(L"提示");
    box.SetMessage(text.c_str());
    return box.DoModal() == IDOK;
}

// Derived dialogs call this before anything else: it fetches m_pDb, which their button states and
// queries depend on, and moves the window to its cascade position without activating it.
BOOL CMemoWindowBase::OnInitDialog()
{
    CBaseMsgBox::OnInitDialog();
    m_pDb = CVLServiceLayer::GetInstance()->GetDataBase();
    const CRect place = Placement(m_nIndex, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ::SetWindowPos(m_hWnd, HWND_TOP, place.left, place.top, kWidth, kHeight, SWP_NOACTIVATE);
    return TRUE;
}

void CMemoWindowBase::ShowTypeIcon(enumMsgBoxType type)
{
    m_eTypeIcon = type;
    SeteType(type);
    Invalidate(FALSE);
}

void CMemoWindowBase::SetCaptionText(const std::wstring& caption)
{
    SetCaption(caption.c_str());
    SetWindowText(caption.c_str());
    Invalidate(FALSE);
}

// Sends synchronously, which is why callers may pass pointers to locals: the owner's handler has
// returned before they go out of scope. When the owner window is gone, nothing is sent and the
// result is 0.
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
    : CMemoWindowBase(kAddTemplateId, index, owner)
{
    // The request is consumed here and freed when the constructor ends, so what is needed is
    // copied. Only the first member is read; without a request or members the fields keep their
    // defaults.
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
    // Fixed once per window, not per save. Every save of this window writes the same time, and
    // MemoExists and the update find the stored memo by it.
    m_tCreated = LONGLONG(std::time(nullptr));
}

CAddMemorandumDlg::~CAddMemorandumDlg() = default;

// Accepts 1 to kMaxText characters, counted before trimming, of which at least one is not white
// space.
bool CAddMemorandumDlg::CanSave(const std::wstring& text)
{
    return !text.empty() && text.size() <= size_t(kMaxText) && !Trim(text).empty();
}

// Three wordings: a plain memo names the contact, a conference without a call session is titled as
// the user's own, and everything else names the contact as a call partner. A conference with
// session 12 therefore gets the last wording, one with -1 the second.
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
    // A stranger without a name goes by the formatted number. This comes before the caption is
    // built, and the name is also what gets saved and used in later lookups.
    if (m_strName.empty() && m_nContactType == eLinkmanType_Stranger)
        m_strName = PhoneText();
    SetCaptionText(MakeCaption(m_nKind, m_strName, m_llSession));
    // Conference memos are filed under organisation 0. It has to be set before
    // RefreshHistoryButton below, which counts memos by this id.
    if (m_nKind == eMemoType_MCall)
        m_lOrgId = 0;

    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_WANTRETURN,
        CRect(13, 43, 335, 150), this, kEditId, WS_EX_NOPARENTNOTIFY);
    MakeFont(m_fontEdit, L"宋体", -13, FW_SEMIBOLD);
    m_edit.SetFont(&m_fontEdit, FALSE);
    // One character more than may be saved. The user can step over the limit and see it in the
    // counter, and CanSave then greys the Save button.
    m_edit.LimitText(kMaxText + 1);
    m_edit.SetRowHeight(400);
    // A rich edit control reports EN_CHANGE only when this mask asks for it; without it the
    // counter and the Save button would not follow typing.
    m_edit.SetEventMask(ENM_CHANGE);

    MakeLabel(m_counter, L"已输入0/500字", CRect(13, 163, 170, 180), this, kCounterId, RGB(130, 130, 130));

    // Created hidden. It lies from 125 to 149, over the lower part of the edit, which is why
    // ShowStatus shortens the edit before the strip can be read.
    m_status.Create(L"保存成功！", WS_CHILD | BS_PUSHBUTTON, CRect(10, 125, kWidth - 12, 149), this, kStatusId);
    m_status.SetObjFont(L"Arial", 15, 500, FALSE);
    // The strip is a button control used as a label, so its four states get the same colours and
    // it does not change under the mouse.
    for (BYTE state = 0; state < 4; ++state) {
        m_status.SetBackColor(state, RGB(233, 242, 252), FALSE);
        m_status.SetTextColor(state, RGB(255, 0, 0), FALSE);
    }
    m_status.AddShapeRectangle(RGB(213, 222, 232), RGB(150, 170, 216));

    MakeFont(m_fontButton, L"宋体", -12, FW_NORMAL);
    m_btnHistory.Create(L"历史记录", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(186, 160, 250, 182), this,
        kHistoryId);
    m_btnHistory.SetFont(&m_fontButton, FALSE);
    m_btnHistory.DrawBorder(FALSE, FALSE);
    m_btnHistory.SetTextAlign(DT_CENTER);
    m_btnHistory.SetColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(70, 70, 255), FALSE);
    m_btnHistory.SetColor(CButtonST::BTNST_COLOR_FG_IN, RGB(0, 0, 255), FALSE);
    for (BYTE face : {BYTE(CButtonST::BTNST_COLOR_BK_OUT), BYTE(CButtonST::BTNST_COLOR_BK_IN)})
        m_btnHistory.SetColor(face, RGB(255, 255, 255), FALSE);
    MakeButton(m_btnSave, L"保存", CRect(262, 158, 330, 182), this, kSaveId);
    ApplyFont(m_btnSave, m_fontButton);
    // Disabled until OnTextChanged finds text that can be saved.
    m_btnSave.EnableWindow(FALSE);
    // RefreshHistoryButton returns at once without a database and would leave the button as
    // created, so it is disabled here.
    if (!m_pDb)
        m_btnHistory.EnableWindow(FALSE);
    RefreshHistoryButton();
    m_edit.SetFocus();
    SetForegroundWindow();
    // FALSE tells the dialog manager that the focus was set by hand and must stay in the edit.
    return FALSE;
}

std::wstring CAddMemorandumDlg::Text() const
{
    CString text;
    m_edit.GetWindowText(text);
    return text.GetString();
}

// Refreshes the counter and Save button itself, so both are right on return whether or not the
// control reports the change.
void CAddMemorandumDlg::SetText(const std::wstring& text)
{
    m_edit.SetWindowText(text.c_str());
    OnTextChanged();
}

// Returns an empty string while the strip is hidden, since the control keeps the text of the last
// save after the timer has hidden it.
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
    m_counter.GetWindowTextEx(text);
    return text;
}

// Keeps the counter and the Save button in step with the edit. The counter shows the raw length,
// spaces included, so three blanks count as 3 while Save stays disabled.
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

// Describes this memo's contact and call for messages to the owner. The phone number is not filled
// in.
tagMemorandumInfo CAddMemorandumDlg::Target() const
{
    tagMemorandumInfo info;
    info.nKind = m_nKind;
    info.llCallId = m_llSession;
    info.lOrgId = m_lOrgId;
    info.nContactType = m_nContactType;
    info.lContactId = m_lContactId;
    vl::CopyText(info.TName, m_strName);
    return info;
}

// Enables the history button when at least one memo exists for the contact, whatever the call: -1
// is passed as the session. The phone number goes along only for strangers and contacts of type
// Other; for other types it is empty and the ids do the matching.
void CAddMemorandumDlg::RefreshHistoryButton()
{
    if (!m_pDb)
        return;
    CComBSTR user(UserId());
    const std::wstring number = m_nContactType == eLinkmanType_Stranger || m_nContactType == eLinkmanType_Other
        ? Field(m_phone.TPhoneNumber)
        : std::wstring();
    CComBSTR phone(number);
    // Starts at 0 so that a query that writes nothing leaves the button disabled.
    LONG count = 0;
    m_pDb->GetMemoCountByIDAndTyep(user, -1, m_lOrgId, emLinkmanType(m_nContactType), m_lContactId, phone, &count);
    m_btnHistory.EnableWindow(count >= 1);
}

// Asks whether this window's memo is in the database. Once a sequence number is known it leads the
// search and the session, organisation and contact are passed as -1; before the first save those
// ids are used instead. Name and time go along in both cases.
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

// Chooses between three cases. With no sequence number yet, the memo is added. With a number whose
// row has gone, for instance deleted in the browser while this window stayed open, it is added
// again. Otherwise the text of the existing row is replaced. The owner is told only after a
// success.
void CAddMemorandumDlg::Save()
{
    const std::wstring text = Text();
    if (!m_pDb || Trim(text).empty())
        return;
    const std::wstring time = FormatTime(m_tCreated);
    const std::wstring user = UserId();
    bool saved = false;
    auto add = [&](const std::wstring& phone) {
        // Local copies, because the structure takes pointers to writable characters. They must
        // live until AddMemoInfo returns.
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
        // AddMemoInfo does not hand back the new row's number, so it is looked up by user, text
        // and time. Later saves need it to update this row instead of adding another.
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
    // OnCancel compares the edit with this text to tell whether something changed since the last
    // save.
    m_strSavedTime = time;
    m_strSavedText = text;
    tagMemorandumInfo target = Target();
    std::wstring timeText = time;
    Notify(WM_MEMO_TEXT, reinterpret_cast<WPARAM>(&target), reinterpret_cast<LPARAM>(timeText.c_str()));
    // A memo of a call also belongs to the contact's whole history. For session 42 the owner hears
    // first about 42 and then about -1, so that views of either kind can be reloaded.
    if (m_llSession > 0) {
        target.llCallId = -1;
        Notify(WM_MEMO_TEXT, reinterpret_cast<WPARAM>(&target), reinterpret_cast<LPARAM>(timeText.c_str()));
    }
}

// Cuts the edit to a height of 80, ending at 123, just above the strip at 125. Setting a running
// timer again restarts it, so a second save within three seconds keeps the strip up for a full
// three seconds more.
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
    // Windows timers repeat, so this one is stopped at its first tick; the edit then gets back its
    // full height of 107.
    KillTimer(kStatusTimer);
    m_status.ShowWindow(SW_HIDE);
    m_edit.MoveWindow(13, 43, 320, 107);
}

// Asks the owner for a browser over the contact's whole history. The session is set to -1 and this
// window's own session travels as the origin, so that a deletion made there can be reported back
// to it. How the contact is described depends on the kind of memo.
void CAddMemorandumDlg::OpenHistory()
{
    tagMemorandumInfo info;
    info.llCallId = -1;
    SetOrigin(info, m_llSession);
    if (m_nKind == eMemoType_None) {
        info.lOrgId = m_lOrgId;
        info.nContactType = m_nContactType;
        info.lContactId = m_lContactId;
        vl::CopyText(info.TName, m_strName);
    } else if (m_nKind == eMemoType_SCall) {
        info.nKind = eMemoType_SCall;
        info.lOrgId = m_lOrgId;
        info.lContactId = m_lContactId;
        info.nContactType = m_nContactType;
        info.nPhoneType = m_phone.nType;
        vl::CopyText(info.TCountryCode, Field(m_phone.TCountryCode));
        vl::CopyText(info.TAreaCode, Field(m_phone.TAreaCode));
        vl::CopyText(info.TPhoneNumber, Field(m_phone.TPhoneNumber));
        vl::CopyText(info.TExtention, Field(m_phone.TExtention));
        const std::wstring number = Field(m_phone.TPhoneNumber);
        std::wstring name = m_strName;
        // A stranger's title is built from the number: a mobile number stands alone, any other
        // gets its area code in front, so area 010 and number 62345678 give 01062345678.
        if ((m_nContactType == eLinkmanType_Stranger || m_nContactType == eLinkmanType_Other) && !number.empty()) {
            int mobile = 0;
            name = CPhoneHelper::IsMobilePhone(number, mobile) && mobile ? number
                                                                          : Field(m_phone.TAreaCode) + number;
        }
        vl::CopyText(info.TName, name);
    } else {
        // The user stands in as the contact, because the history of conferences belongs to no
        // single partner.
        info.nKind = eMemoType_MCall;
        info.lOrgId = m_lOrgId;
        info.nContactType = eLinkmanType_Self;
        info.lContactId = LONG(CVLServiceMAgent::GetInstance()->GetUserId());
        vl::CopyText(info.TName, L"我的所有多方通话");
    }
    Notify(WM_MEMO_BROWSE, reinterpret_cast<WPARAM>(&info), 0);
}

// The history may have been emptied by a deletion in the browser, so the count is taken afresh.
LRESULT CAddMemorandumDlg::OnRefresh(WPARAM, LPARAM)
{
    RefreshHistoryButton();
    return 0;
}

void CAddMemorandumDlg::OnClose()
{
    OnCancel();
}

// Both the close box and Cancel end here. Text that is not blank and differs from what is stored
// prompts a question; otherwise the dialog just closes.
void CAddMemorandumDlg::OnCancel()
{
    // The question runs a message loop, in which a second close request could arrive; the flag
    // makes that one return without asking twice.
    if (m_bClosing)
        return;
    m_bClosing = true;
    // A memo already in the database may still hold older text than the edit: leaving without
    // asking would drop the change.
    const std::wstring text = Text();
    // An enabled Save button means there is a database and the text is within the limit, so a yes
    // can be acted on. The comparison with the saved text keeps an unchanged memo from raising the
    // question.
    if (!Trim(text).empty() && m_btnSave.IsWindowEnabled() && (!MemoExists() || text != m_strSavedText) &&
        Confirm(L"备忘录未保存，是否保存？"))
        Save();
    EndDialog(IDCANCEL);
}

// Reports the end of this dialog to the owner with the ids that identify it. It happens here
// because every way of closing destroys the window.
void CAddMemorandumDlg::OnDestroy()
{
    KillTimer(kStatusTimer);
    tagMemorandumInfo info;
    info.llCallId = m_llSession;
    info.lOrgId = m_lOrgId;
    info.lContactId = m_lContactId;
    Notify(WM_MEMO_ENDED, eMemoThread_Add, reinterpret_cast<LPARAM>(&info));
    CMemoWindowBase::OnDestroy();
}

// ---- browser ----

BEGIN_MESSAGE_MAP(CQueryMemorandumDlg, CMemoWindowBase)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MEMO_TEXT, OnMemoText)
    ON_MESSAGE(WM_MEMO_REFRESH, OnRefresh)
END_MESSAGE_MAP()

CQueryMemorandumDlg::CQueryMemorandumDlg(std::unique_ptr<tagMemorandumInfo> info, int index, HWND owner)
    : CMemoWindowBase(kBrowserTemplateId, index, owner)
{
    // The target is copied and the passed object freed with the constructor's argument.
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
    MakeFont(m_fontView, L"宋体", -14, FW_SEMIBOLD);
    m_view.SetFont(&m_fontView, FALSE);
    m_view.LimitText(kMaxText);
    m_view.SetRowHeight(400);
    MakeLabel(m_page, L"0/0", CRect(290, 166, 320, 180), this, kPageId, RGB(10, 10, 10));
    MakeFont(m_fontButton, L"宋体", -12, FW_NORMAL);
    MakeButton(m_btnNew, L"新增", CRect(13, 161, 63, 184), this, kNewId);
    MakeButton(m_btnDelete, L"删除", CRect(68, 161, 118, 184), this, kDeleteId);
    MakeButton(m_btnAll, L"查看全部", CRect(218, 161, 278, 184), this, kAllId);
    MakePageButton(m_btnPrev, kPrevImage, L"上一页", this, kPrevId);
    MakePageButton(m_btnNext, kNextImage, L"下一页", this, kNextId);
    for (CButtonEx* b : {&m_btnNew, &m_btnDelete, &m_btnAll})
        ApplyFont(*b, m_fontButton);
    Load(L"");
    std::wstring name = Field(m_target.TName);
    // The number becomes the stranger's name and is written back to the target, so that a memo
    // started from this window carries it too.
    if (name.empty() && m_target.nContactType == eLinkmanType_Stranger) {
        name = PhoneText().substr(0, 64);
        vl::CopyText(m_target.TName, name);
    }
    wchar_t caption[128] {};
    if (m_target.nKind == eMemoType_MCall) {
        std::swprintf(caption, 128, L"我的所有多方通话备忘记录");
    } else if (m_target.llCallId > 0) {
        // One call is shown, so the button for viewing all memos stays. The branch below already
        // shows the whole history and hides it.
        std::swprintf(caption, 128, L"与%ls的通话备忘记录", name.c_str());
    } else {
        std::swprintf(caption, 128, L"与%ls的备忘记录", name.c_str());
        m_btnAll.ShowWindow(SW_HIDE);
    }
    SetCaptionText(caption);
    if (m_target.nKind == eMemoType_MCall)
        m_target.lOrgId = 0;
    SetForegroundWindow();
    return TRUE;
}

// Rebuilds the list from the database and the display with it. The entry whose time equals
// timeToSelect is shown; with an empty time or no match it is the last one. Without a database or
// any result the window switches to its empty state.
void CQueryMemorandumDlg::Load(const std::wstring& timeToSelect)
{
    m_entries.clear();
    // Counted from 1, with 0 for no entry, so it can be printed as the page number directly.
    m_nShown = 0;
    if (m_pDb) {
        std::wstring phone = PhoneText();
        // A stranger without a number may have it as the name, as OnInitDialog of both dialogs
        // arranges, so the name serves as the search key.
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
                // Strings from the database may be null and are read as empty. Each is copied and
                // cut to a maximum length, so an entry does not depend on the array freed below.
                vl::CopyText(e.target.TName, std::wstring(m.pLinkmanName ? m.pLinkmanName : L"").substr(0, 63));
                vl::CopyText(e.target.TPhoneNumber, std::wstring(m.pPhoneNumber ? m.pPhoneNumber : L"").substr(0, 63));
                e.text = std::wstring(m.pMemoText ? m.pMemoText : L"").substr(0, 1000);
                e.time = std::wstring(m.pDateTime ? m.pDateTime : L"").substr(0, 20);
                m_entries.push_back(std::move(e));
            }
        }
        // Also runs after a failed query, which is why the array starts out zeroed.
        vldb::FreeMemoInfoArray(&memos);
    }
    if (!m_entries.empty()) {
        m_btnDelete.EnableWindow(TRUE);
        // Begins with the last entry. Among five entries, a time that matches index 1 changes this
        // to 2, shown as 2/5.
        m_nShown = int(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (!timeToSelect.empty() && wcscasecmp(m_entries[i].time.c_str(), timeToSelect.c_str()) == 0) {
                m_nShown = int(i) + 1;
                break;
            }
        ShowTypeIcon(eMsgBoxNone);
        m_view.MoveWindow(13, 43, 322, 107);
        ShowEntry();
        UpdatePageText();
        ShowPaging(true);
    } else {
        m_btnDelete.EnableWindow(FALSE);
        ShowTypeIcon(eMsgBoxWarning);
        // Moves the left edge from 13 to 103 to make room for the warning icon; the right edge at
        // 335 and the bottom at 150 stay where they were.
        m_view.MoveWindow(103, 53, 232, 97);
        // The whole history keeps its page controls and reads 0/0, while a single call without
        // memos hides them.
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

// Clears the view first, so an index out of range leaves it blank; then writes the time followed
// by the text.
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

// Places the paging controls by the width of the page text, so that text must be set before the
// call. At 6 pixels a character, "12/34" takes 30 and the next button lands at 290 + 30 + 2 = 322.
// When paging is hidden, the view-all button moves right into the free space.
void CQueryMemorandumDlg::ShowPaging(bool shown)
{
    if (shown) {
        CString text;
        m_page.GetWindowTextEx(text);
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
    m_page.GetWindowTextEx(text);
    return text;
}

CString CQueryMemorandumDlg::ViewText() const
{
    CString text;
    m_view.GetWindowText(text);
    return text;
}

// Moves by one and wraps at both ends. With three entries, a step forward from 3 gives 4 and
// becomes 1, and a step back from 1 gives 0 and becomes 3. With one entry or none nothing happens.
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

// Removes the shown entry after a confirmation, from the database first and from the list only
// when that succeeded, and tells the owner in between so that other memo windows can follow.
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
    // Tells views of the other kind. Deleting from the view of call 42 reports -1, for the whole
    // history; deleting a memo of call 42 from the whole history reports 42. A memo of no call,
    // deleted in the history it belongs to, concerns no other view and is skipped.
    if (!(deleted.target.llCallId == session && session <= 0)) {
        tagMemorandumInfo changed = deleted.target;
        if (session > 0)
            changed.llCallId = -1;
        Notify(WM_MEMO_TEXT, reinterpret_cast<WPARAM>(&changed), 0);
    }
    tagMemorandumInfo mine = m_target;
    // Two refreshes, which the memo editor answers by recounting its history: one for this view's
    // session, one for the session the history was opened from, or for -1 when this view is not
    // itself a -1 history.
    Notify(WM_MEMO_REFRESH, reinterpret_cast<WPARAM>(&mine), 0);
    mine.llCallId = session < 0 ? Origin(m_target) : -1;
    Notify(WM_MEMO_REFRESH, reinterpret_cast<WPARAM>(&mine), 0);
    m_entries.erase(m_entries.begin() + (m_nShown - 1));
    // The index now points at the entry that followed. Deleting 1 of 3 shows the former second as
    // 1/2; deleting 3 of 3 would point past the end and is drawn back to 2/2.
    if (m_nShown > int(m_entries.size()))
        m_nShown = int(m_entries.size());
    if (m_entries.empty()) {
        m_view.SetWindowText(L"");
        m_page.SetWindowText(L"0/0");
        // Loading again brings up the warning icon and the message for an empty list.
        Load(L"");
        m_btnDelete.EnableWindow(FALSE);
        return;
    }
    ShowEntry();
    UpdatePageText();
}

// Starts a new memo for the contact being viewed, by handing the owner a request from which the
// editor takes its fields.
void CQueryMemorandumDlg::NewMemo()
{
    auto request = std::make_unique<tagAddMemoRequest>();
    request->nMemberCount = 1;
    request->pMembers = std::make_unique<tagMemoMember>();
    tagMemoMember& m = *request->pMembers;
    // Zeroed so that the phone fields read as empty for contacts whose number is not copied below.
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.lOrgId = m_target.lOrgId;
    m.nLMType = m_target.nContactType;
    m.lLMId = m_target.lContactId;
    vl::CopyText(m.TName, Field(m_target.TName));
    if (m_target.nContactType == eLinkmanType_Stranger || m_target.nContactType == eLinkmanType_Other) {
        m.Phone.nType = m_target.nPhoneType;
        vl::CopyText(m.Phone.TCountryCode, Field(m_target.TCountryCode));
        vl::CopyText(m.Phone.TAreaCode, Field(m_target.TAreaCode));
        vl::CopyText(m.Phone.TPhoneNumber, Field(m_target.TPhoneNumber));
        vl::CopyText(m.Phone.TExtention, Field(m_target.TExtention));
    }
    const bool any = m_nShown >= 1 && m_nShown <= int(m_entries.size());
    const LONGLONG entrySession = any ? m_entries[size_t(m_nShown - 1)].target.llCallId : -1;
    request->llSessionId = entrySession;
    // The entry's own kind counts only when both the entry and the view belong to a call;
    // otherwise the view's kind is used.
    request->nKind = any && entrySession > 0 && m_target.llCallId > 0 ? m_entries[size_t(m_nShown - 1)].target.nKind
                                                                      : m_target.nKind;
    // From the whole history a new memo belongs to no call, even if the shown entry does. The
    // conference case comes after this and overrides the kind alone, leaving session -1, which the
    // editor captions as the user's own conference memo.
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
        // Given up only once the message is in the queue. If posting fails, the unique_ptr still
        // owns the request and frees it.
        request.release();
    }
}

// Opens the history across calls for the same contact. The current session becomes the origin,
// which DeleteShown later reads to address its second refresh.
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

// Reloads after a memo was added, changed or deleted elsewhere. lParam is the time text of the
// memo to show; null, as sent after a deletion, selects the last entry.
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

// Sends the full target, so the owner can tell which browser has ended.
void CQueryMemorandumDlg::OnDestroy()
{
    tagMemorandumInfo info = m_target;
    Notify(WM_MEMO_ENDED, eMemoThread_Browser, reinterpret_cast<LPARAM>(&info));
    CMemoWindowBase::OnDestroy();
}

// ---- threads ----

IMPLEMENT_DYNCREATE(CAddMemorandumThread, CWinThread)
IMPLEMENT_DYNCREATE(CQueryMemorandumThread, CWinThread)

BOOL CAddMemorandumThread::InitInstance()
{
    CoInitialize(nullptr);
    {
        // The inner block destroys the dialog, and with it the interface pointers it holds, before
        // ExitInstance calls CoUninitialize.
        CAddMemorandumDlg dialog(std::move(m_pRequest), m_nIndex, m_hOwner);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        // The dialog lives on this stack frame, so the thread must not keep a pointer to it.
        m_pMainWnd = nullptr;
    }
    // The modal loop has done all the work. FALSE skips the thread's own message loop and goes
    // straight on to ExitInstance.
    return FALSE;
}

int CAddMemorandumThread::ExitInstance()
{
    // Balances the CoInitialize made in InitInstance on this same thread.
    CoUninitialize();
    return CWinThread::ExitInstance();
}

BOOL CQueryMemorandumThread::InitInstance()
{
    CoInitialize(nullptr);
    {
        CQueryMemorandumDlg dialog(std::move(m_pInfo), m_nIndex, m_hOwner);
        // Lets the framework treat the dialog as this thread's main window while it is open; it is
        // cleared again before the dialog is destroyed.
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

// Returns null when no thread could be started; the request is then freed with the argument.
CWinThread* CMemoThreadStarter::StartAddMemo(int cascade, HWND owner, std::unique_ptr<tagAddMemoRequest> request)
{
    auto* thread = static_cast<CAddMemorandumThread*>(
        AfxBeginThread(RUNTIME_CLASS(CAddMemorandumThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!thread)
        return nullptr;
    // The thread is still suspended, so these fields are set before InitInstance reads them.
    // Resuming any earlier could open the dialog with no owner or request.
    thread->m_nIndex = cascade;
    thread->m_hOwner = owner;
    thread->m_pRequest = std::move(request);
    thread->ResumeThread();
    return thread;
}

// Works like StartAddMemo for the browser: the target moves into the suspended thread, which
// passes it on to the dialog, and is freed here if the thread cannot be created.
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
