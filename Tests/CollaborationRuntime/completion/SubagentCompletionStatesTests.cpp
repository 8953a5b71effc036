/*
 * Holds the raw strings of the completion enums to fixed lists, because those strings are what
 * ends up in JSON. One helper walks the cases of an enum and collects their strings, and the tests
 * compare the result with the full list, order included. Reading back is checked for exact
 * spelling.
 */
#include "CollaborationRuntime/completion/SubagentCompletionStates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tessory::collaboration;
using tessory::platform::allCases;
using tessory::platform::fromRaw;
using tessory::platform::toRaw;

// Relies on allCases returning the cases in declaration order, so that a new, renamed or moved
// enumerator changes the resulting list.
template <typename E>
std::vector<std::string> rawValuesOf() {
    std::vector<std::string> raws;
    // Builds an owned string from what toRaw returns, so the list does not depend on the lifetime
    // of that result.
    for (const E value : allCases<E>()) raws.emplace_back(toRaw(value));
    return raws;
}

TEST(SubagentCompletionStatesTest, RawValuesAreTheRecordedOnesInDeclarationOrder) {
    EXPECT_EQ(rawValuesOf<SubagentChildExecutionState>(),
              (std::vector<std::string>{"spawned", "awaiting_completion", "completed", "timed_out", "failed",
                                        "cancelled"}));
    EXPECT_EQ(rawValuesOf<SubagentCompletionDeliveryState>(),
              (std::vector<std::string>{"none", "delivery_pending", "delivery_prepared", "delivered", "acknowledged",
                                        "recovery_required"}));
    EXPECT_EQ(rawValuesOf<SubagentCompletionBridgeErrorCase>(),
              (std::vector<std::string>{"invalid_identifier", "duplicate_child", "unknown_child", "identity_mismatch",
                                        "invalid_transition", "conflicting_completion", "missing_completion",
                                        "invalid_acknowledgement", "stale_host_evidence", "unsupported_snapshot",
                                        "invalid_snapshot"}));
    EXPECT_EQ(rawValuesOf<SubagentCompletionCloseDecision>(),
              (std::vector<std::string>{"closed", "recovery_required", "already_closed"}));
    EXPECT_EQ(rawValuesOf<SubagentCompletionRecoveryDecision>(),
              (std::vector<std::string>{"resumed_awaiting_completion", "resumed_delivery_pending", "no_action"}));
}

TEST(SubagentCompletionStatesTest, OnlyExactRawValuesAreRead) {
    EXPECT_EQ(fromRaw<SubagentChildExecutionState>("timed_out"), SubagentChildExecutionState::timedOut);
    // The C++ enumerator name is not a raw value: timed_out is read, timedOut gives an empty
    // optional rather than an exception.
    EXPECT_FALSE(fromRaw<SubagentChildExecutionState>("timedOut"));
    EXPECT_FALSE(fromRaw<SubagentCompletionDeliveryState>("Delivered"));
    // The error's text is the raw value of its case, without any added words.
    EXPECT_STREQ(SubagentCompletionBridgeError(SubagentCompletionBridgeErrorCase::staleHostEvidence).what(),
                 "stale_host_evidence");
}

} // namespace
