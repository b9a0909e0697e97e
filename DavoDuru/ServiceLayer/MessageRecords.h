// The main program's own records of short messages, group messages, assistant items, memo
// requests and contacts: the shapes the message, contact and memo windows keep, filled from
// and turned back into the services' records by CStructProc. Texts are owned strings.
#pragma once

#include "CallRequest.h"
#include "PhoneText.h"
#include "com/atl.h"
#include "VLContactAppCom_i.h"

#include <memory>
#include <string>
#include <vector>

namespace shell {

// A date of a record: none at all, a date and time, or a text that did not read as one.
class CRecordDate {
public:
    enum Status { Null, Valid, Invalid };

    CRecordDate() = default;
    CRecordDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    // "YYYY-MM-DD hh:mm:ss" (also with '/' or '.' between the date's parts, with the seconds
    // or the whole time left out); an empty text gives no date, any other unreadable text an
    // invalid one.
    static CRecordDate Parse(const std::wstring& text);
    // "%Y-%m-%d %H:%M:%S"; empty for a date that is not valid.
    std::wstring Format() const;

    Status GetStatus() const { return m_status; }
    bool operator==(const CRecordDate& other) const = default;

private:
    Status m_status = Null;
    int m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_minute = 0, m_second = 0;
};

// One short message, field for field the database's tagComSMessage.
struct tagSMessage {
    std::wstring strOAInternalID;
    LONG lOrgServerId = 0;
    LONG lBillOrgId = 0;
    LONG lLMServerId = 0;
    std::wstring strPhoneNumber;
    std::wstring strMessageId;
    INT nMessageType = 0;
    LONG bIOFlag = 0;
    LONG bIsReadFlag = 0;
    LONG bIsSendFlag = 0;
    INT nStatusFlag = 0;
    std::wstring strMessageContent;
    CRecordDate tLocal;
    CRecordDate tServer;
    std::wstring strSetTimer; // fixed send time; empty to send at once
    LONG lToUserId = 0;
};

// A short message's delivery status (nStatusFlag), as the service layer hands the service's
// codes on: 0 none or success, any other the failure of the last report. The conversation
// views read 1 as a balance too low; the send-failure texts know 2 for it.
enum emSMessageStatus : INT {
    eSMStatus_Ok = 0,
    eSMStatus_ShownNoBalance = 1,
    eSMStatus_NoBalance = 2,
    eSMStatus_OverLimit = 3,
    eSMStatus_ChargeFailed = 4,
    eSMStatus_NoChargePolicy = 5,
    eSMStatus_IllegalWords = 8,
    eSMStatus_InternalError = 10,
    eSMStatus_ReportFailed = 11,
    eSMStatus_ReportRefused = 12,
    eSMStatus_ConsecutiveNumbers = 13,
    eSMStatus_NumberUserMismatch = 14,
    eSMStatus_Timeout = 272,
};

// One recipient of a group send, field for field tagComMoreSMessage; the message part is
// the record's own when DeleteMoreSMessage releases it.
struct tagMoreSMessage {
    INT nCount = 0;
    std::wstring strOAInternalID;
    std::wstring strSessionID;
    std::wstring strMessageId;
    std::wstring strTalkingID;
    std::wstring strName;
    std::wstring strPhoneNumber;
    std::wstring strResult;
    tagSMessage* pSMessage = nullptr;
};

// A short message received from the service, as the message windows show it.
struct tagReceivedSMessage {
    LONGLONG llMKeyId = 0;
    std::wstring strSendUser;
    std::wstring strContent;
    std::wstring strSendTime;
    LONG lOrgId = 0;
    LONG lBillOrgId = 0;
};

// An item of the message assistant.
struct tagMAItemInfo {
    std::wstring strContent;
    std::wstring strMessageId;
    std::wstring strPhoneNumber;
    std::wstring strDateTime;
    LONG lBillOrgId = 0;
    LONG lOrgId = 0;
    LONG lLMServerId = 0;
    INT nMessageType = 0;
    // 0 a short message, 1 a hidden call, 3 a group-message report.
    INT nItemKind = 0;
    // Of a short message: 1 received, 2 a failed send.
    INT nSubKind = 0;
    // The name the assistant shows.
    std::wstring strName;
    // The entry's own title and text (63 characters at most).
    std::wstring strTitle;
    std::wstring strText;
    // Of a short message: 0 and 1 pick the entry's picture frames 1 and 2.
    INT nStatus = 0;
    // Of a call: 0 outgoing, 1 incoming, 2 talking, 3 a multi-party call the user started;
    // two values of the call window's, its members as a call request holds them, its time.
    INT nCallType = 0;
    LONG lCallValue1 = 0;
    LONG lCallValue2 = 0;
    INT nMemberCount = 0;
    tagCallMember Members[kCallRequestMaxMembers] {};
    std::wstring strCallTime;
    LONG lCallValue3 = 0;
    // Of a group-message report (its sub-type in nSubKind): four texts, its time and a value.
    std::wstring strReportA;
    std::wstring strReportB;
    std::wstring strReportTime;
    LONG lReportValue = 0;
    std::wstring strReportC;
    std::wstring strReportD;
};

// One party of a memo window.
struct tagMemoMember {
    LONG lOrgId;
    LONG lDepartmentId;
    LONG lLMId;
    INT nLMType;
    WCHAR TName[64];
    INT nHeadImage;
    INT nSex;
    WCHAR TOrgName[64];
    WCHAR TDepartment[64];
    tagDialPhone Phone;
};

// What the memo-window opener needs; it keys its windows by the session id.
struct tagMemoRequestInfo {
    INT nKind = 0;
    LONG lPayOrgId = 0;
    INT nMemberCount = 0;
    std::unique_ptr<tagMemoMember> pMembers;
    LONGLONG llSessionId = 0;
};

// A contact as the contacts window and its edit windows keep it. A new record holds the
// values Clear gives, except its three dates, which hold day 0 (1899-12-30). Clear and
// BuildDisplayNumbers belong to the contacts window's library (LinkManWnd/LinkManInfo.h).
struct tagLinkManInfo {
    std::wstring strOwnerUserId;
    LONG lOrgServerId = -1;
    LONG lDepartmentId = 0;
    LONG lLMServerId = 0;
    std::wstring strName;
    std::wstring strPhoneticName;
    INT nSex = 0;
    CRecordDate tBirthday {1899, 12, 30};
    INT nBirthdayType = 0;
    std::wstring strHomeAddress;
    std::wstring strHomeZipcode;
    std::wstring strCompanyName;
    // The trade's category code and the trade's own code (which Clear keeps).
    LONG nTradeCode = 0;
    LONG nTradeSubCode = 0;
    std::wstring strCompanyAddress;
    std::wstring strCompanyZipcode;
    std::wstring strDepartmentName;
    std::wstring strJobTitle;
    std::wstring strRemark;
    LONG nFlag = 1;
    std::wstring strWebSite;
    // Clear keeps the trade names, the two spare texts, the contact type and the display texts.
    std::wstring strTradeName;
    std::wstring strTradeSubName;
    std::wstring strSpare1;
    std::wstring strSpare2;
    LONG nSpare1 = 0;
    LONG nSpare2 = 0;
    INT nContactType = 0;
    // One number per kind and two addresses, as BuildDisplayNumbers shows them.
    std::wstring strMobileShow;
    std::wstring strHomeShow;
    std::wstring strWorkShow;
    std::wstring strOtherShow;
    std::wstring strFaxShow;
    std::wstring strExclusiveShow;
    std::wstring strEmailShow1;
    std::wstring strEmailShow2;
    std::wstring strSpareText;
    CRecordDate tSpareDate {1899, 12, 30};
    std::vector<tagPhoneInfoNode> Phones;
    std::vector<tagIMInfoNode> IMs;
    std::vector<tagEmailInfoNode> Emails;
    LONG nSpare3 = 0;
    LONG nSpare4 = 0;
    LONG nSpare5 = 1;
    CRecordDate tStamp {1899, 12, 30};
    LONG nSpare6 = 0;
    LONG nSpare7 = 0;
    LONG nSpare8 = 0;
    LONG lMapUserId = 0;
    // The number a conversation window is open on.
    std::wstring strCurrentPhone;
    CComPtr<IContact> pContact;

    // Every field back to its default (the kept ones above stay), the lists emptied, the
    // contact let go; the birthday becomes 1980-01-01 and the stamp the current local time.
    void Clear();
    // Fills the display texts from the lists: the first number of each kind, the mobile
    // matching `preferred` when one is given, the first address of kinds 0 and 1.
    static void BuildDisplayNumbers(tagLinkManInfo* record, const wchar_t* preferred);
};

} // namespace shell
