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

// A pushed organisation notice is the layer's until its event returns: a receiver that keeps
// one keeps a copy made here, whose texts are its own task-memory blocks. Null for a null
// source or when memory runs out.
tagVLALayerIMNoticeMessage* CopyNoticeMessage(const tagVLALayerIMNoticeMessage* source);
// Frees such a copy with its texts (null is fine).
void FreeNoticeMessage(tagVLALayerIMNoticeMessage* notice);

using NoticeMessagePtr = vl::RecordPtr<tagVLALayerIMNoticeMessage, &FreeNoticeMessage>;

} // namespace vlau
