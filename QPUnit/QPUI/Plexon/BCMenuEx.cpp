#include "BCMenuEx.h"
