// Contact content (wide texts and arrays) to the protocol library's request record (fixed
// narrow fields and item lists), for adding and modifying contacts on the server.
#pragma once

#include "VLContactApp_i.h"
#include "VLContactProtoDll.h"

// Fills the caller's zeroed target from the source; 0 (nothing done) when either is null.
// Texts longer than their field are cut at a character boundary; the remark is kept whole
// (the encoder sends its first 1000 bytes).
int ComToProtoContact(ProtoContactRecord* target, const _structVLLM_CONTACTINFO* source);

// Frees a record made with new (its remark and item lists with it) and nulls the pointer;
// 0 when it was already null.
int FreeProtoContact(ProtoContactRecord** record);
