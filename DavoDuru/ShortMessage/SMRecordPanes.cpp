/*
 * Turns stored group sends into HTML and drives the two panes that show it. Fragments are patterns
 * whose "%s" slots Fill replaces, and MakeSMRecordPage strings them into one page with a header
 * per day. The record pane needs LoadTalkings, then LoadEntries, then optionally a filter, then
 * ShowPage: LoadEntries uses up the ids LoadTalkings fetched, and the filters shrink the same
 * m_entries that ShowPage renders. Message content is escaped by MakeSMRecordPage, the other
 * values by the fragment makers. The send pane passes finished HTML on and remembers whether its
 * first write is still to come.
 */
#include "SMRecordPanes.h"

#include "SMessageHtml.h"
#include "SMessagePanels.h"
#include "SMessageText.h"
#include "MoreShortMessageRules.h"

#include "ServiceWrappers.h"
#include "StructProc.h"

#include <cstdio>
#include <thread>
#include <utility>

namespace shell {

namespace {

// A missing field becomes empty text, so a caller may pass fewer values than the pattern has
// slots. Escaping happens here, so a value must arrive raw or its entities would show as text.
std::wstring Field(const std::vector<std::wstring>& f, size_t i)
{
    return i < f.size() ? EscapeHtmlValue(f[i]) : std::wstring();
}

// Replaces each "%s" of the pattern, in order, with the next value.
std::wstring Fill(const std::wstring& pattern, const std::vector<std::wstring>& values)
{
    // Only the pattern is searched, so a value that itself holds "%s" goes out unchanged and uses
    // up no slot. With "a%sb%s" and the single value "X" the result is "aXb": a slot without a
    // value is left empty, and surplus values are ignored.
    std::wstring out;
    size_t next = 0, pos = 0;
    for (;;) {
        size_t at = pattern.find(L"%s", pos);
        if (at == std::wstring::npos) {
            out += pattern.substr(pos);
            return out;
        }
        out += pattern.substr(pos, at - pos);
        out += next < values.size() ? values[next] : std::wstring();
        ++next;
        pos = at + 2;
    }
}

// A result or illegal-word list keeps its line breaks.
std::wstring Lines(std::wstring escaped)
{
    // Expects text that is already escaped, since escaping afterwards would turn the new tags into
    // visible text. The inserted tag holds no line break, so the search moves on and ends.
    for (size_t pos = escaped.find(L'\n'); pos != std::wstring::npos; pos = escaped.find(L'\n', pos))
        escaped.replace(pos, 1, L"<br />");
    return escaped;
}

// The path lands in a quoted string of the page's script, where a single backslash starts an
// escape: in C:\new the \n would be read as a line break. C:\new becomes C:\\new.
std::wstring Doubled(std::wstring path)
{
    // pos + 2 steps over the pair just made; pos + 1 would find its second backslash again and the
    // loop would not end.
    for (size_t pos = path.find(L'\\'); pos != std::wstring::npos; pos = path.find(L'\\', pos + 2))
        path.insert(pos, 1, L'\\');
    return path;
}

// Slots in order: row id, name, time, content. The row id is the talking id, the key DeleteSend
// compares.
const wchar_t* const kSent =
    L"<DIV  onmousemove=' setLightBlue(this)' onmouseout='setWhite(this);' style='width:330px;height:28px;word-break:"
    L"break-all;display:block;' id='%s'><br/><FONT style='FONT-SIZE: 12px;width:330px;' family=Tahoma><FONT "
    L"style='color=#0066FF'>%s %s</FONT><FONT style='line-height:20px'><br />&nbsp;&nbsp;%s</FONT></FONT><br /></DIV>";
const wchar_t* const kReceived =
    L"<DIV  onmousemove=' setLightBlue(this)' onmouseout='setWhite(this);' style='width:330px;height:28px;word-break:"
    L"break-all;line-height: 10px;display:block;' id='%s'><br/><FONT style='FONT-SIZE: 12px;width:330px;' "
    L"family=Tahoma><FONT style='color=#006600'>%s %s</FONT><FONT style='line-height:20px'><br />&nbsp;&nbsp;%s</FONT>"
    L"</FONT><br /></DIV>";
// The image id must be the day plus "img", because controlDiv finds the picture by adding "img" to
// the block's id. The last DIV stays open to take the day's rows; MakeSMRecordPage closes it.
const wchar_t* const kDay =
    L"<div style='color: #9d9d9d; border-top-style: none;border-right-style: none; border-left-style: none; height: "
    L"25px; background-color: #efefef;border-bottom-style: none;'><FONT style='FONT-SIZE: 12px' family=Tahoma><span "
    L"onClick=controlDiv('%s');><img id='%s' src='%s' style='margin-top: 6px; margin-left: 5px; margin-bottom: "
    L"-2px;'>%s</span></FONT></div><DIV id='%s'>";
// The first slot is the picture set when a day is folded, the second the one set when it is
// unfolded.
const wchar_t* const kScript =
    L"<title>DIV隐藏</title><script type='text/javascript'>function onChangeBgColor(obj){if(obj.style.backgroundColor "
    L"!= 'white'){setLightBlue(obj);}else{setWhite(obj);}}function setLightBlue(obj){obj.style.backgroundColor = "
    L"'#dcf6ff';obj.style.border = '1px solid silver';}function setWhite(obj){obj.style.backgroundColor = "
    L"'white';obj.style.border = 0;}function controlDiv(divId) {var showStatus = "
    L"document.getElementById(divId).style.display;\tif (showStatus == 'block') "
    L"{document.getElementById(divId).style.display = 'none';document.getElementById(divId+'img').src = '%s';} else "
    L"{document.getElementById(divId).style.display = 'block';document.getElementById(divId+'img').src = "
    L"'%s';}}</script>";
const wchar_t* const kResult =
    L"<DIV style='line-height: 10px' display=block;><br /><FONT style='FONT-SIZE: 12px' family=Tahoma "
    L"color=#FA0000>&nbsp;短信报告 %s<br /><br /><div style='width: 330px; height: 27px; border-right:#ffcc01 1px "
    L"solid; border-top: #ffcc01 1px solid; border-left: #ffcc01 1px solid; color: #9c9c9c; border-bottom: #ffcc01 "
    L"1px solid; background-color: #ffffcc;'><FONT style='line-height: 26px' family=Tahoma "
    L"color=#141414;>&nbsp;%s</FONT></div></FONT></DIV>";
// Stops in mid-sentence with its tags open: the caller appends the reason and the closing tags, so
// both failures share one pattern.
const wchar_t* const kFailed =
    L"<DIV style='line-height: 10px' display=block;><br /><FONT style='FONT-SIZE: 12px' family=宋体 "
    L"color=#0066FF>&nbsp;短信报告 %s<br /><br /><div style='width: 300px; height: 28px; border-right: red 1px solid; "
    L"border-top: red 1px solid; border-left: red 1px solid; color: #9c9c9c; border-bottom: red 1px solid; "
    L"background-color: #ffecec;'><img alt='' src='%s' style='margin-top: 5px; margin-bottom: -3px; margin-left: 5px; "
    L"border-top-style: none; border-right-style: none; border-left-style: none; border-bottom-style: none;' "
    L"id='dlgimg' height='16' width='16' />发送到 %s 失败: ";
const wchar_t* const kTimed =
    L"<DIV style='width:310px;height:20px;word-break:break-all;line-height:15px;display:block;'><br/><FONT "
    L"style='FONT-SIZE: 12px' family=Tahoma; color=#5FA101>【系统提示】将于%s发送给:%s!</FONT><br /></DIV>";
const wchar_t* const kSensitive =
    L"<DIV style='width:330px;height:27px;word-break:break-all;line-height: 10px;display:block;'><br/><FONT "
    L"style='FONT-SIZE: 12px' family=Tahoma; color=#A31515>【系统提示】短信包含敏感字，请重新编辑后再发送。</FONT><br /></DIV>";
const wchar_t* const kRecipients =
    L"<DIV style='width:330px;height:27px;word-break:break-all;line-height: 20px;display:block;'><br/><FONT "
    L"style='FONT-SIZE: 12px' family=Tahoma; color=#COCOCO>接收人: %s 。</FONT><br /></DIV>";

// There is no row id here, so the fields sit one place lower than in kSent: name, time, content.
const wchar_t* const kSendSent =
    L"<DIV style='word-break:break-all;line-height: 10px;display:block;'><br/><FONT style='FONT-SIZE: 12px' "
    L"family=Tahoma><FONT style='color=#0066FF'>%s %s</FONT><FONT style='line-height:20px'><br "
    L"/>&nbsp;&nbsp;%s</FONT></FONT><br /></DIV>";
const wchar_t* const kSendResult =
    L"<DIV style='line-height: 10px' display=block;><br /><FONT style='FONT-SIZE: 12px' family=Tahoma "
    L"color=#FA0000>&nbsp;短信报告 %s<br /><br /><div style='border-right:#ffcc01 1px solid; border-top: #ffcc01 1px "
    L"solid; border-left: #ffcc01 1px solid; color: #9c9c9c; border-bottom: #ffcc01 1px solid; background-color: "
    L"#ffffcc;'><FONT style='line-height: 26px' family=Tahoma color=#141414;>&nbsp;%s</FONT></div></FONT></DIV>";
const wchar_t* const kSendTimed =
    L"<DIV style='word-break:break-all;line-height: 14px;display:block;'><br/><FONT style='FONT-SIZE: 12px' "
    L"family=Tahoma; color=#5FA101>【系统提示】将于%s发送给:%s!</FONT><br /></DIV>";

} // namespace

// The order of the fields is fixed by the slots of each pattern, so a change to a pattern must be
// matched here and in the callers. An unknown kind gives empty text.
std::wstring MakeSMRecordFragment(int kind, const std::vector<std::wstring>& f)
{
    switch (kind) {
    case eSMFragment_Sent:
    case eSMFragment_Received: {
        // The content arrives escaped for the view already (message text rules).
        std::vector<std::wstring> v {Field(f, 0), Field(f, 1), Field(f, 2), f.size() > 3 ? f[3] : L""};
        return Fill(kind == eSMFragment_Sent ? kSent : kReceived, v);
    }
    case eSMFragment_Nothing: return {};
    case eSMFragment_DayHeader: {
        std::wstring day = Field(f, 0);
        return Fill(kDay, {day, day + L"img", Field(f, 1), day, day});
    }
    case eSMFragment_Script: return Fill(kScript, {Doubled(Field(f, 0)), Doubled(Field(f, 1))});
    case eSMFragment_Result: return Fill(kResult, {Field(f, 0), Lines(Field(f, 1))});
    case eSMFragment_OverLimit:
        return Fill(kFailed, {Field(f, 0), Field(f, 1), Field(f, 2)}) + L"超出限额。</div></FONT></DIV>";
    case eSMFragment_ChargeFailed:
        return Fill(kFailed, {Field(f, 0), Field(f, 1), Field(f, 2)}) + L"扣费失败。</div></FONT></DIV>";
    case eSMFragment_Timed: return Fill(kTimed, {Field(f, 0), Field(f, 1)});
    case eSMFragment_Sensitive: return kSensitive;
    case eSMFragment_Recipients: return Fill(kRecipients, {Field(f, 0)});
    default: return {};
    }
}

// As in the record pane, the content (here field 2) goes in as it comes and must be escaped by the
// caller. Kinds without a form for this pane give empty text.
std::wstring MakeSMSendFragment(int kind, const std::vector<std::wstring>& f)
{
    switch (kind) {
    case eSMFragment_Sent: return Fill(kSendSent, {Field(f, 0), Field(f, 1), f.size() > 2 ? f[2] : L""});
    case eSMFragment_Result: return Fill(kSendResult, {Field(f, 0), Lines(Field(f, 1))});
    case eSMFragment_Timed: return Fill(kSendTimed, {Field(f, 0), Field(f, 1)});
    default: return {};
    }
}

// Entries appear in the order given, and a day header is shared only by neighbours, so the entries
// of one day must stand together to get a single header. A page past the end holds no entries.
std::wstring MakeSMRecordPage(const std::vector<SMRecordEntry>& entries, int page, const std::wstring& userName,
    const SMRecordPaths& paths)
{
    std::wstring text = MakeSMRecordFragment(eSMFragment_Script, {paths.up, paths.down});
    std::wstring lastDate;
    // Numbers count from 1. With a page size of 20, page 2 runs from 20 * 2 - 19 = 21 to 40, which
    // are indexes 20 to 39.
    int first = kMoreSMessagePageSize * page - (kMoreSMessagePageSize - 1);
    int last = kMoreSMessagePageSize * page;
    for (int n = first; n <= last && n <= int(entries.size()); ++n) {
        // Page 0 or below yields numbers under 1, which would turn into huge indexes once cast to
        // size_t.
        if (n < 1)
            continue;
        const SMRecordEntry& e = entries[size_t(n - 1)];
        const tagSMessage& m = e.message;
        // Works on a copy, because EscapeSMessageHtml changes its argument and the entry keeps the
        // raw text for the next rendering.
        std::wstring content = m.strMessageContent;
        EscapeSMessageHtml(content);
        // The same moment gives the day header and the time in the row, so a row cannot disagree
        // with the header above it.
        const CRecordDate& at = m.bIOFlag ? m.tLocal : m.tServer;
        std::wstring date = SMessageDateText(at);
        std::wstring when = date + L" " + SMessageTimeText(at);
        // lastDate starts empty, so the first entry opens a day without closing one before it.
        if (date != lastDate) {
            if (!lastDate.empty())
                text += L"</DIV><DIV style='margin:5px'></DIV>";
            lastDate = date;
            text += MakeSMRecordFragment(eSMFragment_DayHeader, {date, paths.down});
        }
        if (m.bIOFlag) {
            text += MakeSMRecordFragment(eSMFragment_Sent, {e.record.strTalkingID, userName, when, content});
            // The status holds one value, so a sent row is followed by at most one of the limit,
            // charge, sensitive-word and timed notices.
            if (m.nStatusFlag == eSMStatus_OverLimit || m.nStatusFlag == eSMStatus_ChargeFailed)
                text += MakeSMRecordFragment(
                    m.nStatusFlag == eSMStatus_OverLimit ? eSMFragment_OverLimit : eSMFragment_ChargeFailed,
                    {when, paths.cancel, m.strPhoneNumber});
            else if (m.nStatusFlag == eSMStatus_IllegalWords)
                text += MakeSMRecordFragment(eSMFragment_Sensitive, {});
            if (m.nStatusFlag == eSMStatus_Ok && !m.strSetTimer.empty()) {
                // Without known recipient names the notice says "我"; the blank-name marker gives
                // way to the phone number.
                std::wstring names = e.recipientNames.empty() ? L"我" : e.recipientNames;
                if (names == L"(空白)")
                    names = m.strPhoneNumber;
                text += MakeSMRecordFragment(eSMFragment_Timed, {m.strSetTimer, names});
            }
        } else {
            text += MakeSMRecordFragment(
                eSMFragment_Received, {e.record.strTalkingID, e.record.strName, when, content});
        }
        if (!e.record.strResult.empty())
            text += MakeSMRecordFragment(eSMFragment_Result, {date, e.record.strResult});
        if (!e.recipients.empty()) {
            std::wstring list;
            // Pairs are joined without a separator, the brackets doing that work: A with 1 and B
            // with 2 give "A(1)B(2)".
            for (const auto& [name, number] : e.recipients)
                list += name + L"(" + number + L")";
            text += MakeSMRecordFragment(eSMFragment_Recipients, {list});
        }
    }
    return L"<html><head>" + text + L"&nbsp;</DIV></head></html>";
}

// ---- the send pane -------------------------------------------------------------------------

void CMoreShortMessageView::AppendHtml(const std::wstring& html)
{
    // Reads the flag and clears it in one step: the first call passes true and replaces the page,
    // later calls pass false and add to it.
    WriteHtml(html, std::exchange(m_bFirst, false));
}

// The page written anew is the whole send log: the newest report at its foot is shown.
void CMoreShortMessageView::Rewrite(const std::wstring& html)
{
    // Cleared so that a later AppendHtml adds to this page instead of replacing it.
    m_bFirst = false;
    WriteHtml(html, true);
}

// ---- the record pane -----------------------------------------------------------------------

int CMoreShortMessageReord::LoadTalkings(const std::wstring& owner, const std::wstring& session)
{
    // The owner is kept because DeleteSend gets only a talking id and needs the owner for the
    // database call.
    m_owner = owner;
    m_talkings.clear();
    tagStrArray ids {};
    DataBase_MSM_GetAllTalking(owner, session, &ids);
    m_talkings = TakeStrArrayTexts(ids);
    return int(m_talkings.size());
}

// Takes ids from the back of m_talkings until none is left, so ids a, b, c give entries c, b, a. A
// second call without a new LoadTalkings therefore empties the entries and returns 0.
int CMoreShortMessageReord::LoadEntries(const std::wstring& owner, const std::wstring& session)
{
    m_owner = owner;
    m_entries.clear();
    while (!m_talkings.empty()) {
        std::wstring talking = m_talkings.back();
        m_talkings.pop_back();
        vldb::CComMoreSMessage com;
        if (!DataBase_MSM_GetAllMoreSMRecordListWhereRepeatLeave(owner, session, talking, com.get()))
            continue;
        SMRecordEntry entry;
        // CopyMoreSMessage reaches the message through this pointer, so it is lent the entry's
        // own. It is reset afterwards because the entry is moved into the vector and the address
        // of the local one would dangle.
        entry.record.pSMessage = &entry.message;
        CStructProc::CopyMoreSMessage(com.get(), &entry.record);
        entry.record.pSMessage = nullptr;
        // The filters look entries up by message id, so a send without one is left out.
        if (entry.message.strMessageId.empty())
            continue;
        tagStrArray names {}, phones {};
        DataBase_MSM_GetAllNameByTalkingId(owner, talking, &names, &phones);
        std::vector<std::wstring> n = TakeStrArrayTexts(names), p = TakeStrArrayTexts(phones);
        std::wstring joined;
        for (size_t i = 0; i < n.size(); ++i) {
            // Names and numbers are paired by position; a name beyond the last number gets an
            // empty one.
            entry.recipients.emplace_back(n[i], i < p.size() ? p[i] : L"");
            joined += (joined.empty() ? L"" : L"、") + n[i];
        }
        entry.recipientNames = joined;
        m_entries.push_back(std::move(entry));
    }
    return int(m_entries.size());
}

// Narrows m_entries in place and keeps the order. Filters add up: the dropped entries come back
// only through LoadTalkings and LoadEntries. An empty owner leaves the list as it is.
int CMoreShortMessageReord::Filter(const std::wstring& owner, const std::function<bool(const std::wstring&)>& keep)
{
    if (owner.empty())
        return int(m_entries.size());
    std::vector<SMRecordEntry> kept;
    for (SMRecordEntry& e : m_entries)
        if (keep(e.message.strMessageId))
            kept.push_back(std::move(e));
    m_entries = std::move(kept);
    return int(m_entries.size());
}

int CMoreShortMessageReord::FilterByText(const std::wstring& owner, const std::wstring& text)
{
    if (text.empty())
        return int(m_entries.size());
    // The lambda refers to the arguments by reference, which holds because Filter calls it before
    // returning.
    return Filter(owner, [&](const std::wstring& id) { return DataBase_SM_GetSMessageRecordByContent(owner, id, text) > 0; });
}

// An entry stays when the database counts at least one record for its message id; the bounds are
// passed on unchanged.
int CMoreShortMessageReord::FilterByDate(const std::wstring& owner, const std::wstring& first, const std::wstring& last)
{
    return Filter(owner,
        [&](const std::wstring& id) { return DataBase_SM_GetSMessageRecordByTimer(owner, id, first, last) > 0; });
}

// Renders from m_entries alone and does not query the records again, so loading and filtering must
// come first. The page number is stored before the document is fetched and stays set if that
// fails.
void CMoreShortMessageReord::ShowPage(int page)
{
    if (page <= 0)
        return;
    m_nPage = page;
    SMessageSkinPictures pictures = GetSMessageSkinPictures();
    // The pictures fill SMRecordPaths in member order, cancel, up, down, so the report picture
    // stands beside a failed send.
    std::wstring html = MakeSMRecordPage(m_entries, page, L"我", {pictures.report, pictures.up, pictures.down});
    std::lock_guard guard(m_lock);
    IHTMLDocument2* doc = nullptr;
    if (FAILED(GetDHtmlDocument(&doc)) || !doc)
        return;
    // Closing first makes the write below start a fresh document instead of adding to the page
    // shown.
    doc->close();
    BSTR text = SysAllocString(html.c_str());
    doc->write(text);
    SysFreeString(text);
    doc->close();
    doc->Release();
}

// Removes the send from the database and from m_entries, but does not redraw: the notify window is
// told by a posted message and this returns without waiting for it. m_owner must have been set by
// a load.
LONG CMoreShortMessageReord::DeleteSend(const std::wstring& talkingId)
{
    if (talkingId.empty())
        return 0;
    LONG result = DataBase_MSM_DeleteMoreSMessageRecordByTalkingID(m_owner, talkingId);
    std::vector<SMRecordEntry> kept;
    for (SMRecordEntry& e : m_entries)
        if (e.record.strTalkingID != talkingId)
            kept.push_back(std::move(e));
    m_entries = std::move(kept);
    if (m_hNotify && ::IsWindow(m_hNotify))
        ::PostMessageW(m_hNotify, WM_GROUPSMS_RELOAD_RECORDS, 0, 0);
    return result;
}

void CMoreShortMessageReord::RunMenuCommand(UINT command, const std::wstring& id)
{
    // The command ends here even when the id is refused, so the base class does not handle a
    // delete of its own for it.
    if (command == ID_SMS_DELETE_RECORD) {
        if (IsSMessageIdText(id))
            DeleteSend(id);
        return;
    }
    CSMessageViewBase::RunMenuCommand(command, id);
}

} // namespace shell
