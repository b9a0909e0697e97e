// CStaticExEx: the skin library's static text under the name the call windows know it by
// (this library's own CStaticEx is the hover label). It is built here from the skin
// library's source, so it behaves as that static does and never takes a skin record.
#pragma once

#define CStaticEx CStaticExEx
#include "StaticEx.h"
#undef CStaticEx
