// Files the program keeps to itself.
#pragma once

#include <cstdio>
#include <string>

namespace vl {

// Files this layer creates (CreateFileW, the crash dump, OpenPrivateFile) are readable and
// writable by their owner only, as files in a user's profile are on Windows: logs, dumps
// and data files hold phone numbers, names and messages.
constexpr unsigned kPrivateFileMode = 0600;

// fopen for a file the program keeps to itself (its logs): the modes of fopen ("r", "w",
// "a", each with "b" and "+"); a file it creates gets kPrivateFileMode. Null on failure,
// with errno set.
FILE* OpenPrivateFile(const std::string& utf8Path, const char* mode);

} // namespace vl
