// Everything of the window layer in one include: the MFC classes, the Win32 window
// manager and GDI calls they stand on, CString and the geometry classes.
#pragma once

#include "mfc/cstring.h"
#include "mfc/dc.h"
#include "mfc/geometry.h"
#include "mfc/msgmap.h"
#include "mfc/object.h"
#include "mfc/thread.h"
#include "mfc/wingdi.h"
#include "mfc/winuser.h"
#include "mfc/wnd.h"
