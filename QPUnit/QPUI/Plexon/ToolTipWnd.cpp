#include "ToolTipWnd.h"
