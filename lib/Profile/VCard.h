// vCard 2.1, 3.0 and 4.0 contacts, as Thunderbird, Evolution, GNOME Contacts, KAddressBook,
// phones and readpst write them.
#pragma once

#include "ProfileText.h"

#include <string>
#include <string_view>

namespace profile {

// Every card of the text in reading order. A card without END is left out and recorded
// with the number of its BEGIN line; `source` names the file in problems.
void ParseVCards(std::string_view bytes, const std::string& source, Records& out,
                 std::vector<ProfileReadProblem>& problems);

// A .vcf file, or every .vcf file of a folder in name order.
void ReadVCardPath(const std::string& path, Records& out, std::vector<ProfileReadProblem>& problems);

} // namespace profile
