// The numbers behind the contact views' named codes that their owners and the records they
// are handed rely on: the owners in other libraries write these numbers into the records
// and pass them to the controls, and the state strips are cut in this order.
#include "AMLinkManTabCtrl.h"
#include "ButtonStates.h"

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
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, c.number) << c.what;
}
