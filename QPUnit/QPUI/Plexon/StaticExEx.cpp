// The skin library's static text, compiled again under this library's name for it.
#define CStaticEx CStaticExEx
#include "StaticEx.cpp"
#undef CStaticEx
