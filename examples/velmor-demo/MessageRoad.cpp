// Road 3: a short message out with its status report, and an incoming message with its
// acknowledgement; one pushed before anyone listens is acknowledged only when sent again.
#include "RoadContext.h"

namespace vldemo {

namespace {

std::string W(BSTR s)
{
    return s ? U8(s) : "";
}

class MsgSink final : public CEmbeddedSink<_IVLMsgServiceEvents> {
public:
    explicit MsgSink(LineLog& lines) : m_lines(lines) {}
    HRESULT OnQueryShortMessageMoney(SHORT, VARIANT*, ULONG) override { return S_OK; }
    HRESULT OnShortMessageReport(BSTR id, BYTE status, BSTR report, BSTR to) override
    {
        m_lines.Add("report " + W(id) + " " + std::to_string(status) + " " + W(report) + " " + W(to));
        return S_OK;
    }
    HRESULT OnShortMessageStatus(BSTR id, ULONG ret, BSTR time, BSTR, ULONG cookie) override
    {
        m_lines.Add("status " + W(id) + " " + std::to_string(ret) + " " + (time ? W(time) : "null") + " " +
            std::to_string(cookie));
        return S_OK;
    }
    HRESULT OnMessage(LONG type, VARIANT* msg) override
    {
        std::string line = "message " + std::to_string(type);
        if (type == 0)
            if (auto* m = static_cast<tagVLMSG_SHORT_MSG*>(vl::com::ByRefAddress(msg)))
                line += " from " + U8(m->pstrSendUser ? m->pstrSendUser : L"") + ": " +
                    U8(m->pstrMsgContent ? m->pstrMsgContent : L"");
        m_lines.Add(line);
        return S_OK;
    }
    HRESULT OnInternalMessage(LONG type, VARIANT*, ULONG cookie) override
    {
        m_lines.Add("internal " + std::to_string(type) + " " + std::to_string(cookie));
        return S_OK;
    }
    HRESULT OnGroupShortMessageStatus(BSTR, ULONG, BSTR, BSTR, ULONG) override { return S_OK; }
    HRESULT OnShortMessageTmpReport(BSTR, BYTE, BSTR) override { return S_OK; }
    HRESULT OnOperSynMsgPush(INT, LONGLONG, BYTE) override { return S_OK; }

private:
    LineLog& m_lines;
};

} // namespace

void RunMessageRoad(RoadContext& ctx)
{
    // Before any message service listens nobody keeps a pushed message: it must stay
    // unacknowledged so that the server sends it again.
    const std::string early = R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":770077,"pstrSendUser":"13912345678","pstrMsgContent":"无人接收"}})";
    std::string push = ctx.control.Request(early);
    std::string unheard =
        ctx.control.Request(R"({"cmd":"auth_requests","command":"0x80000010","count":1,"timeout_ms":1500})");
    ctx.Report("message", "pushed with no listener: left unacknowledged",
        Control::Ok(push) && unheard.find("770077") == std::string::npos, unheard);

    CComPtr<IVLMsgService> messages;
    vl::com::CreateInstance<IVLMsgService>(CLSID_VLMsgService, &messages);
    if (!ctx.Report("message", "message service created", messages != nullptr))
        return;
    LineLog lines;
    MsgSink sink(lines);
    DWORD cookie = 0;
    AtlAdvise(messages, &sink, __uuidof(_IVLMsgServiceEvents), &cookie);

    wchar_t id[] = L"demo-sm-1", to[] = L"13912345678", body[] = L"今晚七点开会";
    tagVLMSG_SEND_SM sm {20001, 20001, id, to, body, 0, nullptr, 0};
    HRESULT hr = messages->SendShortMessage(&sm, 77);
    std::string status = lines.WaitForPrefix("status demo-sm-1", 0);
    ctx.Report("message", "short message sent and answered", SUCCEEDED(hr) && !status.empty(), status);
    push = ctx.control.Request(
        R"({"cmd":"push","command":"0x10000009","fields":{"pstrSMessageId":"demo-sm-1","nState":1,"pstrToMobile":"13912345678","pstrReport":"DELIVRD"}})");
    std::string state = lines.WaitForPrefix("report ", 0);
    ctx.Report("message", "status report arrived", Control::Ok(push) && !state.empty(), state.empty() ? push : state);
    push = ctx.control.Request(
        R"({"cmd":"push","command":"0x10000010","fields":{"llMKeyId":5001,"pstrSendUser":"13912345678","pstrMsgContent":"收到，准时到"}})");
    std::string incoming = lines.WaitForPrefix("message 0", 0);
    ctx.Report("message", "incoming message delivered (OnMessage)", Control::Ok(push) && !incoming.empty(),
        incoming.empty() ? push : incoming);
    std::string ack =
        ctx.control.Request(R"({"cmd":"auth_requests","command":"0x80000010","count":1,"timeout_ms":10000})");
    ctx.Report("message", "acknowledgement reached the double", Control::Ok(ack) && ack.find("5001") != std::string::npos);
    // The server's next attempt at the unheard message finds a listener that keeps it.
    push = ctx.control.Request(early);
    std::string late = lines.WaitForMatch([](const std::string& l) { return l.find("无人接收") != std::string::npos; }, 0);
    ack = ctx.control.Request(R"({"cmd":"auth_requests","command":"0x80000010","count":2,"timeout_ms":10000})");
    ctx.Report("message", "pushed again with a listener: delivered and acknowledged",
        Control::Ok(push) && !late.empty() && ack.find("770077") != std::string::npos, late.empty() ? push : ack);

    AtlUnadvise(messages, __uuidof(_IVLMsgServiceEvents), cookie);
}

} // namespace vldemo
