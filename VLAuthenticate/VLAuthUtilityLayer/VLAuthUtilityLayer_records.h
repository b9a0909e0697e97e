// The account records' routines for their receivers: the layer hands out an account detail
// (GetUserDetail) whose texts and phone, IM and e-mail arrays are task-memory blocks that
// belong to the caller. One routine frees them; the wrapper frees the record when it goes.
#pragma once

#include "VLAuthUtilityLayer_i.h"

#include "com/owned_record.h"

namespace vlau {

// Frees the texts and arrays of a detail the layer wrote and clears them; the record itself
// is the caller's (null is fine).
void FreeLayerDetail(tagVLALayerLADetail* d);

// An account detail, freed when it goes.
using CLayerDetail = vl::COwnedRecord<tagVLALayerLADetail, &FreeLayerDetail>;

} // namespace vlau
