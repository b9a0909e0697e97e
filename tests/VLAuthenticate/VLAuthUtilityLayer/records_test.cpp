// The layer's records as their receivers hold them: every text and list block the layer hands
// out is freed by one routine (the sanitizer build reports one left or freed twice), null parts
// are skipped, the owners free once wherever they move. Also the numbers behind the names the
// layer's callers compare its results and records against.
#include "VLAuthUtilityLayer_records.h"

#include "common/fixed_codes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>

namespace {

// Null stays null, but an empty text still becomes an allocated block. That block has to be freed
// like the others, so a free routine must go by the pointer and not by the length.
LPWSTR Dup(const wchar_t* text)
{
    return text ? vl::com::TaskStrDup(text) : nullptr;
}

template <class T>
T* Block(INT count)
{
    // CoTaskMemAlloc does not clear its memory. The loop below sets every entry to zero, so texts
    // that a test leaves out are null and not stray pointers when the block is freed.
    auto* block = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * size_t(count)));
    for (INT i = 0; i < count; ++i)
        block[i] = T {};
    return block;
}

// Builds a detail with filled, empty and null parts side by side. Whoever receives it owns the
// texts and the two list blocks and must free them.
tagVLALayerLADetail Detail()
{
    tagVLALayerLADetail d {};
    d.llOrgId = 7;
    d.nSex = 1;
    d.pstrName = Dup(L"张伟");
    d.pstrCompanyName = Dup(L"维络");
    d.pstrRemark = Dup(L"");
    d.PhoneArray = {2, Block<tagVLALayerPhoneNode>(2)};
    d.EmailArray = {1, Block<tagVLALayerEmailNode>(1)};
    return d; // the IM list and the other texts stay null
}

// A null name or short name stays null in the record, which lets callers build entries with gaps;
// the address is always filled.
tagVLALayerOrgDetail Org(const wchar_t* name, const wchar_t* shortName)
{
    tagVLALayerOrgDetail o {};
    o.llOrgId = 9;
    o.pstrName = Dup(name);
    o.pstrShortName = Dup(shortName);
    o.pstrOrgAddress = Dup(L"深圳");
    return o;
}

TEST(AuthLayerRecords, DetailsFreeEveryTextAndListAndKeepTheirNumbers)
{
    tagVLALayerLADetail d = Detail();
    vlau::FreeLayerDetail(&d);
    EXPECT_EQ(d.pstrName, nullptr);
    EXPECT_EQ(d.pstrRemark, nullptr);
    EXPECT_EQ(d.PhoneArray.pArray, nullptr);
    EXPECT_EQ(d.PhoneArray.nSize, 0);
    EXPECT_EQ(d.EmailArray.pArray, nullptr);
    // Only pointers and list counts are cleared. Plain numbers such as the id stay readable after
    // the free.
    EXPECT_EQ(d.llOrgId, 7);
    // The first call left null pointers and zero counts behind, and this second call depends on
    // that: with the old pointers still in place it would free the same blocks again.
    vlau::FreeLayerDetail(&d); // nothing is freed twice

    tagVLALayerOrgDetail o = Org(L"维络科技", nullptr);
    vlau::FreeOrgDetail(&o);
    EXPECT_EQ(o.pstrName, nullptr);
    EXPECT_EQ(o.pstrOrgAddress, nullptr);
    EXPECT_EQ(o.llOrgId, 9);

    // The null sits between filled texts, so the routine has to go on past it to reach the last
    // one.
    tagVLALayerMobileDetail m {13800, Dup(L"广东省"), Dup(L"深圳市"), nullptr, Dup(L"GSM")};
    vlau::FreeMobileDetail(&m);
    EXPECT_EQ(m.pstrProvinceName, nullptr);
    EXPECT_EQ(m.pstrMobileType, nullptr);

    vlau::FreeLayerDetail(nullptr);
    vlau::FreeOrgDetail(nullptr);
    vlau::FreeMobileDetail(nullptr);
}

TEST(AuthLayerRecords, AnOrganisationListFreesEachEntryThenTheBlock)
{
    // The block starts zeroed and only entries 0 and 2 are filled. Freeing must go by the count
    // and not stop at the blank entry 1, or the texts of entry 2 would leak.
    tagVLALayerOrgArray list {3, Block<tagVLALayerOrgDetail>(3)};
    list.pArray[0] = Org(L"维络", L"维络");
    list.pArray[2] = Org(nullptr, L"分部"); // the middle entry holds no text
    vlau::FreeOrgArray(&list);
    EXPECT_EQ(list.nSize, 0);
    EXPECT_EQ(list.pArray, nullptr);

    // The pointer has to be tested before the count is used, since walking two entries from a null
    // block would crash.
    tagVLALayerOrgArray counted {2, nullptr}; // a count without a block frees nothing
    vlau::FreeOrgArray(&counted);
    vlau::FreeOrgArray(nullptr);
}

TEST(AuthLayerRecords, OwnersFreeOnceWhereverTheyMove)
{
    vlau::CLayerDetail first;
    *first.Receive() = Detail();
    // Moving has to empty the source, since both owners run their destructors at the end of the
    // test and would otherwise free the same blocks.
    vlau::CLayerDetail second(std::move(first));
    EXPECT_EQ(first->pstrName, nullptr);
    EXPECT_EQ(std::wstring(second->pstrName), L"张伟");
    *second.Receive() = Detail(); // the first detail goes before the second is written

    vlau::COrgArray orgs;
    *orgs.Receive() = {1, Block<tagVLALayerOrgDetail>(1)};
    orgs->pArray[0] = Org(L"维络", L"维络");
    vlau::COrgArray moved;
    // Move assignment has to keep the same rule as move construction: the source gives up its
    // block and the target takes over the count.
    moved = std::move(orgs);
    EXPECT_EQ(orgs->pArray, nullptr);
    EXPECT_EQ(moved->nSize, 1);

    // The second Receive frees the block of two before handing out the empty record, so only the
    // new list with one entry is left.
    vlau::CPhoneArray phones;
    *phones.Receive() = {2, Block<tagVLALayerPhoneNode>(2)};
    *phones.Receive() = {1, Block<tagVLALayerPhoneNode>(1)};
    EXPECT_EQ(phones->nSize, 1);
    vlau::COutPhoneArray outs;
    *outs.Receive() = {1, Block<tagVLALayerOutPhone>(1)};
    // This owner is never filled, so its destructor runs on an empty list.
    vlau::CIMArray ims;
    vlau::CEmailArray emails;
    *emails.Receive() = {3, Block<tagVLALayerEmailNode>(3)};
    vlau::CXrcAccountArray accounts;
    *accounts.Receive() = {1, Block<tagVLALayerXrcDistAccountDetail>(1)};
    // Here a field is set directly without Receive. The owner still frees it, because it frees
    // whatever its record holds at the end.
    vlau::CMobileDetail mobile;
    mobile->pstrCityName = Dup(L"深圳市");
}

TEST(AuthLayerRecords, ASettingsUpdateFreesWhatItHoldsAndItsBlock)
{
    // Ownership is nested here: the request owns the detail block and the list blocks, and these
    // own their texts and entries. Inner parts must go first, as their pointers are lost once the
    // outer block is freed.
    auto* full = Block<tagVLALayerUpdateUDetailAndConfigure>(1);
    full->pUserDetail = Block<tagVLALayerLADetail>(1);
    *full->pUserDetail = Detail();
    full->pstrOldPassword = Dup(L"old-digest");
    full->pstrNewPassword = Dup(L"new-digest");
    full->pstrDefaultAreaCode = Dup(L"0755");
    full->pSMSReciveTypeArray = Block<tagVLALayerSMTransferArray>(1);
    *full->pSMSReciveTypeArray = {2, Block<tagVLALayerSMTransferType>(2)};
    // This list block exists but holds a zero count and no entries; the block itself still has to
    // be freed.
    full->pSMSReciveMobileArray = Block<tagVLALayerSMRecveMobileArray>(1); // a list without entries
    vlau::UpdateRequestPtr owned(full);
    owned.reset();

    // Nearly every part of this request is null, the way a change of one setting looks, so each
    // pointer has to be optional for the free routine.
    auto* areaOnly = Block<tagVLALayerUpdateUDetailAndConfigure>(1);
    areaOnly->pstrDefaultAreaCode = Dup(L"010");
    vlau::FreeUpdateRequest(areaOnly);
    vlau::FreeUpdateRequest(nullptr);

    vlau::ListBlockPtr<tagVLALayerSMRecveMobileArray> mobiles(Block<tagVLALayerSMRecveMobileArray>(1));
    *mobiles = {1, Block<tagVLALayerSMRecveMobile>(1)};
    // release() gives up ownership without freeing, so the FreeListBlock call below is the only
    // free of the block and its entry.
    auto* released = mobiles.release();
    vlau::FreeListBlock(released);
}

} // namespace

TEST(AuthLayerContract, ResultCodesAndKindsHoldTheirNumbers)
{
    // Callers compare against these numbers, so they must not shift. They have gaps (530 is
    // followed by 532, 537 by 544) and cannot be worked out by counting. The first two
    // eALayer_OperSyn values are the types the synchronisation pushes carry: 0 refreshes the out
    // phones, 1 is raised at once.
    vltest::ExpectFixedCodes({
        VL_FIXED_CODE(ALAYER_ERROR_MODIFYPASSWORD2, 529),
        VL_FIXED_CODE(ALAYER_ERROR_MODIFYPASSWORD3, 530),
        VL_FIXED_CODE(ALAYER_ERROR_UPDATEAREACODE3, 532),
        VL_FIXED_CODE(ALAYER_ERROR_UPSMRECVMOBILE1, 533),
        VL_FIXED_CODE(ALAYER_ERROR_UPSMRECVMOBILE4, 534),
        VL_FIXED_CODE(ALAYER_ERROR_UPSMRECVMOBILE5, 535),
        VL_FIXED_CODE(ALAYER_ERROR_SENDSM1, 536),
        VL_FIXED_CODE(ALAYER_ERROR_SENDSM2, 537),
        VL_FIXED_CODE(ALAYER_ERROR_SENDSM3, 544),
        VL_FIXED_CODE(ALAYER_ERROR_SENDSM4, 545),
        VL_FIXED_CODE(ALAYER_ERROR_ADDSEATPHONE2, 549),
        VL_FIXED_CODE(ALAYER_ERROR_ADDSEATPHONE3, 550),
        VL_FIXED_CODE(ALAYER_ERROR_ADDSEATPHONE4, 551),
        VL_FIXED_CODE(eALayer_OperSyn_OutPhones, 0),
        VL_FIXED_CODE(eALayer_OperSyn_SwitchIdentity, 1),
        VL_FIXED_CODE(eALayer_OperSyn_SeatPhones, 2),
        VL_FIXED_CODE(eALayer_BalanceService_ShortMessage, 1),
        VL_FIXED_CODE(eALayer_BalanceService_Call, 2),
    });
}
