// The full 30-second wait of a waited call, in a program of its own so that it runs beside
// the others.
#include "layer_fixture.h"

using namespace vlautest;

namespace {

class IvrWaitTest : public LayerTest {};

TEST_F(IvrWaitTest, CompleteIvrInfoTimesOutAndTheLateAnswerStillResumesTheLogin)
{
    Account a;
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
    EXPECT_GE(GetTickCount() - begin, 29900u);
    EXPECT_EQ(code, 272);
    EXPECT_NE(ReadLayerLog().find("完善IVR注册资料请求超时失败"), std::string::npos);

    // The server answers after all.
    ProtoCall request = ProtoScript::Get().Calls("CompleteIVRInfo").at(0);
    ProtoScript::Get().Post([request] {
        tagVLAPCompleteIVRInfoResponse r {0};
        ProtoScript::Get().Current()->Fire(&_IVLAuthProtocolEvents::OnIVRInfoCompleteResponse, r, request.cookie);
    });
    EXPECT_TRUE(m_sink.WaitWorkState(VLPROTOLAY_WORKMODE_ONLINE));
    EXPECT_EQ(ProtoScript::Get().Count("GetOrgList"), 1u);
}

} // namespace
