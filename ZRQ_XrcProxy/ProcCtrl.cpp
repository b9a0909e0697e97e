/*
 * Turns the host's blocking call-control operations into link requests and packets, and brings
 * what comes back to the thread that waits for it. Link operations wait on one of two events,
 * which OnAccessState signals after storing m_linkResult. Packet operations build a request, note
 * the answer command they expect in a Waiter, hand the bytes over and sleep until TakeAnswer fills
 * that Waiter; event packets go to DecodeEvent instead. InitAccess has to succeed first, and
 * ILoginXrc sets the user id and product type that later requests use. Indications and ILogOutXrc
 * send without waiting for an answer.
 */
#include "ProcCtrl.h"

#include "XrcLog.h"

#include "com/atl.h"
#include "kxhelp/MD5.h"
#include "win/codepage.h"
#include "win/format.h"
#include "win/hexdump.h"
#include "win/kernel.h"
#include "win/program_folder.h"

#include <cstring>

namespace xrc {

namespace {

constexpr const char* kLogSource = "ProcCtrl.cpp";

void LogAt(int line, const char* level, const std::string& text)
{
    WriteLogLine(kLogSource, line, level, text.c_str());
}
// Macros rather than functions, so that __LINE__ is the line of the log call and not one inside
// LogAt.
#define XRC_INFO(text) LogAt(__LINE__, "info", (text))
#define XRC_ERROR(text) LogAt(__LINE__, "error", (text))

// Results made on this side: 1 when the packet is not accepted, 6 when a wait runs out, 999 when
// there is no access object or no stored answer. CallWithAnswer returns the platform's own first
// field through the same int.
constexpr int kSendError = 1;
constexpr int kTimedOut = 6;
constexpr int kNoAnswer = 999;
constexpr USHORT kLoginAnswer = 0xE001;
// The product type when a login names none that fits its field, and the one of a dial of
// type 1.
constexpr const char* kDefaultProductType = "PC";
constexpr const char* kDialTypeOneProduct = "PQ";

// Lets the host pass null for an out-parameter it does not want. T is deduced from both arguments,
// so the value must have exactly the pointed-to type; that is why callers write SHORT(res) or
// USHORT(1).
template <class T>
void Put(T* out, T value)
{
    if (out)
        *out = value;
}

// Lets a null host string go to %s, strlen and std::string, none of which takes a null pointer.
const char* OrEmpty(const char* s)
{
    return s ? s : "";
}

// Secrets never reach the log: a masked text that keeps only the length.
std::string Masked(const char* secret)
{
    // The length is in bytes of the text as passed, and a null text shows len:0 like an empty one.
    return vl::FormatA("******(len:%u)", unsigned(std::strlen(OrEmpty(secret))));
}

// 32 lower-case hexadecimal digits of the MD5 digest of the text's bytes in the ANSI code
// page, which is what the access server compares against.
std::string Md5Hex(const char* utf8)
{
    // The conversion has to come before the hash: a non-ASCII password has other bytes in UTF-8
    // and would give another digest. Null hashes like the empty text.
    return CMD5::EncodeLowerCase(vl::Utf8ToGbk(OrEmpty(utf8)));
}

// A writable copy for the access client's char* parameters.
std::vector<char> Writable(const std::string& s)
{
    // The + 1 takes in the terminating null that c_str() guarantees, so an empty string still
    // gives a one-byte buffer that is valid C text.
    return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

} // namespace

// These sizes must cover what the operations' readers take from an answer. 4 is two 16-bit fields,
// ret and res; 6 adds one 16-bit state; 12 is four 16-bit fields and a 32-bit one, as IDialUser
// reads; 14 is three 16-bit fields and a 64-bit one, as CallForConference reads. A reader that
// takes a further field needs its size raised here, since TakeAnswer checks nothing else.
size_t AnswerFieldBytes(USHORT command)
{
    switch (command) {
    case 0xE001:
        return 4;
    case 0xE005:
        return 12;
    case 0xE009:
    case 0xE00A:
        return 14;
    case 0xE003:
    case 0xE004:
    case 0xE006:
    case 0xE007:
    case 0xE008:
    case 0xE00B:
    case 0xE00C:
    case 0xE00D:
    case 0xE018:
        return 6;
    default:
        // 0xE016 and 0xE017 pass the range test in OnReceiveData but get 0 here, so TakeAnswer
        // drops them without a log line.
        return command >= 0xE00E && command <= 0xE015 ? 4 : 0;
    }
}

// ---- the sinks ----------------------------------------------------------------------------

HRESULT CEventHandle::OnReceiveData(ULONG, VARIANT varBuf, INT length)
{
    // A VARIANT that yields no address is skipped, and S_OK is returned whether or not the packet
    // was of use.
    if (const void* data = vl::com::ByRefAddress(&varBuf))
        m_owner->OnReceiveData(static_cast<const BYTE*>(data), length);
    return S_OK;
}

HRESULT CAccessEventHandle::OnStateChangeNotify(INT eState, VARIANT varDescrible, SHORT)
{
    const void* text = vl::com::ByRefAddress(&varDescrible);
    m_owner->OnAccessState(eState, text ? static_cast<const char*>(text) : "");
    return S_OK;
}

// ---- life ---------------------------------------------------------------------------------

CProcCtrl::CProcCtrl(XrcSettings settings) : m_settings(settings)
{
    // Auto-reset and initially unsignalled: one successful wait consumes the signal, so the next
    // operation does not pass on the previous one's event.
    m_action.event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_login.event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_linkConnect = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_linkLogin = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

CProcCtrl::~CProcCtrl()
{
    // Before the handles are closed, because a sink that is still connected could make
    // OnAccessState or TakeAnswer call SetEvent on a closed handle.
    ReleaseAccess();
    for (HANDLE h : {m_action.event, m_login.event, m_linkConnect, m_linkLogin})
        if (h)
            CloseHandle(h);
}

void CProcCtrl::ReleaseAccess()
{
    // The sinks live inside this object: disconnect them before the objects go, so that
    // no event reaches a call-control object that is being destroyed.
    if (m_xrc && m_xrcSink.m_cookie)
        AtlUnadvise(m_xrc, __uuidof(_IXrcProxyEvents), m_xrcSink.m_cookie);
    // Zero marks the sink as not connected, so a second ReleaseAccess, as from the destructor
    // after a failed InitAccess, does not disconnect it twice.
    m_xrcSink.m_cookie = 0;
    if (m_access && m_accessSink.m_cookie)
        AtlUnadvise(m_access, __uuidof(_IAccessComEvents), m_accessSink.m_cookie);
    m_accessSink.m_cookie = 0;
    m_xrc.Release();
    m_access.Release();
}

// Failed calls take two paths: a failed creation is logged and returned at once, while a failure
// in the set-up steps is thrown by ThrowIfFailed and ends in the catch below. Each sink is
// connected right after its object exists, and the cookie stored then is what ReleaseAccess needs
// to disconnect it.
int CProcCtrl::InitAccess()
{
    // A channel class allows one object per process: both go before either is made again.
    ReleaseAccess();
    try {
        if (FAILED(vl::com::CreateInstance(CLSID_AccessCom, &m_access))) {
            XRC_ERROR("创建AccessCom组件失败");
            return kNoAnswer;
        }
        auto folder = Writable(vl::ProgramFolder() + "access");
        ThrowIfFailed(m_access->SetLogPath(folder.data()));
        ThrowIfFailed(AtlAdvise(m_access, &m_accessSink, __uuidof(_IAccessComEvents), &m_accessSink.m_cookie));
        XRC_INFO("创建AccessCom组件成功");

        if (FAILED(vl::com::CreateInstance(CLSID_XrcProxy, &m_xrc))) {
            XRC_ERROR("创建XrcProxy组件失败");
            return kNoAnswer;
        }
        ThrowIfFailed(AtlAdvise(m_xrc, &m_xrcSink, __uuidof(_IXrcProxyEvents), &m_xrcSink.m_cookie));
        ThrowIfFailed(m_xrc->SetPacketMode(0));
        XRC_INFO("创建XrcProxy组件成功");
        return 0;
    } catch (const _com_error& e) {
        // Reported as a failed start: an exception out of an exported C function would
        // reach a host that was never told to expect one.
        XRC_ERROR(vl::FormatA("IDllInit,info(hr:0x%08X)", unsigned(e.Error())));
        // Undoes a half-finished start. With both pointers null, link operations return 999 and
        // packet operations throw E_POINTER.
        ReleaseAccess();
        return kNoAnswer;
    }
}

// ---- access level -------------------------------------------------------------------------

int CProcCtrl::WaitLink(HANDLE event, const std::string& head, SHORT* result)
{
    // The event is not cleared first: a state reported before the request completes the
    // wait at once, with the result of that moment.
    if (WaitForSingleObject(event, m_settings.linkWaitMs) != WAIT_OBJECT_0) {
        // On a timeout *result keeps whatever the host had in it.
        XRC_INFO(head + ",info(timeout)");
        return kTimedOut;
    }
    int res = m_linkResult.load();
    Put(result, SHORT(res));
    XRC_INFO(head + vl::FormatA(",info(res:%d)", res));
    return 0;
}

// Starts the search for the access server and blocks until state 4, 10 or 5 is reported or
// linkWaitMs has passed. A return of 0 only means that a state came; whether it was good is in
// *result, 1 or 2. COM failures leave as exceptions.
int CProcCtrl::IConnectServer(const char* ServerIp, USHORT ServerPort, SHORT* result)
{
    std::string head = vl::FormatA("IConnectServer(ServerIp:%s,ServerPort:%d)", OrEmpty(ServerIp), ServerPort);
    XRC_INFO(head);
    if (!m_access)
        return kNoAnswer;
    auto ip = Writable(OrEmpty(ServerIp));
    ThrowIfFailed(m_access->SetServer(ip.data(), ServerPort));
    ThrowIfFailed(m_access->LocateAccessServer());
    return WaitLink(m_linkConnect, head, result);
}

// The plain password goes no further than Md5Hex. Since the digest is what gets masked, the log
// shows len:32 whatever the password's length.
int CProcCtrl::ILogin(const char* account, const char* pwd, SHORT* result)
{
    const std::string digest = Md5Hex(pwd);
    // The digest is what the access server accepts as the password, so it is masked too.
    std::string head = vl::FormatA("ILogin(account:%s,pwd:%s)", OrEmpty(account), Masked(digest.c_str()).c_str());
    XRC_INFO(head + ",");
    if (!m_access)
        return kNoAnswer;
    auto acc = Writable(OrEmpty(account));
    auto pw = Writable(digest);
    LONG ignored = 0;
    ThrowIfFailed(m_access->LogIn(acc.data(), pw.data(), &ignored));
    return WaitLink(m_linkLogin, head, result);
}

// Shares m_linkConnect with IConnectServer, so the same states 4, 10 and 5 end this wait.
int CProcCtrl::ILogOut(SHORT* result)
{
    XRC_INFO("ILogOut()");
    if (!m_access)
        return kNoAnswer;
    ThrowIfFailed(m_access->LogOut(0));
    return WaitLink(m_linkConnect, "ILogOut()", result);
}

// Called through the AccessCom sink. m_linkResult goes back to -1 on each state, and the states
// that end a wait store their result before SetEvent, so the woken WaitLink reads a value that is
// already there. States 4, 10 and 5 wake the connect wait, 8 and 9 the login wait. States 11 to 13
// go to the host and wake nobody.
int CProcCtrl::OnAccessState(int state, const char* text)
{
    m_linkResult = -1;
    XRC_INFO(vl::FormatA("%s,State:%d", OrEmpty(text), state));
    IEvCall* sink = m_sink.load();
    switch (state) {
    case 4:
    case 10:
        m_linkResult = 1;
        SetEvent(m_linkConnect);
        break;
    case 5:
        m_linkResult = 2;
        SetEvent(m_linkConnect);
        break;
    case 8:
        m_linkResult = 2;
        SetEvent(m_linkLogin);
        break;
    case 9:
        m_linkResult = 1;
        SetEvent(m_linkLogin);
        break;
    case 11:
        CallHost(sink, "EvDisconnectAccessServer", [](IEvCall& s) { s.EvDisconnectAccessServer(); });
        break;
    case 12:
        CallHost(sink, "EvLoginConflict", [](IEvCall& s) { s.EvLoginConflict(); });
        break;
    case 13:
        CallHost(sink, "EvNetInterrupt", [text](IEvCall& s) { s.EvNetInterrupt(OrEmpty(text)); });
        break;
    default:
        break;
    }
    return 0;
}

// ---- packets ------------------------------------------------------------------------------

CProcCtrl::Lines CProcCtrl::Head(const std::string& head)
{
    return {head + ",info(send error)", head + ",info(timeout)"};
}

// The user id is 0 until ILoginXrc has stored one. A number is used up even if the request is then
// not sent.
Request CProcCtrl::NewRequest(USHORT command, size_t total)
{
    // fetch_add wraps from 65535 to 0 and is atomic for callers on other threads.
    return Request(command, total, m_sequence.fetch_add(1), m_userId.load());
}

std::string CProcCtrl::ProductType()
{
    // Returns a copy, so the lock is free again before the caller enters Call, which takes the
    // same non-recursive mutex.
    std::lock_guard lock(m_lock);
    return m_productType;
}

// Two kinds of failure: a missing object or a failed HRESULT throws, while a call that succeeds
// but reports a negative count returns false. The dump is written first, so a request that fails
// is in the log as well.
bool CProcCtrl::Send(const Request& req)
{
    const std::vector<BYTE>& bytes = req.Bytes();
    if (req.Command() == kLoginXrc) {
        // Masking works on a copy; the request itself must keep the real password for the
        // platform.
        std::vector<BYTE> shown = bytes;
        const size_t password = kHeaderLength + kLoginPasswordOffset;
        vl::MaskSecret(shown.data(), shown.size(), password, password + kLoginPasswordWidth, true);
        WriteLogDump(kLogSource, __LINE__, "REQ", "", shown.data(), shown.size());
    } else {
        WriteLogDump(kLogSource, __LINE__, "REQ", "", bytes.data(), bytes.size());
    }
    if (!m_xrc)
        throw _com_error(E_POINTER);
    // The client's parameter is a writable char*, while the request's bytes are const.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    ULONG handed = 0;
    ThrowIfFailed(m_xrc->SendXrcProxyCommand(buffer.data(), LONG(buffer.size()), &handed));
    // The count comes back unsigned but is judged as signed: 0xFFFFFFFF reads as -1 and is a send
    // error, while 0 still counts as handed over.
    return LONG(handed) >= 0;
}

// Steps in order: register the expected answer, send, wait, collect. The lock is not held during
// the send or the wait, because TakeAnswer needs it to store the answer. On each failure path the
// Waiter is cleared, so an answer that comes later is logged and dropped instead of being kept for
// the next operation.
int CProcCtrl::Call(const Request& req, const Lines& lines, std::vector<BYTE>& answer)
{
    // The login has its own Waiter, so its wait and that of another operation do not overwrite
    // each other.
    Waiter& w = req.Command() == kLoginXrc ? m_login : m_action;
    // Other answers are the request's command with the answer bit set; the login's is a fixed
    // constant.
    const USHORT expected = req.Command() == kLoginXrc ? kLoginAnswer : USHORT(req.Command() | kAnswerBit);
    // With expected at 0 no answer matches, since TakeAnswer has already dropped commands without
    // a field size.
    auto forget = [&] {
        std::lock_guard lock(m_lock);
        w.expected = 0;
        w.filled = false;
        w.answer.clear();
    };
    {
        // Outstanding from before the hand-over: an answer that beats the wait still counts,
        // and nothing that came earlier does.
        std::lock_guard lock(m_lock);
        w.expected = expected;
        w.filled = false;
        w.answer.clear();
        ResetEvent(w.event);
    }
    bool handed = false;
    try {
        handed = Send(req);
    } catch (...) {
        forget();
        throw;
    }
    if (!handed) {
        forget();
        XRC_INFO(lines.sendError);
        return kSendError;
    }
    // An answer may still slip in between the timeout and forget(). It is cleared there, and the
    // signal it leaves is removed by the next call's ResetEvent.
    if (WaitForSingleObject(w.event, m_settings.answerWaitMs) != WAIT_OBJECT_0) {
        forget();
        XRC_INFO(lines.timeout);
        return kTimedOut;
    }
    std::lock_guard lock(m_lock);
    w.expected = 0;
    // Woken without a stored answer: 999, and no line is logged here.
    if (!w.filled)
        return kNoAnswer;
    // Moves the whole packet, header included, out to the caller without a copy.
    answer.swap(w.answer);
    w.answer.clear();
    w.filled = false;
    return 0;
}

// A nonzero result of Call is returned as it is: `take` does not run and the out-parameters stay
// untouched. The reader gets the whole packet, but field offsets count from the end of the header,
// so U16(0) is ret and U16(2) the field after it. TakeAnswer has already checked that the fields
// are there.
int CProcCtrl::CallWithAnswer(const Request& req, const Lines& lines, const AnswerReader& take)
{
    std::vector<BYTE> answer;
    if (int rc = Call(req, lines, answer))
        return rc;
    PacketReader r(answer.data(), answer.size());
    const USHORT first = r.U16(0);
    XRC_INFO(take(r, first));
    return first;
}

// Runs on the thread that delivers packets and passes the answer to the one blocked in Call. The
// match is by answer command alone; the sequence number plays no part.
void CProcCtrl::TakeAnswer(const PacketReader& packet)
{
    const USHORT command = packet.Command();
    const size_t need = AnswerFieldBytes(command);
    if (!need)
        return; // answers to requests nobody waits for
    // The difference relies on the header check in OnReceiveData. An answer to 0xE005 with 8 field
    // bytes, for example, fails against 12: it is logged and dropped, and the waiting operation
    // runs on to its timeout.
    if (packet.Length() - packet.HeaderLength() < need) {
        XRC_INFO(vl::FormatA("OnReceiveData(cmd:0x%04X,length:%d),info(answer too short)", command,
            int(packet.Length())));
        return;
    }
    Waiter& w = command == kLoginAnswer ? m_login : m_action;
    {
        std::lock_guard lock(m_lock);
        if (w.expected == command) {
            w.answer.assign(packet.Data(), packet.Data() + packet.Length());
            w.filled = true;
            // Signalled while the lock is held. After unlocking, the waiting call could time out
            // and a new one reset the event, and this late signal would then wake the new call
            // with no answer stored.
            SetEvent(w.event);
            return;
        }
    }
    // Late, or for another request: taking it would answer the wrong operation.
    XRC_INFO(vl::FormatA("OnReceiveData(cmd:0x%04X),info(no request waits for this answer)", command));
}

// Sorts packets by command range and returns 0 in all cases. Null data and lengths of 0 or less
// are refused first, because a negative length would become a huge size_t in the reader.
int CProcCtrl::OnReceiveData(const BYTE* data, int length)
{
    if (!data || length <= 0)
        return 0;
    PacketReader packet(data, size_t(length));
    const USHORT command = packet.Command();
    // 0xE002 and 0xE113 lie outside both tests and are ignored without a log line.
    const bool answer = command == kLoginAnswer || (command >= 0xE003 && command <= 0xE018);
    const bool event = command >= 0xE101 && command <= 0xE118 && command != 0xE113;
    if (!answer && !event)
        return 0;
    if (!packet.HeaderOk()) {
        XRC_INFO(vl::FormatA("OnReceiveData(cmd:0x%04X,length:%d,headlen:%d),info(bad header)", command, length,
            packet.HeaderLength()));
        return 0;
    }
    if (answer)
        TakeAnswer(packet);
    else
        DecodeEvent(packet);
    return 0;
}

// ---- the operations -----------------------------------------------------------------------

int CProcCtrl::ILoginXrc(const char* logid, const char* pwd, const char* type, LONGLONG serverid, USHORT* res)
{
    const size_t typeBytes = vl::Utf8ToGbk(OrEmpty(type)).size();
    {
        std::lock_guard lock(m_lock);
        // The limit is in GBK bytes, so that the text and a terminating null fit a 32-byte field.
        // Ten Chinese characters take 20 bytes and are kept; twenty take 40 and give the default.
        // A null type counts as 0 bytes, so it is never turned into a std::string.
        m_productType = typeBytes >= 1 && typeBytes <= 31 ? std::string(type) : kDefaultProductType;
    }
    if (!m_xrc)
        throw _com_error(E_POINTER);
    VL_ACCESS_USER_INFO info {};
    ThrowIfFailed(m_xrc->GetAccessUserInfo(&info));
    // Has to precede NewRequest, which copies m_userId into the request.
    m_userId = ULONGLONG(info.userid);

    // Packets without fields have a total of 32, so 136 leaves 104 bytes of fields: three texts of
    // 32 and the 8-byte server id at 96. Other totals add up the same way.
    Request req = NewRequest(kLoginXrc, 136);
    req.Text(0, 32, logid).Text(32, 32, pwd).Text(64, 32, type).U64(96, ULONGLONG(serverid));
    const std::string head = vl::FormatA("ILoginXrc(logid:%s,pwd:%s,type:%s)", OrEmpty(logid), Masked(pwd).c_str(),
        OrEmpty(type));
    return CallWithAnswer(req, Head(head), [&](PacketReader& r, USHORT ret) {
        Put(res, r.U16(2));
        return head + vl::FormatA(",info(ret:%d,res:%d)", ret, r.U16(2));
    });
}

// Does not wait for an answer: *result becomes 1 as soon as the packet is handed over, and says
// nothing about the platform's reply.
int CProcCtrl::ILogOutXrc(USHORT* result)
{
    if (!Send(NewRequest(kLogOutXrc, 32))) {
        XRC_INFO("ILogOutXrc(),info(send error)");
        return kSendError;
    }
    Put(result, USHORT(1));
    return 0;
}

int CProcCtrl::IDialSeat(const char* phonenumber, USHORT* res, USHORT* seatstate)
{
    // Taken once, so that the packet and the log line agree even if a login changes the product
    // type meanwhile.
    const std::string product = ProductType();
    Request req = NewRequest(kDialSeat, 116);
    req.Text(0, 20, phonenumber).Text(20, 32, product.c_str()); // outrid at 52 stays empty
    XRC_INFO("");
    const std::string phone = OrEmpty(phonenumber);
    const Lines lines {vl::FormatA("IDialSeat(phonenumber:%s),info(send error)", phone.c_str()),
        vl::FormatA("IDialSeat(phonenumber:%s),info(time out)", phone.c_str())};
    return CallWithAnswer(req, lines, [&](PacketReader& r, USHORT ret) {
        Put(res, r.U16(2));
        Put(seatstate, r.U16(4));
        return vl::FormatA("IDialSeat(phonenumber:%s,producttype:%s,outrid=%s) called,info(ret:%d,res:%d,seatstate:%d)",
            phone.c_str(), product.c_str(), "0", ret, r.U16(2), r.U16(4));
    });
}

int CProcCtrl::IDialUser(const char* userphone, const char* phonenumber, USHORT ishide, USHORT maxcalldur,
    USHORT bDialType, USHORT* res, USHORT* callid, USHORT* userstate, ULONG* rid)
{
    const bool typeOne = bDialType == 1;
    const std::string product = typeOne ? kDialTypeOneProduct : ProductType();
    // Dial type 1 carries 5 more bytes: two 16-bit fields at 108 and 110 and one byte at 112, so
    // the fields end at 113 and the total is 32 + 113 = 145. Without them they end at 108, which
    // gives 140.
    Request req = NewRequest(kDialUser, typeOne ? 145 : 140);
    req.Text(0, 20, userphone).Text(20, 20, phonenumber).U16(40, ishide).U16(42, maxcalldur);
    req.Text(44, 32, product.c_str()); // outrid at 76 stays empty
    if (typeOne)
        req.U16(108, 1).U16(110, 1).U8(112, 1);
    XRC_INFO("");
    // The parenthesis is left open on purpose, as each outcome below adds its own ending.
    const std::string call = vl::FormatA("IDialUser(userphone:%s,phonenumber:%s,ishide:%d,maxcalldur:%d, bDialType:%d",
        OrEmpty(userphone), OrEmpty(phonenumber), ishide, maxcalldur, bDialType);
    const Lines lines {call + "),info(send error)",
        call + vl::FormatA(",producttype:%s,outrid:%s),info(timeout)", product.c_str(), "0")};
    return CallWithAnswer(req, lines, [&](PacketReader& r, USHORT ret) {
        Put(res, r.U16(2));
        Put(callid, r.U16(4));
        Put(userstate, r.U16(6));
        Put(rid, r.U32(8));
        return call + vl::FormatA("),info(ret:%d,res:%d,callid:%d,userstate:%d,rid:%d)", ret, r.U16(2), r.U16(4),
            r.U16(6), r.U32(8));
    });
}

// The operations whose answer is ret, res and one 16-bit state.
int CProcCtrl::CallForState(const Request& req, const std::string& head, const char* stateName, bool called,
    USHORT* res, USHORT* state)
{
    return CallWithAnswer(req, Head(head), [&](PacketReader& r, USHORT ret) {
        Put(res, r.U16(2));
        Put(state, r.U16(4));
        // `called` changes only the end of the log line, not the request or the result.
        return head + vl::FormatA(",info(ret:%d,res:%d,%s:%d)%s", ret, r.U16(2), stateName, r.U16(4),
            called ? "called" : "");
    });
}

// The operations whose answer is ret and res.
int CProcCtrl::CallForResult(const Request& req, const std::string& head, bool called, USHORT* res)
{
    return CallWithAnswer(req, Head(head), [&](PacketReader& r, USHORT ret) {
        Put(res, r.U16(2));
        return head + vl::FormatA(",info(ret:%d,res:%d)%s", ret, r.U16(2), called ? "called" : "");
    });
}

// The two conference joins: ret, res, the user state and the conference id.
int CProcCtrl::CallForConference(const Request& req, const std::string& head, USHORT* res, USHORT* userstate,
    LONGLONG* confid)
{
    return CallWithAnswer(req, Head(head), [&](PacketReader& r, USHORT ret) {
        Put(res, r.U16(2));
        Put(userstate, r.U16(4));
        Put(confid, r.I64(6));
        return head + vl::FormatA(",info(ret:%d,res:%d,userstate:%d,confid:%I64d)called", ret, r.U16(2), r.U16(4),
            r.I64(6));
    });
}

int CProcCtrl::IHookSeat(USHORT* res, USHORT* seatstate)
{
    XRC_INFO("");
    return CallForState(NewRequest(kHookSeat, 32), "IHookSeat()", "seatstate", false, res, seatstate);
}

int CProcCtrl::IHookUser(USHORT callid, USHORT* res, USHORT* userstate)
{
    // The temporary request lives until the end of the whole return statement, so the reference
    // CallForState holds stays valid through the wait.
    return CallForState(NewRequest(kHookUser, 34).U16(0, callid), vl::FormatA("IHookUser(callid:%d)", callid),
        "userstate", true, res, userstate);
}

int CProcCtrl::IHoldUser(USHORT callid, USHORT holdtype, USHORT* res, USHORT* seatstate)
{
    return CallForState(NewRequest(kHoldUser, 36).U16(0, callid).U16(2, holdtype),
        vl::FormatA("IHoldUser(callid:%d,holdtype:%d)", callid, holdtype), "seatstate", true, res, seatstate);
}

int CProcCtrl::IAcceptUser(USHORT callid, USHORT* res, USHORT* seatstate)
{
    return CallForState(NewRequest(kAcceptUser, 34).U16(0, callid), vl::FormatA("IAcceptUser(callid:%d)", callid),
        "seatstate", false, res, seatstate);
}

int CProcCtrl::IUserJoinConf(USHORT callid, USHORT* res, USHORT* userstate, LONGLONG* confid)
{
    return CallForConference(NewRequest(kUserJoinConf, 34).U16(0, callid),
        vl::FormatA("IUserJoinConf(callid:%d)", callid), res, userstate, confid);
}

int CProcCtrl::ISeatJoinConf(USHORT* res, USHORT* userstate, LONGLONG* confid)
{
    return CallForConference(NewRequest(kSeatJoinConf, 32), "ISeatJoinConf()", res, userstate, confid);
}

int CProcCtrl::IConfToTalk(USHORT callid, USHORT* res, USHORT* seatstate)
{
    return CallForState(NewRequest(kConfToTalk, 34).U16(0, callid), vl::FormatA("IConfToTalk(callid:%d)", callid),
        "seatstate", true, res, seatstate);
}

int CProcCtrl::ISetConfUser(USHORT callid, USHORT type, USHORT* res, USHORT* userstate)
{
    return CallForState(NewRequest(kSetConfUser, 36).U16(0, callid).U16(2, type),
        vl::FormatA("ISetConfUser(callid:%d,type:%d)", callid, type), "userstate", true, res, userstate);
}

int CProcCtrl::ISeatLeaveConf(USHORT* res, USHORT* seatstate)
{
    return CallForState(NewRequest(kSeatLeaveConf, 32), "ISeatLeaveConf()", "seatstate", true, res, seatstate);
}

int CProcCtrl::IKeepConf(USHORT time, USHORT* res)
{
    return CallForResult(NewRequest(kKeepConf, 34).U16(0, time), vl::FormatA("IKeepConf(time:%d)", time), true, res);
}

int CProcCtrl::IStartCallRec(USHORT callid, USHORT* res)
{
    return CallForResult(NewRequest(kStartCallRec, 34).U16(0, callid),
        vl::FormatA("IStartCallRec(callid:%d)", callid), true, res);
}

int CProcCtrl::IStopCallRec(USHORT callid, USHORT* res)
{
    return CallForResult(NewRequest(kStopCallRec, 34).U16(0, callid), vl::FormatA("IStopCallRec(callid:%d)", callid),
        true, res);
}

int CProcCtrl::IStartConfRec(USHORT* res)
{
    return CallForResult(NewRequest(kStartConfRec, 32), "IStartConfRec()", true, res);
}

int CProcCtrl::IStopConfRec(USHORT* res)
{
    return CallForResult(NewRequest(kStopConfRec, 32), "IStopConfRec()", true, res);
}

int CProcCtrl::ISendDTMF(USHORT callid, const char* dtmf, USHORT* res)
{
    return CallForResult(NewRequest(kSendDTMF, 66).U16(0, callid).Text(2, 32, dtmf),
        vl::FormatA("ISendDTMF(callid:%d,dtmf:%s)", callid, OrEmpty(dtmf)), true, res);
}

int CProcCtrl::IPlayRec(const char* filename, USHORT* res)
{
    return CallForResult(NewRequest(kPlayRec, 288).Text(0, 256, filename),
        vl::FormatA("IPlayRec(filename:%s)", OrEmpty(filename)), true, res);
}

int CProcCtrl::IRecordOralMsg(const char* title, USHORT* res)
{
    return CallForResult(NewRequest(kRecordOralMsg, 160).Text(0, 128, title),
        vl::FormatA("IRecordOralMsg(title:%s)", OrEmpty(title)), false, res);
}

// Sends only: 0 means the packet was handed over, not that the platform acted on it.
// ITransferDecideInd works the same way.
int CProcCtrl::ICallInTransferInd(const char* srcphone, const char* destphone, const char* type)
{
    Request req = NewRequest(kCallInTransferInd, 74);
    // The number is cut to 16 bits to fit its field; a value of 65537 would go out as 1.
    req.Text(0, 20, srcphone).Text(20, 20, destphone).U16(40, USHORT(DecimalPrefix(type)));
    const std::string head = vl::FormatA("ICallInTransferInd(srcphpone:%s,destphone:%s,type:%s)", OrEmpty(srcphone),
        OrEmpty(destphone), OrEmpty(type));
    XRC_INFO(head);
    if (!Send(req)) {
        XRC_INFO(head + ",info(send error)");
        return kSendError;
    }
    return 0;
}

int CProcCtrl::ITransferDecideInd(const char* type)
{
    Request req = NewRequest(kTransferDecideInd, 34);
    req.U16(0, USHORT(DecimalPrefix(type)));
    XRC_INFO(vl::FormatA("ITransferDecideInd(type:%s)", OrEmpty(type)));
    // A send error shows only in the return value here; no line is logged for it.
    return Send(req) ? 0 : kSendError;
}

int CProcCtrl::IAddSeatPhone(const char* SeatPhone, USHORT* addres, USHORT* callid)
{
    Request req = NewRequest(kAddSeatPhone, 52);
    req.Text(0, 20, SeatPhone);
    const std::string head = vl::FormatA("IAddSeatPhone(SeatPhone:%s)", OrEmpty(SeatPhone));
    return CallWithAnswer(req, Head(head), [&](PacketReader& r, USHORT res) {
        Put(addres, r.U16(2));
        Put(callid, r.U16(4));
        return head + vl::FormatA(",info(res:%d, addres:%d, callid:%d)called", res, r.U16(2), r.U16(4));
    });
}

} // namespace xrc
