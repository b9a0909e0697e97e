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
#include "common/fixed_codes.h"

#include <gtest/gtest.h>

// Pins the number behind each listed enumerator in one table. Inserting, removing or reordering a
// name in one of these enums then fails here, instead of picking a wrong cell, page or alignment
// in code that passes plain numbers.
TEST(VarnexCodes, TheNumbersOwnersPassAndReadBack)
{
    // Each pair ties a name to the literal its callers write, so a changed value has to change in
    // those callers too. Not every group counts up from 0: the pages start at 1, the group-box
    // styles are 11, 12 and 0x8000, and eXCellNoCheckBox is -1, which leaves 0 and 1 for unchecked
    // and checked.
    vltest::ExpectFixedCodes({
        // The cells of every button strip.
        VL_FIXED_CODE(eBtnNormal, 0),
        VL_FIXED_CODE(eBtnHover, 1),
        VL_FIXED_CODE(eBtnPressed, 2),
        VL_FIXED_CODE(eBtnDisabled, 3),
        VL_FIXED_CODE(eFrameWindow_Normal, 0),
        VL_FIXED_CODE(eFrameWindow_Maximized, 1),
        VL_FIXED_CODE(eFrameWindow_Minimized, 2),
        VL_FIXED_CODE(eSpinLimit_Inside, 0),
        VL_FIXED_CODE(eSpinLimit_Upper, 1),
        VL_FIXED_CODE(eSpinLimit_Lower, 2),
        VL_FIXED_CODE(eSpinLimit_Both, 3),
        VL_FIXED_CODE(eDPAlignLeft, 0),
        VL_FIXED_CODE(eDPAlignAbove, 1),
        VL_FIXED_CODE(eDPAlignRight, 2),
        VL_FIXED_CODE(eDPAlignCorner, 3),
        VL_FIXED_CODE(eDPAlignAboveFitted, 4),
        VL_FIXED_CODE(eDPOffsetDiagonal, 0),
        VL_FIXED_CODE(eDPOffsetVertical, 1),
        VL_FIXED_CODE(eDPOffsetNone, 2),
        VL_FIXED_CODE(eGroupBoxRounded, 11),
        VL_FIXED_CODE(eGroupBoxDouble, 12),
        VL_FIXED_CODE(eGroupBoxSingle, 0x8000),
        VL_FIXED_CODE(eHMPagePersonal, 1),
        VL_FIXED_CODE(eHMPageEnterprise, 2),
        VL_FIXED_CODE(eHMPageRecent, 3),
        VL_FIXED_CODE(eMonitorMsg_Plain, 0),
        VL_FIXED_CODE(eMonitorMsg_Warning, 1),
        VL_FIXED_CODE(eMonitorMsg_Fatal, 2),
        VL_FIXED_CODE(eXCellNoCheckBox, -1),
        VL_FIXED_CODE(eXCellUnchecked, 0),
        VL_FIXED_CODE(eXCellChecked, 1),
    });
}
