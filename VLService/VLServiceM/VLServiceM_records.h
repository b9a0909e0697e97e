// The service manager's records' routines for their receivers. The bus records (the call
// windows' requests, a pushed short message, a new quick-dial task) stay their sender's and
// are gone once the call that carried them returns: a receiver that keeps one keeps a copy
// made here, whose texts are its own task-memory blocks and whose pop-request object holds a
// reference of its own. The account service's answers hold BSTRs the caller frees; one routine
// per answer frees them. The wrappers call the free routine when they go.
#pragma once

#include "VLServiceM_i.h"

#include "com/owned_record.h"

namespace vlsm {

// A phone in place whose four texts are task memory: one a sender fills for a bus record or a
// service call, or one a service answers with (FindContactByInputPhone). Frees the texts and
// clears the record; the record itself is the holder's (null is fine).
void FreeServicePhone(VLSV_PHONE_INFO* phone);

using CServicePhone = vl::COwnedRecord<VLSV_PHONE_INFO, &FreeServicePhone>;

// A heap copy of the record with everything it points to; null for a null source or when
// memory runs out (nothing half-made is left behind). A copied phone carries no phone type:
// the requests' copies always have phone type 0.
tagVLMSG_INTER_POP_REQUEST* CopyPopRequest(const tagVLMSG_INTER_POP_REQUEST* source);
tagVLMSG_INTER_MEMO_REQUEST* CopyMemoRequest(const tagVLMSG_INTER_MEMO_REQUEST* source);
tagVLMSG_INTER_MCR_REQUEST* CopyMcrRequest(const tagVLMSG_INTER_MCR_REQUEST* source);
tagVLMSG_SHORT_MSG* CopyShortMessage(const tagVLMSG_SHORT_MSG* source);
tagVLQD_NEW_TASK* CopyQuickDialTask(const tagVLQD_NEW_TASK* source);

// Free a copy made above with what it owns (null is fine). Each also frees a record whose
// texts and block were filled by hand the same way, partly or wholly.
void FreePopRequest(tagVLMSG_INTER_POP_REQUEST* request);
void FreeMemoRequest(tagVLMSG_INTER_MEMO_REQUEST* request);
void FreeMcrRequest(tagVLMSG_INTER_MCR_REQUEST* request);
void FreeShortMessage(tagVLMSG_SHORT_MSG* message);
void FreeQuickDialTask(tagVLQD_NEW_TASK* task);

using PopRequestPtr = vl::RecordPtr<tagVLMSG_INTER_POP_REQUEST, &FreePopRequest>;
using MemoRequestPtr = vl::RecordPtr<tagVLMSG_INTER_MEMO_REQUEST, &FreeMemoRequest>;
using McrRequestPtr = vl::RecordPtr<tagVLMSG_INTER_MCR_REQUEST, &FreeMcrRequest>;
using ShortMessagePtr = vl::RecordPtr<tagVLMSG_SHORT_MSG, &FreeShortMessage>;
using QuickDialTaskPtr = vl::RecordPtr<tagVLQD_NEW_TASK, &FreeQuickDialTask>;

// The account service's answers: every BSTR freed and the record cleared; the record itself
// is the caller's (null is fine).
void FreeAccountSimpleInfo(tagVLAC_ACCOUNT_SIMPLE_INFO* info);
void FreePersonCard(tagVLAC_PERSON_CARD* card);
void FreeEnterpriseCard(tagVLAC_ENTERPRISE_CARD* card);

using CAccountSimpleInfo = vl::COwnedRecord<tagVLAC_ACCOUNT_SIMPLE_INFO, &FreeAccountSimpleInfo>;
using CPersonCard = vl::COwnedRecord<tagVLAC_PERSON_CARD, &FreePersonCard>;
using CEnterpriseCard = vl::COwnedRecord<tagVLAC_ENTERPRISE_CARD, &FreeEnterpriseCard>;

} // namespace vlsm
