// The XTest helper is shared by every test folder's X display tests.
#pragma once

#include "common/xtest.h"
