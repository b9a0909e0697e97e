/*
 * Builds the HTML of a one-to-one conversation: single fragments for messages as they come and go,
 * and a whole page for the history. Both go through the same helpers, with a history flag or a
 * different opening tag choosing the sizes. Names, numbers and contents are escaped where they are
 * inserted, so callers pass raw text. A failed message gets a link that carries its message id,
 * and ResendFromLink turns such a link back into a new record ready for sending.
 */
#include "SMessageHtml.h"

#include "SMessageList.h"
#include "SMessageText.h"

#include "ServiceWrappers.h"
#include "StructProc.h"

#include <cstdio>

namespace shell {

namespace {

// Date-time texts are the program's own (digits, '-', ':', blanks and "&nbsp"): they go in as
// they are.
const wchar_t kRowStyle[] = L"<DIV style='word-break:break-all;line-height: 10px;display:block;'>";

// Takes its argument by value because EscapeSMessageHtml edits in place; the caller's text stays
// raw.
std::wstring Escaped(std::wstring text)
{
    EscapeSMessageHtml(text);
    return text;
}

// Only name and content are escaped. Colour, time and the opening tag go in as they are, so they
// must be the program's own markup. The DIV begun by open is closed here.
std::wstring Message(const wchar_t* color, const std::wstring& name, const std::wstring& dateTime,
    const std::wstring& content, const std::wstring& open)
{
    return open + L"<br/><FONT style='FONT-SIZE: 12px' family=Tahoma><FONT style='color=" + color + L"'>" +
        EscapeHtmlValue(name) + L" " + dateTime +
        L"</FONT><FONT style='line-height:20px'><br />&nbsp;&nbsp;" + Escaped(content) +
        L"</FONT></FONT><br /></DIV>";
}

// Ends inside an open style attribute. The caller may add a size and must then add kBox, which
// finishes the attribute and the tag.
std::wstring ReportHead(const std::wstring& dateTime)
{
    return L"<DIV style='line-height: 10px' display=block;><br /><FONT style='FONT-SIZE: 12px' family=宋体 "
           L"color=#0066FF>&nbsp;短信报告 " +
        dateTime + L"<br /><br /><div style='";
}

std::wstring Image(const std::wstring& path)
{
    return L"<img alt='' src='" + EscapeHtmlValue(path) +
        L"' style='margin-top: 5px; margin-bottom: -3px; margin-left: 5px; border-top-style: none; "
        L"border-right-style: none; border-left-style: none; border-bottom-style: none;' id='dlgimg' "
        L"height='16' width='16' />";
}

const wchar_t kBox[] = L"border-right: red 1px solid; border-top: red 1px solid; border-left: red 1px solid; "
                       L"color: #9c9c9c; border-bottom: red 1px solid; background-color: #ffecec;'>";

// Once a first non-blank is found the last one exists too, so the second search cannot fail. For "
// ab " they are at 2 and 3, giving a length of 2.
std::wstring Trim(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

} // namespace

// Takes the first ten characters of the formatted moment as the date; SMessageTimeText skips the
// separator at index 10 and takes the rest. An invalid date gives a fixed text, -1 for each part,
// so such records compare as the same day.
std::wstring SMessageDateText(const CRecordDate& date)
{
    if (date.GetStatus() != CRecordDate::Valid)
        return L"-1--1--1";
    return date.Format().substr(0, 10);
}

std::wstring SMessageTimeText(const CRecordDate& date)
{
    if (date.GetStatus() != CRecordDate::Valid)
        return L"-1:-1:-1";
    return date.Format().substr(11);
}

std::wstring SentFragment(const std::wstring& name, const std::wstring& dateTime, const std::wstring& content)
{
    return Message(L"#0066FF", name, dateTime, content, kRowStyle);
}

std::wstring ReceivedFragment(const std::wstring& name, const std::wstring& dateTime, const std::wstring& content)
{
    return Message(L"#006600", name, dateTime, content, kRowStyle);
}

// The history form has a fixed width and height, the live one grows with its text.
std::wstring TimedNoticeFragment(const std::wstring& moment, const std::wstring& name, bool history)
{
    std::wstring open = history
        ? L"<DIV style='width:310px;height:20px;word-break:break-all;line-height:15px;display:block;'>"
        : kRowStyle;
    return open + L"<br/><FONT style='FONT-SIZE: 12px' family=Tahoma; color=#5FA101>【系统提示】将于" +
        EscapeHtmlValue(moment) + L"发送给:" + EscapeHtmlValue(name) + L"!</FONT><br /></DIV>";
}

std::wstring ForbiddenWordsFragment(bool history)
{
    std::wstring open = history
        ? L"<DIV style='width:330px;height:27px;word-break:break-all;line-height: 10px;display:block;'>"
        : kRowStyle;
    return open + L"<br/><FONT style='FONT-SIZE: 12px' family=Tahoma; color=#A31515>【系统提示】短信包含敏感字，"
                  L"请重新编辑后再发送。</FONT><br /></DIV>";
}

// Illegal words get the plain notice, three statuses a box with their reason, and any other status
// the box with a resend link. That includes eSMStatus_Ok, so callers must sort out successful
// messages first, as LiveReportHtml and HistoryPageHtml do.
std::wstring ReportFragment(int status, const std::wstring& dateTime, const std::wstring& image,
    const std::wstring& number, const std::wstring& messageId, bool history)
{
    if (status == eSMStatus_IllegalWords)
        return ForbiddenWordsFragment(history);
    const wchar_t* reason = status == eSMStatus_ShownNoBalance ? L"余额不足, 请充值。"
        : status == eSMStatus_OverLimit                        ? L"超出限额。"
        : status == eSMStatus_ChargeFailed                     ? L"扣费失败。"
                                                               : nullptr;
    if (reason)
        return ReportHead(dateTime) + (history ? L"width: 300px; height: 28px; " : L"") + kBox + Image(image) +
            L"发送到 " + EscapeHtmlValue(number) + L" 失败: " + reason + L"</div></FONT></DIV>";
    // Twelve hard blanks set the link apart from the number; ordinary blanks would collapse into
    // one.
    std::wstring spaces;
    for (int i = 0; i < 12; ++i)
        spaces += L"&nbsp;";
    return ReportHead(dateTime) + L"width: 320px; height: 27px; " + kBox + Image(image) +
        L"发送失败 <input id='Button1' style='color: #9c9c9c; border-top-style: none; border-right-style: "
        L"none;border-left-style: none; background-color: transparent;border-bottom-style: none; height: 16px;' "
        L"type='button' value='" +
        EscapeHtmlValue(number) + L"' />" + spaces + L"<A href='" + EscapeHtmlValue(messageId) +
        L"'><FONT style='FONT-SIZE:12px' family=宋体 color=#0066FF>重新发送</FONT></A></div></FONT></DIV>";
}

// A received message shows the server time, a sent one the local time. A timed send also gets its
// notice, which names the number when the contact has only the blank-name marker.
std::wstring LiveMessageHtml(const tagSMessage& r, bool sent, const std::wstring& userName,
    const std::wstring& contactName)
{
    if (!sent)
        return ReceivedFragment(contactName, SMessageDateText(r.tServer) + L"&nbsp" + SMessageTimeText(r.tServer),
            r.strMessageContent);
    std::wstring html =
        SentFragment(userName, SMessageDateText(r.tLocal) + L" " + SMessageTimeText(r.tLocal), r.strMessageContent);
    if (!r.strSetTimer.empty())
        html += TimedNoticeFragment(r.strSetTimer, contactName == L"(空白)" ? r.strPhoneNumber : contactName);
    return html;
}

// Success yields empty text, so there is nothing to add to the page.
std::wstring LiveReportHtml(const tagSMessage& r, const std::wstring& image)
{
    if (r.nStatusFlag == eSMStatus_Ok)
        return {};
    return ReportFragment(r.nStatusFlag, SMessageDateText(r.tLocal) + L" " + SMessageTimeText(r.tLocal), image,
        r.strPhoneNumber, r.strMessageId);
}

// A day block opens whenever the local date differs from that of the record before, so the order
// of the list decides the grouping. Sent rows are followed by a timed notice or a failure report,
// received rows stand alone.
std::wstring HistoryPageHtml(const std::list<tagSMessage>& records, const std::wstring& userName,
    const std::wstring& contactName, const SMessageHistoryPaths& paths)
{
    // Doubles backslashes for the script's string literals, then escapes the result. The same
    // picture path used as an img source below is not doubled, as no script reads it there.
    auto doubled = [](std::wstring path) {
        std::wstring out;
        for (wchar_t c : path) {
            out += c;
            if (c == L'\\')
                out += c;
        }
        return EscapeHtmlValue(out);
    };
    std::wstring script = L"<title>DIV隐藏</title><script type='text/javascript'>function onChangeBgColor(obj){if("
                          L"obj.style.backgroundColor != 'white'){setLightBlue(obj);}else{setWhite(obj);}}function "
                          L"setLightBlue(obj){obj.style.backgroundColor = '#dcf6ff';obj.style.border = '1px solid "
                          L"silver';}function setWhite(obj){obj.style.backgroundColor = 'white';obj.style.border = "
                          L"0;}function controlDiv(divId) {var showStatus = document.getElementById(divId).style."
                          L"display;\tif (showStatus == 'block') {document.getElementById(divId).style.display = "
                          L"'none';document.getElementById(divId+'img').src = '" +
        doubled(paths.up) +
        L"';} else {document.getElementById(divId).style.display = 'block';document.getElementById(divId+'img')."
        L"src = '" +
        doubled(paths.down) + L"';}}</script>";
    std::wstring body, day;
    for (const tagSMessage& r : records) {
        std::wstring local = Trim(SMessageDateText(r.tLocal) + L"&nbsp" + SMessageTimeText(r.tLocal));
        std::wstring server = Trim(SMessageDateText(r.tServer) + L"&nbsp" + SMessageTimeText(r.tServer));
        std::wstring date = SMessageDateText(r.tLocal);
        if (date != day) {
            // The first record has no earlier block to close; the block of the last day is closed
            // at the end of the page.
            if (!body.empty())
                body += L"</DIV><DIV style='margin:5px'></DIV>";
            day = date;
            std::wstring shown = EscapeHtmlValue(SMessageDateText(r.tServer));
            body += L"<div style='color: #9d9d9d; border-top-style: none;border-right-style: none; "
                    L"border-left-style: none; height: 25px; background-color: #efefef;border-bottom-style: "
                    L"none;'><FONT style='FONT-SIZE: 12px' family=Tahoma><span onClick=controlDiv('" +
                shown + L"');><img id='" + shown + L"img' src='" + EscapeHtmlValue(paths.down) +
                L"' style='margin-top: 6px; margin-left: 5px; margin-bottom: -2px;'>" + shown +
                L"</span></FONT></div><DIV id='" + shown + L"'>";
        }
        std::wstring open = L"<DIV  onmousemove=' setLightBlue(this)' onmouseout='setWhite(this);' "
                            L"style='width:310px;height:28px;word-break:break-all;line-height: 12px;display:block;' "
                            L"id='" +
            EscapeHtmlValue(r.strMessageId) + L"'>";
        if (r.bIOFlag == 1) {
            body += Message(L"#0066FF", userName, local, r.strMessageContent, open);
            if (r.nStatusFlag == eSMStatus_Ok) {
                // Trimmed first, so a timer of blanks counts as none.
                std::wstring timer = Trim(r.strSetTimer);
                if (!timer.empty())
                    body += TimedNoticeFragment(timer, contactName == L"(空白)" ? r.strPhoneNumber : contactName, true);
            } else {
                body += ReportFragment(r.nStatusFlag, local, paths.report, r.strPhoneNumber, r.strMessageId, true);
            }
        } else {
            body += Message(L"#006600", contactName, server, r.strMessageContent, open);
        }
    }
    return L"<html><head>" + script + body + L"</DIV></head></html>";
}

std::wstring EmptyHistoryHtml()
{
    return L"<DIV>&nbsp; &nbsp;&nbsp; &nbsp;&nbsp; &nbsp;</DIV>";
}

// Returns null when the link holds no id or the database has no such record. Otherwise the caller
// owns a copy of the old message with a new identity; nothing is stored or sent here.
std::unique_ptr<tagSMessage> ResendFromLink(const std::wstring& link)
{
    std::wstring target = link;
    // The browser may put "about:blank" before a bare href. Its 11 characters are cut wherever
    // they occur, so "about:blankABC" gives "ABC"; each pass shortens the text, so the loop ends.
    for (size_t at; (at = target.find(L"about:blank")) != std::wstring::npos;)
        target.erase(at, 11);
    target = Trim(target);
    if (target.empty())
        return nullptr;
    // Zeroed so that the release below also works on defined fields when the lookup fails.
    tagComSMessage row {};
    if (!DataBase_SM_GetRecordByMessageId(target, &row)) {
        vldb::FreeComSMessage(&row);
        return nullptr;
    }
    auto record = std::make_unique<tagSMessage>();
    CStructProc::ComToSMessage(&row, record.get());
    // Released only after the copy, which reads from the row.
    vldb::FreeComSMessage(&row);
    // A new id keeps the resend apart from the failed record, and the status is reset so the old
    // failure is not carried over. Both times take one clock reading and so are equal.
    record->strMessageId = MakeSMessageId();
    record->nStatusFlag = eSMStatus_Ok;
    record->tLocal = CurrentRecordDate();
    record->tServer = record->tLocal;
    return record;
}

} // namespace shell
