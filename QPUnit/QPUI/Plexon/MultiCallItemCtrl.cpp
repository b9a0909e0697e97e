#include "MultiCallItemCtrl.h"
