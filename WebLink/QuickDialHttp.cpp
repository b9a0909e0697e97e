/*
 * Builds the query or form text for a quick-dial page, sends it through HttpConnect and has
 * VLjsonParse read the answer into a local result. Fetch joins those two steps; a failure in
 * either ends the page method before the caller's record is written. List pages then go through
 * CopyList, which moves the elements into one CoTaskMem block, while the other pages copy single
 * fields. The only state that outlasts a call is the server's host and port, shared by the whole
 * process under a lock, so SetHttpInfo has to run before the first page is asked for.
 */
#include "QuickDialHttp.h"

#include "HttpConnect.h"
#include "VLjsonParse.h"

#include "VLLogClient.h"
#include "win/codepage.h"

#include <algorithm>
#include <cstring>
#include <mutex>

VL_LOG_CLIENT_MODULE(23)

namespace weblink {

namespace {

const std::wstring kBasePath = L"/qz-website/client";

// Guards host and port as a pair: without it a request could start with the host of one
// SetHttpInfo call and the port of another.
std::mutex g_serverLock;
std::wstring g_host;
USHORT g_port = 0;

// Numbers written as the service reads them: 32-bit fields as signed decimal (unsigned
// ones included), ids as signed 64-bit decimal.
std::wstring D(int32_t v)
{
    // Unsigned arguments are converted on the way in, so 4294967295 goes out as "-1".
    return std::to_wstring(v);
}
std::wstring I64(ULONGLONG v)
{
    // The cast keeps the 64 bits and changes only how they are read: 18446744073709551615 becomes
    // "-1", while ids below 2^63 look the same either way.
    return std::to_wstring(static_cast<int64_t>(v));
}
// Gives the log calls the signed 64-bit argument that their %I64d expects; it must stay 64 bits
// wide, since a variadic call does not convert it.
long long Arg64(ULONGLONG v)
{
    return static_cast<long long>(v);
}

// A null string from the caller counts as empty, because building a std::wstring from a null
// pointer is undefined. The field's name is still sent, with nothing after the "=".
std::wstring Str(LPCWSTR s)
{
    return s ? std::wstring(s) : std::wstring();
}

// A text the service decodes byte by byte: every UTF-8 byte as "%XX".
std::wstring Encoded(LPCWSTR s)
{
    return HttpConnect::UrlEncode(Str(s));
}

// Each call makes a string block of its own that passes to whoever receives the record, so it is
// never freed here.
LPWSTR Dup(const std::string& utf8)
{
    return vl::com::TaskStrDup(vl::Utf8ToWide(utf8));
}

// The numbers a page method logs when a step fails, which tell from the log alone how far it got.
// A step the method does not have is 0: allocation where no list is copied, parse where the answer
// is not read.
struct Points {
    const wchar_t* name;
    int request;
    int parse;
    int allocation;
};

// The line has the same form as the one VLjsonParse writes, so a refused answer shows up twice:
// first with the parser's name and step, then with the page's.
void LogFailure(const Points& p, int point)
{
    VLWriteLog(L"func %s deal failed at %d", p.name, point);
}

// Sends the request; the answer is logged and handed back as the narrow text the parsers read.
bool Request(const Points& p, const std::wstring& path, const std::wstring* body, std::string& text)
{
    // Takes a copy, so the lock is free again before the network is used. A SetHttpInfo call
    // during a slow request neither waits for it nor redirects it; the next request picks up the
    // new server.
    auto [host, port] = CQuickDialHttp::HttpInfo();
    std::wstring answer;
    // The pointer chooses the verb: null means GET, and any string, even an empty one, means POST.
    bool sent = body ? HttpConnect::HttpPostMsg(host, port, path, *body, answer)
                     : HttpConnect::HttpGetMsg(host, port, path, answer);
    if (!sent) {
        LogFailure(p, p.request);
        return false;
    }
    VLWriteLongLog(p.name, answer.c_str());
    // The readers take narrow text, which in memory is UTF-8: nothing of the answer is lost.
    text = vl::WideToUtf8(answer);
    return true;
}

// Result is deduced from the parser method and the local that receives it, so a mismatched pair
// does not compile. After false, the local may be half filled, because the parsers store "result"
// before they reach an element they refuse; callers must drop it, and they do so by returning at
// once.
template <class Result>
bool Fetch(const Points& p, const std::wstring& path, const std::wstring* body,
    bool (VLjsonParse::*parse)(const std::string&, Result&), Result& parsed)
{
    std::string text;
    if (!Request(p, path, body, text))
        return false;
    VLjsonParse parser;
    if (!(parser.*parse)(text, parsed)) {
        LogFailure(p, p.parse);
        return false;
    }
    return true;
}

// Copies the first elements of a list answer into one CoTaskMem block. The count is the
// answer's "datacount", but never more than the elements that actually arrived.
template <class Elem, class Item, class Fill>
void CopyList(const Points& p, const QDList<Item>& src, LONG& result, ULONG& nsize, Elem*& dataarray, Fill&& fill)
{
    // Trusting "datacount" alone would read past the vector: with datacount 10 and 3 elements, n
    // is 3. With datacount 2 and 5 elements, n is 2 and the last three are ignored.
    size_t n = std::min<size_t>(src.datacount, src.data.size());
    if (src.datacount > src.data.size())
        VLWriteLog(L"func %s info:datacount = %u, elements received = %u", p.name, src.datacount,
            static_cast<unsigned>(src.data.size()));
    result = src.result;
    nsize = static_cast<ULONG>(n);
    dataarray = nullptr;
    // At least one byte, so that an empty list still gets a valid block.
    auto* block = static_cast<Elem*>(CoTaskMemAlloc(std::max<size_t>(n * sizeof(Elem), 1)));
    if (!block) {
        LogFailure(p, p.allocation);
        return;
    }
    // Zeroed first, so that a field the fill function does not set reads as zero or null rather
    // than as leftover heap bytes that could pass for a string pointer.
    std::memset(static_cast<void*>(block), 0, n * sizeof(Elem));
    for (size_t i = 0; i < n; ++i)
        fill(src.data[i], block[i]);
    // Handed over only after the last element is filled; until then the caller's pointer is null,
    // not a half-written array.
    dataarray = block;
}

} // namespace

void CQuickDialHttp::SetHttpInfo(const std::wstring& host, USHORT port)
{
    std::lock_guard lock(g_serverLock);
    g_host = host;
    g_port = port;
}

std::pair<std::wstring, USHORT> CQuickDialHttp::HttpInfo()
{
    std::lock_guard lock(g_serverLock);
    return {g_host, g_port};
}

// This answer is read without a "datacount": the parser sets it to the number of elements it read,
// so CopyList takes them all.
void CQuickDialHttp::GetTaskList(ULONGLONG userid, ULONGLONG orgid, ST_QDTaskArray* parray)
{
    static const Points p {L"CQuickDialHttp::GetTaskList", 31, 43, 55};
    VLWriteLog(L"enter func %s(userid = %I64d, orgid = %I64d)", p.name, Arg64(userid), Arg64(orgid));
    std::wstring path = kBasePath + L"/getTaskList.do?orgId=" + I64(orgid) + L"&userId=" + I64(userid);
    QDList<QDTaskItem> parsed;
    if (!Fetch(p, path, nullptr, &VLjsonParse::taskInfoParse, parsed))
        return;
    VLWriteLog(L"func %s info:taskrst.result = %d", p.name, parsed.result);
    // Every string of an element is a separate block next to the array's own, so the receiver
    // frees the strings of each element first and the array last.
    CopyList(p, parsed, parray->result, parray->nsize, parray->dataarray, [](const QDTaskItem& s, ST_QDTask& d) {
        d.taskid = s.taskId;
        d.taskname = Dup(s.taskName);
        d.createusername = Dup(s.createUserName);
        d.createtime = Dup(s.createTime);
        d.ispublic = s.isPublic ? 1 : 0;
        d.totalphonenum = s.totalPhoneNum;
        d.totalmembernum = s.totalMemberNum;
    });
}

// Size and status go to the service as given, with no range check here; a status of -1 is sent as
// "-1".
void CQuickDialHttp::GetPhoneList(INT taskid, ULONGLONG userid, ULONGLONG orgid, INT size, INT status,
    ST_QDPhoneInfoArray* parray)
{
    static const Points p {L"CQuickDialHttp::GetPhoneList", 88, 100, 110};
    VLWriteLog(L"enter func %s(userid = %I64d, taskid = %d, orgid = %I64d, size = %d, status = %d)", p.name,
        Arg64(userid), taskid, Arg64(orgid), size, status);
    std::wstring path = kBasePath + L"/getPhoneList.do?taskId=" + D(taskid) + L"&userId=" + I64(userid)
        + L"&orgId=" + I64(orgid) + L"&getSize=" + D(size) + L"&phoneStatus=" + D(status);
    QDList<QDPhoneItem> parsed;
    if (!Fetch(p, path, nullptr, &VLjsonParse::phoneInfoParse, parsed))
        return;
    CopyList(p, parsed, parray->result, parray->nsize, parray->dataarray, [](const QDPhoneItem& s, ST_QDPhoneInfo& d) {
        d.phoneid = s.phoneId;
        d.batchid = s.batchId;
        d.username = Dup(s.userName);
        d.phonenum = Dup(s.phoneNo);
        d.description = Dup(s.desc);
        d.province = Dup(s.province);
        d.city = Dup(s.city);
        // The one field of this list that may be missing from the answer: the parser then logs it
        // and leaves its default, while a bad value in another field refuses the whole list.
        d.channal = s.channel;
        d.phonetype = s.phoneType;
        d.ispublic = s.isPublic ? 1 : 0;
    });
}

// False covers a failed request, an unreadable answer and a "result" other than 1; only the log
// tells them apart.
bool CQuickDialHttp::SetDialedInfo(const ST_QDCallResult& r)
{
    static const Points p {L"CQuickDialHttp::SetDialedInfo", 153, 165, 0};
    VLWriteLog(L"enter func %s()", p.name);
    std::wstring path = kBasePath + L"/setDialedInfo.do?";
    // The two texts are escaped differently. The time keeps its spaces and goes out readable,
    // while the description is escaped byte by byte, "A&" becoming "%41%26", so nothing typed into
    // it can start a new form field.
    std::wstring body = L"phoneId=" + D(r.phoneid) + L"&taskId=" + D(r.taskid) + L"&userId=" + I64(r.userid)
        + L"&orgId=" + I64(r.orgid) + L"&duration=" + D(r.duration) + L"&connectStatus=" + D(r.connectstatus)
        + L"&dialedStatus=" + D(r.callresult) + L"&dialedTime=" + HttpConnect::EncodeValue(Str(r.dialedtime), true)
        + L"&desc=" + Encoded(r.description);
    QDSubmitResult parsed;
    if (!Fetch(p, path, &body, &VLjsonParse::SubmitDialResultResponese, parsed))
        return false;
    return parsed.confirmed;
}

// Of the arguments, only the phone and organisation ids shape the request; user, task and status
// reach nothing but the log.
void CQuickDialHttp::GetDialedInfoList(INT phoneid, ULONGLONG userid, INT taskid, ULONGLONG orgid, INT status,
    ST_QDFollowInfoArray* parray)
{
    static const Points p {L"CQuickDialHttp::GetDialedInfoList", 185, 197, 207};
    VLWriteLog(L"enter func %s(phoneid = %d, userid = %I64d, taskid = %d, status = %d)", p.name, phoneid,
        Arg64(userid), taskid, status);
    // The service reads the follow-ups of the number in the whole organisation: user, task
    // and status always go out empty.
    std::wstring path = kBasePath + L"/getDialedInfoList.do?phoneId=" + D(phoneid) + L"&userId=&taskId=&orgId="
        + I64(orgid) + L"&dialedStatus=";
    QDList<QDFollowItem> parsed;
    if (!Fetch(p, path, nullptr, &VLjsonParse::followInfoParse, parsed))
        return;
    CopyList(p, parsed, parray->result, parray->nsize, parray->dataarray,
        [](const QDFollowItem& s, ST_QDFollowInfo& d) {
            d.calltype = s.callType;
            d.duration = s.duration;
            d.connectstatus = s.connectStatus;
            d.dialedstatus = s.dialedStatus;
            d.dialedtime = Dup(s.dialedTime);
            d.username = Dup(s.userName);
            d.description = Dup(s.desc);
        });
}

// The target is sent as "rankTag". The order of the array is that of the answer: nothing is sorted
// here, and each element carries its own rank.
void CQuickDialHttp::GetDialedInfoRank(INT taskid, ULONGLONG orgid, INT target, ST_QDRankArray* parray)
{
    static const Points p {L"CQuickDialHttp::GetDialedInfoRank", 238, 250, 260};
    VLWriteLog(L"enter func %s(taskid = %d, target = %d)", p.name, taskid, target);
    std::wstring path = kBasePath + L"/countDialedInfoRank.do?taskId=" + D(taskid) + L"&orgId=" + I64(orgid)
        + L"&rankTag=" + D(target);
    QDList<QDRankItem> parsed;
    if (!Fetch(p, path, nullptr, &VLjsonParse::rankInfoParse, parsed))
        return;
    CopyList(p, parsed, parray->result, parray->nsize, parray->dataarray, [](const QDRankItem& s, ST_QDRank& d) {
        d.rank = s.rank;
        d.userid = s.userId;
        d.username = Dup(s.userName);
        d.totaldialednum = s.totalDialedNum;
        d.totalconnectnum = s.totalConnectNum;
        d.totalpurposenum = s.totalPurposeNum;
        // Kept as the text the service wrote, with no conversion to a number.
        d.purposerate = Dup(s.purposeRate);
    });
}

// Gives one element per entry of the answer; a status the service leaves out is not added with a
// zero count.
void CQuickDialHttp::GetPhoneStatusCount(INT taskid, ULONGLONG userid, ULONGLONG orgid,
    ST_QDPhoneStatusCountArray* parray)
{
    static const Points p {L"CQuickDialHttp::GetPhoneStatusCount", 291, 303, 313};
    VLWriteLog(L"enter func %s(taskid = %d, userid = %I64d, orgid = %I64d)", p.name, taskid, Arg64(userid),
        Arg64(orgid));
    std::wstring path = kBasePath + L"/countPhoneStatus.do?taskId=" + D(taskid) + L"&userId=" + I64(userid)
        + L"&orgId=" + I64(orgid);
    QDList<QDStatusItem> parsed;
    if (!Fetch(p, path, nullptr, &VLjsonParse::statusInfoParse, parsed))
        return;
    CopyList(p, parsed, parray->result, parray->nsize, parray->dataarray,
        [](const QDStatusItem& s, ST_QDPhoneStatusCount& d) {
            d.phonestatus = s.phoneStatus;
            d.num = s.num;
        });
}

// The task id is logged but goes out empty, so the counts are not narrowed to that task by this
// request.
void CQuickDialHttp::GetPhoneDialedInfoCount(INT phoneid, ULONGLONG orgid, INT taskid, ULONGLONG userid,
    ST_QDPhoneDialInfo* pst)
{
    static const Points p {L"CQuickDialHttp::GetPhoneDialedInfoCount", 339, 351, 0};
    VLWriteLog(L"enter func %s(phoneid = %d, taskid = %d, userid = %I64d)", p.name, phoneid, taskid, Arg64(userid));
    std::wstring path = kBasePath + L"/countPhoneDialedInfo.do?phoneId=" + D(phoneid) + L"&orgId=" + I64(orgid)
        + L"&taskId=&userId=" + I64(userid);
    QDList<QDDialedItem> parsed;
    if (!Fetch(p, path, nullptr, &VLjsonParse::dialedInfoParse, parsed))
        return;
    // An answer without an element reports its result with zero counts.
    QDDialedItem first = parsed.data.empty() ? QDDialedItem {} : parsed.data.front();
    // Written only after the answer was read, so a caller that presets this field can tell a
    // failed call from an answer with zero counts.
    pst->result = parsed.result;
    pst->connecttime = static_cast<LONG>(first.connectTimes);
    pst->dialedtime = static_cast<LONG>(first.dialedTimes);
    pst->lastdialtime = Dup(first.lastDialedTime);
}

void CQuickDialHttp::GetTaskProgress(INT taskid, ULONGLONG userid, ULONGLONG orgid, ST_QDTaskProgress* pst)
{
    static const Points p {L"CQuickDialHttp::GetTaskProgress", 374, 386, 0};
    VLWriteLog(L"enter func %s(taskid = %d, userid = %I64d)", p.name, taskid, Arg64(userid));
    std::wstring path = kBasePath + L"/countTaskExecution.do?taskId=" + D(taskid) + L"&userId=" + I64(userid)
        + L"&orgId=" + I64(orgid);
    QDList<QDExecutionItem> parsed;
    if (!Fetch(p, path, nullptr, &VLjsonParse::taskExecutionInfoParse, parsed))
        return;
    // The page answers with a list, of which only the first element counts; an empty list gives a
    // default item instead of a call to front() on an empty vector, which is undefined.
    QDExecutionItem first = parsed.data.empty() ? QDExecutionItem {} : parsed.data.front();
    pst->result = parsed.result;
    pst->totalnum = first.totalNum;
    pst->totalfinishednum = first.totalFinishedNum;
    pst->selffinishednum = first.selfFinishedNum;
}

// Sent as a GET despite its name: the body is null and all values travel in the query. The answer
// is logged by Request and not parsed, so the caller learns nothing of the outcome.
void CQuickDialHttp::PostPhoneCollection(const ST_QDPhoneCollection& st)
{
    static const Points p {L"CQuickDialHttp::PostPhoneCollection", 409, 0, 0};
    VLWriteLog(L"enter func %s()", p.name);
    // Spaces in the id list are escaped here ("7 8" becomes "7%208"), because a bare space would
    // end the address in the HTTP request line.
    std::wstring path = kBasePath + L"/phoneCollection.do?taskId=" + D(st.taskid) + L"&userId=" + I64(st.userid)
        + L"&orgId=" + I64(st.orgid) + L"&phoneId=" + HttpConnect::EncodeValue(Str(st.phoneidlist), false);
    std::string answer;
    Request(p, path, nullptr, answer);
}

// This answer has no "datacount" and no array is handed out, so CopyList is not involved; the
// strings are still the receiver's to free.
void CQuickDialHttp::GetPhoneIdFromNum(ULONGLONG userid, ULONGLONG orgid, const std::wstring& phonenum,
    ST_QDGetPhoneIdFromNum* pst)
{
    static const Points p {L"CQuickDialHttp::GetPhoneIdFromNum", 430, 442, 0};
    VLWriteLog(L"enter func %s(userid = %I64d, orgid = %I64d, phonenum = %s)", p.name, Arg64(userid), Arg64(orgid),
        phonenum.c_str());
    std::wstring path = kBasePath + L"/showClientInfo.do?userId=" + I64(userid) + L"&orgId=" + I64(orgid)
        + L"&phoneNo=" + HttpConnect::EncodeValue(phonenum, false);
    QDPhoneIdResult parsed;
    if (!Fetch(p, path, nullptr, &VLjsonParse::GetPhoneIdFromNum, parsed))
        return;
    // The last element is the one reported; without any, id 0 and empty texts.
    QDPhoneIdItem last = parsed.data.empty() ? QDPhoneIdItem {} : parsed.data.back();
    pst->result = parsed.result;
    pst->hasdialedinfo = parsed.hasDialedInfo ? 1 : 0;
    pst->phoneid = last.phoneId;
    pst->username = Dup(last.userName);
    pst->remark = Dup(last.desc);
}

// Unlike SetDialedInfo, it also sends the call type and record id, and hands back the service's
// "result" as it came instead of testing it for 1. On failure the caller's number keeps its old
// value, so it should be preset to something recognisable.
void CQuickDialHttp::CallResultHandler(const ST_QDCallResult& r, INT* submitresult)
{
    static const Points p {L"CQuickDialHttp::CallResultHandler", 481, 493, 0};
    VLWriteLog(L"enter func %s()", p.name);
    std::wstring path = kBasePath + L"/callResultHandler.do?";
    // An id of 0 means none and is sent as an empty "id=", while 15 is sent as "id=15".
    std::wstring body = L"orgId=" + I64(r.orgid) + L"&userId=" + I64(r.userid) + L"&phoneId=" + D(r.phoneid)
        + L"&connectStatus=" + D(r.connectstatus) + L"&dialedStatus=" + D(r.callresult) + L"&dialedTime="
        + HttpConnect::EncodeValue(Str(r.dialedtime), true) + L"&duration=" + D(r.duration) + L"&desc="
        + Encoded(r.description) + L"&callType=" + D(r.calltype) + L"&id=" + (r.id != 0 ? D(r.id) : L"");
    QDCallResultResp parsed;
    if (!Fetch(p, path, &body, &VLjsonParse::CallResultHandlerResp, parsed))
        return;
    *submitresult = parsed.result;
}

// The message text is escaped byte by byte, so line breaks and "&" in it stay inside "msgContent";
// the two numbers escape only what would break a form value.
void CQuickDialHttp::ClientSendSMS(const ST_QDSendSMS& sms, ST_QDSendSMSResp* resp)
{
    static const Points p {L"CQuickDialHttp::ClientSendSMS", 518, 531, 0};
    VLWriteLog(L"enter func %s()", p.name);
    std::wstring path = kBasePath + L"/clientSendSMS.do?";
    std::wstring body = L"orgId=" + I64(sms.orgid) + L"&userId=" + I64(sms.userid) + L"&fromMobile="
        + HttpConnect::EncodeValue(Str(sms.frommobile), true) + L"&toMobile="
        + HttpConnect::EncodeValue(Str(sms.tomobile), true) + L"&msgContent=" + Encoded(sms.msgcontent);
    QDSendSMSResult parsed;
    if (!Fetch(p, path, &body, &VLjsonParse::ParseSendSMSResp, parsed))
        return;
    // This page names its outcome "responseKey" rather than "result".
    resp->result = parsed.responseKey;
    resp->desc = Dup(parsed.desc);
}

} // namespace weblink
