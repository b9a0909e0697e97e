// The kind word of the contact trees' item records. The trees' owners fill and read the
// records (the main program, the group-mail and group-message windows), so each kind keeps
// its number.
#pragma once

#include "win/types.h"

// LMTREEITEMDATA of the contact trees.
enum emLMTreeItemKind : INT {
    eLMItem_Contact = 0,
    eLMItem_Group = 1, // a group or a top-level root
};

// tagGMTreeItemPMData and tagTreeItemData of the recipient pickers.
enum emPickerItemKind : INT {
    ePickerItem_Group = 0,
    ePickerItem_Member = 1,
};

// checkState of tagTreeItemData: the check box of a picker item.
enum emPickerCheckState : INT {
    ePickerCheck_Empty = 0,
    ePickerCheck_Full = 1,
};
