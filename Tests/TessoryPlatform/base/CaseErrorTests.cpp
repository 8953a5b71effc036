#include "TessoryPlatform/base/CaseError.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace tessory::testing {

enum class Flavour { plain, withTable };

} // namespace tessory::testing

namespace tessory::platform {

template <>
struct RawValueTable<testing::Flavour> {
    static constexpr std::array<std::pair<testing::Flavour, std::string_view>, 2> entries{{
        {testing::Flavour::plain, "plain"},
        {testing::Flavour::withTable, "with_table"},
    }};
};

} // namespace tessory::platform

namespace tessory::testing {
namespace {

class FlavourError : public platform::CaseError<Flavour> {
public:
    using CaseError::CaseError;
};

// what() hands out the table's text as a C string: it must end where the raw
// value ends, and a value outside the table must not give a null pointer.
TEST(CaseErrorTests, WhatIsTheCaseRawValue) {
    EXPECT_STREQ(FlavourError(Flavour::plain).what(), "plain");
    EXPECT_STREQ(FlavourError(Flavour::withTable).what(), "with_table");
    EXPECT_STREQ(FlavourError(static_cast<Flavour>(7)).what(), "unknown");

    std::ostringstream printed;
    printed << FlavourError(Flavour::withTable);
    EXPECT_EQ(printed.str(), "with_table");
}

} // namespace
} // namespace tessory::testing
