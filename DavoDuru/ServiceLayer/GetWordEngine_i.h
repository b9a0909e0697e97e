// The capture engine as the main program reaches it: the word-capture program's type library.
#pragma once

#include "VLPlatform_i.h"
