// Readers of the quick-dial web service's JSON answers, one per kind of answer. Each takes
// the answer text (narrow, UTF-8) and fills its plain result record; true when the whole
// answer was read. Values are written as they are read, so a false result may leave some
// filled: callers copy nothing from a record whose parse failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace weblink {

struct QDTaskItem {
    uint32_t taskId = 0;
    std::string taskName;
    std::string createUserName;
    std::string createTime;
    bool isPublic = false;
    uint32_t totalPhoneNum = 0;
    uint32_t totalMemberNum = 0;
};

struct QDPhoneItem {
    uint32_t phoneId = 0;
    uint32_t batchId = 0;
    std::string userName;
    std::string phoneNo;
    std::string desc;
    std::string province;
    std::string city;
    int32_t channel = -1; // -1: the answer gave none
    int32_t phoneType = 0;
    bool isPublic = false;
};

struct QDFollowItem {
    int32_t callType = -1; // -1: the answer gave none
    uint32_t duration = 0;
    uint32_t connectStatus = 0;
    uint32_t dialedStatus = 0;
    std::string dialedTime;
    std::string userName;
    std::string desc;
};

struct QDRankItem {
    uint32_t rank = 0;
    uint32_t userId = 0;
    uint32_t totalDialedNum = 0;
    uint32_t totalConnectNum = 0;
    uint32_t totalPurposeNum = 0;
    std::string purposeRate;
    std::string userName;
};

struct QDStatusItem {
    int32_t phoneStatus = 0;
    uint32_t num = 0;
};

struct QDDialedItem {
    uint32_t connectTimes = 0;
    uint32_t dialedTimes = 0;
    std::string lastDialedTime;
};

struct QDExecutionItem {
    uint32_t totalNum = 0;
    uint32_t totalFinishedNum = 0;
    uint32_t selfFinishedNum = 0;
};

struct QDPhoneIdItem {
    uint32_t phoneId = 0;
    std::string userName;
    std::string desc;
};

// An answer with a "data" array. `datacount` is the answer's own count, which need not
// match the elements received (the task list has none and counts its elements).
template <class Item>
struct QDList {
    int32_t result = 0;
    uint32_t datacount = 0;
    std::vector<Item> data;
};

struct QDPhoneIdResult {
    int32_t result = 0;
    bool hasDialedInfo = false;
    std::vector<QDPhoneIdItem> data;
};

struct QDSubmitResult {
    int32_t result = 0;
    bool confirmed = false; // "result" is 1
};

struct QDCallResultResp {
    int32_t result = 0;
};

struct QDSendSMSResult {
    int32_t responseKey = 0;
    std::string desc;
};

class VLjsonParse {
public:
    bool taskInfoParse(const std::string& text, QDList<QDTaskItem>& out);
    bool phoneInfoParse(const std::string& text, QDList<QDPhoneItem>& out);
    bool followInfoParse(const std::string& text, QDList<QDFollowItem>& out);
    bool rankInfoParse(const std::string& text, QDList<QDRankItem>& out);
    bool statusInfoParse(const std::string& text, QDList<QDStatusItem>& out);
    bool dialedInfoParse(const std::string& text, QDList<QDDialedItem>& out);
    bool taskExecutionInfoParse(const std::string& text, QDList<QDExecutionItem>& out);
    bool SubmitDialResultResponese(const std::string& text, QDSubmitResult& out);
    bool GetPhoneIdFromNum(const std::string& text, QDPhoneIdResult& out);
    bool CallResultHandlerResp(const std::string& text, QDCallResultResp& out);
    bool ParseSendSMSResp(const std::string& text, QDSendSMSResult& out);
};

} // namespace weblink
