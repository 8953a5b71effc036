// The mirrors of the host bridge's two contracts: their coding keys name the
// fields exactly and in order, and what the encoder writes decodes back to the
// same record, the shipped examples included.

#include "CollaborationHostCompanion/bundle/HostContractMirrors.hpp"
#include "HostCompanionTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace tessory::hostcompanion::mirrors {
namespace {

namespace fs = std::filesystem;

// Reads the whole file through its stream buffer. A file that cannot be opened gives an empty text
// and no error, so a wrong path only shows once a caller decodes or parses the result.
std::string shippedExample(const std::string& name) {
    std::ifstream stream(test::sourceResourceRoot(TESSORY_TEST_SOURCE_DIR) / "HostContracts" / name);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Takes the texts in the order in which the raw-value table lists them. That order is the
// expectation the encoder is held to, so moving an entry in a key table changes what these tests
// demand.
template <class Key>
std::vector<std::string> keyOrder() {
    std::vector<std::string> keys;
    for (const auto& [key, text] : platform::RawValueTable<Key>::entries) keys.emplace_back(text);
    return keys;
}

// Needs the ordered JSON type: the plain one sorts its keys by name and would lose the order in
// which the encoder wrote them. Only the object's own keys are listed, not those of nested
// objects.
std::vector<std::string> writtenOrder(const nlohmann::ordered_json& json) {
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    return keys;
}

TEST(HostContractMirrorsTests, CodingKeysAreTheFieldNamesMatchedExactly) {
    using PlanKey = HostActionPlanMirror::CodingKey;
    // The lookup neither folds case nor trims: one capital letter or one trailing space is enough
    // to get no key.
    EXPECT_EQ(platform::fromRaw<PlanKey>("capabilitySnapshot"), PlanKey::capabilitySnapshot);
    EXPECT_EQ(platform::fromRaw<PlanKey>("CapabilitySnapshot"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<PlanKey>("capabilitySnapshot "), std::nullopt);
    EXPECT_EQ(platform::fromRaw<HostReceiptMirror::CodingKey>("planID"), HostReceiptMirror::CodingKey::planID);
    // Each record has a key table of its own, so a name that is valid in a plan is unknown to a
    // receipt.
    EXPECT_EQ(platform::fromRaw<HostReceiptMirror::CodingKey>("target"), std::nullopt);
    EXPECT_EQ(platform::toRaw(HostTargetMirror::CodingKey::cwdFingerprint), "cwdFingerprint");
    EXPECT_EQ(platform::toRaw(HostCapabilityMirror::CodingKey::limitations), "limitations");
}

TEST(HostContractMirrorsTests, TheShippedExamplesEncodeInFieldOrderAndDecodeBackUnchanged) {
    const auto plan = decodeHostActionPlan(shippedExample("host-action-plan.synthetic.json"));
    ASSERT_TRUE(plan);
    const auto planJson = encode(*plan);
    EXPECT_EQ(writtenOrder(planJson), keyOrder<HostActionPlanMirror::CodingKey>());
    // Nested objects need their own comparison because writtenOrder stays at one level. Were the
    // key missing, the index operator would insert a null, which lists no keys, and the comparison
    // would still fail.
    EXPECT_EQ(writtenOrder(planJson["target"]), keyOrder<HostTargetMirror::CodingKey>());
    EXPECT_EQ(writtenOrder(planJson["capabilitySnapshot"]), keyOrder<HostCapabilityMirror::CodingKey>());
    // Both sides are optionals and the plan is known to be set, so a refused decode fails here
    // just as a changed field does.
    EXPECT_EQ(decodeHostActionPlan(planJson.dump()), plan);

    const auto receipt = decodeHostReceipt(shippedExample("host-receipt.synthetic.json"));
    ASSERT_TRUE(receipt);
    const auto receiptJson = encode(*receipt);
    EXPECT_EQ(writtenOrder(receiptJson), keyOrder<HostReceiptMirror::CodingKey>());
    EXPECT_EQ(decodeHostReceipt(receiptJson.dump()), receipt);
    // A receipt's keys are not a plan's.
    EXPECT_FALSE(decodeHostActionPlan(receiptJson.dump()));
}

// Only presence and JSON types count: values are taken as they stand, and a
// missing key, a null, a number for a flag or a date, or a date without its
// zone refuses the example.
TEST(HostContractMirrorsTests, AnExampleDecodesOnItsKeysAndTypesAlone) {
    const auto plan = nlohmann::json::parse(shippedExample("host-action-plan.synthetic.json"));
    const auto receipt = nlohmann::json::parse(shippedExample("host-receipt.synthetic.json"));
    // Each case changes one parsed document and says whether the decoder should still accept it.
    // The lambdas take the document by reference and may replace it entirely, as the top-level
    // array case does.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool decodes;
    } planCases[] = {
        {"not a dry run", [](auto& d) { d["dryRunOnly"] = false; }, true},
        {"unknown capabilities", [](auto& d) {
             // The braces build JSON arrays: the library makes an object from such a list only
             // when every element is itself a pair that begins with a string.
             d["requiredCapabilities"] = {"teleport"};
             d["capabilitySnapshot"]["capabilities"] = {"teleport", "fly"};
         }, true},
        {"no required capabilities", [](auto& d) { d["requiredCapabilities"] = nlohmann::json::array(); }, true},
        {"expiring before it was made", [](auto& d) {
             // The plan expires one day before its creation and still decodes, so whoever needs
             // the two dates in order has to compare them after decoding.
             d["createdAt"] = "2026-01-02T00:00:00Z";
             d["expiresAt"] = "2026-01-01T00:00:00Z";
         }, true},
        {"a numeric offset", [](auto& d) { d["createdAt"] = "2026-01-02T03:04:05+02:00"; }, true},
        {"extra keys", [](auto& d) {
             d["extra"] = 1;
             d["target"]["extra"] = "x";
         }, true},
        {"target without isStale", [](auto& d) { d["target"].erase("isStale"); }, false},
        {"isArchived 0", [](auto& d) { d["target"]["isArchived"] = 0; }, false},
        {"a date without its zone", [](auto& d) { d["createdAt"] = "2026-01-02T03:04:05"; }, false},
        {"a date as a number", [](auto& d) { d["expiresAt"] = 1767225600; }, false},
        {"a null message", [](auto& d) { d["message"] = nullptr; }, false},
        {"a number among the capabilities", [](auto& d) { d["requiredCapabilities"] = {1}; }, false},
        {"the top level an array", [](auto& d) { d = nlohmann::json::array({d}); }, false},
    };
    for (const auto& test : planCases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        auto document = plan;
        test.change(document);
        EXPECT_EQ(decodeHostActionPlan(document.dump()).has_value(), test.decodes) << test.name;
    }
    // The receipt's texts follow the same rule: the decoder asks for strings and leaves their
    // meaning to its callers.
    auto anyText = receipt;
    anyText["schemaVersion"] = "anything";
    anyText["deliveryState"] = "";
    anyText["taskStatus"] = "not a status";
    EXPECT_TRUE(decodeHostReceipt(anyText.dump())) << "free texts";
    EXPECT_FALSE(decodeHostReceipt("{}")) << "an empty object";
    EXPECT_FALSE(decodeHostReceipt("not json")) << "not JSON";
}

TEST(HostContractMirrorsTests, DatesAreWrittenAsRfc3339TextsInUtcToTheSecond) {
    HostReceiptMirror receipt;
    // 1767323045 is 97445 seconds after 2026-01-01T00:00:00Z, which is one day, three hours, four
    // minutes and five seconds, hence the text expected below.
    receipt.acknowledgedAt = platform::SystemTime{std::chrono::seconds(1767323045)};
    EXPECT_EQ(encode(receipt)["acknowledgedAt"], "2026-01-02T03:04:05Z");
    // The time is a whole number of seconds, so writing to the second loses nothing. The fields
    // left at their defaults have to survive the round trip too.
    EXPECT_EQ(decodeHostReceipt(encode(receipt).dump()), receipt);
}

} // namespace
} // namespace tessory::hostcompanion::mirrors
