#include "ButtonSEx.h"
