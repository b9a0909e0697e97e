// The numbers behind the contact views' named codes that their owners and the records they
// are handed rely on: the owners in other libraries write these numbers into the records
// and pass them to the controls, and the state strips are cut in this order.
#include "AMLinkManTabCtrl.h"
#include "ButtonStates.h"
#include "CardRecords.h"
#include "TreeItemKinds.h"
#include "common/fixed_codes.h"
#include "kxhelp/ContactOPT.h"

#include <gtest/gtest.h>

TEST(ContactViewCodes, TheNumbersOwnersWriteIntoRecordsAndPass)
{
    vltest::ExpectFixedCodes({
        // The lists' windowless buttons and check boxes: the cells of their strips.
        VL_FIXED_CODE(eBtnNormal, 0),
        VL_FIXED_CODE(eBtnHover, 1),
        VL_FIXED_CODE(eBtnPressed, 2),
        VL_FIXED_CODE(eBtnDisabled, 3),
        // AddPage's state and SetTabType's type, as the editor and settings windows pass them.
        VL_FIXED_CODE(eAMTabPage_Normal, 1),
        VL_FIXED_CODE(eAMTabPage_Selected, 2),
        VL_FIXED_CODE(eAMTabType_Pages, 0),
        VL_FIXED_CODE(eAMTabType_Header, 1),
        // The pickers' records, which the short-message windows fill.
        VL_FIXED_CODE(ePickerCheck_Empty, 0),
        VL_FIXED_CODE(ePickerCheck_Full, 1),
        // The outgoing numbers' types as the account's records carry them.
        VL_FIXED_CODE(eALayer_OPhoneType_Short, 1),
        VL_FIXED_CODE(eALayer_OPhoneType_Mobile, 2),
        VL_FIXED_CODE(eALayer_OPhoneType_Fix, 3),
        VL_FIXED_CODE(eOutPhoneType_MoreMain, 4),
        VL_FIXED_CODE(eOutPhoneType_Unlisted, 5),
        VL_FIXED_CODE(eOutPhoneType_ServiceMain, 6),
        // The contact records' address kinds.
        VL_FIXED_CODE(eEmailKind_Common, 0),
        VL_FIXED_CODE(eEmailKind_Other, 1),
        // Their messenger kinds.
        VL_FIXED_CODE(eIMKind_QQ, 0),
        VL_FIXED_CODE(eIMKind_MSN, 1),
        VL_FIXED_CODE(eIMKind_Skype, 2),
        VL_FIXED_CODE(eIMKind_Fetion, 3),
    });
    EXPECT_EQ(CEmailOPT::GetEmailDescriptionByType(eEmailKind_Common), L"常用邮箱");
    EXPECT_EQ(CEmailOPT::GetEmailDescriptionByType(eEmailKind_Other), L"其他邮箱");
}
