#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

TEST(CodexCLIAccountDisplayTests, NormalizedEmailTable) {
    struct Case {
        std::optional<std::string> input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {" Ada@Example.COM\n", "ada@example.com"},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"ada@@example.com", std::nullopt},
        {"@example.com", std::nullopt},
        {"ada@", std::nullopt},
        {"ada example@x.com", std::nullopt},
        {"ada@exam\u2026", std::nullopt},
        {"ada\u0007@x.com", std::nullopt},
        {"a@" + std::string(318, 'b'), "a@" + std::string(318, 'b')},
        {"a@" + std::string(319, 'b'), std::nullopt},
        {"ada@localhost", "ada@localhost"},
        {std::string("ada\xff@x.com"), std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CodexCLIAccountDisplayMatch::normalizedEmail(testCase.input), testCase.expected)
            << testCase.input.value_or("<none>");
    }
}

} // namespace
} // namespace tessory::boundary
