// The Linux desktop's address books: the user's Thunderbird books, and Outlook data files
// converted by readpst (pst-utils).
#pragma once

#include "ProfileText.h"

#include <filesystem>
#include <string>
#include <vector>

namespace profile {

// The group of the personal book's contacts when the profile gives the book no name of its
// own (Thunderbird shows that book under a name in its user's language).
inline constexpr const char* kPersonalBookName = "个人通讯录";

// Where Thunderbird keeps its profiles.ini under `home`: its own folder, the Snap
// package's and the Flatpak's.
std::vector<std::filesystem::path> ThunderbirdRoots(const std::filesystem::path& home);

// Every abook*.sqlite of the profiles that the profiles.ini files of ThunderbirdRoots($HOME)
// name, each profile folder once.
void ReadThunderbird(Records& out, std::vector<ProfileReadProblem>& problems);

// One Thunderbird address book; contacts of a mailing list take its name as group, the
// others `bookName`. A book busy or locked by Thunderbird is read from a private copy.
// False when nothing could be read (`problems` tells why).
bool ReadThunderbirdBook(const std::string& path, const std::string& bookName, Records& out,
                         std::vector<ProfileReadProblem>& problems);

// An Outlook data file through readpst, one group per Outlook folder; a folder is skipped
// when a contact of `existing` or one read before already has its name as group.
void ReadOutlookDataFile(const std::string* path, const Node* existing, Records& out,
                         std::vector<ProfileReadProblem>& problems);

} // namespace profile
