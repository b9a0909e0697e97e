// Ids of the skin engine tests' resources.
#pragma once

#define IDB_VX_STRIP 301
#define IDP_VX_PICTURE 302
#define IDR_VX_TEXT 303
