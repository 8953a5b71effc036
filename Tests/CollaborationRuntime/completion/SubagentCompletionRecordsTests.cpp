/*
 * Pins down the values, identifiers and JSON forms on which the completion records rest. A digest
 * goes into the idempotency key, the key into the receipt identifier, and the receipt identifier
 * into the attempt identifier, so a change of format early in that chain shows up in what is built
 * from it. Bad configuration numbers are corrected by make, while the JSON reader hands them back
 * as written. The tests share no state and can run in any order.
 */
#include "CollaborationRuntime/completion/SubagentCompletionRecords.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace tessory::collaboration;
using tessory::platform::JsonReadError;
using tessory::platform::JsonValueReader;

constexpr double kRecordsInfinity = std::numeric_limits<double>::infinity();

TEST(SubagentCompletionRecordsTest, TheConfigurationCorrectsWhatNoBridgeCouldRestore) {
    struct Row {
        std::int64_t maximum;
        double delay;
        std::int64_t expectedMaximum;
        double expectedDelay;
    };
    // The attempt count has a floor of 1, so 0 and -3 both become 1, and the delay has a floor of
    // 0. NaN also becomes 0: it compares false with everything, so a plain lower bound could let
    // it through.
    for (const Row& row : {Row{0, -5, 1, 0}, Row{-3, std::nan(""), 1, 0}, Row{4, 30, 4, 30},
                           // Never again: the largest finite delay, which a snapshot keeps.
                           Row{2, kRecordsInfinity, 2, std::numeric_limits<double>::max()},
                           Row{2, -kRecordsInfinity, 2, 0}}) {
        const auto configuration = SubagentCompletionBridgeConfiguration::make(row.maximum, row.delay);
        EXPECT_EQ(configuration.maxDeliveryAttempts, row.expectedMaximum) << row.maximum;
        EXPECT_EQ(configuration.retryDelay, row.expectedDelay) << row.delay;
    }
}

TEST(SubagentCompletionRecordsTest, DigestsAndKeysCountBytes) {
    EXPECT_EQ(subagentCompletionDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // One character but two bytes in UTF-8: the digest is taken over the bytes as they stand.
    EXPECT_EQ(subagentCompletionDigest("\xC3\xA9"), "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c") << "é";
    const std::string digest(64, 'a');
    // The child name é is two bytes long.
    const auto key = SubagentCompletionIdempotencyKey::make("p1", "c1", "\xC3\xA9", digest);
    // Each part is preceded by its length in bytes, which is why é counts as 2 here and worker as
    // 6 below.
    EXPECT_EQ(key.rawValue, subagentCompletionDigest("2:p1|2:c1|2:\xC3\xA9|64:" + digest));
    EXPECT_EQ(key.completionDigest, digest);
    EXPECT_EQ(SubagentCompletionIdempotencyKey::make("p1", "c1", "worker", digest).rawValue,
              subagentCompletionDigest("2:p1|2:c1|6:worker|64:" + digest));
    // The lengths keep the parts apart. Joined with bars alone, both keys would read a|b|c|n; with
    // lengths they begin 3:a|b|1:c and 1:a|3:b|c.
    EXPECT_NE(SubagentCompletionIdempotencyKey::make("a|b", "c", "n", digest),
              SubagentCompletionIdempotencyKey::make("a", "b|c", "n", digest));
}

TEST(SubagentCompletionRecordsTest, IssuedIdentifiersHaveTheirFormsAndPassTheRule) {
    const auto key = SubagentCompletionIdempotencyKey::make("p", "c", "n", subagentCompletionDigest("x"));
    const auto receiptID = subagentReceiptID(key);
    EXPECT_EQ(receiptID, "subagent-receipt-" + key.rawValue.substr(0, 24));
    const auto attemptID = subagentAttemptID(receiptID, 10, "w7");
    // The attempt number and the last argument are both part of the digested text, so a retry, or
    // the same number with another last argument, gets its own identifier.
    EXPECT_EQ(attemptID, "subagent-attempt-" + subagentCompletionDigest(receiptID + "|10|w7").substr(0, 24));
    EXPECT_NE(attemptID, subagentAttemptID(receiptID, 1, "w7"));
    EXPECT_NE(attemptID, subagentAttemptID(receiptID, 10, "w8"));
    for (const auto& identifier : {receiptID, attemptID}) {
        // A prefix of 17 characters and 24 digits of the digest make 41, well below the limit of
        // 256 in the identifier rule.
        EXPECT_EQ(identifier.size(), 41u);
        EXPECT_TRUE(isValidSubagentIdentifier(identifier));
    }
}

TEST(SubagentCompletionRecordsTest, TheIdentifierRule) {
    struct Row {
        std::string text;
        bool valid;
    };
    // The length limit is inclusive: 256 passes and 257 fails. White space is refused at either
    // end but allowed inside, and that includes the wide space U+3000, here as three bytes. The
    // single byte FF is not valid UTF-8 and fails as well.
    for (const Row& row : {Row{std::string(256, 'x'), true}, Row{std::string(257, 'x'), false}, Row{"", false},
                           Row{"   ", false}, Row{" lead", false}, Row{"trail\n", false}, Row{"in ner", true},
                           Row{"a|b:c/d", true}, Row{"\xE3\x80\x80wide", false}, Row{"\xFF", false}}) {
        EXPECT_EQ(isValidSubagentIdentifier(row.text), row.valid) << row.text;
    }
    EXPECT_TRUE(hasSubagentDigestForm(std::string(64, 'f')));
    // Only lowercase hexadecimal digits have the form, so a digest written in capitals would not
    // match.
    EXPECT_FALSE(hasSubagentDigestForm(std::string(64, 'F')));
    EXPECT_FALSE(hasSubagentDigestForm(std::string(63, 'a')));
}

TEST(SubagentCompletionRecordsTest, JsonFormsKeepTheirKeysInOrderAndTakeValuesAsTheyAre) {
    const auto key = SubagentCompletionIdempotencyKey::make("p", "c", "n", subagentCompletionDigest("x"));
    const SubagentCompletionReceipt receipt{subagentReceiptID(key), key, SubagentChildExecutionState::completed,
                                            SubagentCompletionDeliveryState::delivered, SubagentDate{1.5},
                                            SubagentDate{2.25}};
    const auto json = toJson(receipt);
    std::vector<std::string> keys;
    for (const auto& [name, value] : json.items()) keys.push_back(name);
    // The order is compared too, so the writer must use a JSON type that keeps insertion order;
    // the default nlohmann object would sort the names.
    EXPECT_EQ(keys, (std::vector<std::string>{"receiptID", "idempotencyKey", "childExecutionState", "deliveryState",
                                              "createdAt", "updatedAt"}));
    EXPECT_EQ(json["deliveryState"], "delivered");
    const auto tree = tessory::platform::parseStrictJson(json.dump());
    EXPECT_EQ(readSubagentCompletionReceipt(JsonValueReader(tree)), receipt);

    // An unknown key is ignored; a state that is no raw value fails.
    auto extended = nlohmann::json::parse(json.dump());
    extended["note"] = "x";
    EXPECT_EQ(readSubagentCompletionReceipt(JsonValueReader(extended)), receipt);
    // Starts from the copy with the extra key, which was just read successfully, so the bad state
    // is the only possible cause of the failure.
    auto corrupted = extended;
    corrupted["deliveryState"] = "deliveredSoon";
    EXPECT_THROW(readSubagentCompletionReceipt(JsonValueReader(corrupted)), JsonReadError);

    const auto configuration = nlohmann::json::parse(R"({"maxDeliveryAttempts":0,"retryDelay":-1})");
    const auto decoded = readSubagentCompletionBridgeConfiguration(JsonValueReader(configuration));
    // Passed through make, these numbers would become 1 and 0. The reader leaves them alone, so a
    // later check can still see that the stored configuration was out of range.
    EXPECT_EQ(decoded.maxDeliveryAttempts, 0);
    EXPECT_EQ(decoded.retryDelay, -1);
    // The delay is a floating-point number and is written as -1.0 although it was read from -1;
    // the count stays an integer.
    EXPECT_EQ(toJson(decoded).dump(), R"({"maxDeliveryAttempts":0,"retryDelay":-1.0})");

    // The members are set by position: after the count of 2 come hasReceipt,
    // hasRetainedCompletion, isClosed and requiresRecovery. Reordering the struct's flags would
    // change the meaning of this line without a compile error.
    const SubagentCompletionPublicProjection projection{SubagentChildExecutionState::timedOut,
                                                        SubagentCompletionDeliveryState::recoveryRequired,
                                                        2,
                                                        false,
                                                        false,
                                                        true,
                                                        true};
    EXPECT_EQ(toJson(projection).dump(),
              R"({"childExecutionState":"timed_out","deliveryState":"recovery_required","deliveryAttemptCount":2,)"
              R"("hasReceipt":false,"hasRetainedCompletion":false,"isClosed":true,"requiresRecovery":true})");
    const auto projectionTree = nlohmann::json::parse(toJson(projection).dump());
    EXPECT_EQ(readSubagentCompletionPublicProjection(JsonValueReader(projectionTree)), projection);
    auto missing = projectionTree;
    // Unlike an extra key, an absent one is an error: the flag is not quietly taken as false.
    missing.erase("isClosed");
    EXPECT_THROW(readSubagentCompletionPublicProjection(JsonValueReader(missing)), JsonReadError);
}

} // namespace
