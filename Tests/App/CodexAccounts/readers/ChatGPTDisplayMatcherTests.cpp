#include "CodexAccounts/readers/ChatGPTDisplayMatcher.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using ChatGPTDisplayMatcher::completeValue;
using ChatGPTDisplayMatcher::Field;

TEST(ChatGPTDisplayMatcherTests, CompleteEmailTable) {
    struct Case {
        std::string value;
        bool complete;
    };
    const Case cases[] = {
        {"ada@example.com", true},
        {"Ada@Example.com", true},
        {"ada@example", false},
        {" ada@example.com", false},
        {"ada@exam\u2026", false},
        {"ada@example...", false},
        {"ada@ex...ample.com", false},
        {"ada@@example.com", false},
        {"@example.com", false},
        {"ad a@example.com", false},
        {"", false},
        {"a@" + std::string(314, 'b') + ".com", true},
        {"a@" + std::string(315, 'b') + ".com", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(completeValue(testCase.value, Field::email).has_value(), testCase.complete) << testCase.value;
    }
    EXPECT_FALSE(completeValue(std::nullopt, Field::email));
    EXPECT_FALSE(completeValue("ada", Field::username));
}

} // namespace
} // namespace tessory::app
