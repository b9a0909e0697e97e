#include "MultiCallCard.h"
