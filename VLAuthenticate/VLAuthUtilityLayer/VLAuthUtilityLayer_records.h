// The account records' routines for their receivers. Every text and list the layer writes into
// a caller's record is task memory that belongs to the caller: an account or organisation
// detail (its texts, and the detail's phone, IM and e-mail lists), an organisation list (each
// entry's texts, then the block), a mobile number's details, and the lists of fixed-size
// entries (one block each). One routine per record frees it and leaves it cleared, the record
// itself staying the caller's; the wrappers free it when they go. Null is fine everywhere.
#pragma once

#include "VLAuthUtilityLayer_i.h"

#include "com/owned_record.h"

#include <type_traits>

namespace vlau {

void FreeLayerDetail(tagVLALayerLADetail* d);
void FreeOrgDetail(tagVLALayerOrgDetail* d);
void FreeOrgArray(tagVLALayerOrgArray* list);
void FreeMobileDetail(tagVLALayerMobileDetail* d);

using CLayerDetail = vl::COwnedRecord<tagVLALayerLADetail, &FreeLayerDetail>;
using COrgDetail = vl::COwnedRecord<tagVLALayerOrgDetail, &FreeOrgDetail>;
using COrgArray = vl::COwnedRecord<tagVLALayerOrgArray, &FreeOrgArray>;
using CMobileDetail = vl::COwnedRecord<tagVLALayerMobileDetail, &FreeMobileDetail>;

// The lists whose entries hold no pointer: the block is all they own.
template <class List>
inline constexpr bool kFlatList = std::is_same_v<List, tagVLALayerPhoneArray> ||
    std::is_same_v<List, tagVLALayerOutPhoneArray> || std::is_same_v<List, tagVLALayerIMArray> ||
    std::is_same_v<List, tagVLALayerEmailArray> || std::is_same_v<List, tagVLALayerXrcDistAccountArray> ||
    std::is_same_v<List, tagVLALayerXrcDistIPArray> ||
    std::is_same_v<List, tagVLALayerSMTransferArray> || std::is_same_v<List, tagVLALayerSMRecveMobileArray>;

// Frees such a list's block; the list is left empty.
template <class List>
    requires kFlatList<List>
void FreeList(List* list)
{
    if (!list)
        return;
    CoTaskMemFree(list->pArray);
    *list = {};
}

// A list handed out by one of the layer's Get...List methods, freed when it goes.
template <class List>
    requires kFlatList<List>
using CList = vl::COwnedRecord<List, &FreeList<List>>;

// Such a list that is itself a task-memory block (the settings update's lists): its entries'
// block, then its own.
template <class List>
    requires kFlatList<List>
void FreeListBlock(List* list)
{
    FreeList(list);
    CoTaskMemFree(list);
}

template <class List>
    requires kFlatList<List>
using ListBlockPtr = vl::RecordPtr<List, &FreeListBlock<List>>;

using CPhoneArray = CList<tagVLALayerPhoneArray>;
using COutPhoneArray = CList<tagVLALayerOutPhoneArray>;
using CIMArray = CList<tagVLALayerIMArray>;
using CEmailArray = CList<tagVLALayerEmailArray>;

using CXrcAccountArray = CList<tagVLALayerXrcDistAccountArray>;

// A settings update a caller built from task memory for UpdateLADetailAndConfigure: the
// detail (its contents, then its block), the three texts, both
// lists with their blocks, then the record's own block.
void FreeUpdateRequest(tagVLALayerUpdateUDetailAndConfigure* request);
using UpdateRequestPtr = vl::RecordPtr<tagVLALayerUpdateUDetailAndConfigure, &FreeUpdateRequest>;

// A pushed organisation notice is the layer's until its event returns: a receiver that keeps
// one keeps a copy made here, whose texts are its own task-memory blocks. Null for a null
// source or when memory runs out.
tagVLALayerIMNoticeMessage* CopyNoticeMessage(const tagVLALayerIMNoticeMessage* source);
// Frees such a copy with its texts (null is fine).
void FreeNoticeMessage(tagVLALayerIMNoticeMessage* notice);

using NoticeMessagePtr = vl::RecordPtr<tagVLALayerIMNoticeMessage, &FreeNoticeMessage>;

} // namespace vlau
