// The numbers behind the contact views' named codes that their owners and the records they
// are handed rely on: the owners in other libraries write these numbers into the records
// and pass them to the controls, and the state strips are cut in this order.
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
