#include "XStatic.h"
