// The shared utility library, in one include.
#pragma once

#include "kxhelp/Base64.h"
#include "kxhelp/CalendarConvert.h"
#include "kxhelp/Color.h"
#include "kxhelp/ContactOPT.h"
#include "kxhelp/DateTimeOPT.h"
#include "kxhelp/HZ2PinYin.h"
#include "kxhelp/HttpHelper.h"
#include "kxhelp/MD5.h"
#include "kxhelp/PhoneHelper.h"
#include "kxhelp/Registry.h"
#include "kxhelp/Markup.h"
#include "kxhelp/SOperation.h"
#include "kxhelp/TString.h"
#include "kxhelp/TextCodeConvertor.h"
