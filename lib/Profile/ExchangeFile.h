// The contact exchange file: 23 comma-separated columns under a fixed header, GBK on disk.
#pragma once

#include "ProfileText.h"

#include <string>
#include <string_view>

namespace profile {

// The header line as UTF-8 (written in GBK: 152 bytes).
extern const char* const kExchangeHeader;

// One contact line, columns joined by ",", with the line's CR and LF made spaces (UTF-8).
std::string FormatExchangeLine(const email_info& info);
void AppendExchangeLine(std::string& out, const email_info& info);

// Writes the header and one line per node through a temporary file beside `path` that
// replaces it only once everything is written. False (and `error` set) on any failure.
bool WriteExchangeFile(const Node* head, const std::string& path, std::string& error);

struct ExchangeRead {
    Records records;
    std::vector<ProfileReadProblem> problems;
};

// Reads the bytes of an exchange file: UTF-8 when it has a byte-order mark or is valid
// UTF-8, else GBK. Each kept line becomes a record in file order; a malformed line is left
// out and recorded with its line number.
ExchangeRead ParseExchangeFile(std::string_view bytes);

} // namespace profile
