// The mirrors of the host bridge's two contracts: their coding keys name the
// fields exactly and in order, and what the encoder writes decodes back to the
// same record, the shipped examples included.

#include "CollaborationHostCompanion/bundle/HostContractMirrors.hpp"
#include "HostCompanionTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tessory::hostcompanion::mirrors {
namespace {

namespace fs = std::filesystem;

std::string shippedExample(const std::string& name) {
    std::ifstream stream(test::sourceResourceRoot(TESSORY_TEST_SOURCE_DIR) / "HostContracts" / name);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

template <class Key>
std::vector<std::string> keyOrder() {
    std::vector<std::string> keys;
    for (const auto& [key, text] : platform::RawValueTable<Key>::entries) keys.emplace_back(text);
    return keys;
}

std::vector<std::string> writtenOrder(const nlohmann::ordered_json& json) {
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    return keys;
}

TEST(HostContractMirrorsTests, CodingKeysAreTheFieldNamesMatchedExactly) {
    using PlanKey = HostActionPlanMirror::CodingKey;
    EXPECT_EQ(platform::fromRaw<PlanKey>("capabilitySnapshot"), PlanKey::capabilitySnapshot);
    EXPECT_EQ(platform::fromRaw<PlanKey>("CapabilitySnapshot"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<PlanKey>("capabilitySnapshot "), std::nullopt);
    EXPECT_EQ(platform::fromRaw<HostReceiptMirror::CodingKey>("planID"), HostReceiptMirror::CodingKey::planID);
    EXPECT_EQ(platform::fromRaw<HostReceiptMirror::CodingKey>("target"), std::nullopt);
    EXPECT_EQ(platform::toRaw(HostTargetMirror::CodingKey::cwdFingerprint), "cwdFingerprint");
    EXPECT_EQ(platform::toRaw(HostCapabilityMirror::CodingKey::limitations), "limitations");
}

TEST(HostContractMirrorsTests, TheShippedExamplesEncodeInFieldOrderAndDecodeBackUnchanged) {
    const auto plan = decodeHostActionPlan(shippedExample("host-action-plan.synthetic.json"));
    ASSERT_TRUE(plan);
    const auto planJson = encode(*plan);
    EXPECT_EQ(writtenOrder(planJson), keyOrder<HostActionPlanMirror::CodingKey>());
    EXPECT_EQ(writtenOrder(planJson["target"]), keyOrder<HostTargetMirror::CodingKey>());
    EXPECT_EQ(writtenOrder(planJson["capabilitySnapshot"]), keyOrder<HostCapabilityMirror::CodingKey>());
    EXPECT_EQ(decodeHostActionPlan(planJson.dump()), plan);

    const auto receipt = decodeHostReceipt(shippedExample("host-receipt.synthetic.json"));
    ASSERT_TRUE(receipt);
    const auto receiptJson = encode(*receipt);
    EXPECT_EQ(writtenOrder(receiptJson), keyOrder<HostReceiptMirror::CodingKey>());
    EXPECT_EQ(decodeHostReceipt(receiptJson.dump()), receipt);
    // A receipt's keys are not a plan's.
    EXPECT_FALSE(decodeHostActionPlan(receiptJson.dump()));
}

TEST(HostContractMirrorsTests, DatesAreWrittenAsRfc3339TextsInUtcToTheSecond) {
    HostReceiptMirror receipt;
    receipt.acknowledgedAt = platform::SystemTime{std::chrono::seconds(1767323045)};
    EXPECT_EQ(encode(receipt)["acknowledgedAt"], "2026-01-02T03:04:05Z");
    EXPECT_EQ(decodeHostReceipt(encode(receipt).dump()), receipt);
}

} // namespace
} // namespace tessory::hostcompanion::mirrors
