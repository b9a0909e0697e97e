// Every reader of the quick-dial answers over the same input: any bytes must give a clean
// true or false, never a crash, a hang or a read out of bounds.
#include "VLjsonParse.h"

#include "VLLogFile/VLLogClient.h"

#include <cstdint>
#include <cstdlib>
#include <string>

VL_LOG_CLIENT_MODULE(23)

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A registry folder that cannot exist: the log server is never found, so the readers'
    // log lines are dropped instead of slowing every run.
    setenv("VELMOR_REGISTRY_DIR", "/dev/null/no-registry", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    VLjsonParse p;
    {
        QDList<QDTaskItem> out;
        if (p.taskInfoParse(text, out) && out.datacount != out.data.size())
            abort();
    }
    {
        QDList<QDPhoneItem> out;
        p.phoneInfoParse(text, out);
    }
    {
        QDList<QDFollowItem> out;
        p.followInfoParse(text, out);
    }
    {
        QDList<QDRankItem> out;
        p.rankInfoParse(text, out);
    }
    {
        QDList<QDStatusItem> out;
        p.statusInfoParse(text, out);
    }
    {
        QDList<QDDialedItem> out;
        p.dialedInfoParse(text, out);
    }
    {
        QDList<QDExecutionItem> out;
        p.taskExecutionInfoParse(text, out);
    }
    {
        QDSubmitResult out;
        if (p.SubmitDialResultResponese(text, out) && out.confirmed != (out.result == 1))
            abort();
    }
    {
        QDPhoneIdResult out;
        p.GetPhoneIdFromNum(text, out);
    }
    {
        QDCallResultResp out;
        p.CallResultHandlerResp(text, out);
    }
    {
        QDSendSMSResult out;
        p.ParseSendSMSResp(text, out);
    }
    return 0;
}
