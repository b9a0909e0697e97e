// The main program's copy of one contact (tagLinkManInfo, declared with the other records
// of the service layer) and the small helpers around it.
#pragma once

#include "MessageRecords.h"

#include <string>
#include <vector>

namespace shell {

// Destroys a record made with new.
void FreeLinkManInfo(tagLinkManInfo* record);

// Empties the target, then copies the source into it with every default number (bBind)
// moved to the front: the bound ones in reverse order, then the others in order. 0 when
// the source is empty, else 1.
int CopyPhoneListDefaultFirst(std::vector<tagPhoneInfoNode>& target, const std::vector<tagPhoneInfoNode>& source);

// Assigns the text and trims white space from its right end.
void AssignTrimRight(const std::wstring& text, std::wstring& target);
std::wstring CopyCString(const std::wstring& text);

} // namespace shell
