// CStaticExEx: the name the call windows know the skin library's static text by (this
// library's own CStaticEx is the hover label, plexon::CStaticEx).
#pragma once

#include "StaticEx.h"

using CStaticExEx = CStaticEx;
