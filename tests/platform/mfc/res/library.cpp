// A library whose only content, besides this marker, is its resource table.
#include "win/types.h"

VL_EXTERN_C int MfcResLibraryMarker()
{
    return 1;
}
