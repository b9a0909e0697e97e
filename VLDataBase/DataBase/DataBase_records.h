// The database's records for their receivers (DataBase_i.h's memory rule: every text a method
// writes into a caller's record and every item block it hands out is a CoTaskMemAlloc block).
// One free routine per record and array: the texts of every item, then the block, freed and
// the record cleared; the record itself is the caller's (null is fine, and so is a null block
// whatever its count says). The deep copies make records a caller hands in by the same rule,
// so one free serves both. The wrappers free a record when they go.
#pragma once

#include "DataBase_i.h"

#include "com/owned_record.h"

namespace vldb {

void FreeCountryArray(tagCountryArray* array);
void FreeProvinceArray(tagProvinceArray* array);
void FreeCityArray(tagCityArray* array);
void FreeAccountInfo(tagAccountInfo* info);
void FreeAccountInfoArray(tagAccountInfoArray* array);
void FreeAccountConfig(tagAccountConfig* config);
void FreeCommRecord(tagCommRecord* record);
void FreeCommRecordArray(tagCommRecordArray* array);
void FreeMemoInfo(tagMemoInfo* memo);
void FreeMemoInfoArray(tagMemoInfoArray* array);
void FreeComSMessage(tagComSMessage* message);
void FreeComSMessageArray(tagComSMessageArray* array);
void FreeStrArray(tagStrArray* array);
// Its texts and its message part (a task block of its own) with the part's texts.
void FreeComMoreSMessage(tagComMoreSMessage* message);
void FreeSIMessageArray(tagVLSIMessageArray* array);
void FreeOrgDetail(tagVLOrgDetail* org);
void FreeOrgArray(tagVLOrgArray* array);
void FreeSoundTipItem(tagVLSoundTipItem* item);
void FreeSoundItemArray(tagVLSoundItemArray* array);
void FreeSoundTip(tagVLSoundTip* tip);
void FreeQDSMTemplateArray(tagQDSMTemplateArray* array);
void FreeQDFollowTemplateArray(tagQDFollowTemplateArray* array);

// Copies source into target (whatever the target held is not freed): the scalars, and each
// text and block as the target's own. False when either is null or memory runs out; the
// target is then empty (zeroed) and holds nothing to free.
bool CopyComSMessage(tagComSMessage* target, const tagComSMessage* source);
bool CopyComMoreSMessage(tagComMoreSMessage* target, const tagComMoreSMessage* source);
bool CopyCommRecord(tagCommRecord* target, const tagCommRecord* source);
bool CopyMemoInfo(tagMemoInfo* target, const tagMemoInfo* source);
bool CopyAccountInfo(tagAccountInfo* target, const tagAccountInfo* source);
bool CopyOrgDetail(tagVLOrgDetail* target, const tagVLOrgDetail* source);
bool CopySoundTipItem(tagVLSoundTipItem* target, const tagVLSoundTipItem* source);

using CCountryArray = vl::COwnedRecord<tagCountryArray, &FreeCountryArray>;
using CProvinceArray = vl::COwnedRecord<tagProvinceArray, &FreeProvinceArray>;
using CCityArray = vl::COwnedRecord<tagCityArray, &FreeCityArray>;
using CAccountInfo = vl::COwnedRecord<tagAccountInfo, &FreeAccountInfo>;
using CAccountInfoArray = vl::COwnedRecord<tagAccountInfoArray, &FreeAccountInfoArray>;
using CAccountConfig = vl::COwnedRecord<tagAccountConfig, &FreeAccountConfig>;
using CCommRecord = vl::COwnedRecord<tagCommRecord, &FreeCommRecord>;
using CCommRecordArray = vl::COwnedRecord<tagCommRecordArray, &FreeCommRecordArray>;
using CMemoInfo = vl::COwnedRecord<tagMemoInfo, &FreeMemoInfo>;
using CMemoInfoArray = vl::COwnedRecord<tagMemoInfoArray, &FreeMemoInfoArray>;
using CComSMessage = vl::COwnedRecord<tagComSMessage, &FreeComSMessage>;
using CComSMessageArray = vl::COwnedRecord<tagComSMessageArray, &FreeComSMessageArray>;
using CStrArray = vl::COwnedRecord<tagStrArray, &FreeStrArray>;
using CComMoreSMessage = vl::COwnedRecord<tagComMoreSMessage, &FreeComMoreSMessage>;
using CSIMessageArray = vl::COwnedRecord<tagVLSIMessageArray, &FreeSIMessageArray>;
using COrgDetail = vl::COwnedRecord<tagVLOrgDetail, &FreeOrgDetail>;
using COrgArray = vl::COwnedRecord<tagVLOrgArray, &FreeOrgArray>;
using CSoundTipItem = vl::COwnedRecord<tagVLSoundTipItem, &FreeSoundTipItem>;
using CSoundTip = vl::COwnedRecord<tagVLSoundTip, &FreeSoundTip>;
using CQDSMTemplateArray = vl::COwnedRecord<tagQDSMTemplateArray, &FreeQDSMTemplateArray>;
using CQDFollowTemplateArray = vl::COwnedRecord<tagQDFollowTemplateArray, &FreeQDFollowTemplateArray>;

} // namespace vldb
