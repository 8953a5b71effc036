// The stored desktop confirmation: its bytes pinned, and every way a stored
// value is unreadable (then it counts as no confirmation).

#include "AccountController/state/ZudoRerazDesktopConfirmation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessory::testing {
namespace {

using app::ZudoRerazDesktopConfirmation;

ZudoRerazDesktopConfirmation sample() {
    return {"9f2c", platform::SwiftDate{788'000'000.5}, platform::SwiftDate{788'086'400}, "user-confirmed"};
}

const std::string kSampleBytes =
    R"({"confirmedAt":788000000.5,"expiresAt":788086400,"seatID":"9f2c","source":"user-confirmed"})";

TEST(ZudoRerazDesktopConfirmation, WritesTheGoldenBytesAndReadsThemBack) {
    EXPECT_EQ(sample().encoded(), kSampleBytes);
    EXPECT_EQ(ZudoRerazDesktopConfirmation::decode(kSampleBytes), sample());
}

TEST(ZudoRerazDesktopConfirmation, KeepsAnySourceTextForTheValidityCheckToJudge) {
    const auto decoded =
        ZudoRerazDesktopConfirmation::decode(R"({"seatID":"s","confirmedAt":1,"expiresAt":2,"source":"imported"})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->source, "imported");
    EXPECT_EQ(decoded->confirmedAt, platform::SwiftDate{1});
}

TEST(ZudoRerazDesktopConfirmation, IgnoresKeysItDoesNotKnow) {
    const auto decoded = ZudoRerazDesktopConfirmation::decode(
        R"({"seatID":"9f2c","confirmedAt":788000000.5,"expiresAt":788086400,"source":"user-confirmed",)"
        R"("note":{"any":[1,2]}})");
    EXPECT_EQ(decoded, sample());
}

struct Unreadable {
    const char* name;
    std::string bytes;
};

class UnreadableConfirmation : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableConfirmation, CountsAsNoConfirmation) {
    EXPECT_EQ(ZudoRerazDesktopConfirmation::decode(GetParam().bytes), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableConfirmation,
    ::testing::Values(
        Unreadable{"noSource", R"({"seatID":"s","confirmedAt":1,"expiresAt":2})"},
        Unreadable{"noSeat", R"({"confirmedAt":1,"expiresAt":2,"source":"user-confirmed"})"},
        Unreadable{"noConfirmedAt", R"({"seatID":"s","expiresAt":2,"source":"user-confirmed"})"},
        Unreadable{"noExpiresAt", R"({"seatID":"s","confirmedAt":1,"source":"user-confirmed"})"},
        Unreadable{"nullSource", R"({"seatID":"s","confirmedAt":1,"expiresAt":2,"source":null})"},
        Unreadable{"dateAsText", R"({"seatID":"s","confirmedAt":"1","expiresAt":2,"source":"user-confirmed"})"},
        Unreadable{"seatAsNumber", R"({"seatID":7,"confirmedAt":1,"expiresAt":2,"source":"user-confirmed"})"},
        Unreadable{"sourceAsBoolean", R"({"seatID":"s","confirmedAt":1,"expiresAt":2,"source":true})"},
        Unreadable{"array", R"([{"seatID":"s","confirmedAt":1,"expiresAt":2,"source":"user-confirmed"}])"},
        Unreadable{"notJson", "seatID=s"}, Unreadable{"empty", ""},
        Unreadable{"truncated", R"({"seatID":"s","confirmedAt":1,"expiresAt":2,"source":"user-conf)"},
        Unreadable{"invalidUtf8",
                   "{\"seatID\":\"\xff\",\"confirmedAt\":1,\"expiresAt\":2,\"source\":\"user-confirmed\"}"}),
    [](const ::testing::TestParamInfo<Unreadable>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::testing
