/*
 * Drives the two HTML views of a conversation. The base class hosts the browser, blocks navigation
 * and builds the context menu; the live view appends message and report fragments to one open
 * document, while the history view replaces the whole page. Writes to the document are made under
 * m_lock. The views do not send or reload anything themselves: resend links and deletions are
 * posted to the window in m_hSendWnd.
 */
#include "SMessageViews.h"

#include "SMessageHtml.h"
#include "SMessagePages.h"
#include "SMessagePanels.h"
#include "SMessageText.h"

#include "AppLog.h"
#include "ClientConfig.h"
#include "ServiceMAgent.h"
#include "ServiceWrappers.h"

#include <utility>
namespace shell {

namespace {

std::wstring Trim(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The empty string is the fallback handed to SMessageAsk for when no name can be had.
std::wstring UserName()
{
    auto* agent = CVLServiceMAgent::GetInstance();
    return SMessageAsk([&] { return agent->GetUserNameByOrg(agent->GetIdentify()); }, std::wstring());
}

// The placeholder page both views start with.
constexpr const wchar_t* kBlankPage = L"&nbsp; &nbsp; &nbsp; &nbsp; &nbsp;";

} // namespace

SMessageSkinPictures GetSMessageSkinPictures()
{
    std::wstring folder = CClientConfig::Instance().GetSkinFolderPath();
    // The separator is added only when missing; an empty folder leaves the path relative, starting
    // at "Phonestyle/".
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    folder += L"Phonestyle/";
    return {folder + L"SMessageCancel.png", folder + L"bullet_arrow_up.png", folder + L"bullet_arrow_down.png"};
}

// Lists the command ids in menu order, with 0 standing for a separator. The live view ignores the
// element id. In the history, deleting and copying are offered only on a row whose id passes
// IsSMessageIdText; elsewhere just "select all" remains.
std::vector<UINT> SMessageViewMenu(bool history, const std::wstring& id, DWORD kind)
{
    bool copy = kind == CONTEXT_MENU_TEXTSELECT || kind == CONTEXT_MENU_CONTROL;
    std::vector<UINT> items;
    if (!history) {
        if (copy)
            items.push_back(ID_SMS_COPY);
        items.push_back(ID_SMS_SELECTALL);
        return items;
    }
    if (IsSMessageIdText(id)) {
        items.push_back(ID_SMS_DELETE_RECORD);
        items.push_back(0);
        if (copy)
            items.push_back(ID_SMS_COPY);
    }
    items.push_back(ID_SMS_SELECTALL);
    return items;
}

// ---- both views ----------------------------------------------------------------------------

CSMessageViewBase::CSMessageViewBase(UINT templateId, CWnd* parent) : CDHtmlDialog(templateId, 0, parent)
{
    SetHostFlags(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_DISABLE_HELP_MENU);
}

BOOL CSMessageViewBase::OnInitDialog()
{
    // The base call comes first because it sets up the browser that the placeholder is loaded
    // into.
    CDHtmlDialog::OnInitDialog();
    vl::mfc::html::Load(m_hwndBrowser, kBlankPage);
    return TRUE;
}

std::wstring CSMessageViewBase::ShownText() const
{
    return m_hwndBrowser ? vl::mfc::html::ShownText(m_hwndBrowser) : std::wstring();
}

HRESULT CSMessageViewBase::TranslateAccelerator(LPMSG msg, const GUID*, DWORD)
{
    // Neither a reload nor the browser's tools.
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_F5 || msg->wParam == VK_F12))
        return S_OK;
    return S_FALSE;
}

void CSMessageViewBase::OnBeforeNavigate2(LPDISPATCH, LPCWSTR url, BOOL* cancel)
{
    // Nothing in a view leads anywhere: a resend link sends its message again, any other
    // address is refused (a message text cannot carry one, but a page must not be left).
    *cancel = TRUE;
    std::wstring target = url ? url : L"";
    if (auto record = ResendFromLink(target)) {
        // Release hands the record over to the message, and the handler of WM_SMSDLG_SEND must
        // take ownership. Without a live window nothing is released and the record stays with its
        // smart pointer.
        if (m_hSendWnd && ::IsWindow(m_hSendWnd))
            ::PostMessageW(m_hSendWnd, WM_SMSDLG_SEND, 0, reinterpret_cast<LPARAM>(record.release()));
        return;
    }
    // Strips the blank page's address that the browser puts before a relative link:
    // "about:blank123" leaves "123". An address that is nothing else ends up empty and is ignored.
    for (size_t at; (at = target.find(L"about:blank")) != std::wstring::npos;)
        target.erase(at, 11);
    target = Trim(target);
    if (!target.empty()) {
        LONG contactId = m_lContactValue;
        std::wstring owner =
            SMessageAsk([] { return CVLServiceMAgent::GetInstance()->FormatUserId(); }, std::wstring());
        DataBase_SM_FindPhoneNumRecord(owner, m_lOrgValue, &contactId, target);
    }
}

HRESULT CSMessageViewBase::ShowContextMenu(DWORD kind, POINT* point, IUnknown*, IDispatch* element)
{
    std::wstring id;
    CComQIPtr<IHTMLElement> walk(element);
    // The click may land on a nested element without an id, so the walk climbs through the parents
    // to the nearest one that has an id. At the root the parent is null, which ends the loop with
    // an empty id.
    while (walk && id.empty()) {
        BSTR text = nullptr;
        if (SUCCEEDED(walk->get_id(&text)) && text)
            id = vl::com::BstrToWString(text);
        SysFreeString(text);
        if (!id.empty())
            break;
        IHTMLElement* parent = nullptr;
        walk->get_parentElement(&parent);
        // Attach takes over the reference get_parentElement returned and releases the old element;
        // a plain assignment would add a reference and leak one.
        walk.Attach(parent);
    }
    std::vector<UINT> items = SMessageViewMenu(IsHistory(), id, kind);
    CMenu menu;
    menu.CreatePopupMenu();
    for (UINT item : items) {
        switch (item) {
        case 0: menu.AppendMenu(MF_SEPARATOR, 0, nullptr); break;
        case ID_SMS_COPY: menu.AppendMenu(MF_STRING, item, L"复制(&C)"); break;
        case ID_SMS_SELECTALL: menu.AppendMenu(MF_STRING, item, L"全部选择(&A)"); break;
        case ID_SMS_DELETE_RECORD: menu.AppendMenu(MF_STRING, item, L"删除选中记录"); break;
        }
    }
    POINT at = point ? *point : POINT {};
    // TPM_RETURNCMD returns the chosen id instead of sending a command message; 0 means the menu
    // was dismissed.
    UINT chosen = UINT(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, this));
    menu.DestroyMenu();
    // A virtual call, so the history view can handle the deletion, for which it needs the element
    // id.
    if (chosen)
        RunMenuCommand(chosen, id);
    // S_OK keeps the browser from showing its own menu.
    return S_OK;
}

void CSMessageViewBase::RunMenuCommand(UINT command, const std::wstring&)
{
    if (command == ID_SMS_COPY)
        vl::mfc::html::Copy(m_hwndBrowser);
    else if (command == ID_SMS_SELECTALL)
        vl::mfc::html::SelectAll(m_hwndBrowser);
}

// ---- the live view -------------------------------------------------------------------------

void CSMessageViewBase::WriteHtml(const std::wstring& html, bool restart)
{
    std::lock_guard guard(m_lock);
    IHTMLDocument2* doc = nullptr;
    if (FAILED(GetDHtmlDocument(&doc)) || !doc)
        return;
    // Writing to a closed document starts a new one, which drops the old content. Without the
    // close the text is added to what is there.
    if (restart)
        doc->close();
    BSTR text = SysAllocString(html.c_str());
    doc->write(text);
    SysFreeString(text);
    IHTMLElement* body = nullptr;
    if (SUCCEEDED(doc->get_body(&body)) && body) {
        CComQIPtr<IHTMLElement2> scroll(body);
        // A value beyond the end is limited to the last scroll position, so the newest message
        // comes into view.
        if (scroll)
            scroll->put_scrollTop(100000);
        body->Release();
    }
    doc->Release();
}

void CSendShortMessagePage4::AppendHtml(const std::wstring& html)
{
    // The first fragment replaces the placeholder page.
    WriteHtml(html, std::exchange(m_bFirst, false));
}

void CSendShortMessagePage4::ClearInput()
{
    if (m_hInput && ::IsWindow(m_hInput))
        ::SetWindowTextW(m_hInput, L"");
}

// Direction 1 is the user's own message, and only then is the input cleared; an incoming one must
// not wipe what is being typed.
void CSendShortMessagePage4::ShowSMessage(const tagSMessage& record, int direction)
{
    AppendHtml(LiveMessageHtml(record, direction == 1, UserName(), m_strContactName));
    if (direction == 1)
        ClearInput();
}

void CSendShortMessagePage4::ShowSMessageReport(const tagSMessage& record)
{
    // Status 0 carries no result to report.
    if (record.nStatusFlag == 0)
        return;
    AppendHtml(LiveReportHtml(record, GetSMessageSkinPictures().report));
    ClearInput();
}

bool CSendShortMessagePage4::ShowQueuedSMessages(const CSMessageList& records)
{
    // One write for all: appending thousands of fragments one by one lays the page out again
    // each time.
    std::wstring html;
    html.reserve(records.size() * 320);  // about a row's fragment each
    bool report = false;
    const std::wstring self = UserName();
    std::wstring reportPicture;
    for (const tagSMessage& record : records) {
        // Two kinds are shown: reports on outgoing records (flag 1, status not 0) and incoming
        // messages (flag 0, status 0). Other records are skipped, and if none is left the method
        // returns false without touching the page or the input.
        if (record.bIOFlag == 1 && record.nStatusFlag != 0) {
            // The picture's path is worked out at the first report and reused for the rest.
            if (!report)
                reportPicture = GetSMessageSkinPictures().report;
            report = true;
            html += LiveReportHtml(record, reportPicture);
        } else if (record.bIOFlag == 0 && record.nStatusFlag == 0) {
            html += LiveMessageHtml(record, false, self, m_strContactName);
        }
    }
    if (html.empty())
        return false;
    AppendHtml(html);
    if (report)
        ClearInput();
    return true;
}

// ---- the history view ----------------------------------------------------------------------

void CSendShortMessagePage8::Write(const std::wstring& html)
{
    std::lock_guard guard(m_lock);
    IHTMLDocument2* doc = nullptr;
    if (FAILED(GetDHtmlDocument(&doc)) || !doc)
        return;
    // The close before the write discards the previous page; the one after it finishes the new
    // page, whereas the live view stays open for more fragments.
    doc->close();
    BSTR text = SysAllocString(html.c_str());
    doc->write(text);
    SysFreeString(text);
    doc->close();
    doc->Release();
}

// Draws m_records as they stand, so they must be filled with the wanted page before this call.
void CSendShortMessagePage8::ShowHistoryPage()
{
    SMessageSkinPictures pictures = GetSMessageSkinPictures();
    Write(HistoryPageHtml(m_records, UserName(), m_strContactName, {pictures.report, pictures.up, pictures.down}));
}

void CSendShortMessagePage8::ShowEmptyHistory()
{
    Write(EmptyHistoryHtml());
}

void CSendShortMessagePage8::RunMenuCommand(UINT command, const std::wstring& id)
{
    if (command != ID_SMS_DELETE_RECORD) {
        CSMessageViewBase::RunMenuCommand(command, id);
        return;
    }
    if (!IsSMessageIdText(id))
        return;
    // Deleted before the window is told, so that a reload on that message no longer finds the
    // record. The page itself is not redrawn here.
    DataBase_SM_DeleteRecordByMessageId(id);
    if (m_hSendWnd && ::IsWindow(m_hSendWnd))
        ::PostMessageW(m_hSendWnd, WM_SMSDLG_RECORD_DELETED, 0, 0);
}

} // namespace shell
