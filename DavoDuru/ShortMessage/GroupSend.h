// Group sends: the message-service wrappers, the buffer of group rows written behind the
// send, the table of sends awaiting their result, the result text and the local balance
// estimate after a send.
#pragma once

#include "MessageRecords.h"
#include "Singleton.h"
#include "VLServiceM_i.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct tagStrArray;

namespace shell {

// ---- message-service wrappers -------------------------------------------------------------
// Over the service layer's message service: kNoMessageService without one (nothing called),
// else the service's result (0 on success); a failing result raises the service's COM error.
constexpr LONG kNoMessageService = 1;
LONG QueryShortMsgMoney(ULONG cookie);
LONG SendShortMessage(tagVLMSG_SEND_SM* packet, ULONG cookie);
LONG SendGroupShortMessage(tagVLMSG_SEND_SM* packet, ULONG cookie);

// ---- balance ------------------------------------------------------------------------------
// A window's copy of the last balance answer and the message-part limits; amounts in
// thousandths of the currency unit. In quota mode the organisation gives a monthly limit
// (llQuota) and counts what was spent (llUsed) instead of a prepaid balance.
struct tagSMSBalanceInfo {
    INT bValid = 0;
    LONGLONG llBalance = 0;
    LONGLONG llCredit = 0;
    INT bQuotaMode = 0;
    LONGLONG llQuota = 0;
    LONGLONG llUsed = 0;
    LONGLONG llPrice = 100;
    double dPriceShown = 0;
    INT nSingleSmsMaxLength = 70;
    INT nEnglishSmsMaxLength = 140;
    INT nEnAndChSmsMaxLength = 70;
    INT nLongSmsMaxLength = 67;
};

// Charges `units` messages at the record's unit price: the used amount grows in quota mode,
// otherwise the balance falls and, once it is spent, the credit. 0 when the record is not
// valid. A local estimate until the next balance answer overwrites it.
int DeductSmsBalance(tagSMSBalanceInfo* balance, int units);

// ---- group records ------------------------------------------------------------------------
struct MoreSMessageDeleter {
    void operator()(tagMoreSMessage* p) const;
};
using MoreSMessagePtr = std::unique_ptr<tagMoreSMessage, MoreSMessageDeleter>;

// The texts of a database answer; the answer is freed and emptied.
std::vector<std::wstring> TakeStrArrayTexts(tagStrArray& array);

// The user id as the group tables key their rows: 64-bit decimal text.
std::wstring GroupOwnerId();

// Writes one group row and its short message; true when the message row is there afterwards.
bool WriteGroupRow(const tagMoreSMessage& record);
// Under the group database lock.
int WriteGroupRecordNow(const tagMoreSMessage& record);
// Every stored row of the talking id gets the code, each in its own transaction.
int UpdateGroupStatusRows(int code, const std::wstring& talkingId);

// The rows of a group send that wait to be written, oldest first. The time-out worker writes
// one per turn; the exit writes the rest. A row whose write fails stays at the head for
// another turn; after kMaxAttempts it is given up and counted as a failed recipient of its
// send, so the send's result still comes.
class CSaveSendMSList : public CSingleton<CSaveSendMSList> {
public:
    static constexpr int kMaxAttempts = 3;

    void Add(MoreSMessagePtr record);
    // n > 0: at most one row; n <= 0: every row. 1 when a row was written.
    int Flush(int n);
    // Writes the oldest row now when it is this owner's row of this talking id and number.
    int FlushMatchingHead(const std::wstring& owner, const std::wstring& talkingId, const std::wstring& number);
    // Sets the status of a buffered recipient row (any position) of this talking id and
    // number; 1 when one was found. A report for a row still waiting is kept with it.
    int SetRecipientStatus(const std::wstring& owner, const std::wstring& talkingId, const std::wstring& number,
        int code);
    // Every buffered row of the talking id gets the status; 1 when any.
    int SetGroupStatus(const std::wstring& talkingId, int code);
    int CountTalkingRecords(const std::wstring& owner, const std::wstring& talkingId, int* count);
    void SaveGroupResult(const std::wstring& owner, const std::wstring& talkingId, const std::wstring& result);
    void CountSubmitted(const std::wstring& owner, const std::wstring& talkingId, int* submitted, int* failure);
    // Rows of the talking id given up after failed writes.
    int LostRows(const std::wstring& talkingId);
    // Rows of the talking id still waiting to be written.
    int BufferedRows(const std::wstring& talkingId);
    int GetCount();

    ~CSaveSendMSList();

private:
    friend class CSingleton<CSaveSendMSList>;
    CSaveSendMSList() = default;
    struct Entry {
        MoreSMessagePtr record;
        int attempts = 0;
    };
    // Under m_lock: one write attempt of the head; true when written.
    bool WriteHead(bool* gaveUp);

    std::recursive_mutex m_lock;
    std::list<Entry> m_list;
    std::map<std::wstring, int> m_lost;
};

// ---- pending sends ------------------------------------------------------------------------
struct tagGroupSendPending {
    int64_t llCreated = 0;
    std::wstring strTalkingId;
    HWND hWindow = nullptr;
    INT nRows = 0;
    CRecordDate tSendMoment;
    std::wstring strIllegalWords;
    INT bAnswered = 0;
};

std::unique_ptr<tagGroupSendPending> NewGroupSendPending(HWND window, const std::wstring& talkingId, int rows,
    const CRecordDate& sendMoment);

class CGroupSendTimeoutMap {
public:
    int Add(UINT id, std::unique_ptr<tagGroupSendPending> record);
    // A copy of the record.
    int Find(UINT id, tagGroupSendPending* record);
    int SetAnswered(const std::wstring& talkingId, int flag);
    int SetIllegalWords(const std::wstring& talkingId, const std::wstring& words);
    int Remove(UINT id);
    size_t Count();

private:
    tagGroupSendPending* FirstOf(const std::wstring& talkingId);
    std::mutex m_lock;
    std::map<UINT, std::unique_ptr<tagGroupSendPending>> m_map;
};

// "发送总数…" for a finished send; empty when it cannot be judged yet (more submitted than
// rows, or rows still missing from the database).
std::wstring MakeGroupResultText(const tagGroupSendPending& record, int failure, int submitted);
int WriteGroupResult(const tagGroupSendPending& record, int failure, int submitted);

// ---- the send -----------------------------------------------------------------------------
// One recipient row of the group window.
struct tagGroupSendRow {
    LONG lLMServerId = 0;
    LONG lOrgServerId = 0;
    LONG lMapUserId = 0;
    INT nContactType = 0;
    std::wstring strName;
    std::wstring strNumber;
};

struct tagGroupSendArgs {
    std::wstring strSessionId;
    std::wstring strTalkingId;
    LONG lBillOrgId = 0;
    std::wstring strUserName; // the signature
    std::wstring strPlaceholder;
    std::wstring strContent;
    INT nUnits = 1;
    bool bSignature = false;
    bool bTimed = false;
    CRecordDate tTimedAt;
    INT nRecipients = 0;
};

// 1 when the service was asked. At most 100 recipients; the first row is written at once,
// the others are buffered.
int GroupSendShortMessage(tagSMSBalanceInfo* balance, const std::vector<tagGroupSendRow>& rows,
    const tagGroupSendArgs& args);

} // namespace shell
