#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tessory::boundary {
namespace {

TEST(TessoryIdentityDescriptorTests, CanonicalTablesHoldEveryValueExactly) {
    struct Row {
        TessoryIdentityChannel channel;
        TessoryIdentityDescriptor expected;
    };
    const std::vector<Row> rows = {
        {TessoryIdentityChannel::final,
         {TessoryIdentityChannel::final, "tessory.mac", "Tessory", "tessory.mac", "Tessory", "tessory.mac",
          "tessory.mac.auth"}},
        {TessoryIdentityChannel::preview,
         {TessoryIdentityChannel::preview, "tessory.mac.preview", "Tessory Preview", "tessory.mac.preview",
          "Tessory Preview", "tessory.mac.preview", "tessory.mac.preview.auth"}},
        {TessoryIdentityChannel::stable,
         {TessoryIdentityChannel::stable, "tessory.mac.stable", "TessoryStable", "tessory.mac.stable", "Tessory",
          "tessory.mac.stable", "tessory.mac.auth.stable"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TessoryIdentityDescriptor::canonical(row.channel), row.expected) << toRaw(row.channel);
    }
    EXPECT_EQ(TessoryIdentityDescriptor::canonical(TessoryIdentityChannel::final), TessoryIdentityDescriptor::final());
    EXPECT_EQ(TessoryIdentityDescriptor::canonical(TessoryIdentityChannel::preview),
              TessoryIdentityDescriptor::preview());
    EXPECT_EQ(TessoryIdentityDescriptor::canonical(TessoryIdentityChannel::stable),
              TessoryIdentityDescriptor::stable());
    // Saved accounts of the keychain are named on this value.
    EXPECT_EQ(TessoryIdentityDescriptor::stable().reservedKeychainService, "tessory.mac.auth.stable");
}

TEST(TessoryIdentityDescriptorTests, ChannelsNeverShareANamespaceExceptTheLogLabel) {
    const auto& a = TessoryIdentityDescriptor::final();
    const auto& b = TessoryIdentityDescriptor::preview();
    const auto& c = TessoryIdentityDescriptor::stable();
    using Text = std::string TessoryIdentityDescriptor::*;
    for (const Text field :
         {&TessoryIdentityDescriptor::bundleIdentifier, &TessoryIdentityDescriptor::applicationSupportLabel,
          &TessoryIdentityDescriptor::cacheNamespace, &TessoryIdentityDescriptor::userDefaultsSuite,
          &TessoryIdentityDescriptor::reservedKeychainService}) {
        EXPECT_EQ(std::set<std::string>({a.*field, b.*field, c.*field}).size(), 3u);
    }
    EXPECT_EQ(a.logLabel, "Tessory");
    EXPECT_EQ(c.logLabel, "Tessory");
    EXPECT_NE(b.logLabel, a.logLabel);
    for (const auto* descriptor : {&a, &b, &c}) {
        EXPECT_EQ(descriptor->cacheNamespace, descriptor->bundleIdentifier);
        EXPECT_EQ(descriptor->userDefaultsSuite, descriptor->bundleIdentifier);
    }
}

TEST(TessoryIdentityDescriptorTests, EqualityComparesTheChannelToo) {
    auto relabelled = TessoryIdentityDescriptor::stable();
    relabelled.channel = TessoryIdentityChannel::preview;
    EXPECT_NE(relabelled, TessoryIdentityDescriptor::stable());
    EXPECT_NE(relabelled, TessoryIdentityDescriptor::preview());
}

TEST(TessoryIdentityDescriptorTests, ChannelRawValuesMatchExactly) {
    EXPECT_EQ(identityChannelFromRaw("stable"), TessoryIdentityChannel::stable);
    EXPECT_EQ(identityChannelFromRaw("final"), TessoryIdentityChannel::final);
    EXPECT_EQ(identityChannelFromRaw("preview"), TessoryIdentityChannel::preview);
    for (const auto* refused : {"Stable", "STABLE", " stable", "stable ", ""}) {
        EXPECT_FALSE(identityChannelFromRaw(refused).has_value()) << refused;
    }
    ASSERT_EQ(allIdentityChannels.size(), 3u);
    EXPECT_EQ(allIdentityChannels[0], TessoryIdentityChannel::final);
    EXPECT_EQ(allIdentityChannels[2], TessoryIdentityChannel::stable);
}

} // namespace
} // namespace tessory::boundary
