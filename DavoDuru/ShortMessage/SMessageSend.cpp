/*
 * Takes one message from typed text to stored and handed over. Send trims and signs the text,
 * counts its parts, checks them against the caller's balance, then stores the record, gives it to
 * the controller, deducts the parts and shows the result. The atomic flag m_sending lets one send
 * run at a time, and a refusal at any step returns 0 before anything is stored.
 */
#include "SMessageSend.h"

#include "SerMsgController.h"

#include "ServiceWrappers.h"
#include "StructProc.h"

namespace shell {

namespace {

std::wstring Trim(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

size_t Utf8Length(const std::wstring& text)
{
    size_t bytes = 0;
    for (wchar_t c : text) {
        auto u = uint32_t(c);
        // Gives the UTF-8 size of one character from its code: 1 byte below 0x80, 2 below 0x800, 3
        // below 0x10000, else 4.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    }
    return bytes;
}

int CeilDiv(size_t a, int b)
{
    // Rounds up, so 71 over 70 gives 2; a divisor of 0 or less gives 0 instead of a division by
    // zero.
    return b > 0 ? int((a + size_t(b) - 1) / size_t(b)) : 0;
}

} // namespace

int CountSMessageParts(const std::wstring& text, const tagSMSBalanceInfo& limits)
{
    size_t length = text.size();
    size_t bytes = Utf8Length(text);
    // Bytes equal to characters means pure ASCII; three bytes per character picks the single
    // limit, anything else the mixed one.
    int limit = bytes <= length ? limits.nEnglishSmsMaxLength
        : bytes == 3 * length  ? limits.nSingleSmsMaxLength
                               : limits.nEnAndChSmsMaxLength;
    int parts = CeilDiv(length, limit);
    // The first count only tells whether one part is enough. With a limit of 70, 135 characters
    // give 2, then 135 over 67 gives 3.
    if (parts >= 2)
        parts = CeilDiv(length, 67);
    return parts;
}

std::wstring SignSMessageText(const std::wstring& text, const std::wstring& userName)
{
    std::wstring signature = L"[" + userName + L"]";
    // The size test must come first: for a text shorter than the signature the subtraction would
    // wrap around.
    if (text.size() >= signature.size() && text.compare(text.size() - signature.size(), signature.size(), signature) == 0)
        return text;
    return Trim(text) + signature;
}

BalanceCheck CheckSMessageBalance(const tagSMSBalanceInfo& balance, LONG identity, int parts, std::wstring& tip)
{
    if (!balance.bValid)
        return BalanceCheck::AskAgain;
    // Widened before multiplying, so the product is not computed in int.
    LONGLONG amount = LONGLONG(parts) * balance.llPrice;
    // In quota mode the quota alone decides and llBalance is not looked at.
    if (identity != 0 && balance.bQuotaMode) {
        if (balance.llUsed + amount <= balance.llQuota)
            return BalanceCheck::Pass;
        tip = L"您本月的消费额度已用完，请联系企业管理员！";
        return BalanceCheck::Refused;
    }
    if (identity != 0) {
        if (amount <= balance.llBalance)
            return BalanceCheck::Pass;
        tip = L"您的账户余额不足，请联系企业管理员！";
        return BalanceCheck::Refused;
    }
    // The user's own account may run into its credit: balance 30 and credit 20 cover 5 parts at
    // price 10, but not 6.
    if (amount <= balance.llBalance + balance.llCredit)
        return BalanceCheck::Pass;
    tip = L"您的账户余额不足，请及时充值！";
    return BalanceCheck::Refused;
}

int CSMessageSender::Send(tagSMessage record, const std::wstring& number, bool signature, LONG orgId, LONG identity,
    LONG toUserId, tagSMSBalanceInfo& balance)
{
    auto tip = [&](const std::wstring& text) {
        if (m_hooks.tip)
            m_hooks.tip(text);
    };
    if (m_hooks.online && !m_hooks.online()) {
        tip(L"客户端已掉线，请上线后再次尝试！");
        return 0;
    }
    bool idle = false;
    if (!m_sending.compare_exchange_strong(idle, true))
        return 0;
    // Clears the flag on all the returns below. It is declared after the exchange succeeded, so a
    // dropped request cannot clear the flag of the send under way.
    struct Clear {
        std::atomic<bool>& flag;
        ~Clear() { flag = false; }
    } clear {m_sending};

    record.strPhoneNumber = number;
    // Trimmed and tested before signing, since a signature would make a blank text look filled.
    record.strMessageContent = Trim(record.strMessageContent);
    if (record.strMessageContent.empty()) {
        tip(L"不能发送空数据！");
        return 0;
    }
    if (record.strPhoneNumber.empty()) {
        tip(L"接收电话号码不能为空！");
        return 0;
    }
    if (signature)
        record.strMessageContent =
            SignSMessageText(record.strMessageContent, m_hooks.userName ? m_hooks.userName() : std::wstring());
    // Counted after signing because the signature's characters are charged too.
    int parts = CountSMessageParts(record.strMessageContent, balance);
    std::wstring refusal;
    switch (CheckSMessageBalance(balance, identity, parts, refusal)) {
    case BalanceCheck::AskAgain:
        if (m_hooks.askBalance)
            m_hooks.askBalance();
        return 0;
    case BalanceCheck::Refused:
        tip(refusal);
        return 0;
    case BalanceCheck::Pass:
        break;
    }
    record.lOrgServerId = orgId;
    record.lBillOrgId = identity;
    record.lToUserId = toUserId;
    tagComSMessage com {};
    CStructProc::SMessageToCom(&record, &com);
    DataBase_SM_AddRecord(&com);
    vldb::FreeComSMessage(&com);
    CSerMsgController::GetInstance()->SendSMessage(record, orgId);
    DeductSmsBalance(&balance, parts);
    if (m_hooks.showSent)
        m_hooks.showSent(record);
    return 1;
}

} // namespace shell
