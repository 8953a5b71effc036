/*
 * Checks which texts become a DomainID, what is stored and which error a refused text raises.
 * Accepted texts go through both the static validating call and the constructor, which must agree.
 * Refused ones pass through a helper that turns the thrown error into a comparable value.
 */
#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::foundation {
namespace {

using Error = FoundationValidationError;

Error validationErrorOf(const std::string& text) {
    try {
        (void)DomainID<RecordDomain>::validating(text);
    } catch (const Error& error) {
        return error;
    }
    // Reached only when nothing was thrown; the failure is recorded here because the returned
    // value is just a filler.
    ADD_FAILURE() << "expected a refusal";
    return Error::corruptPayload();
}

TEST(DomainIDTests, NormalisesAcceptedTexts) {
    const struct {
        std::string input;
        std::string stored;
    } cases[] = {
        {"  Abc-1  ", "Abc-1"},
        {"Abc-1\n", "Abc-1"},
        {"\tAbc-1", "Abc-1"},
        {"a-b.c_d:e9", "a-b.c_d:e9"},
        {"7", "7"},
        {"x", "x"},
        {std::string(128, 'a'), std::string(128, 'a')},
        {std::string(128, 'a') + " ", std::string(128, 'a')},
        {"\u212A1", "K1"}, // the Kelvin sign composes to ASCII K
        {"\u2028id\u00A0", "id"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DomainID<RecordDomain>::validating(c.input).rawValue(), c.stored) << c.input;
        EXPECT_EQ(DomainID<RecordDomain>(c.input).rawValue(), c.stored) << c.input;
    }
}

TEST(DomainIDTests, RefusesBrokenTextsWithTheTextAsPassed) {
    for (const std::string empty : {"", "   ", "\n"}) {
        EXPECT_EQ(validationErrorOf(empty), Error::emptyIdentifier()) << empty;
    }
    // The length 3 keeps the zero byte inside the string; without it the text would end after "a".
    for (const std::string& invalid :
         std::vector<std::string>{"-a", ".a", "_a", ":a", " a b ", "a/b", "a@b", "caf\u00E9", std::string(129, 'a'),
                                  "a\u200Bb", std::string("a\0b", 3), std::string("\xFF", 1)}) {
        // The error carries the text before trimming, so " a b " is reported with its outer
        // spaces.
        EXPECT_EQ(validationErrorOf(invalid), Error::invalidIdentifier(invalid)) << invalid;
        EXPECT_THROW(DomainID<RecordDomain>{invalid}, std::invalid_argument);
    }
}

TEST(DomainIDTests, ComparesExactlyAndCaseSensitively) {
    EXPECT_NE(DomainID<RecordDomain>("K1"), DomainID<RecordDomain>("k1"));
    EXPECT_EQ(DomainID<RecordDomain>("\u212A1"), DomainID<RecordDomain>("K1"));
    // Equal ids must hash alike, so the hash has to see the trimmed text.
    EXPECT_EQ(std::hash<DomainID<RecordDomain>>{}(DomainID<RecordDomain>("run1")),
              std::hash<DomainID<RecordDomain>>{}(DomainID<RecordDomain>(" run1")));
    static_assert(!std::is_convertible_v<DomainID<RecordDomain>, DomainID<StoreLeaseDomain>>);
}

} // namespace
} // namespace tessory::foundation
