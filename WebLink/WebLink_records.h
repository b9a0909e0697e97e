// The web client's answer records for their receivers (WebLink_i.h's memory rule: every text
// and every `dataarray` block is a CoTaskMemAlloc block the caller frees): one free routine per
// answer, deep copies, and owning wrappers that free an answer when they go. Each free frees
// the texts of every element, then the block, and clears the record; the record itself is the
// caller's (null is fine, and so is a null `dataarray` whatever `nsize` says).
#pragma once

#include "WebLink_i.h"

#include "com/owned_record.h"

namespace weblink {

void FreeTaskArray(ST_QDTaskArray* answer);
void FreePhoneInfoArray(ST_QDPhoneInfoArray* answer);
void FreeFollowInfoArray(ST_QDFollowInfoArray* answer);
void FreeRankArray(ST_QDRankArray* answer);
void FreePhoneStatusCountArray(ST_QDPhoneStatusCountArray* answer);
void FreePhoneDialInfo(ST_QDPhoneDialInfo* answer);
void FreePhoneIdAnswer(ST_QDGetPhoneIdFromNum* answer);
void FreeSendSMSResp(ST_QDSendSMSResp* answer);

// Copies source into target (whatever the target held is not freed): the scalars, and the
// texts and blocks as the target's own. False when either is null or memory runs out; the
// target is then empty (zeroed) and holds nothing to free.
bool CopyTaskArray(ST_QDTaskArray* target, const ST_QDTaskArray* source);
bool CopyPhoneInfoArray(ST_QDPhoneInfoArray* target, const ST_QDPhoneInfoArray* source);
bool CopyFollowInfoArray(ST_QDFollowInfoArray* target, const ST_QDFollowInfoArray* source);
bool CopyRankArray(ST_QDRankArray* target, const ST_QDRankArray* source);
bool CopyPhoneStatusCountArray(ST_QDPhoneStatusCountArray* target, const ST_QDPhoneStatusCountArray* source);
bool CopyPhoneDialInfo(ST_QDPhoneDialInfo* target, const ST_QDPhoneDialInfo* source);
bool CopyPhoneIdAnswer(ST_QDGetPhoneIdFromNum* target, const ST_QDGetPhoneIdFromNum* source);
bool CopySendSMSResp(ST_QDSendSMSResp* target, const ST_QDSendSMSResp* source);

// Answers to pass to a method (Receive()) and read; freed when they go.
using CTaskArray = vl::COwnedRecord<ST_QDTaskArray, &FreeTaskArray>;
using CPhoneInfoArray = vl::COwnedRecord<ST_QDPhoneInfoArray, &FreePhoneInfoArray>;
using CFollowInfoArray = vl::COwnedRecord<ST_QDFollowInfoArray, &FreeFollowInfoArray>;
using CRankArray = vl::COwnedRecord<ST_QDRankArray, &FreeRankArray>;
using CPhoneStatusCountArray = vl::COwnedRecord<ST_QDPhoneStatusCountArray, &FreePhoneStatusCountArray>;
using CPhoneDialInfo = vl::COwnedRecord<ST_QDPhoneDialInfo, &FreePhoneDialInfo>;
using CPhoneIdAnswer = vl::COwnedRecord<ST_QDGetPhoneIdFromNum, &FreePhoneIdAnswer>;
using CSendSMSResp = vl::COwnedRecord<ST_QDSendSMSResp, &FreeSendSMSResp>;

// The elements of an array answer, for range-for: none for a null block.
template <class Array>
auto Items(const Array& answer)
{
    return std::span(answer.dataarray, answer.dataarray ? answer.nsize : 0);
}

} // namespace weblink
