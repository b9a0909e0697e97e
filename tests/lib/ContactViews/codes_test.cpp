// The numbers behind the contact views' named codes that their owners and the records they
// are handed rely on: the owners in other libraries write these numbers into the records
// and pass them to the controls, and the state strips are cut in this order.
#include "AMLinkManTabCtrl.h"
#include "ButtonStates.h"
#include "CardRecords.h"
#include "TreeItemKinds.h"
#include "kxhelp/ContactOPT.h"

#include <gtest/gtest.h>

TEST(ContactViewCodes, TheRowButtonsStatesAreTheCellsOfTheirStrips)
{
    // The lists' windowless buttons and check boxes, and the buttons' strips: 0 normal,
    // 1 hover, 2 pressed, 3 disabled.
    EXPECT_EQ(eBtnNormal, 0);
    EXPECT_EQ(eBtnHover, 1);
    EXPECT_EQ(eBtnPressed, 2);
    EXPECT_EQ(eBtnDisabled, 3);
}

TEST(ContactViewCodes, TheOwnersNumbersForTabsPickersCardsAndAddresses)
{
    struct Case {
        const char* what;
        long name;
        long number;
    };
    const Case cases[] = {
        // AddPage's state and SetTabType's type, as the editor and settings windows pass them.
        {"tab page normal", eAMTabPage_Normal, 1},
        {"tab page selected", eAMTabPage_Selected, 2},
        {"page tabs", eAMTabType_Pages, 0},
        {"settings header", eAMTabType_Header, 1},
        // The pickers' records, which the short-message windows fill.
        {"picker box empty", ePickerCheck_Empty, 0},
        {"picker box full", ePickerCheck_Full, 1},
        // The outgoing numbers' types as the account's records carry them.
        {"direct line", eALayer_OPhoneType_Short, 1},
        {"trial number", eALayer_OPhoneType_Mobile, 2},
        {"main number", eALayer_OPhoneType_Fix, 3},
        {"further main number", eOutPhoneType_MoreMain, 4},
        {"service main number", eOutPhoneType_ServiceMain, 6},
        // The contact records' address kinds.
        {"common address", eEmailKind_Common, 0},
        {"other address", eEmailKind_Other, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, c.number) << c.what;
    EXPECT_EQ(CEmailOPT::GetEmailDescriptionByType(eEmailKind_Common), L"常用邮箱");
    EXPECT_EQ(CEmailOPT::GetEmailDescriptionByType(eEmailKind_Other), L"其他邮箱");
}
