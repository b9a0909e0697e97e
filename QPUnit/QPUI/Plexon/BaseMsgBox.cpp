#include "BaseMsgBox.h"
