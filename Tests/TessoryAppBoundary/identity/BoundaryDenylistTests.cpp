/*
 * Checks which rule of the denylist firstMatch reports for a text in a given scope. The scope
 * decides which rules are tried, so one text can hit different rules, or none, in different
 * scopes, and where several rules fit only the first in table order is reported. The table test
 * covers hits, near misses and these conflicts. The other tests make sure that empty text and the
 * canonical identity of each channel hit nothing, that letter case is folded by Unicode rules, and
 * that rule names and list sizes stay fixed.
 */
#include "TessoryAppBoundary/identity/BoundaryDenylist.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

using Scope = BoundaryDenylistScope;
using Rule = BoundaryDenylistRuleID;

// One row of the table: an empty expected value means that no rule may hit, which guards against
// rules that reach too far.
struct DenylistCase {
    std::string text;
    Scope scope;
    std::optional<Rule> expected;
};

TEST(BoundaryDenylistTests, RulesHitInTheirScopesInTableOrder) {
    // Table order is not numerical order: D02 is reported before D01, and D08 before D11. In the
    // target scope the first text gives D01, because D02 does not apply there. Letter case is
    // ignored except for the install paths of D10, where "/applications/tessory.app" hits nothing.
    const std::vector<DenylistCase> cases = {
        // The exact legacy identifier wins over the prefix rule where both apply.
        {"orlenvik.brindlecap", Scope::bundleIdentifier, Rule::d02},
        {"orlenvik.brindlecap", Scope::targetIdentifier, Rule::d01},
        {"ORLENVIK.BrindleCap", Scope::bundleIdentifier, Rule::d02},
        {"ORLENVIK.BrindleCap", Scope::targetIdentifier, Rule::d01},
        {"orlenvik.brindlecap", Scope::logLabel, Rule::d02},
        {"orlenvik.launcher.helper", Scope::bundleIdentifier, Rule::d04},
        {"orlenvik.launcher.helper", Scope::userDefaultsSuite, Rule::d01},
        {"orlenvik.auth", Scope::reservedKeychainService, Rule::d03},
        {"orlenvik.legacy-auth", Scope::reservedKeychainService, Rule::d03},
        {"orlenvik.auth", Scope::bundleIdentifier, Rule::d01},
        {"orlenvik.auth", Scope::applicationSupportLabel, std::nullopt},
        {"brindlecap", Scope::logLabel, Rule::d05},
        {"Brindle Cap", Scope::productIdentity, Rule::d05},
        {"quintarelle", Scope::syntheticRootComponent, Rule::d05},
        {"brindlecap", Scope::bundleIdentifier, std::nullopt},
        {"brindlecap.lastWindow", Scope::defaultsKey, Rule::d06},
        {"BrindleCapUpdateFeedURL", Scope::configurationKey, Rule::d06},
        {"brindle_cap_update_feed_url", Scope::userDefaultsSuite, Rule::d06},
        {"brindlecap.lastWindow", Scope::applicationSupportLabel, std::nullopt},
        {"quillhaven/brindle-cap-release", Scope::feedRepository, Rule::d07},
        {"quillhaven/brindle-cap-release", Scope::dependencyIdentifier, std::nullopt},
        {"Tessory 2", Scope::productIdentity, Rule::d08},
        {"tessary", Scope::syntheticRootComponent, Rule::d08},
        {"tessary", Scope::dependencyIdentifier, Rule::d11},
        {"tessary", Scope::bundleIdentifier, std::nullopt},
        // A look-alike name itself is D08 before D11 in source identifiers.
        {"tessary", Scope::sourceIdentifier, Rule::d08},
        {"Sources/Tessary/File", Scope::sourceIdentifier, Rule::d11},
        // Whole tokens only.
        {"tessory-relay-target", Scope::targetIdentifier, Rule::d09},
        {"Tessory Gateway", Scope::productIdentity, Rule::d09},
        {"a\\transit_b", Scope::moduleIdentifier, Rule::d09},
        {"tessory-relayer", Scope::targetIdentifier, std::nullopt},
        {"tessory-relay-target", Scope::bundleIdentifier, std::nullopt},
        // Install paths are case-sensitive prefixes.
        {"/Applications/Tessory.app/Contents/MacOS/Tessory", Scope::pathRoot, Rule::d10},
        {"/Applications/Tessory.appendix", Scope::pathRoot, Rule::d10},
        {"~/Library/Application Support/BrindleCap/state", Scope::pathRoot, Rule::d10},
        {"/applications/tessory.app/contents", Scope::pathRoot, std::nullopt},
        {"/applications/tessary/contents", Scope::pathRoot, Rule::d11},
        {"/opt/TESSORY 2/bin", Scope::pathRoot, Rule::d11},
        {"/opt/tessory 2x/bin", Scope::pathRoot, std::nullopt},
    };
    // A failed row does not stop the ones after it, and since all rows share one assertion, the
    // message has to name the text and the scope.
    for (const auto& testCase : cases) {
        EXPECT_EQ(BoundaryDenylist::firstMatch(testCase.text, testCase.scope), testCase.expected)
            << testCase.text << " in scope " << static_cast<int>(testCase.scope);
    }
}

TEST(BoundaryDenylistTests, EmptyTextAndCanonicalIdentitiesHitNothing) {
    // Empty text must hit nothing in any scope, which would fail if a rule took an empty string as
    // a prefix or a name.
    for (const auto scope : allDenylistScopes) {
        EXPECT_FALSE(BoundaryDenylist::firstMatch("", scope).has_value());
    }
    // Each field is tried in its own scope, because a hit in another one would mean nothing:
    // "brindlecap" is refused as a log label but not as a bundle identifier. A new rule that
    // catches one of the product's own names fails here.
    for (const auto channel : allIdentityChannels) {
        const auto descriptor = TessoryIdentityDescriptor::canonical(channel);
        EXPECT_FALSE(BoundaryDenylist::firstMatch(descriptor.bundleIdentifier, Scope::bundleIdentifier));
        EXPECT_FALSE(BoundaryDenylist::firstMatch(descriptor.applicationSupportLabel, Scope::applicationSupportLabel));
        EXPECT_FALSE(BoundaryDenylist::firstMatch(descriptor.cacheNamespace, Scope::cacheNamespace));
        EXPECT_FALSE(BoundaryDenylist::firstMatch(descriptor.logLabel, Scope::logLabel));
        EXPECT_FALSE(BoundaryDenylist::firstMatch(descriptor.userDefaultsSuite, Scope::userDefaultsSuite));
        EXPECT_FALSE(BoundaryDenylist::firstMatch(descriptor.reservedKeychainService, Scope::reservedKeychainService));
    }
}

TEST(BoundaryDenylistTests, LowerCasingIsUnicodeAware) {
    // KELVIN SIGN lower-cases to "k"; a Turkish dotted capital I does not become "i".
    EXPECT_EQ(BoundaryDenylist::firstMatch("ORLENVI\u212A.auth", Scope::reservedKeychainService), Rule::d03);
    // The extra letter makes this a different name, and D08 compares whole names, so "tessary" at
    // the start is not enough for a hit.
    EXPECT_FALSE(BoundaryDenylist::firstMatch("TESSARY\u0130", Scope::productIdentity).has_value());
    // Invalid UTF-8 is looked at, not refused.
    EXPECT_EQ(BoundaryDenylist::firstMatch("orlenvik.\xff", Scope::bundleIdentifier), Rule::d01);
}

TEST(BoundaryDenylistTests, RuleRawValuesAreUpperCase) {
    EXPECT_EQ(toRaw(Rule::d01), "D01");
    EXPECT_EQ(toRaw(Rule::d11), "D11");
    EXPECT_EQ(denylistRuleFromRaw("D07"), Rule::d07);
    // Reading a rule name minds its case, unlike the matching of texts.
    EXPECT_FALSE(denylistRuleFromRaw("d07").has_value());
    // The loop over scopes above goes through allDenylistScopes, so a scope missing from that list
    // would go untested; the count and the two ends guard against that.
    EXPECT_EQ(allDenylistRules.size(), 11u);
    EXPECT_EQ(allDenylistScopes.size(), 16u);
    EXPECT_EQ(allDenylistScopes.front(), Scope::bundleIdentifier);
    EXPECT_EQ(allDenylistScopes.back(), Scope::pathRoot);
}

} // namespace
} // namespace tessory::boundary
