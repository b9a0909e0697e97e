// The four looks of a button, shared by the skinned push buttons and by the buttons and check
// boxes that lists and trees draw inside their rows: one cell of a state strip each, in this
// order, so the values are also the strips' cell indexes.
#pragma once

enum EBTNSTATUS { eBtnNormal = 0, eBtnHover = 1, eBtnPressed = 2, eBtnDisabled = 3 };
