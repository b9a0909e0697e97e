// The readers of the quick-dial answers: any bytes must give a clean true or false, never a
// crash, a hang or a read out of bounds. The last byte of an input picks the reader (each
// answer goes to one reader in the client, too); the bytes before it are the answer text.
#include "VLjsonParse.h"

#include "VLLogClient.h"
#include "common/asan_options.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// The log client is not linked: the readers' lines carry only their own names and numbers,
// never the answer's text, and formatting the two lines of a refused answer cost more than
// reading it.
int VLWriteLog(const wchar_t*, ...)
{
    return 1;
}

namespace {

using namespace weblink;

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

enum Reader : uint8_t {
    kTasks,
    kSubmit,
    kPhones,
    kFollow,
    kRank,
    kStatus,
    kDialed,
    kExecution,
    kPhoneId,
    kCallResult,
    kSendSms,
    kReaderCount
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const auto reader = Reader(fdp.ConsumeIntegralInRange<uint8_t>(0, kReaderCount - 1));
    const std::string text = fdp.ConsumeRemainingBytesAsString();

    switch (reader) {
    case kTasks: {
        QDList<QDTaskItem> tasks;
        if (Read(&VLjsonParse::taskInfoParse, text, tasks) && tasks.datacount != tasks.data.size())
            abort(); // the task list counts its own elements
        break;
    }
    case kSubmit: {
        QDSubmitResult submit;
        if (Read(&VLjsonParse::SubmitDialResultResponese, text, submit) && submit.confirmed != (submit.result == 1))
            abort();
        break;
    }
    case kPhones: Read(&VLjsonParse::phoneInfoParse, text); break;
    case kFollow: Read(&VLjsonParse::followInfoParse, text); break;
    case kRank: Read(&VLjsonParse::rankInfoParse, text); break;
    case kStatus: Read(&VLjsonParse::statusInfoParse, text); break;
    case kDialed: Read(&VLjsonParse::dialedInfoParse, text); break;
    case kExecution: Read(&VLjsonParse::taskExecutionInfoParse, text); break;
    case kPhoneId: Read(&VLjsonParse::GetPhoneIdFromNum, text); break;
    case kCallResult: Read(&VLjsonParse::CallResultHandlerResp, text); break;
    case kSendSms: Read(&VLjsonParse::ParseSendSMSResp, text); break;
    case kReaderCount: break;
    }
    return 0;
}
