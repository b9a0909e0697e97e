// What the conversation benchmarks share: the Qt application made on first use, the event
// loop turned until a condition holds, the sample conversation's messages, and the service
// layer of a signed-in user.
#pragma once

#include <QApplication>

#include "mfc/afx.h"

#include "SMessageHtml.h"
#include "SMessageList.h"
#include "SMessageText.h"
#include "VLServiceLayer.h"
// The benchmarks of this folder that do not read tests/ find the stand-in beside it.
#include "../../../tests/common/auth_utility_stub.h"
#include "../../../tests/common/qt_pump.h"
#include "../signed_in_layer.h"

#include <chrono>
#include <functional>
#include <string>

using namespace shell;

namespace smsbench {

inline void StartQt()
{
    static int argc = 1;
    static char arg0[] = "sms_bench";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return vltest::PumpUntil(done, timeoutMs);
}

// The i-th message of the sample conversation with 13800138000: received and sent by turns,
// with the characters a page must escape.
inline tagSMessage Message(int i)
{
    tagSMessage m = NewSMessage();
    m.bIOFlag = i % 2;
    m.strPhoneNumber = L"13800138000";
    m.strMessageId = MakeSMessageId();
    m.strMessageContent = L"第" + std::to_wstring(i) + L"条：明天上午十点在三楼会议室开会，请准时参加 <议程> & 资料。";
    return m;
}

// The i-th message as the live view writes it, between 张伟 and 李四.
inline std::wstring Fragment(int i)
{
    tagSMessage m = Message(i);
    return LiveMessageHtml(m, m.bIOFlag == 1, L"张伟", L"李四");
}

// The layer online for user 10086001 of the organisation `orgId` (0: personal), on this
// thread's apartment, with Qt started.
inline void SignIn(CVLServiceLayer& layer, LONG orgId)
{
    StartQt();
    vltest::SignInLayer(layer, 10086001, orgId);
}

} // namespace smsbench
