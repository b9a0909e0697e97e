// Everything of the window layer in one include: the MFC classes, the Win32 window
// manager and GDI calls they stand on, CString and the geometry classes. It is the one
// include for code above the layer, so that every translation unit sees the same names.
#pragma once

#define VL_MFC_AFX_ENTRY 1

#include "mfc/commctrl.h"
#include "mfc/cstring.h"
#include "mfc/dc.h"
#include "mfc/font.h"
#include "mfc/gdiplus.h"
#include "mfc/geometry.h"
#include "mfc/image.h"
#include "mfc/ole.h"
#include "mfc/msgmap.h"
#include "mfc/object.h"
#include "mfc/thread.h"
#include "mfc/wingdi.h"
#include "mfc/winuser.h"
#include "mfc/window_dc.h"
#include "mfc/wnd.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/resource.h"
#include "mfc/afxcmn.h"
#include "mfc/treeview.h"
#include "mfc/listview.h"
#include "mfc/commdlg.h"
#include "mfc/menu.h"
#include "mfc/richedit.h"
#include "mfc/htmlview.h"
#include "mfc/shellapi.h"
#include "mfc/clipboard.h"
#include "mfc/hotkeys.h"
#include "mfc/mmsystem.h"
#include "mfc/afxole.h"

