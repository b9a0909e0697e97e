// The platform's event packets, taken apart into the host's IEvCall callbacks.

#include "ProcCtrl.h"

#include "XrcLog.h"

#include "win/format.h"

namespace xrc {

namespace {

// Lines from the event decoder appear under the same source name as those of the operations, with
// line numbers counted in this file.
constexpr const char* kLogSource = "ProcCtrl.cpp";
// Texts that run to the end of a packet keep at most this many bytes.
constexpr size_t kTailText = 255;
// The phone number in EvSeatAnswer ends its packet and has its own cap of 31 bytes; the fixed
// phone fields elsewhere are 20 wide.
constexpr size_t kSeatAnswerPhone = 31;

void LogInfo(int line, const std::string& text)
{
    WriteLogLine(kLogSource, line, "info", text.c_str());
}

// One decoded event: a packet too short for its fields is refused; the host's callback is
// guarded; the event's line is written after the call.
template <class Call>
void Deliver(const PacketReader& p, IEvCall* sink, const char* name, Call&& call, const std::string& line)
{
    // The reader is asked only now, after the caller has read its fields, so each case must finish
    // its reads before it calls Deliver. If one did not fit, the host is not called, and the
    // values and the line already made from them are dropped.
    if (!p.Complete()) {
        LogInfo(__LINE__, vl::FormatA("%s,info(packet too short:%d bytes)", name, int(p.Length())));
        return;
    }
    CallHost(sink, name, std::forward<Call>(call));
    // Written even when no host sink is set or the callback threw; in the latter case the
    // exception's line stands just before it.
    LogInfo(__LINE__, line);
}

} // namespace

// Called by CallHost inside its catch block. The exception's type and text are not logged, only
// the callback's name.
void LogHostException(const char* name)
{
    LogInfo(__LINE__, std::string(name) + " catch an exception");
}

// Each case reads its fields into locals, then passes a lambda and a ready log line to Deliver.
// Offsets count from the end of the header, and each field starts where the one before it ends, so
// changing one width moves all later offsets. The strings live only until the case ends: a host
// must copy any text it wants to keep after its callback returns. The callbacks run on the thread
// that delivered the packet.
void CProcCtrl::DecodeEvent(PacketReader& p)
{
    // Loaded once, so the whole packet goes to one sink. SetEventSink does not wait for a callback
    // already under way, which means the old sink must outlive it.
    IEvCall* const sink = m_sink.load();
    switch (p.Command()) {
    case 0xE101:
    case 0xE102: {
        // Ring and answer have one layout, 36 bytes: the call id, a 32-byte time at 2 and the
        // state at 34. Only the callback and its name differ.
        const bool ring = p.Command() == 0xE101;
        const USHORT callid = p.U16(0);
        const std::string time = p.Text(2, 32);
        const USHORT userstate = p.U16(34);
        const char* name = ring ? "EvUserRing" : "EvUserAnswer";
        Deliver(p, sink, name,
            [&](IEvCall& s) {
                ring ? s.EvUserRing(callid, time.c_str(), userstate) : s.EvUserAnswer(callid, time.c_str(), userstate);
            },
            vl::FormatA("%s(callid:%d,userstate:%d,time:%s)called", name, callid, userstate, time.c_str()));
        break;
    }
    // The longest of the fixed layouts without a tail text: the last field, a 32-bit rid at 196,
    // ends at 200. A packet with even one byte less is refused as a whole; the host gets no partly
    // filled event.
    case 0xE103: {
        const USHORT callid = p.U16(0);
        const std::string account = p.Text(2, 32);
        const USHORT type = p.U16(34);
        const std::string time = p.Text(36, 32);
        const std::string userphone = p.Text(68, 20);
        const std::string seatphone = p.Text(88, 20);
        const std::string seatnum = p.Text(108, 20);
        const std::string callres = p.Text(128, 32);
        const std::string calldur = p.Text(160, 32);
        const USHORT isrec = p.U16(192);
        const USHORT isseathook = p.U16(194);
        const ULONG rid = p.U32(196);
        Deliver(p, sink, "EvUserHook",
            [&](IEvCall& s) {
                s.EvUserHook(callid, account.c_str(), type, time.c_str(), userphone.c_str(), seatphone.c_str(),
                    seatnum.c_str(), callres.c_str(), calldur.c_str(), isrec, isseathook, rid);
            },
            vl::FormatA("EvUserHook(callid:%d,account:%s,type:%d,time:%s,userphone:%s,seatphone:%s,seatnum:%s,"
                        "callres:%s,calldur:%s,isrec:%d,isseathook:%d,rid:%d)called",
                callid, account.c_str(), type, time.c_str(), userphone.c_str(), seatphone.c_str(), seatnum.c_str(),
                callres.c_str(), calldur.c_str(), isrec, isseathook, rid));
        break;
    }
    case 0xE104: {
        const USHORT callid = p.U16(0);
        const std::string userphone = p.Text(2, 20);
        const std::string time = p.Text(22, 32);
        const std::string seatphone = p.Text(54, 20);
        const std::string corpname = p.Text(74, 32);
        // Four bytes wide, so seatstate follows at 110 and the fields end at 112.
        const ULONG rid = p.U32(106);
        const USHORT seatstate = p.U16(110);
        Deliver(p, sink, "EvUserIncoming",
            [&](IEvCall& s) {
                s.EvUserIncoming(callid, userphone.c_str(), time.c_str(), seatphone.c_str(), corpname.c_str(), rid,
                    seatstate);
            },
            vl::FormatA("EvUserIncoming(callid:%d,userphone:%s,time:%s,seatphone:%s,corpname:%s,rid:%d,seatstate:%d)"
                        "called",
                callid, userphone.c_str(), time.c_str(), seatphone.c_str(), corpname.c_str(), rid, seatstate));
        break;
    }
    case 0xE105: {
        const USHORT callid = p.U16(0);
        const USHORT userstate = p.U16(2);
        const USHORT isrec = p.U16(4);
        Deliver(p, sink, "EvUserStateChange", [&](IEvCall& s) { s.EvUserStateChange(callid, userstate, isrec); },
            vl::FormatA("EvUserStateChange(callid:%d,userstate:%d,isrec:%d)called", callid, userstate, isrec));
        break;
    }
    case 0xE106: {
        const USHORT seatstate = p.U16(0);
        const std::string userphone = p.Text(2, 20);
        // A 64-bit id at an offset that is no multiple of 8. It is read through the packet reader
        // by offset, not by laying a struct over the bytes, so the packed layout needs no matching
        // struct here.
        const LONGLONG confid = p.I64(22);
        const USHORT isrec = p.U16(30);
        Deliver(p, sink, "EvSeatStateChange",
            [&](IEvCall& s) { s.EvSeatStateChange(seatstate, userphone.c_str(), confid, isrec); },
            vl::FormatA("EvSeatStateChange(seatstate:%d,userphone:%s,confid:%I64d,isrec:%d)called", seatstate,
                userphone.c_str(), confid, isrec));
        break;
    }
    case 0xE107: {
        const USHORT seatstate = p.U16(0);
        Deliver(p, sink, "EvSeatDialing", [&](IEvCall& s) { s.EvSeatDialing(seatstate); },
            vl::FormatA("EvSeatDialing(seatstate:%d)called", seatstate));
        break;
    }
    case 0xE108: {
        const std::string time = p.Text(0, 32);
        const USHORT seatstate = p.U16(32);
        Deliver(p, sink, "EvSeatRingBack", [&](IEvCall& s) { s.EvSeatRingBack(time.c_str(), seatstate); },
            vl::FormatA("EvSeatRingBack(time:%s,seatstate:%d)called", time.c_str(), seatstate));
        break;
    }
    case 0xE109: {
        const std::string time = p.Text(0, 32);
        const USHORT userstate = p.U16(32);
        // Has no fixed width: it takes what is left of the packet from 34 on, up to the cap.
        const std::string userphone = p.TailText(34, kSeatAnswerPhone);
        Deliver(p, sink, "EvSeatAnswer",
            [&](IEvCall& s) { s.EvSeatAnswer(time.c_str(), userstate, userphone.c_str()); },
            vl::FormatA("EvSeatAnswer(time:%s,userstate:%d,userphone:%s)called", time.c_str(), userstate,
                userphone.c_str()));
        break;
    }
    case 0xE10A: {
        const std::string time = p.Text(0, 32);
        const USHORT isseathook = p.U16(32);
        const std::string callres = p.Text(34, 32);
        const USHORT seatstate = p.U16(66);
        Deliver(p, sink, "EvSeatHook",
            [&](IEvCall& s) { s.EvSeatHook(time.c_str(), isseathook, callres.c_str(), seatstate); },
            vl::FormatA("EvSeatHook(time:%s,isseathook:%d,callres:%s,seatstate:%d)called", time.c_str(), isseathook,
                callres.c_str(), seatstate));
        break;
    }
    // Has no fields, so nothing is read before Deliver and the lambda captures nothing.
    case 0xE10B:
        Deliver(p, sink, "EvConfClose", [](IEvCall& s) { s.EvConfClose(); }, "EvConfClose()called");
        break;
    case 0xE10C: {
        const std::string res = p.Text(0, 32);
        // A tail text has to be the last field read, since it takes the rest of the packet and
        // leaves no offset for a field after it.
        const std::string filename = p.TailText(32, kTailText);
        Deliver(p, sink, "EvPlayRecFail", [&](IEvCall& s) { s.EvPlayRecFail(res.c_str(), filename.c_str()); },
            vl::FormatA("EvPlayRecFail(res:%s,filename:%s)called", res.c_str(), filename.c_str()));
        break;
    }
    // Nearly the layout of 0xE103, but without the leading call id, so each offset is 2 lower:
    // type is at 32 instead of 34, calldur at 158 instead of 160. The two cases cannot share their
    // offsets.
    case 0xE10D: {
        const std::string account = p.Text(0, 32);
        const USHORT type = p.U16(32);
        const std::string time = p.Text(34, 32);
        const std::string userphone = p.Text(66, 20);
        const std::string seatphone = p.Text(86, 20);
        const std::string seatnum = p.Text(106, 20);
        const std::string res = p.Text(126, 32);
        const std::string calldur = p.Text(158, 32);
        const USHORT isrec = p.U16(190);
        const USHORT isseathook = p.U16(192);
        // 16 bits here, while 0xE103 reads a 32-bit rid. The fields therefore end at 196.
        const USHORT rid = p.U16(194);
        Deliver(p, sink, "EvExceedCall",
            [&](IEvCall& s) {
                s.EvExceedCall(account.c_str(), type, time.c_str(), userphone.c_str(), seatphone.c_str(),
                    seatnum.c_str(), res.c_str(), calldur.c_str(), isrec, isseathook, rid);
            },
            vl::FormatA("EvExceedCall(account:%s,type:%d,time:%s,userphone:%s,seatphone:%s,seatnum:%s,res:%s,"
                        "calldur:%s,isrec:%d,isseathook:%d,rid:%d)called",
                account.c_str(), type, time.c_str(), userphone.c_str(), seatphone.c_str(), seatnum.c_str(),
                res.c_str(), calldur.c_str(), isrec, isseathook, rid));
        break;
    }
    case 0xE10E: {
        const USHORT seatstate = p.U16(0);
        const std::string time = p.Text(2, 32);
        const std::string userphone = p.Text(34, 20);
        const std::string seatphone = p.Text(54, 20);
        // Follows the two 20-byte phone fields at 34 and 54; its 8 bytes end at 82, where isrec
        // starts.
        const LONGLONG confid = p.I64(74);
        const USHORT isrec = p.U16(82);
        Deliver(p, sink, "EvSeatReload",
            [&](IEvCall& s) {
                s.EvSeatReload(seatstate, time.c_str(), userphone.c_str(), seatphone.c_str(), confid, isrec);
            },
            vl::FormatA("EvSeatReload(seatstate:%d,time:%s,userphone:%s,seatphone:%s,confid:%I64d,isrec:%d)called",
                seatstate, time.c_str(), userphone.c_str(), seatphone.c_str(), confid, isrec));
        break;
    }
    case 0xE10F: {
        const USHORT callid = p.U16(0);
        const USHORT userstate = p.U16(2);
        const std::string time = p.Text(4, 32);
        const std::string userphone = p.Text(36, 20);
        const std::string seatphone = p.Text(56, 20);
        const LONGLONG confid = p.I64(76);
        // A single byte, which puts the fields after it at odd offsets: isrec at 85, and rid at
        // 87, ending at 91. Rounding these to even offsets would read the wrong bytes.
        const char direct = char(p.U8(84));
        const USHORT isrec = p.U16(85);
        const ULONG rid = p.U32(87);
        Deliver(p, sink, "EvUserReload",
            [&](IEvCall& s) {
                s.EvUserReload(callid, userstate, time.c_str(), userphone.c_str(), seatphone.c_str(), confid, direct,
                    isrec, rid);
            },
            vl::FormatA("EvUserReload(callid:%d,userstate:%d,time:%s,userphone:%s,seatphone:%s,confid:%I64d,"
                        "direct:%c,isrec:%d,rid:%d)called",
                callid, userstate, time.c_str(), userphone.c_str(), seatphone.c_str(), confid, direct, isrec, rid));
        break;
    }
    // The host gets this same callback from link state 12 in OnAccessState, so it can come by
    // either path.
    case 0xE110:
        Deliver(p, sink, "EvLoginConflict", [](IEvCall& s) { s.EvLoginConflict(); }, "EvLoginConflict()");
        break;
    case 0xE111:
        Deliver(p, sink, "EvConfRecStop", [](IEvCall& s) { s.EvConfRecStop(); }, "EvConfRecStop()");
        break;
    case 0xE112: {
        const USHORT callid = p.U16(0);
        Deliver(p, sink, "EvCallRecStop", [&](IEvCall& s) { s.EvCallRecStop(callid); },
            vl::FormatA("EvCallRecStop(callid:%d)called", callid));
        break;
    }
    case 0xE114: {
        const USHORT isivrexist = p.U16(0);
        // The host gets a bool, while the log line keeps the number as received: a value of 2
        // arrives as true and is logged as 2.
        Deliver(p, sink, "EvIVRStateChange", [&](IEvCall& s) { s.EvIVRStateChange(isivrexist != 0); },
            vl::FormatA("EvIVRStateChange(isivrexist:%d)called", isivrexist));
        break;
    }
    case 0xE115: {
        const std::string hooktime = p.Text(0, 32);
        const std::string callresTrans = p.Text(32, 32);
        const std::string callres = p.Text(64, 32);
        const std::string oramsgid = p.Text(96, 32);
        // The title is 128 bytes wide and the file name after it 256, unlike the 32-byte texts
        // around them, so the offsets jump from 128 to 256 and then to 512.
        const std::string oramsgtitle = p.Text(128, 128);
        const std::string oramsgfilename = p.Text(256, 256);
        const std::string rectime = p.Text(512, 32);
        const std::string from = p.TailText(544, kTailText);
        Deliver(p, sink, "EvOralMsgHook",
            [&](IEvCall& s) {
                s.EvOralMsgHook(hooktime.c_str(), callresTrans.c_str(), callres.c_str(), oramsgid.c_str(),
                    oramsgtitle.c_str(), oramsgfilename.c_str(), rectime.c_str(), from.c_str());
            },
            vl::FormatA("EvOralMsgHook(hooktime:%s,callres_trans:%s,callres:%s,oramsgid:%s,oramsgtitle:%s,"
                        "oramsgfilename:%s,rectime:%s,from:%s)called",
                hooktime.c_str(), callresTrans.c_str(), callres.c_str(), oramsgid.c_str(), oramsgtitle.c_str(),
                oramsgfilename.c_str(), rectime.c_str(), from.c_str()));
        break;
    }
    case 0xE116: {
        // Offset and width of the eleven fixed texts, in the order of the callback's parameters.
        // Each offset is the sum of the pair before it: 168 + 256 gives 424, and the last pair,
        // 508 + 8, gives 516, where the tail text begins. A changed width therefore means changing
        // all the pairs below it and that 516.
        static constexpr struct {
            size_t off, width;
        } kFields[] = {{0, 32}, {32, 32}, {64, 20}, {84, 20}, {104, 32}, {136, 32}, {168, 256}, {424, 32}, {456, 20},
            {476, 32}, {508, 8}};
        // Eleven slots for the table and a twelfth for the tail text. A new table row needs a
        // larger array, a higher loop limit and a new index for the tail.
        std::string t[12];
        for (size_t i = 0; i < 11; ++i)
            t[i] = p.Text(kFields[i].off, kFields[i].width);
        // Goes to the host as the last argument but is not part of the log line, which ends with
        // t[10].
        t[11] = p.TailText(516, kTailText);
        Deliver(p, sink, "EvOralMsgOutResultInd",
            [&](IEvCall& s) {
                s.EvOralMsgOutResultInd(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                    t[5].c_str(), t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(),
                    t[11].c_str());
            },
            vl::FormatA("EvOralMsgOutResultInd(rid:%s,direct:%s,sendphonenum:%s,recvphonenum:%s,intendsendtime:%s,"
                        "filename:%s,sendtime:%s,sendcount:%s,sendresult:%s,recvtimecount:%s,recvcount:%s)called",
                t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(), t[6].c_str(),
                t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str()));
        break;
    }
    case 0xE117: {
        const std::string rid = p.Text(0, 32);
        const std::string direct = p.Text(32, 32);
        const std::string sendphonenum = p.Text(64, 20);
        const std::string recvphonenum = p.Text(84, 20);
        const std::string submittime = p.Text(104, 32);
        const std::string filename = p.Text(136, 256);
        // Starts at 392 because the file name before it is 256 wide; its own 128 bytes end at 520,
        // where the tail text begins.
        const std::string title = p.Text(392, 128);
        const std::string seq = p.TailText(520, kTailText);
        Deliver(p, sink, "EvOralMsgInReturnInd",
            [&](IEvCall& s) {
                s.EvOralMsgInReturnInd(rid.c_str(), direct.c_str(), sendphonenum.c_str(), recvphonenum.c_str(),
                    submittime.c_str(), filename.c_str(), title.c_str(), seq.c_str());
            },
            vl::FormatA("EvOralMsgInReturnInd(rid:%s,direct:%s,sendphonenum:%s,recvphonenum:%s,submittime:%s,"
                        "filename:%s,title:%s,seq:%s)called",
                rid.c_str(), direct.c_str(), sendphonenum.c_str(), recvphonenum.c_str(), submittime.c_str(),
                filename.c_str(), title.c_str(), seq.c_str()));
        break;
    }
    // Two 16-bit fields, so 4 bytes are enough; this is the highest command that OnReceiveData
    // lets through as an event.
    case 0xE118: {
        const USHORT callid = p.U16(0);
        const USHORT addresult = p.U16(2);
        Deliver(p, sink, "EvAddSeatPhone", [&](IEvCall& s) { s.EvAddSeatPhone(callid, addresult); },
            vl::FormatA("EvAddSeatPhone(callid:%d,addresult:%d)called", callid, addresult));
        break;
    }
    // OnReceiveData passes on only commands that have a case above. A new event needs both a case
    // here and a command that its range test accepts.
    default:
        break;
    }
}

} // namespace xrc
