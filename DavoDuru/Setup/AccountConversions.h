// The account's records of the authentication layer (fixed arrays of wide characters) to and
// from the program's lists of phone, messenger and e-mail records and outgoing numbers. Every
// list built here holds records allocated one by one; the caller owns them and frees them with
// the matching Free function. Texts written into a fixed array are cut to the array's
// capacity less its terminator, never written past it.
#pragma once

#include "CardRecords.h"
#include "VLAuthUtilityLayer_i.h"
#include "VLPhoneFormat_i.h"
#include "kxhelp/PhoneHelper.h"

#include <list>
#include <string>

namespace shell {

// Country code, area code, number and, when there is an extension, "," and the extension.
std::wstring BuildPhoneFullText(const std::wstring& country, const std::wstring& area, const std::wstring& number,
                                const std::wstring& extension);

// Each returns 0 for a null argument, else as noted.
// 0 when a record cannot be made or the array has entries but no items; else 1.
int LayerPhoneArrayToList(const tagVLALayerPhoneArray* array, std::list<tagPhoneInfoNode*>* list);
// Into the items of an array the caller sized: 0 when the list holds more records than items
// or a null record (the items before it are written); else 1.
int PhoneListToLayerPhoneArray(const std::list<tagPhoneInfoNode*>* list, tagVLALayerPhoneArray* array);
int LayerPhoneNodeToPhoneInfo(const tagVLALayerPhoneNode* node, tagPhoneInfoNode* info);
int VLPhoneInfoToPhoneInfoNode(const VLPhoneInfo* phone, tagPhoneInfoNode* info);
int LayerIMArrayToList(const tagVLALayerIMArray* array, std::list<tagIMInfoNode*>* list);
int LayerEmailArrayToList(const tagVLALayerEmailArray* array, std::list<tagEmailInfoNode*>* list);
int InfoListToLayerArray(const std::list<tagIMInfoNode*>* list, tagVLALayerIMArray* array);
int InfoListToLayerArray(const std::list<tagEmailInfoNode*>* list, tagVLALayerEmailArray* array);
// 0 when a record cannot be made; else 1.
int LayerOutPhoneArrayToList(const tagVLALayerOutPhoneArray* array, std::list<tagOutPhoneInfoNode*>* list);
// As one item of the list conversion, the display text left as it was.
int LayerOutPhoneToOutPhoneInfo(const tagVLALayerOutPhone* phone, tagOutPhoneInfoNode* info);

// Free every record; the list keeps its (dangling) entries until the caller empties it.
void FreePhoneInfoList(std::list<tagPhoneInfoNode*>* list);
void FreeInfoNodeList(std::list<tagIMInfoNode*>* list);
void FreeInfoNodeList(std::list<tagEmailInfoNode*>* list);
void FreePointerList(std::list<tagOutPhoneInfoNode*>* list);

// The corporation card page's helpers: each number's display text as the call records show
// it, and the numbers of one type moved to the head of the list (at most 100 moves).
void FormatPhoneListShowNumbers(std::list<tagOutPhoneInfoNode*>* list);
void MovePtrListKeyToHead(std::list<tagOutPhoneInfoNode*>* list, LONG key);

} // namespace shell
