// The platform's event packets, written by hand from the event table, taken apart into the
// host's callbacks and the event lines.

#include "ProcCtrl.h"
#include "fake_access.h"

#include <gtest/gtest.h>

using namespace xrctest;

namespace {

// Drives the controller without a network or a receive thread: a packet built by hand goes
// straight into OnReceiveData, and a test then compares what the sink recorded and what the
// captured process log holds. Both recorders add up over a test, so a test that looks at one event
// at a time has to clear them itself.
class EventDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is process-wide, not part of the controller, so lines from a second controller
        // made inside a test land here as well.
        xrc::ReplaceProcessLog(&log);
        ctrl.SetEventSink(&sink);
    }
    // The log must be detached here, since the fixture's own log object dies with the test and the
    // process would keep a pointer to it.
    void TearDown() override { xrc::ReplaceProcessLog(nullptr); }

    // The callbacks have run by the time this returns, so tests check results at once, with no
    // waiting as in the end-to-end tests.
    void Feed(const Bytes& packet) { ctrl.OnReceiveData(packet.data(), int(packet.size())); }

    CaptureLog log;
    RecordingSink sink;
    // Declared last and so destroyed first: the controller never outlives the sink it points to.
    xrc::CProcCtrl ctrl;
};

// One packet with its two expected outcomes. The part of the call before the first bar is the
// callback's name, which the throwing-host test cuts out, so keep that form in new rows.
struct EventCase {
    const char* name;
    unsigned command;
    Bytes payload;
    std::string call; // as the recording sink writes it
    // Kept apart from the call because the two can differ: for 0xE114 with value 2 the host gets
    // true while the line shows 2, and the line for 0xE116 stops at recvcount though the host also
    // gets a twelfth field.
    std::string line;
};

const std::string kTime = "2024-05-06 07:08:09";

// Gives 24 rows for 23 commands, as 0xE114 appears once for present and once for absent.
std::vector<EventCase> AllEvents()
{
    // Values are picked so that a wrong width, sign or byte order shows. The rid 70000 would come
    // out as 4464 if cut to 16 bits, the bytes 0, 0, 1, 2 read high byte first give 258, and the
    // 64-bit confid ending in FE must print as -2. The company name is sent as GBK bytes and
    // expected as readable text.
    return {
        {"user ring", 0xE101, PacketBuilder().U16(5).Text(kTime, 32).U16(2).b, "EvUserRing|5|" + kTime + "|2",
            "EvUserRing(callid:5,userstate:2,time:" + kTime + ")called"},
        {"user answer", 0xE102, PacketBuilder().U16(6).Text(kTime, 32).U16(3).b, "EvUserAnswer|6|" + kTime + "|3",
            "EvUserAnswer(callid:6,userstate:3,time:" + kTime + ")called"},
        {"user hook", 0xE103,
            PacketBuilder()
                .U16(1).Text("8001", 32).U16(2).Text(kTime, 32).Text("13900000000", 20).Text("8002", 20)
                .Text("01", 20).Text("normal", 32).Text("35", 32).U16(1).U16(0).U32(70000).b,
            "EvUserHook|1|8001|2|" + kTime + "|13900000000|8002|01|normal|35|1|0|70000",
            "EvUserHook(callid:1,account:8001,type:2,time:" + kTime +
                ",userphone:13900000000,seatphone:8002,seatnum:01,callres:normal,calldur:35,isrec:1,isseathook:0,"
                "rid:70000)called"},
        {"user incoming", 0xE104,
            PacketBuilder()
                .U16(3).Text("13900000000", 20).Text(kTime, 32).Text("8002", 20).Raw("\xB9\xAB\xCB\xBE")
                .Zeros(28).U8(0).U8(0).U8(1).U8(2).U16(4).b,
            "EvUserIncoming|3|13900000000|" + kTime + "|8002|公司|258|4",
            "EvUserIncoming(callid:3,userphone:13900000000,time:" + kTime +
                ",seatphone:8002,corpname:公司,rid:258,seatstate:4)called"},
        {"user state", 0xE105, PacketBuilder().U16(3).U16(4).U16(1).b, "EvUserStateChange|3|4|1",
            "EvUserStateChange(callid:3,userstate:4,isrec:1)called"},
        {"seat state", 0xE106, PacketBuilder().U16(6).Text("139", 20).U64(123456789012ULL).U16(1).b,
            "EvSeatStateChange|6|139|123456789012|1",
            "EvSeatStateChange(seatstate:6,userphone:139,confid:123456789012,isrec:1)called"},
        {"seat dialing", 0xE107, PacketBuilder().U16(2).b, "EvSeatDialing|2", "EvSeatDialing(seatstate:2)called"},
        {"seat ring-back", 0xE108, PacketBuilder().Text(kTime, 32).U16(3).b, "EvSeatRingBack|" + kTime + "|3",
            "EvSeatRingBack(time:" + kTime + ",seatstate:3)called"},
        {"seat answer", 0xE109, PacketBuilder().Text(kTime, 32).U16(4).Raw("13900000000").U8(0).b,
            "EvSeatAnswer|" + kTime + "|4|13900000000",
            "EvSeatAnswer(time:" + kTime + ",userstate:4,userphone:13900000000)called"},
        {"seat hook", 0xE10A, PacketBuilder().Text(kTime, 32).U16(1).Text("busy", 32).U16(0).b,
            "EvSeatHook|" + kTime + "|1|busy|0",
            "EvSeatHook(time:" + kTime + ",isseathook:1,callres:busy,seatstate:0)called"},
        {"conference close", 0xE10B, {}, "EvConfClose", "EvConfClose()called"},
        {"play failed", 0xE10C, PacketBuilder().Text("3", 32).Raw("rec/a.wav").U8(0).b, "EvPlayRecFail|3|rec/a.wav",
            "EvPlayRecFail(res:3,filename:rec/a.wav)called"},
        {"exceed call", 0xE10D,
            PacketBuilder()
                .Text("8001", 32).U16(1).Text(kTime, 32).Text("139", 20).Text("8002", 20).Text("01", 20)
                .Text("over", 32).Text("600", 32).U16(1).U16(1).U16(77).b,
            "EvExceedCall|8001|1|" + kTime + "|139|8002|01|over|600|1|1|77",
            "EvExceedCall(account:8001,type:1,time:" + kTime +
                ",userphone:139,seatphone:8002,seatnum:01,res:over,calldur:600,isrec:1,isseathook:1,rid:77)called"},
        {"seat reload", 0xE10E,
            PacketBuilder().U16(5).Text(kTime, 32).Text("139", 20).Text("8002", 20).U64(0xFFFFFFFFFFFFFFFEULL).U16(1).b,
            "EvSeatReload|5|" + kTime + "|139|8002|-2|1",
            "EvSeatReload(seatstate:5,time:" + kTime + ",userphone:139,seatphone:8002,confid:-2,isrec:1)called"},
        // direct is the byte at payload 84, isrec the two bytes at 85 and 86, rid from 87.
        {"user reload", 0xE10F,
            PacketBuilder()
                .U16(9).U16(4).Text(kTime, 32).Text("139", 20).Text("8002", 20).U64(5).U8('I').U16(1).U32(300).b,
            "EvUserReload|9|4|" + kTime + "|139|8002|5|I|1|300",
            "EvUserReload(callid:9,userstate:4,time:" + kTime +
                ",userphone:139,seatphone:8002,confid:5,direct:I,isrec:1,rid:300)called"},
        {"login conflict", 0xE110, {}, "EvLoginConflict", "EvLoginConflict()"},
        {"conference recording stopped", 0xE111, {}, "EvConfRecStop", "EvConfRecStop()"},
        {"call recording stopped", 0xE112, PacketBuilder().U16(7).b, "EvCallRecStop|7", "EvCallRecStop(callid:7)called"},
        {"IVR present", 0xE114, PacketBuilder().U16(2).b, "EvIVRStateChange|true",
            "EvIVRStateChange(isivrexist:2)called"},
        {"IVR absent", 0xE114, PacketBuilder().U16(0).b, "EvIVRStateChange|false",
            "EvIVRStateChange(isivrexist:0)called"},
        {"oral message hook", 0xE115,
            PacketBuilder()
                .Text("h", 32).Text("ct", 32).Text("cr", 32).Text("id", 32).Text("title", 128).Text("f.wav", 256)
                .Text("12", 32).Raw("13900000000").U8(0).b,
            "EvOralMsgHook|h|ct|cr|id|title|f.wav|12|13900000000",
            "EvOralMsgHook(hooktime:h,callres_trans:ct,callres:cr,oramsgid:id,oramsgtitle:title,"
            "oramsgfilename:f.wav,rectime:12,from:13900000000)called"},
        {"oral message out result", 0xE116,
            PacketBuilder()
                .Text("a", 32).Text("b", 32).Text("c", 20).Text("d", 20).Text("e", 32).Text("f", 32).Text("g", 256)
                .Text("h", 32).Text("i", 20).Text("j", 32).Text("k", 8).Raw("l").U8(0).b,
            "EvOralMsgOutResultInd|a|b|c|d|e|f|g|h|i|j|k|l",
            "EvOralMsgOutResultInd(rid:a,direct:b,sendphonenum:c,recvphonenum:d,intendsendtime:e,filename:f,"
            "sendtime:g,sendcount:h,sendresult:i,recvtimecount:j,recvcount:k)called"},
        {"oral message returned", 0xE117,
            PacketBuilder()
                .Text("r", 32).Text("d", 32).Text("s", 20).Text("t", 20).Text("u", 32).Text("v", 256).Text("w", 128)
                .Raw("x").U8(0).b,
            "EvOralMsgInReturnInd|r|d|s|t|u|v|w|x",
            "EvOralMsgInReturnInd(rid:r,direct:d,sendphonenum:s,recvphonenum:t,submittime:u,filename:v,title:w,"
            "seq:x)called"},
        {"seat phone added", 0xE118, PacketBuilder().U16(7).U16(1).b, "EvAddSeatPhone|7|1",
            "EvAddSeatPhone(callid:7,addresult:1)called"},
    };
}

TEST_F(EventDecoderTest, EachEventCallsItsOperationAndWritesItsLine)
{
    // The payload has to be found through the length in the header. With a fixed offset of 32, a
    // 20-byte header would lose the first 12 payload bytes and a 40-byte one would have its last 8
    // bytes read as fields.
    for (unsigned headerLength : {32u, 20u, 40u}) {
        for (const EventCase& k : AllEvents()) {
            SCOPED_TRACE(std::string(k.name) + " at header length " + std::to_string(headerLength));
            sink.calls.clear();
            log.Clear();
            Feed(Received(k.command, k.payload, headerLength));
            // Comparing the whole list also catches a missing, doubled or extra callback.
            EXPECT_EQ(std::vector<std::string> {k.call}, sink.Calls());
            auto entries = log.Entries();
            // Must stop the test on failure, because entries[0] is read next.
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ("info", entries[0].level);
            EXPECT_EQ(k.line, entries[0].text);
        }
    }
}

TEST_F(EventDecoderTest, CommandsOutsideTheTablesCallAndLogNothing)
{
    // 0xE113 is the gap inside the event range, while 0xE100 and 0xE119 lie just outside its two
    // ends.
    for (unsigned command : {0xE113u, 0xE119u, 0xE100u, 0xE002u, 0x6001u, 0x1234u}) {
        SCOPED_TRACE(command);
        Feed(Received(command, Bytes(64, 1)));
    }
    // Nothing is cleared inside the loop, so one stray call or line from any of the six commands
    // fails here.
    EXPECT_TRUE(sink.Calls().empty());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(EventDecoderTest, EventsBeforeTheSinkAreOnlyLogged)
{
    // The fixture's controller already has its sink from SetUp, so a new one is needed to have
    // none.
    xrc::CProcCtrl fresh;
    // The packet is built twice, once for the pointer and once for the size. Both temporaries live
    // until the full statement ends, so the pointer stays valid during the call.
    for (const EventCase& k : AllEvents())
        fresh.OnReceiveData(Received(k.command, k.payload).data(), int(Received(k.command, k.payload).size()));
    EXPECT_TRUE(sink.Calls().empty());
    // One line per event shows that decoding still runs to its end without a host.
    EXPECT_EQ(AllEvents().size(), log.Entries().size());
}

TEST_F(EventDecoderTest, AThrowingHostIsCaughtBeforeTheEventLine)
{
    sink.onCall = [](const std::string&) { throw std::runtime_error("host failed"); };
    for (const EventCase& k : AllEvents()) {
        SCOPED_TRACE(k.name);
        log.Clear();
        Feed(Received(k.command, k.payload));
        // For an event without fields find gives npos, and substr then keeps the whole text, as
        // with EvConfClose.
        std::string name = k.call.substr(0, k.call.find('|'));
        // The order matters: the exception is reported first and the event line still follows. An
        // exception leaving OnReceiveData would fail the test before this check.
        EXPECT_EQ((std::vector<std::string> {name + " catch an exception", k.line}), log.Texts());
    }
}

TEST_F(EventDecoderTest, TextsKeepAtMostTheirWidthLessOne)
{
    // A fixed field without a terminator keeps its width less one.
    Feed(Received(0xE108, PacketBuilder().Raw(std::string(32, 'T')).U16(3).b));
    // Texts that run to the end keep 31 (seat answer) or 255 bytes.
    Feed(Received(0xE109, PacketBuilder().Text("t", 32).U16(4).Raw(std::string(40, '1')).b));
    // The limit depends on the field: 300 bytes are cut to 255 here, whereas the seat answer's 40
    // are cut to 31.
    Feed(Received(0xE10C, PacketBuilder().Text("r", 32).Raw(std::string(300, 'f')).b));
    // A text that runs to the end may be empty.
    Feed(Received(0xE109, PacketBuilder().Text("t", 32).U16(4).b));
    // The sink is not cleared between the four packets, so their calls are expected in feeding
    // order.
    EXPECT_EQ((std::vector<std::string> {"EvSeatRingBack|" + std::string(31, 'T') + "|3",
                  "EvSeatAnswer|t|4|" + std::string(31, '1'), "EvPlayRecFail|r|" + std::string(255, 'f'),
                  "EvSeatAnswer|t|4|"}),
        sink.Calls());
}

TEST_F(EventDecoderTest, PacketsTooShortForTheirFieldsAreRefused)
{
    // The incoming call lacks its seat state; the header length points past the packet.
    Feed(Received(0xE104, Bytes(110, 0)));
    // A 32-byte header and 2 payload bytes, 34 in all.
    Bytes bad = Received(0xE107, PacketBuilder().U16(2).b);
    // Bytes 18 and 19 hold the header length, high byte first, so this pair claims 35, one more
    // than the packet has.
    bad[18] = 0;
    bad[19] = 35;
    Feed(bad);
    // Now the length lies inside the packet but is too small for a header, so this refusal comes
    // from a lower bound.
    bad[19] = 10;
    Feed(bad);
    EXPECT_TRUE(sink.Calls().empty());
    // Sizes in these lines include the header: 110 + 32 gives 142, where a full incoming call has
    // 112 payload bytes. A short payload is reported under the event's name, a bad header under
    // OnReceiveData before any event is decoded.
    EXPECT_EQ((std::vector<std::string> {"EvUserIncoming,info(packet too short:142 bytes)",
                  "OnReceiveData(cmd:0xE107,length:34,headlen:35),info(bad header)",
                  "OnReceiveData(cmd:0xE107,length:34,headlen:10),info(bad header)"}),
        log.Texts());
}

} // namespace
