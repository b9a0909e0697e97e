#pragma once
// A strip of five 20 x 20 images: red, green, blue, yellow, cyan.
#define IDB_LIST_STRIP 7301
