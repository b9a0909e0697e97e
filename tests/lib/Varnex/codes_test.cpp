// The numbers behind the skin library's named codes that the controls' owners pass in or
// read back: the owners in the other libraries write them as numbers.
#include "ButtonStates.h"

#include <gtest/gtest.h>

TEST(VarnexCodes, TheNumbersOwnersPassAndReadBack)
{
    struct Case {
        const char* what;
        long name;
        long number;
    };
    const Case cases[] = {
        {"button normal", eBtnNormal, 0},
        {"button hover", eBtnHover, 1},
        {"button pressed", eBtnPressed, 2},
        {"button disabled", eBtnDisabled, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, c.number) << c.what;
}
