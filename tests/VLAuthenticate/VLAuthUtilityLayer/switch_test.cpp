// The identity (organisation) switch and its switch-back.
#include "layer_fixture.h"

using namespace vlautest;

namespace {

using Step = std::pair<LONG, USHORT>;

class SwitchTest : public LayerTest {
protected:
    std::vector<LayerEv> SwitchResults() const { return Of(LayerEv::Result, eALayer_Action_SwitchIndentify); }
    // Blocks until the sink holds the given number of switch results. Tests that expect a switch
    // back need the count, because one request then reports more than once under the same cookie.
    bool WaitSwitchResults(size_t count)
    {
        return m_sink.WaitCount(
            [](const LayerEv& e) { return e.kind == LayerEv::Result && e.type == eALayer_Action_SwitchIndentify; },
            count);
    }
    LONGLONG Identity()
    {
        // Starts at -1, so a getter that writes nothing cannot pass for either organisation
        // compared here.
        LONGLONG org = -1;
        m_utility->GetIdentify(&org);
        return org;
    }
};

TEST_F(SwitchTest, SwitchToTheCurrentOrgIsRefused)
{
    LoginOnline();
    EXPECT_EQ(m_utility->SwtichIdentify(20001, 55), S_FALSE);
    ProtoScript::Get().WaitIdle();
    EXPECT_TRUE(m_sink.Events().empty());
}

TEST_F(SwitchTest, SwitchPullsTheNewOrgsListsAndReportsItsEnd)
{
    LoginOnline();
    // Drops the calls recorded during login. They would otherwise be mixed with the switch's own
    // calls, and the check below that the calls name 20002 would meet ones made for 20001.
    ProtoScript::Get().Reset();
    ScriptAccount({});
    ASSERT_EQ(m_utility->SwtichIdentify(20002, 55), S_OK);
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) { return e.type == eALayer_Action_SwitchIndentify; }));
    ProtoScript::Get().WaitIdle();

    // Each pair is a step and its code. Step 12 opens the switch, 5 to 10 are the pulls in their
    // fixed order, and 13 closes it.
    EXPECT_EQ(Steps(eALayer_Event_IdentifySwitchProcess),
        (std::vector<Step> {{12, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {13, 0}}));
    for (const auto& e : Of(LayerEv::Service, eALayer_Event_IdentifySwitchProcess)) {
        EXPECT_EQ(e.wvt, VT_I8);
        EXPECT_EQ(e.wval, 20002);
    }
    auto results = SwitchResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, 0);
    EXPECT_EQ(results[0].cookie, 55u);
    EXPECT_EQ(results[0].lastAction, eALayer_Action_ChangeOrgFinished);
    EXPECT_EQ(Identity(), 20002);
    EXPECT_FALSE(State() & VLPROTOLAY_WORKMODE_SWITCHORG);
    for (const auto& c : ProtoScript::Get().Calls()) {
        if (c.method != "UpdateCurrentOrg") {
            EXPECT_EQ(c.org, 20002) << c.method;
        }
    }
    auto reported = ProtoScript::Get().Calls("UpdateCurrentOrg");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].org, 20002);
    // The report to the server is the layer's own request, so it does not carry the caller's
    // cookie 55.
    EXPECT_EQ(reported[0].cookie, 0u);
}

TEST_F(SwitchTest, FailedPullSwitchesBackToThePreviousOrg)
{
    LoginOnline();
    ProtoScript::Get().Reset();
    Account a;
    a.results["GetUserDetail"] = 10; // only the new organisation's detail is pulled
    ScriptAccount(a);
    ASSERT_EQ(m_utility->SwtichIdentify(20002, 55), S_OK);
    // The code must be part of the condition: the failed switch reports 0xFFFF first, and waiting
    // for any switch result would return before the switch back had finished.
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) {
        return e.kind == LayerEv::Result && e.type == eALayer_Action_SwitchIndentify && e.code == 0;
    }));
    ProtoScript::Get().WaitIdle();

    // Result 10 is mapped to 274 on step 5, then 0xFFFF closes the attempt. The second 12 starts
    // the way back, which goes straight to step 6 because the detail of 20001 is not pulled again.
    EXPECT_EQ(Steps(eALayer_Event_IdentifySwitchProcess),
        (std::vector<Step> {{12, 0}, {5, 274}, {5, 0xFFFF}, {12, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {13, 0}}));
    auto results = SwitchResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].code, 0xFFFF);
    EXPECT_EQ(results[0].cookie, 55u);
    EXPECT_EQ(results[0].lastAction, eALayer_Action_PullOrgLADetail);
    EXPECT_EQ(results[0].lastCode, 0xFFFF);
    EXPECT_EQ(results[1].code, 0);
    EXPECT_EQ(results[1].cookie, 55u);
    EXPECT_EQ(Identity(), 20001);
    EXPECT_FALSE(State() & VLPROTOLAY_WORKMODE_SWITCHORG);
    // The first organisation reported to the server is already 20001: the abandoned switch to
    // 20002 never got as far as reporting itself.
    EXPECT_EQ(ProtoScript::Get().Calls("UpdateCurrentOrg").at(0).org, 20001);
}

TEST_F(SwitchTest, SwitchBackThatFailsInTurnEndsThere)
{
    LoginOnline();
    ProtoScript::Get().Reset();
    Account a;
    a.results["GetSeatPhoneList"] = 1; // every organisation's seat phones fail
    ScriptAccount(a);
    ASSERT_EQ(m_utility->SwtichIdentify(20002, 55), S_OK);
    ASSERT_TRUE(WaitSwitchResults(2));
    ProtoScript::Get().WaitIdle();
    // No third attempt: the layer does not switch back and forth for ever.
    EXPECT_EQ(SwitchResults().size(), 2u);
    EXPECT_EQ(ProtoScript::Get().Count("GetSeatPhoneList"), 2u);
    for (const auto& r : SwitchResults())
        EXPECT_EQ(r.code, 0xFFFF);
    // Both attempts stop at step 6. Result 1 shows as 0xFFFF on the step itself, and a second
    // 0xFFFF closes the attempt, so each attempt leaves two equal entries.
    EXPECT_EQ(Steps(eALayer_Event_IdentifySwitchProcess),
        (std::vector<Step> {{12, 0}, {5, 0}, {6, 0xFFFF}, {6, 0xFFFF}, {12, 0}, {6, 0xFFFF}, {6, 0xFFFF}}));
    EXPECT_FALSE(State() & VLPROTOLAY_WORKMODE_SWITCHORG);
    // The previous organisation becomes current again even though its own pull failed on the way
    // back.
    EXPECT_EQ(Identity(), 20001);

    // A new switch may switch back again.
    ProtoScript::Get().Reset();
    ScriptAccount({});
    m_sink.Clear();
    ASSERT_EQ(m_utility->SwtichIdentify(20002, 56), S_OK);
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) { return e.type == eALayer_Action_SwitchIndentify; }));
    EXPECT_EQ(SwitchResults().at(0).code, 0);
}

TEST_F(SwitchTest, ServerRefusingTheNewCurrentOrgUndoesTheSwitch)
{
    LoginOnline();
    ProtoScript::Get().Reset();
    Account a;
    // The pulls all succeed here, so the switch reports success before the server's refusal
    // arrives. That is why a failure can follow a result of 0 for the same request.
    a.results["UpdateCurrentOrg"] = 1;
    ScriptAccount(a);
    ASSERT_EQ(m_utility->SwtichIdentify(20002, 55), S_OK);
    // Switched, refused by the server, switched back; the switch back is refused with the
    // organisation it returns to, which changes nothing.
    ASSERT_TRUE(WaitSwitchResults(3));
    ProtoScript::Get().WaitIdle();
    auto results = SwitchResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].code, 0);
    EXPECT_EQ(results[1].code, 0xFFFF);
    EXPECT_EQ(results[1].lastAction, eALayer_Action_BeginChangeOrg);
    EXPECT_EQ(results[2].code, 0);
    EXPECT_EQ(Identity(), 20001);
    // One call for 20002 and one for 20001. Both are refused, and the count shows that the second
    // refusal starts nothing further.
    EXPECT_EQ(ProtoScript::Get().Count("UpdateCurrentOrg"), 2u);
}

} // namespace
