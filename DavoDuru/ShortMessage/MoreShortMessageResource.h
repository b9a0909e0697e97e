// Resource ids of the group short-message window, its two HTML panes and the number import.
#pragma once

#define IDD_MORESMS 353
#define IDD_MORESMS_SENDVIEW 354
#define IDD_MORESMS_RECORDVIEW 366
#define IDB_MORESMS_ROWS 367
#define IDD_MORESMS_IMPORT 368
