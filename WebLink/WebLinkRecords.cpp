/*
 * Frees and deep-copies the web client's answer records. The Texts overloads say where each record
 * type keeps its strings, and the shared vl helpers use them to reach those strings. Array answers
 * go through FreeArray and CopyArray, which add the handling of the block and its count, while
 * single records go straight to the helpers.
 */
#include "WebLink_records.h"

#include "com/task_records.h"

#include <array>

namespace weblink {

namespace {

// The list must name every LPWSTR of the record: a text left out would not be reached by the free
// and would leak.
std::array<LPWSTR*, 3> Texts(ST_QDTask& t)
{
    return {&t.taskname, &t.createusername, &t.createtime};
}
std::array<LPWSTR*, 5> Texts(ST_QDPhoneInfo& p)
{
    return {&p.username, &p.phonenum, &p.description, &p.province, &p.city};
}
std::array<LPWSTR*, 3> Texts(ST_QDFollowInfo& f)
{
    return {&f.dialedtime, &f.username, &f.description};
}
std::array<LPWSTR*, 2> Texts(ST_QDRank& r)
{
    return {&r.username, &r.purposerate};
}
// This element has no texts, but TextsOf still needs an overload to compile for it.
std::array<LPWSTR*, 0> Texts(ST_QDPhoneStatusCount&)
{
    return {};
}
std::array<LPWSTR*, 1> Texts(ST_QDPhoneDialInfo& d)
{
    return {&d.lastdialtime};
}
std::array<LPWSTR*, 2> Texts(ST_QDGetPhoneIdFromNum& a)
{
    return {&a.username, &a.remark};
}
std::array<LPWSTR*, 1> Texts(ST_QDSendSMSResp& r)
{
    return {&r.desc};
}

// An overload set cannot be passed as a template argument, so this lambda picks the overload by
// item type.
auto TextsOf = [](auto& item) { return Texts(item); };

template <class Array>
void FreeArray(Array* answer)
{
    if (!answer)
        return;
    vl::FreeTaskItems(answer->dataarray, answer->nsize, TextsOf);
    *answer = {};
}

template <class Array>
bool CopyArray(Array* target, const Array* source)
{
    // Cleared before the source is read, so source and target must be different records.
    if (!target)
        return false;
    *target = {};
    if (!source)
        return false;
    // A null block counts as empty: with nsize 5 and no dataarray, the count passed is 0.
    if (!vl::CopyTaskItems(target->dataarray, target->nsize, source->dataarray, source->dataarray ? source->nsize : 0,
            TextsOf))
        return false;
    // Set only after the copy succeeded, so a failed one leaves result at 0.
    target->result = source->result;
    return true;
}

} // namespace

void FreeTaskArray(ST_QDTaskArray* answer)
{
    FreeArray(answer);
}
void FreePhoneInfoArray(ST_QDPhoneInfoArray* answer)
{
    FreeArray(answer);
}
void FreeFollowInfoArray(ST_QDFollowInfoArray* answer)
{
    FreeArray(answer);
}
void FreeRankArray(ST_QDRankArray* answer)
{
    FreeArray(answer);
}
void FreePhoneStatusCountArray(ST_QDPhoneStatusCountArray* answer)
{
    FreeArray(answer);
}
void FreePhoneDialInfo(ST_QDPhoneDialInfo* answer)
{
    vl::FreeTaskRecord(answer, TextsOf);
}
void FreePhoneIdAnswer(ST_QDGetPhoneIdFromNum* answer)
{
    vl::FreeTaskRecord(answer, TextsOf);
}
void FreeSendSMSResp(ST_QDSendSMSResp* answer)
{
    vl::FreeTaskRecord(answer, TextsOf);
}

bool CopyTaskArray(ST_QDTaskArray* target, const ST_QDTaskArray* source)
{
    return CopyArray(target, source);
}
bool CopyPhoneInfoArray(ST_QDPhoneInfoArray* target, const ST_QDPhoneInfoArray* source)
{
    return CopyArray(target, source);
}
bool CopyFollowInfoArray(ST_QDFollowInfoArray* target, const ST_QDFollowInfoArray* source)
{
    return CopyArray(target, source);
}
bool CopyRankArray(ST_QDRankArray* target, const ST_QDRankArray* source)
{
    return CopyArray(target, source);
}
bool CopyPhoneStatusCountArray(ST_QDPhoneStatusCountArray* target, const ST_QDPhoneStatusCountArray* source)
{
    return CopyArray(target, source);
}
// The text hangs on the record itself, so no element count is involved.
bool CopyPhoneDialInfo(ST_QDPhoneDialInfo* target, const ST_QDPhoneDialInfo* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}
bool CopyPhoneIdAnswer(ST_QDGetPhoneIdFromNum* target, const ST_QDGetPhoneIdFromNum* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}
bool CopySendSMSResp(ST_QDSendSMSResp* target, const ST_QDSendSMSResp* source)
{
    return vl::CopyTaskRecord(target, source, TextsOf);
}

} // namespace weblink
