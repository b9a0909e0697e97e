// The main program's message, contact and memo records to and from the services' records,
// and their releases (the leak checker watches every copy made here).
#include "layer_fakes.h"
#include "service_stubs.h"
#include "StructProc.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace shell;

using namespace svctest;

namespace {


// A null pointer becomes the visible text "(null)", because building a std::wstring from null is
// undefined. It also keeps a null text apart from an empty one, which some of the checks below
// depend on.
std::wstring Text(const wchar_t* p)
{
    return p ? p : L"(null)";
}

// The values are picked so that a mix-up shows: the two dates lie two seconds apart, and the
// negative lBillOrgId reveals a widening that loses the sign. lToUserId is set too, although the
// way back from the service record does not carry it.
tagSMessage SampleMessage()
{
    tagSMessage m;
    m.strOAInternalID = L"7001";
    m.lOrgServerId = 12;
    m.lBillOrgId = -3;
    m.lLMServerId = 31;
    m.strPhoneNumber = L"13800138000";
    m.strMessageId = L"m-1";
    m.nMessageType = 2;
    m.bIOFlag = 1;
    m.bIsReadFlag = 1;
    m.bIsSendFlag = 1;
    m.nStatusFlag = 4;
    m.strMessageContent = L"周五下午三点开会";
    m.tLocal = CRecordDate(2015, 9, 30, 10, 0, 5);
    m.tServer = CRecordDate(2015, 9, 30, 10, 0, 7);
    m.strSetTimer = L"2015-10-01 08:00:00";
    m.lToUserId = 88;
    return m;
}

// Leaves out lToUserId, which the conversion back does not fill; a test that cares about it has to
// check it itself. EXPECT rather than ASSERT lets one run report each field that differs.
void ExpectSameMessage(const tagSMessage& a, const tagSMessage& b)
{
    EXPECT_EQ(a.strOAInternalID, b.strOAInternalID);
    EXPECT_EQ(a.lOrgServerId, b.lOrgServerId);
    EXPECT_EQ(a.lBillOrgId, b.lBillOrgId);
    EXPECT_EQ(a.lLMServerId, b.lLMServerId);
    EXPECT_EQ(a.strPhoneNumber, b.strPhoneNumber);
    EXPECT_EQ(a.strMessageId, b.strMessageId);
    EXPECT_EQ(a.nMessageType, b.nMessageType);
    EXPECT_EQ(a.bIOFlag, b.bIOFlag);
    EXPECT_EQ(a.bIsReadFlag, b.bIsReadFlag);
    EXPECT_EQ(a.bIsSendFlag, b.bIsSendFlag);
    EXPECT_EQ(a.nStatusFlag, b.nStatusFlag);
    EXPECT_EQ(a.strMessageContent, b.strMessageContent);
    EXPECT_EQ(a.tLocal, b.tLocal);
    EXPECT_EQ(a.tServer, b.tServer);
    EXPECT_EQ(a.strSetTimer, b.strSetTimer);
}

} // namespace

TEST(RecordDateTest, TextsReadAndWritten)
{
    struct Case {
        std::wstring text;
        CRecordDate::Status status;
        std::wstring written;
    };
    // Dash, slash and dot are accepted as date separators, but not mixed. Month, day and hour may
    // have one digit and the seconds or the whole time may be missing, so "2015/9/3 8:05" is
    // written back padded as "2015-09-03 08:05:00". 2016 is a leap year and 2015 is not, which
    // decides the two cases of 29 February. Hour 24 and trailing text make the whole text invalid.
    const Case cases[] = {
        {L"2015-09-30 10:00:05", CRecordDate::Valid, L"2015-09-30 10:00:05"},
        {L"2015/9/3 8:05", CRecordDate::Valid, L"2015-09-03 08:05:00"},
        {L"2016.02.29", CRecordDate::Valid, L"2016-02-29 00:00:00"},
        {L"", CRecordDate::Null, L""},
        {L"2015-02-29", CRecordDate::Invalid, L""},
        {L"2015-09-30 24:00:00", CRecordDate::Invalid, L""},
        {L"2015-09/30", CRecordDate::Invalid, L""},
        {L"2015-09-30 10:00:05 extra", CRecordDate::Invalid, L""},
        {L"昨天", CRecordDate::Invalid, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Null and Invalid dates are both written as an empty text, so the status is what tells
        // "no date given" from "date not readable".
        CRecordDate date = CRecordDate::Parse(c.text);
        EXPECT_EQ(date.GetStatus(), c.status);
        EXPECT_EQ(date.Format(), c.written);
    }
}

TEST(RecordConversionTest, AMessageThereAndBackKeepsEverythingButTheRecipientUser)
{
    tagSMessage source = SampleMessage();
    tagComSMessage com {};
    CStructProc::SMessageToCom(&source, &com);
    EXPECT_EQ(Text(com.pLocal), L"2015-09-30 10:00:05");
    EXPECT_EQ(com.lToUserId, 88);
    tagSMessage back;
    // Differs from the 88 in the source, so a 5 after the conversion proves that the field was
    // left alone rather than copied.
    back.lToUserId = 5;
    CStructProc::ComToSMessage(&com, &back);
    ExpectSameMessage(back, source);
    EXPECT_EQ(back.lToUserId, 5); // not carried back
    // Releases what the record points to, not the record itself, which is on the stack here. The
    // heap record further down therefore needs its own delete after the same call.
    vldb::FreeComSMessage(&com);

    // No local date: an empty text (not a null one); an unreadable server text: an invalid date.
    source.tLocal = {};
    auto* owned = new tagComSMessage {};
    CStructProc::SMessageToCom(&source, owned);
    EXPECT_EQ(Text(owned->pLocal), L"");
    std::wstring unreadable = L"not a date";
    // The record's own server text is set aside while pServer points into a local string. It must
    // be back in place before the release; otherwise the release would be handed memory owned by
    // the std::wstring, and the real text would leak.
    LPWSTR kept = owned->pServer;
    owned->pServer = unreadable.data();
    CStructProc::ComToSMessage(owned, &back);
    EXPECT_EQ(back.tLocal.GetStatus(), CRecordDate::Null);
    EXPECT_EQ(back.tServer.GetStatus(), CRecordDate::Invalid);
    owned->pServer = kept;
    vldb::FreeComSMessage(owned);
    delete owned;

    // A null source touches nothing.
    CStructProc::ComToSMessage(nullptr, &back);
    // The record was released above and is not read again; what is checked is that the call
    // returns with a null source and that `back` still holds the id from the earlier conversion.
    CStructProc::SMessageToCom(nullptr, &com);
    EXPECT_EQ(back.strMessageId, L"m-1");
}

TEST(RecordConversionTest, GroupMessagesCarryTheirMessagePartOnlyWhenBothSidesHaveOne)
{
    // The group and its message part are separate heap objects, because the two delete functions
    // at the end of the test take them over one after the other.
    auto* group = new tagMoreSMessage;
    group->nCount = 3;
    group->strOAInternalID = L"7001";
    group->strSessionID = L"s-1";
    group->strMessageId = L"m-2";
    group->strTalkingID = L"t-1";
    group->strName = L"王芳";
    group->strPhoneNumber = L"13900139000";
    group->strResult = L"ok";
    group->pSMessage = new tagSMessage(SampleMessage());

    tagComMoreSMessage com {};
    CStructProc::MoreSMessageToCom(group, &com);
    // The conversion allocated the message part on the service side, since the record started out
    // zeroed. The test has to stop here if it is null, as the next line reads through it.
    ASSERT_NE(com.pSMessageNode, nullptr);
    EXPECT_EQ(Text(com.pSMessageNode->pMessageContent), L"周五下午三点开会");

    tagMoreSMessage withPart, withoutPart;
    tagSMessage part;
    // The part is a local object that the record merely points to. Copying must fill it in place,
    // and clearing the record must not delete it.
    withPart.pSMessage = &part;
    CStructProc::CopyMoreSMessage(&com, &withPart);
    // The target has no part, so the service's part is skipped and none is allocated for it; the
    // group's own fields are still copied, as the loop below checks for both targets.
    CStructProc::CopyMoreSMessage(&com, &withoutPart);
    for (tagMoreSMessage* m : {&withPart, &withoutPart}) {
        EXPECT_EQ(m->nCount, 3);
        EXPECT_EQ(m->strTalkingID, L"t-1");
        EXPECT_EQ(m->strName, L"王芳");
        EXPECT_EQ(m->strResult, L"ok");
    }
    ExpectSameMessage(part, *group->pSMessage);
    EXPECT_EQ(withoutPart.pSMessage, nullptr);

    vldb::FreeComMoreSMessage(&com);
    // The release also resets the pointer, so the record does not keep the address of a freed
    // part.
    EXPECT_EQ(com.pSMessageNode, nullptr);
    CStructProc::ClearMoreSMessage(&withPart);
    EXPECT_TRUE(withPart.strTalkingID.empty());
    EXPECT_EQ(withPart.pSMessage, &part); // the part stays

    // Only the group record goes; then the record with its part.
    tagSMessage* kept = group->pSMessage;
    // Deletes the group but not its part, which is why the part's address was saved first. The
    // second record then adopts the part, and DeleteMoreSMessage frees both; mixing up the two
    // functions would give a leak or a double deletion.
    CStructProc::DeleteMoreSMessageOnly(group);
    auto* whole = new tagMoreSMessage;
    whole->pSMessage = kept;
    CStructProc::DeleteMoreSMessage(whole);
}

TEST(RecordConversionTest, SendRequestsTakeTheFixedTimeOnlyWhenThereIsOne)
{
    struct Case {
        std::wstring fixedTime;
        BYTE enabled;
        std::wstring sentTime;
    };
    // With a fixed time the request gets the flag 1 and that text. Without one both fields stay as
    // the caller set them, which is why the second case expects the preset 7 and "caller's" back.
    const Case cases[] = {{L"2015-10-01 08:00:00", 1, L"2015-10-01 08:00:00"}, {L"", 7, L"caller's"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedTime);
        tagSMessage m = SampleMessage();
        m.strSetTimer = c.fixedTime;
        // The request holds a bare pointer into this string, so the string has to live as long as
        // the request is read.
        std::wstring callers = L"caller's";
        tagVLMSG_SEND_SM send {};
        // A value that is neither 0 nor 1, so a flag left untouched cannot be mistaken for one
        // that was switched on or off.
        send.bEnableFixTime = 7;
        send.pstrFixedTime = callers.data();
        CStructProc::SMessageToSendSM(&m, &send);
        EXPECT_EQ(send.llBillOrgId, -3); // sign-extended
        EXPECT_EQ(send.lToUserId, 88);
        EXPECT_EQ(Text(send.pstrMsId), L"m-1");
        EXPECT_EQ(Text(send.pstrReceiveMoblieNo), L"13800138000");
        EXPECT_EQ(send.bEnableFixTime, c.enabled);
        EXPECT_EQ(Text(send.pstrFixedTime), c.sentTime);

        // A group send is known by its talking id; the recipient user is not set.
        tagMoreSMessage group;
        group.strTalkingID = L"t-9";
        group.strPhoneNumber = L"13900139000";
        // Content comes from the message part while id and phone number come from the group, so
        // the part's own "m-1" and 13800138000 must not turn up in the request.
        group.pSMessage = &m;
        tagVLMSG_SEND_SM groupSend {};
        CStructProc::MoreSMessageToSendSM(&group, &groupSend);
        EXPECT_EQ(Text(groupSend.pstrMsId), L"t-9");
        EXPECT_EQ(Text(groupSend.pstrReceiveMoblieNo), L"13900139000");
        EXPECT_EQ(Text(groupSend.pstrMsgContent), L"周五下午三点开会");
        EXPECT_EQ(groupSend.lToUserId, 0);
    }
    tagMoreSMessage noPart;
    tagVLMSG_SEND_SM untouched {};
    // The record is otherwise zeroed, and a zero written over a zero would go unnoticed; the 4
    // shows that a group without a part leaves the request as it was.
    untouched.llOrgId = 4;
    CStructProc::MoreSMessageToSendSM(&noPart, &untouched);
    EXPECT_EQ(untouched.llOrgId, 4);
    EXPECT_EQ(untouched.pstrMsId, nullptr);
}

namespace {

// Contact content as the contact service hands it out: everything from the task allocator.
void FillContent(_structVLLM_CONTACTINFO* info)
{
    // FreeVLLMContactInfo later hands these texts back to the task allocator, so a literal or a
    // string's buffer must not be stored directly.
    auto dup = [](const wchar_t* s) { return vl::com::TaskStrDup(s); };
    info->pName = dup(L"李娜");
    info->bSex = 2;
    info->pJobTitle = dup(L"经理");
    info->bBirthdayType = 1;
    info->pBirthday = dup(L"1980-05-06");
    info->pCompanyName = dup(L"示例科技");
    info->pComZipcode = dup(L"518000");
    info->pRemark = dup(L"老客户");
    // A sub-trade code whose parent the service double below works out as 1203 / 100 = 12. The
    // tests use the two numbers to see which code landed in which field.
    info->nTradeCode = 1203;
    // The array header and its items are two separate allocations, each of which has to be
    // released; the same holds for the IM and e-mail lists below.
    info->pPhoneArray = static_cast<_structVLLM_PHONEINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_PHONEINFO_ARRAY)));
    info->pPhoneArray->nPhoneCount = 2;
    info->pPhoneArray->pPhone = static_cast<_structVLLM_PHONEINFO*>(CoTaskMemAlloc(2 * sizeof(_structVLLM_PHONEINFO)));
    // Memory from CoTaskMemAlloc is not initialised, so the braces assign each member, with null
    // for the parts this number lacks. The order is type, country code, area code, number,
    // extension.
    info->pPhoneArray->pPhone[0] = {0, dup(L"86"), nullptr, dup(L"13800138000"), nullptr};
    info->pPhoneArray->pPhone[1] = {1, dup(L"86"), dup(L"755"), dup(L"26000000"), dup(L"801")};
    info->pImArray = static_cast<_structVLLM_IMINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_IMINFO_ARRAY)));
    info->pImArray->nIMCount = 1;
    info->pImArray->pIM = static_cast<_structVLLM_IMINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_IMINFO)));
    info->pImArray->pIM[0] = {3, dup(L"lina@im")};
    info->pEmailArray = static_cast<_structVLLM_EMAILINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_EMAILINFO_ARRAY)));
    info->pEmailArray->nEmailCount = 1;
    info->pEmailArray->pEmail = static_cast<_structVLLM_EMAILINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_EMAILINFO)));
    info->pEmailArray->pEmail[0] = {1, dup(L"lina@example.com")};
}

// Stands in for the contact service's trade lookups: the parent code comes from integer division,
// and codes other than 12 and 1203 get the name "?", so a lookup with a wrong code shows up in the
// name fields.
class Trades : public StubContactService {
public:
    HRESULT GetTradePCodeBySubCode(LONG sub, LONG* parent) override
    {
        *parent = sub / 100;
        return S_OK;
    }
    // The name is a new BSTR that passes to the caller, who has to free it.
    HRESULT TradeCodeToName(LONG code, BSTR* name) override
    {
        *name = SysAllocString(code == 12 ? L"软件" : code == 1203 ? L"通信软件" : L"?");
        return S_OK;
    }
};

} // namespace

// The contents put the contact's trade code in the trade field; a contact object puts its
// parent trade there and the contact's own code in the sub-trade field.
TEST(RecordConversionTest, ContactsFromContentAndFromTheirObject)
{
    _structVLLM_CONTACTINFO content {};
    FillContent(&content);
    tagLinkManInfo fromContent;
    // Content carries a single trade code, which goes to nTradeCode; the 77 shows that the
    // sub-trade field is left as it was.
    fromContent.nTradeSubCode = 77;
    // With one phone already in the list, the two from the content bring it to three, and the
    // number with extension 801 ends up at index 2.
    fromContent.Phones.resize(1); // lists are appended to
    CStructProc::ContactInfoToRecord(&content, &fromContent);
    EXPECT_EQ(fromContent.strName, L"李娜");
    EXPECT_EQ(fromContent.nTradeCode, 1203);
    EXPECT_EQ(fromContent.nTradeSubCode, 77);
    EXPECT_EQ(fromContent.tBirthday, CRecordDate(1980, 5, 6));
    EXPECT_EQ(fromContent.strCompanyZipcode, L"518000");
    EXPECT_EQ(fromContent.strRemark, L"老客户");
    ASSERT_EQ(fromContent.Phones.size(), 3u);
    EXPECT_EQ(fromContent.Phones[2].strExtention, L"801");
    EXPECT_EQ(fromContent.Phones[2].nPhoneType, 1);
    ASSERT_EQ(fromContent.IMs.size(), 1u);
    EXPECT_EQ(fromContent.IMs[0].strAccount, L"lina@im");
    ASSERT_EQ(fromContent.Emails.size(), 1u);
    EXPECT_EQ(fromContent.Emails[0].strEmail, L"lina@example.com");
    FreeVLLMContactInfo(&content);

    RecordingLog log;
    ShellHooks h;
    h.log = &log;
    HooksGuard guard(h);
    CVLServiceLayer layer;
    Trades* trades = Make<Trades>();
    layer.m_pContact = trades;
    // The conversion takes no service argument and finds the trade lookups through this shared
    // instance, so it has to be set before ContactToRecord runs and cleared before the layer goes
    // out of scope.
    CVLServiceLayer::SetInstance(&layer);
    FakeContact* contact = Make<FakeContact>();
    contact->org = 12;
    contact->group = 4;
    contact->id = 31;
    contact->mapUser = 9;
    contact->name = L"李娜";
    contact->sex = 2;
    contact->type = emContactType(2);
    contact->fillContent = FillContent;
    FakeContact* earlier = Make<FakeContact>();

    tagLinkManInfo fromObject;
    // The record now shares ownership of this object. Converting another contact into the same
    // record must give that reference up, which leaves just the test's own to release below.
    fromObject.pContact = earlier;
    CStructProc::ContactToRecord(contact, &fromObject);
    EXPECT_EQ(fromObject.lOrgServerId, 12);
    EXPECT_EQ(fromObject.lDepartmentId, 4);
    EXPECT_EQ(fromObject.lLMServerId, 31);
    EXPECT_EQ(fromObject.lMapUserId, 9);
    EXPECT_EQ(fromObject.nContactType, 2);
    EXPECT_EQ(fromObject.nTradeCode, 12);
    EXPECT_EQ(fromObject.nTradeSubCode, 1203);
    EXPECT_EQ(fromObject.strTradeName, L"软件");
    EXPECT_EQ(fromObject.strTradeSubName, L"通信软件");
    EXPECT_EQ(fromObject.Phones.size(), 2u);
    EXPECT_EQ(fromObject.Emails.size(), 1u);
    EXPECT_TRUE(fromObject.IMs.empty()); // not taken from an object
    EXPECT_TRUE(fromObject.strRemark.empty());
    EXPECT_TRUE(fromObject.strCompanyZipcode.empty());
    EXPECT_EQ(fromObject.pContact.p, contact);
    EXPECT_EQ(earlier->Release(), 0u); // the record let the earlier object go

    // A content the object cannot give raises the contact's error and leaves the properties.
    contact->fillContent = nullptr;
    tagLinkManInfo partly;
    EXPECT_THROW(CStructProc::ContactToRecord(contact, &partly), _com_error);
    // The properties are copied before the content is asked for, so the id is already in place
    // when the error is thrown. A caller that catches the error holds a partly filled record.
    EXPECT_EQ(partly.lLMServerId, 31);

    // The shared pointer is cleared first, while the layer still exists. Then the records drop
    // their references, so that the contact's last Release returning 0 proves that no conversion
    // kept an extra one.
    CVLServiceLayer::SetInstance(nullptr);
    layer.m_pContact.Release();
    fromObject.pContact.Release();
    partly.pContact.Release();
    EXPECT_EQ(contact->Release(), 0u);
    trades->Release();
}

TEST(RecordConversionTest, ReceivedMessagesMemosAndAssistantItems)
{
    std::wstring user = L"13800138000", content = L"到了", time = L"2015-09-30 10:00:00";
    // The key needs more than 32 bits, so a narrowing of it would show. The organisation id is
    // 2^32 + 5 and is narrowed on purpose, which leaves 5.
    tagVLMSG_SHORT_MSG received {0x123456789LL, 0x100000005LL, -2, user.data(), time.data(), content.data()};
    tagReceivedSMessage record;
    CStructProc::SMStateToRecord(&received, &record);
    EXPECT_EQ(record.llMKeyId, 0x123456789LL);
    EXPECT_EQ(record.lOrgId, 5); // low 32 bits
    EXPECT_EQ(record.lBillOrgId, -2);
    EXPECT_EQ(record.strSendUser, user);
    EXPECT_EQ(record.strContent, content);
    EXPECT_EQ(record.strSendTime, time);

    tagVLMSG_INTER_MEMO_REQUEST memo {};
    memo.eType = 2;
    memo.lPayOrgId = 12;
    memo.llSessionId = 0x7000000001LL;
    memo.lLMId = 31;
    memo.nLMSex = 1;
    // A name that fills its buffer without a terminator, a number longer than the target.
    std::fill(std::begin(memo.TLMName), std::end(memo.TLMName), L'名');
    // 80 digits do not fit the target, which keeps 63 characters and a terminator. The name above
    // must be cut by the buffer's length, since there is no terminator to stop at.
    std::wstring longNumber(80, L'9'), area = L"755";
    // The type 5 is not carried over: the member's nType is expected to be 0. The null country
    // code becomes an empty text in the fixed buffer.
    memo.PhoneItem = {5, nullptr, area.data(), longNumber.data(), nullptr};
    tagMemoRequestInfo info;
    CStructProc::MemoRequestToMemoInfo(&memo, &info);
    EXPECT_EQ(info.nKind, 2);
    EXPECT_EQ(info.llSessionId, 0x7000000001LL);
    ASSERT_EQ(info.nMemberCount, 1);
    const tagMemoMember& member = *info.pMembers;
    EXPECT_EQ(member.lLMId, 31);
    EXPECT_EQ(member.nSex, 1);
    EXPECT_EQ(wcslen(member.TName), 63u);
    EXPECT_EQ(wcslen(member.Phone.TPhoneNumber), 63u);
    EXPECT_EQ(std::wstring(member.Phone.TAreaCode), L"755");
    EXPECT_EQ(member.Phone.TCountryCode[0], L'\0');
    EXPECT_EQ(member.Phone.nType, 0);

    // Supplies the user id that the conversion writes as text, so 7001 must come out as "7001" in
    // strOAInternalID.
    class Utility : public StubAuthUtility {
    public:
        HRESULT GetUserId(LONGLONG* id) override
        {
            *id = 7001;
            return S_OK;
        }
    };
    CVLServiceLayer layer;
    Utility* utility = Make<Utility>();
    layer.m_pUtility = utility;
    CVLServiceLayer::SetInstance(&layer);
    tagMAItemInfo item;
    item.strContent = L"回电";
    item.strMessageId = L"m-7";
    item.strPhoneNumber = L"13900139000";
    item.strDateTime = L"2015-09-30 11:30:00";
    item.lBillOrgId = 3;
    item.lOrgId = 12;
    item.lLMServerId = 31;
    item.nMessageType = 1;
    tagSMessage opened;
    // Preset to 1 so that the 0 expected below shows the conversion writes the flag instead of
    // leaving it.
    opened.bIOFlag = 1;
    CStructProc::MsgRecordToSMessage(&item, &opened);
    EXPECT_EQ(opened.bIOFlag, 0);
    EXPECT_EQ(opened.bIsReadFlag, 1);
    EXPECT_EQ(opened.strOAInternalID, L"7001");
    EXPECT_EQ(opened.strMessageContent, L"回电");
    EXPECT_EQ(opened.lBillOrgId, 3);
    EXPECT_EQ(opened.nMessageType, 1);
    EXPECT_EQ(opened.tLocal, CRecordDate(2015, 9, 30, 11, 30, 0));
    // The item has a single time text, and it fills both the local and the server date.
    EXPECT_EQ(opened.tServer, opened.tLocal);
    CVLServiceLayer::SetInstance(nullptr);
    layer.m_pUtility.Release();
    utility->Release();

    std::wstring a = L"a", b = L"b";
    LPWSTR texts[] = {a.data(), b.data()};
    // The array borrows both strings' buffers, so there is nothing to release afterwards. Its
    // texts go behind what the list already holds.
    tagStrArray array {2, texts};
    std::vector<std::wstring> list {L"first"};
    CStructProc::AppendStrArray(&array, list);
    EXPECT_EQ(list, (std::vector<std::wstring> {L"first", L"a", L"b"}));
}
