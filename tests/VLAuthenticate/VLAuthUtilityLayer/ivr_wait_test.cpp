// The time-out of a waited call, shortened through VELMOR_AUTH_WAIT_MS, in a program of its
// own so that it runs beside the others.
#include "layer_fixture.h"

#include "LayerCalls.h"

#include <cstdlib>

using namespace vlautest;

namespace {

// Below the 30000 ms default, so RequestWaitMs accepts it, and long enough to measure against a
// coarse tick counter.
constexpr DWORD kShortWaitMs = 1500;

class IvrWaitTest : public LayerTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp creates the agent, so the short wait is in force whenever the
        // layer reads it.
        setenv("VELMOR_AUTH_WAIT_MS", std::to_string(kShortWaitMs).c_str(), 1);
        LayerTest::SetUp();
    }
    void TearDown() override
    {
        // The base stops the layer while the short wait still applies; only then is the variable
        // removed for later tests.
        LayerTest::TearDown();
        unsetenv("VELMOR_AUTH_WAIT_MS");
    }
};

TEST(RequestWait, ThirtySecondsUnlessAValidShorterWaitIsSet)
{
    struct Case {
        const char* value; // nullptr: not set
        DWORD ms;
    } cases[] = {{nullptr, 30000}, {"1500", 1500}, {"30000", 30000}, {"30001", 30000}, {"0", 30000},
        {"-5", 30000}, {"", 30000}, {"12ms", 30000}, {"abc", 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("VELMOR_AUTH_WAIT_MS", c.value, 1);
        else
            unsetenv("VELMOR_AUTH_WAIT_MS");
        EXPECT_EQ(vlau::RequestWaitMs(), c.ms);
    }
    // The last case leaves "abc" in the environment, which would otherwise leak into the next
    // test.
    unsetenv("VELMOR_AUTH_WAIT_MS");
}

TEST_F(IvrWaitTest, CompleteIvrInfoTimesOutAndTheLateAnswerStillResumesTheLogin)
{
    Account a;
    // Result 5 parks the login. CompleteIVRInfo gets no responder here, so the call below has to
    // run into its time-out.
    a.loginResult = 5;
    ScriptAccount(a);
    Start();
    ASSERT_EQ(Login(), S_OK);
    ASSERT_TRUE(m_sink.WaitFor([](const LayerEv& e) { return e.action == eALayer_Action_InitFinished; }));
    ProtoScript::Get().WaitIdle();

    CComBSTR name(L"张伟");
    USHORT code = 0;
    const DWORD begin = GetTickCount();
    EXPECT_EQ(m_agent->CompleteIVRInfo(name, name, &code), S_FALSE);
    // The 100 ms of slack allows for coarse ticks: 1400 ms passes. The unsigned difference also
    // survives a wrap of the counter.
    EXPECT_GE(GetTickCount() - begin, kShortWaitMs - 100);
    EXPECT_EQ(code, 272);
    EXPECT_NE(ReadLayerLog().find("完善IVR注册资料请求超时失败"), std::string::npos);

    // The server answers after all.
    ProtoCall request = ProtoScript::Get().Calls("CompleteIVRInfo").at(0);
    // The lambda holds the request by value because it runs later; its original cookie ties the
    // late answer to the call that timed out.
    ProtoScript::Get().Post([request] {
        tagVLAPCompleteIVRInfoResponse r {0};
        ProtoScript::Get().Current()->Fire(&_IVLAuthProtocolEvents::OnIVRInfoCompleteResponse, r, request.cookie);
    });
    EXPECT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE));
    EXPECT_EQ(ProtoScript::Get().Count("GetOrgList"), 1u);
}

} // namespace
