// The engine over the real call-control library and the real access client, against the
// service double's call-control platform: the login, a call from dial to hang-up with its
// ticket, and an incoming call, all through the engine's own interfaces.

#include "common/engine_road.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <sstream>

namespace {

using namespace vlroad;

using EngineEndToEnd = EngineRoad;

TEST_F(EngineEndToEnd, ACallFromDialToHangUpGivesOneTicket)
{
    StartAndLogIn();
    auto login = dbl->Do(R"({"cmd":"xrc_received","command":"0x6001","count":1})");
    auto requests = login.get_child("requests");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().second.get<std::string>("fields.logid"), "seat01");

    LONG id = NewSession();
    ASSERT_EQ(S_OK, Dial(id, "13900000001"));
    // The platform answers the dial, the user's phone rings and the user answers.
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("AR(%d,0,1,4)", id)));
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("SE(%d,4,21,0,-)", id)));
    EXPECT_TRUE(callSink->lines.Has(vl::FormatA("SE(%d,2,23,0,-)", id)));
    EXPECT_TRUE(callSink->lines.Has(vl::FormatA("OE(0,1,%d,1001)", id)));
    EXPECT_EQ(SessionState(id), 4);
    const auto dial = dbl->Do(R"({"cmd":"xrc_received","command":"0x6005","count":1})");
    ASSERT_EQ(dial.get_child("requests").size(), 1u);
    EXPECT_TRUE(dial.get_child("requests").front().second.get_child("problems").empty());

    // The seat hangs the user up; the platform's hook event ends the session with a ticket,
    // and the last session's end hangs up the seat.
    ASSERT_EQ(S_OK, engine->Hook(id));
    ASSERT_TRUE(serverSink->lines.WaitFor("Ticket"));
    auto tickets = serverSink->Tickets();
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].description, "normal");
    EXPECT_EQ(tickets[0].callDur, "12");
    EXPECT_EQ(tickets[0].seatPhone, "8001");
    EXPECT_EQ(tickets[0].rid, 1001u);
    EXPECT_EQ(tickets[0].direct, 'O');
    EXPECT_NE((tickets[0].country + tickets[0].area + tickets[0].phone).find("13900000001"), std::string::npos);
    EXPECT_EQ(SessionState(id), -1);
    auto hookSeat = dbl->Do(R"({"cmd":"xrc_received","command":"0x6004","count":1})");
    EXPECT_EQ(hookSeat.get_child("requests").size(), 1u);
    EXPECT_TRUE(callSink->lines.WaitFor("SE(0,9,0,0,-)"));

    // Every request the engine made reached the platform in the library's exact layout.
    const auto all = dbl->Do(R"({"cmd":"xrc_received"})");
    for (auto& r : all.get_child("requests")) {
        SCOPED_TRACE(r.second.get<std::string>("command_hex"));
        EXPECT_EQ("null", r.second.get<std::string>("error", "null"));
        EXPECT_TRUE(r.second.get_child("problems").empty());
    }
}

TEST_F(EngineEndToEnd, AnIncomingCallOpensTheWindowWithTheCaller)
{
    StartAndLogIn();
    dbl->Do(R"({"cmd":"xrc_run","script":"incoming"})");
    ASSERT_TRUE(ui->calls.WaitFor("OpenSCall(2)"));
    auto w = ui->Windows().at(0);
    ASSERT_EQ(w.parties.size(), 2u);
    EXPECT_EQ(w.parties[1].who, 1u);
    EXPECT_EQ(w.parties[1].name, L"未命名");
    EXPECT_EQ(w.parties[1].department, L"陌生人");
    EXPECT_NE(w.parties[1].phone.find("13900000001"), std::string::npos);
    EXPECT_EQ(SessionState(w.reserved), 1);
    EXPECT_EQ(serverSink->Queries().size(), 2u);

    // The caller hangs up before anyone answers: the session ends.
    dbl->Do(R"({"cmd":"xrc_run","script":"user_hangs_up"})");
    ASSERT_TRUE(callSink->lines.WaitFor(vl::FormatA("SE(%d,8,18,0,normal)", w.reserved)));
    EXPECT_EQ(SessionState(w.reserved), -1);
}

// An answered incoming call handed to a colleague: at once, or after asking and then affirming;
// a second time cancelled. The platform records each request and decision; a transfer that goes
// through ends the call as "transferred" with one ticket, a cancelled one leaves it talking.
TEST_F(EngineEndToEnd, AnAnsweredIncomingCallIsTransferredAtOnceOrAfterAsking)
{
    const struct {
        const char* name;
        const char* type;
        std::vector<const char*> decisions; // after the transfer request
        bool ends;
    } cases[] = {
        {"at once", "DIRECT", {}, true},
        {"asked, affirmed", "APPLY", {"AFFIRM"}, true},
        {"asked, cancelled", "APPLY", {"CANCEL"}, false},
    };
    StartAndLogIn();
    size_t windows = 0, tickets = 0, transfers = 0, decisions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settle();
        dbl->Do(R"({"cmd":"xrc_run","script":"incoming"})");
        ASSERT_TRUE(Until([&] { return ui->Windows().size() > windows; }));
        const LONG id = ui->Windows().at(windows).reserved;
        ++windows;
        ASSERT_EQ(S_OK, engine->Accept(id));
        ASSERT_FALSE(callSink->lines.WaitForPrefix(vl::FormatA("SE(%d,4,", id), 0, 5000).empty())
;
        PHONE_INFO source {}, target {};
        source.pstrPhone = const_cast<char*>("13900000001");
        target.nPhoneType = 6;
        target.pstrPhone = const_cast<char*>("8101");
        std::string type = c.type;
        ASSERT_EQ(S_OK, engine->CallInTransfer(id, &source, &target, type.data()));
        ++transfers;
        for (const char* d : c.decisions) {
            std::string decision = d;
            ASSERT_EQ(S_OK, engine->TransferDecide(id, decision.data()));
            ++decisions;
        }
        const auto sent = dbl->Do(vl::FormatA(R"({"cmd":"xrc_received","command":"0x6016","count":%zu})", transfers));
        const auto& last = sent.get_child("requests").back().second;
        EXPECT_EQ(last.get<std::string>("fields.destphone"), "8101");
        EXPECT_EQ(last.get<int>("fields.type"), std::string(c.type) == "DIRECT" ? 0 : 1);
        if (!c.decisions.empty()) {
            const auto decided =
                dbl->Do(vl::FormatA(R"({"cmd":"xrc_received","command":"0x6017","count":%zu})", decisions));
            EXPECT_EQ(decided.get_child("requests").back().second.get<int>("fields.type"),
                std::string(c.decisions.back()) == "AFFIRM" ? 0 : 1);
        }
        if (c.ends) {
            ++tickets;
            ASSERT_TRUE(Until([&] { return serverSink->Tickets().size() >= tickets; }));
            EXPECT_EQ(serverSink->Tickets().size(), tickets) << "exactly one ticket";
            EXPECT_EQ(serverSink->Tickets().back().description, "transferred");
            EXPECT_EQ(SessionState(id), -1);
        } else {
            EXPECT_EQ(SessionState(id), 4) << "the caller is still talking";
            EXPECT_EQ(serverSink->Tickets().size(), tickets);
            ASSERT_EQ(S_OK, engine->Hook(id));
            ++tickets;
            ASSERT_TRUE(Until([&] { return serverSink->Tickets().size() >= tickets; }));
        }
    }
}

} // namespace
