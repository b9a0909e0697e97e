// Any bytes as a vCard file: records and problems, never a crash or an out-of-bounds read.
#include "VCard.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    profile::Records out;
    std::vector<ProfileReadProblem> problems;
    profile::ParseVCards(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.vcf", out, problems);
    return 0;
}
