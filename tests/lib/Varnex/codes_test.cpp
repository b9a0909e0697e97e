// The numbers behind the skin library's named codes that the controls' owners pass in or
// read back: the owners in the other libraries write them as numbers.
#include "ButtonStates.h"
#include "DisplayObj.h"
#include "GroupBox.h"
#include "HMenuPageControl.h"
#include "MySpinButtonCtrl.h"
#include "QWFrameSkin.h"
#include "ShowEidt.h"
#include "XListCtrl.h"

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
        {"window normal", eFrameWindow_Normal, 0},
        {"window maximized", eFrameWindow_Maximized, 1},
        {"window minimized", eFrameWindow_Minimized, 2},
        {"spin inside its range", eSpinLimit_Inside, 0},
        {"spin at the upper end", eSpinLimit_Upper, 1},
        {"spin at the lower end", eSpinLimit_Lower, 2},
        {"spin range of one value", eSpinLimit_Both, 3},
        {"image left of the caption", eDPAlignLeft, 0},
        {"image above the caption", eDPAlignAbove, 1},
        {"image right of the caption", eDPAlignRight, 2},
        {"image in the corner", eDPAlignCorner, 3},
        {"image above, window fitted", eDPAlignAboveFitted, 4},
        {"offset diagonal", eDPOffsetDiagonal, 0},
        {"offset vertical", eDPOffsetVertical, 1},
        {"no offset", eDPOffsetNone, 2},
        {"rounded box", eGroupBoxRounded, 11},
        {"double box", eGroupBoxDouble, 12},
        {"single box", eGroupBoxSingle, 0x8000},
        {"personal contacts page", eHMPagePersonal, 1},
        {"enterprise contacts page", eHMPageEnterprise, 2},
        {"recent contacts page", eHMPageRecent, 3},
        {"plain message", eMonitorMsg_Plain, 0},
        {"warning message", eMonitorMsg_Warning, 1},
        {"fatal message", eMonitorMsg_Fatal, 2},
        {"cell without a check box", eXCellNoCheckBox, -1},
        {"cell unchecked", eXCellUnchecked, 0},
        {"cell checked", eXCellChecked, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, c.number) << c.what;
}
