// The service manager's records as their receivers keep them: deep copies that own their
// texts and a reference to the pop request's object, frees of copies and of records filled by
// hand, the account answers' BSTRs, and the owning wrappers. The sanitizer build reports any
// text left or freed twice.
#include "VLServiceM_records.h"

#include "common/counting_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>

namespace {

// Makes null visible as "<null>", so a comparison tells a missing text from an empty one and a
// null pointer never reaches the std::wstring constructor.
std::wstring W(const wchar_t* text)
{
    return text ? text : L"<null>";
}

TEST(ServiceRecords, PopRequestCopiesOwnTheirTextsAndAReferenceAndDropThePhoneType)
{
    vltest::CountingDispatch object;
    // Writable strings, because the record's text members are not const. The data of the empty one
    // is a valid pointer to a terminator, which differs from null.
    std::wstring country = L"86", phone = L"13800138000", empty;
    tagVLMSG_INTER_POP_REQUEST source {};
    source.lOrgServerId = 7;
    source.lLMServerId = 42;
    source.nSeesionId = 3;
    // Covers the three cases a copy must keep apart: texts that are set, a null area and an empty
    // extension. The type 5 is there to see that it is not carried over.
    source.PhoneDetail = {5, country.data(), nullptr, phone.data(), empty.data()};
    source.pObject = &object;
    {
        // The inner block ends the copy's life before the reference count is checked again.
        vlsm::PopRequestPtr copy(vlsm::CopyPopRequest(&source));
        ASSERT_NE(copy, nullptr);
        // Overwrites the source texts in place at the same length, so a copy that had kept the
        // pointers would now read x's.
        country.assign(country.size(), L'x');
        phone.assign(phone.size(), L'x');
        EXPECT_EQ(copy->lOrgServerId, 7);
        EXPECT_EQ(copy->lLMServerId, 42);
        EXPECT_EQ(copy->nSeesionId, 3);
        EXPECT_EQ(copy->PhoneDetail.nPhoneType, 0);
        EXPECT_EQ(W(copy->PhoneDetail.pstrCountry), L"86");
        EXPECT_EQ(W(copy->PhoneDetail.pstrPhone), L"13800138000");
        EXPECT_EQ(copy->PhoneDetail.pstrArea, nullptr);
        ASSERT_NE(copy->PhoneDetail.pstrExtend, nullptr); // an empty text stays a text
        // The empty text must have its own allocation as well; sharing the source's pointer would
        // mean freeing memory that belongs to a std::wstring.
        EXPECT_NE(copy->PhoneDetail.pstrExtend, empty.data());
        EXPECT_EQ(W(copy->PhoneDetail.pstrExtend), L"");
        EXPECT_EQ(copy->pObject, &object);
        // One reference is the object's own and one the copy's. After the block the count is back
        // to 1, so the free releases exactly what the copy took.
        EXPECT_EQ(object.refs, 2);
    }
    EXPECT_EQ(object.refs, 1);

    // Without an object the copy has nothing to reference and the free nothing to release; both
    // must skip the null pointer.
    source.pObject = nullptr;
    vlsm::FreePopRequest(vlsm::CopyPopRequest(&source));
}

TEST(ServiceRecords, MemoAndConferenceRequestsKeepTheirFixedTextsTerminated)
{
    tagVLMSG_INTER_MEMO_REQUEST memo {};
    memo.llSessionId = 123456789012LL;
    memo.nLMType = 2;
    std::fill(std::begin(memo.TLMName), std::end(memo.TLMName), L'名'); // no terminator
    wcscpy(memo.TOrgName, L"维络");
    std::wstring phone = L"075526000000";
    memo.PhoneItem = {3, nullptr, nullptr, phone.data(), nullptr};
    vlsm::MemoRequestPtr memoCopy(vlsm::CopyMemoRequest(&memo));
    ASSERT_NE(memoCopy, nullptr);
    EXPECT_EQ(memoCopy->llSessionId, 123456789012LL);
    EXPECT_EQ(memoCopy->nLMType, 2);
    // The source array is full with no terminator, and the copy reads back as 63 characters: its
    // last place goes to the terminator, so reading it as a string stays inside the array.
    EXPECT_EQ(std::wstring(memoCopy->TLMName), std::wstring(63, L'名'));
    EXPECT_EQ(std::wstring(memoCopy->TOrgName), L"维络");
    // The source says 3. Memo copies drop the phone type just as pop request copies do.
    EXPECT_EQ(memoCopy->PhoneItem.nPhoneType, 0);
    EXPECT_NE(memoCopy->PhoneItem.pstrPhone, phone.data());
    EXPECT_EQ(W(memoCopy->PhoneItem.pstrPhone), L"075526000000");

    tagVLMSG_INTER_MCR_REQUEST mcr {};
    mcr.llCofId = 99;
    mcr.lPayOrgId = 5;
    std::fill(std::begin(mcr.TDescription), std::end(mcr.TDescription), L'会');
    vlsm::McrRequestPtr mcrCopy(vlsm::CopyMcrRequest(&mcr));
    ASSERT_NE(mcrCopy, nullptr);
    EXPECT_EQ(mcrCopy->llCofId, 99);
    EXPECT_EQ(mcrCopy->lPayOrgId, 5);
    // The same cut at the end as for the memo's name: 127 characters and a terminator.
    EXPECT_EQ(std::wstring(mcrCopy->TDescription), std::wstring(127, L'会'));
}

TEST(ServiceRecords, ShortMessagesAndTasksCopyWholeAndNullSourcesCopyNothing)
{
    std::wstring user = L"张伟", content = L"会议改到三点";
    tagVLMSG_SHORT_MSG message {11, 22, 33, user.data(), nullptr, content.data()};
    vlsm::ShortMessagePtr copy(vlsm::CopyShortMessage(&message));
    ASSERT_NE(copy, nullptr);
    // Changed after copying, to show the copy has its own content. The null send time must stay
    // null and not turn into an empty text.
    content.assign(content.size(), L'x');
    EXPECT_EQ(copy->llMKeyId, 11);
    EXPECT_EQ(copy->llBillOrgId, 33);
    EXPECT_EQ(W(copy->pstrSendUser), L"张伟");
    EXPECT_EQ(copy->pstrSendTime, nullptr);
    EXPECT_EQ(W(copy->pstrMsgContent), L"会议改到三点");

    tagVLQD_NEW_TASK task {123456789012LL, 9};
    vlsm::QuickDialTaskPtr taskCopy(vlsm::CopyQuickDialTask(&task));
    ASSERT_NE(taskCopy, nullptr);
    EXPECT_EQ(taskCopy->llOrgId, 123456789012LL);
    EXPECT_EQ(taskCopy->llUserId, 9);

    // A null source gives a null copy, and the free routines accept null, so a copy's result can
    // be passed straight to its free without a check.
    EXPECT_EQ(vlsm::CopyPopRequest(nullptr), nullptr);
    EXPECT_EQ(vlsm::CopyMemoRequest(nullptr), nullptr);
    EXPECT_EQ(vlsm::CopyMcrRequest(nullptr), nullptr);
    EXPECT_EQ(vlsm::CopyShortMessage(nullptr), nullptr);
    EXPECT_EQ(vlsm::CopyQuickDialTask(nullptr), nullptr);
    vlsm::FreePopRequest(nullptr);
    vlsm::FreeMemoRequest(nullptr);
    vlsm::FreeMcrRequest(nullptr);
    vlsm::FreeShortMessage(nullptr);
    vlsm::FreeQuickDialTask(nullptr);
}

// A receiver that filled a record by hand, part of the way, frees it with the same routine.
TEST(ServiceRecords, PartlyFilledRecordsAreFreedWithWhatTheyHold)
{
    // The braces set every member to null or zero, so the free meets only pointers that were
    // filled or are null. The record comes from new and its text from task memory, as the free
    // routine expects.
    auto* message = new tagVLMSG_SHORT_MSG {};
    message->pstrMsgContent = vl::com::TaskStrDup(L"只有正文");
    vlsm::FreeShortMessage(message);

    auto* request = new tagVLMSG_INTER_POP_REQUEST {};
    request->PhoneDetail.pstrArea = vl::com::TaskStrDup(L"0755");
    vlsm::FreePopRequest(request);
}

// A phone a sender filled for a bus record or a service answered with, in place: its texts go
// with the holder, a phone given back keeps them, and a holder that receives again frees first.
TEST(ServiceRecords, ServicePhonesInPlaceFreeTheirTextsAndClearTheRecord)
{
    VLSV_PHONE_INFO filled {6, vl::com::TaskStrDup(L"86"), nullptr, vl::com::TaskStrDup(L"8001"), nullptr};
    // Frees the texts but not the structure, which lies on the stack here. Clearing the pointers
    // means a second free of the same record finds nothing.
    vlsm::FreeServicePhone(&filled);
    EXPECT_EQ(filled.nPhoneType, 0);
    EXPECT_EQ(filled.pstrCountry, nullptr);
    EXPECT_EQ(filled.pstrPhone, nullptr);
    vlsm::FreeServicePhone(nullptr);

    LPWSTR kept = nullptr;
    {
        vlsm::CServicePhone phone;
        phone->pstrArea = vl::com::TaskStrDup(L"0755");
        // Receive empties the holder before giving out the address, so an answer written over an
        // old one does not leak the old texts.
        phone.Receive()->pstrPhone = vl::com::TaskStrDup(L"26000000"); // the area is freed first
        EXPECT_EQ(phone->pstrArea, nullptr);
        phone->pstrExtend = vl::com::TaskStrDup(L"12");
        // Detach moves the texts to the returned structure and leaves the holder empty. From here
        // the test frees them itself: the extension just below and the number after the block.
        VLSV_PHONE_INFO given = phone.Detach();
        EXPECT_EQ(phone->pstrPhone, nullptr);
        kept = given.pstrPhone;
        EXPECT_EQ(W(kept), L"26000000");
        CoTaskMemFree(given.pstrExtend);
    }
    // The holder is destroyed by now; the number is still readable because it was given away
    // before that.
    EXPECT_EQ(W(kept), L"26000000");
    CoTaskMemFree(kept);
}

TEST(ServiceRecords, AccountAnswersFreeEveryBstrAndClearTheRecord)
{
    vlsm::CAccountSimpleInfo info;
    info->llUserId = 5;
    info->Name = SysAllocString(L"张伟");
    info->RegistMobile = SysAllocString(L"13800138000");
    info->ListenPhone.pstrPhone = SysAllocString(L"26000000");
    info->DisplayPhone.pstrArea = SysAllocString(L"0755");
    // An empty BSTR is still an allocation of its own, so it has to be freed although it holds no
    // characters.
    info->DisplayPhone.pstrExtend = SysAllocString(L"");
    // Frees through the record while the holder still owns it. The cleared pointers keep the
    // holder's destructor from freeing the same BSTRs again.
    vlsm::FreeAccountSimpleInfo(info.get());
    EXPECT_EQ(info->llUserId, 0);
    EXPECT_EQ(info->Name, nullptr);
    EXPECT_EQ(info->DisplayPhone.pstrArea, nullptr);
    info.Receive()->Identity = SysAllocString(L"员工");
    info.Receive()->ListenPhone.pstrCountry = SysAllocString(L"86"); // the previous answer is freed first

    // Nothing is asserted on this card: its three BSTRs are left for the destructor, and one it
    // missed would appear as a leak in the sanitizer build.
    vlsm::CPersonCard person;
    person->Name = SysAllocString(L"张伟");
    person->Email = SysAllocString(L"zw@example.com");
    person->Address = SysAllocString(L"深圳");

    tagVLAC_ENTERPRISE_CARD filled {};
    filled.OrgName = SysAllocString(L"维络");
    filled.IM = SysAllocString(L"zw-im");
    filled.AddressDetail = SysAllocString(L"南山");
    // Adopt takes the BSTRs over and clears the source record, so there is one owner and one free
    // for each.
    vlsm::CEnterpriseCard enterprise = vlsm::CEnterpriseCard::Adopt(filled);
    EXPECT_EQ(filled.OrgName, nullptr);
    EXPECT_EQ(W(enterprise->IM), L"zw-im");

    vlsm::FreeAccountSimpleInfo(nullptr);
    vlsm::FreePersonCard(nullptr);
    vlsm::FreeEnterpriseCard(nullptr);
}

// A phone the contact service formatted: every task-memory text freed, whichever are null, and
// the owner hands its texts on when it moves.
TEST(ServiceRecords, FormattedPhonesFreeEveryTextAndMoveWithTheirOwner)
{
    // Builds a phone of type 2 with texts in task memory, as the contact service's answers have
    // them. A null argument stays null.
    auto formatted = [](const wchar_t* country, const wchar_t* area, const wchar_t* phone, const wchar_t* ext) {
        auto dup = [](const wchar_t* s) { return s ? vl::com::TaskStrDup(s) : nullptr; };
        return VLSV_PHONE_INFO {2, dup(country), dup(area), dup(phone), dup(ext)};
    };
    // The loop variable is a plain copy that shares its text pointers with the list's element. The
    // texts are freed through the copy, and the element is not used afterwards.
    for (VLSV_PHONE_INFO phone : {formatted(L"86", L"0755", L"26000000", L"8"),
             formatted(nullptr, nullptr, L"13800138000", nullptr), formatted(nullptr, nullptr, nullptr, nullptr)}) {
        vlsm::FreeServicePhone(&phone);
        EXPECT_EQ(phone.nPhoneType, 0);
        EXPECT_EQ(phone.pstrCountry, nullptr);
        EXPECT_EQ(phone.pstrPhone, nullptr);
        EXPECT_EQ(phone.pstrExtend, nullptr);
    }
    vlsm::FreeServicePhone(nullptr);

    vlsm::CServicePhone first;
    *first.Receive() = formatted(L"86", nullptr, L"13800138000", nullptr);
    vlsm::CServicePhone second(std::move(first));
    // The move must leave the source without texts, or both destructors would free the same
    // memory.
    EXPECT_EQ(first->pstrPhone, nullptr);
    EXPECT_EQ(W(second->pstrPhone), L"13800138000");
    *second.Receive() = formatted(nullptr, L"0755", L"26000000", nullptr); // the first texts go
    EXPECT_EQ(W(second->pstrArea), L"0755");
}

} // namespace
