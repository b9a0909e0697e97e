// A table of named codes and the numbers they must keep, for the names that peers, stored
// files or image strips read as plain numbers. A row that fails names the code that moved.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

namespace vltest {

struct FixedCode {
    const char* name;
    long long value;
    long long number;
};

inline void ExpectFixedCodes(std::initializer_list<FixedCode> codes)
{
    for (const FixedCode& c : codes)
        EXPECT_EQ(c.value, c.number) << c.name;
}

} // namespace vltest

#define VL_FIXED_CODE(code, number) ::vltest::FixedCode{#code, static_cast<long long>(code), number}
