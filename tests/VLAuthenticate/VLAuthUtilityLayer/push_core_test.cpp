// Pushes that come while no agent object is recorded (the layer not started): stored where
// they store, neither raised nor acknowledged.
#include "AuthProtoAgent.h"
#include "DataCenter.h"

#include "fake_proto.h"

#include <gtest/gtest.h>

using namespace vlau;
using namespace vlautest;

namespace {

// With no agent recorded, the pushes go straight from the fake object to the sink, so the store is
// the one place where they can leave a trace.
TEST(PushWithoutAgent, IsNeitherRaisedNorAcknowledged)
{
    FakeProtoClass fakeClass;
    ProtoScript::Get().Reset();
    // The store and the script are singletons that outlive a test. Both are emptied before
    // StartProto, so that the exact method list compared at the end starts with this run's own
    // first call.
    CDataCenter::GetInstance().Clear();
    ASSERT_TRUE(CAuthProtoAgent::GetInstance().StartProto(nullptr, nullptr));
    FakeProto* proto = ProtoScript::Get().Current();
    ASSERT_NE(proto, nullptr);
    ASSERT_EQ(proto->Sinks(), 1u);

    tagVLAPUPSMMessage sms {5001, nullptr, nullptr, 20001, 20001, const_cast<LPWSTR>(L"收到")};
    proto->Fire(&_IVLAuthProtocolEvents::OnUPSMSResponse, sms);
    // Type 0 is the kind that makes a running layer ask for the out phone list again, so the zero
    // count of GetOutPhoneList below shows that this request is skipped too.
    tagVLAPOperateSynchronousMessagePush sync {0, 20001, 0};
    proto->Fire(&_IVLAuthProtocolEvents::OnOperSynMsgResponse, sync);
    EXPECT_EQ(ProtoScript::Get().Count("SMReplyRecvNotify"), 0u);
    EXPECT_EQ(ProtoScript::Get().Count("GetOutPhoneList"), 0u);

    // A forced offline still changes the state word.
    tagVLAPForceOffLineMessage off {nullptr};
    proto->Fire(&_IVLAuthProtocolEvents::OnForceOffLineMessage, off);
    EXPECT_EQ(CDataCenter::GetInstance().State(), VLPROTOLAY_WORKMODE_FORCEOFFLINE);

    EXPECT_TRUE(CAuthProtoAgent::GetInstance().ReleaseProto());
    // The whole list is compared, so an acknowledgement sent between StartProto and
    // DisConnectServer would fail here even if its name were not counted above.
    EXPECT_EQ(ProtoScript::Get().Methods(),
        (std::vector<std::string> {"SetLogDirectPath", "StartProto", "DisConnectServer", "StopProto"}));
    EXPECT_EQ(ProtoScript::Get().Current(), nullptr) << "the released object is gone";
    EXPECT_TRUE(CAuthProtoAgent::GetInstance().ReleaseProto()) << "releasing with no object held";
    EXPECT_TRUE(CAuthProtoAgent::GetInstance().Logout(0)) << "a logout with no object held";
}

} // namespace
