// Foxmail's address files: index files (*.INDX, *.IND) naming contact blocks in a box file.
#pragma once

#include "ProfileText.h"

#include <optional>
#include <string>
#include <string_view>

namespace profile {

enum FoxmailKind { kFoxmailIndx = 2, kFoxmailInd = 3 };

// One index file read against its box file (nullopt: the box file cannot be opened, so
// every contact is dropped). `indexName` is the index file's own name.
void ParseFoxmailIndex(std::string_view indexName, std::string_view index, const std::optional<std::string>& box,
                       int kind, Records& out);

// The box file's name for an index file name: its trailing run of I, N, D (and X for the
// INDX kind) replaced by "BOX".
std::string BoxNameOf(std::string_view indexName, int kind);

// Every index file of the kind in an address folder, in name order.
void ReadFoxmailFolder(const std::string& addressFolder, int kind, Records& out,
                       std::vector<ProfileReadProblem>& problems);

// The two install paths Foxmail's uninstall keys name in a Wine prefix's system.reg
// (Windows paths; empty when missing).
struct FoxmailInstallPaths {
    std::string first;
    std::string second;
};
FoxmailInstallPaths ReadWineFoxmailPaths(const std::string& wineprefix);
// A Windows path of the prefix ("C:\Program Files\...") as a Linux path through the
// prefix's dosdevices links, matching each name without case as Windows does; empty when
// the drive is unknown.
std::string WineToLinuxPath(const std::string& wineprefix, const std::string& windowsPath);

// The whole Foxmail read: the folder given by the caller when it names one, else the
// Wine prefix ($WINEPREFIX, else ~/.wine).
void ReadFoxmail(const std::string* givenFolder, Records& out, std::vector<ProfileReadProblem>& problems);

} // namespace profile
