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

namespace {

template <class Result>
bool Read(bool (VLjsonParse::*parse)(const std::string&, Result&), const std::string& text, Result& out)
{
    VLjsonParse parser;
    return (parser.*parse)(text, out);
}

template <class Result>
void Read(bool (VLjsonParse::*parse)(const std::string&, Result&), const std::string& text)
{
    Result out;
    Read(parse, text, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    QDList<QDTaskItem> tasks;
    if (Read(&VLjsonParse::taskInfoParse, text, tasks) && tasks.datacount != tasks.data.size())
        abort(); // the task list counts its own elements
    QDSubmitResult submit;
    if (Read(&VLjsonParse::SubmitDialResultResponese, text, submit) && submit.confirmed != (submit.result == 1))
        abort();

    Read(&VLjsonParse::phoneInfoParse, text);
    Read(&VLjsonParse::followInfoParse, text);
    Read(&VLjsonParse::rankInfoParse, text);
    Read(&VLjsonParse::statusInfoParse, text);
    Read(&VLjsonParse::dialedInfoParse, text);
    Read(&VLjsonParse::taskExecutionInfoParse, text);
    Read(&VLjsonParse::GetPhoneIdFromNum, text);
    Read(&VLjsonParse::CallResultHandlerResp, text);
    Read(&VLjsonParse::ParseSendSMSResp, text);
    return 0;
}
