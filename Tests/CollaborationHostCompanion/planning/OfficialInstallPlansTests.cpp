// The consent, postflight and remove-reinstall plans and the read-only
// projection: what the builders put in, the constants the JSON carries and
// the decoders do not read, and the stable encoding's sorted keys.

#include "CollaborationHostCompanion/planning/OfficialInstallPlans.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::hostcompanion {
namespace {

using Json = officialjson::Json;
using Strings = std::vector<std::string>;

// Changes the components on a copy and leaves the rest of the fixture's identity alone, so
// differences between the plans below come from the components.
HostCompanionPackageIdentity packageWith(HostCompanionPackageComponents components) {
    auto package = HostCompanionPackageIdentity::syntheticFixture();
    package.components = components;
    return package;
}

// The companion from a repository's marketplace: the command line adds the
// repository as a marketplace and installs the plugin by its selector.
const OfficialInstallSource& repoSource() {
    // Built on the first call and then shared. If the factory refused the selector, the exception
    // would come up inside a test, not during start-up before any test runs.
    static const auto source = OfficialInstallSource::repoMarketplace("companion@tessory");
    return source;
}

OfficialInstallCommandPlan addPlan() {
    return OfficialInstallCommandPlan::preview(OfficialInstallCommandAction::pluginAdd(repoSource()));
}

// Its target has a slash, which the projection test needs to see how the stable encoding writes
// one. The selector in addPlan has none.
OfficialInstallCommandPlan marketplaceAddPlan() {
    return OfficialInstallCommandPlan::preview(
        OfficialInstallCommandAction::withTarget(OfficialInstallCommandAction::Case::marketplaceAdd, "tessory/companion"));
}

TEST(OfficialInstallPlansTests, TheConsentPlanListsWhatThePackageBringsAndWhatNeedsItsOwnConsent) {
    using C = HostCompanionPackageComponents;
    // The five flags stand for skills, templates, hooks, MCP and apps, in that order. The lists
    // are compared in order as well, with the new-session entry last, even for a package that
    // brings nothing. Skills and templates together ask for no separate consent, while apps alone
    // do.
    const struct {
        C components;
        Strings changes;
        bool separate;
    } cases[] = {
        {C{}, {"skills_tools_require_new_session"}, false},
        {C{true, true, true, true, true},
         {"skills", "templates", "hooks_require_separate_consent", "mcp_requires_separate_consent",
          "apps_require_separate_consent", "skills_tools_require_new_session"},
         true},
        {C{true, true, false, false, false}, {"skills", "templates", "skills_tools_require_new_session"}, false},
        {C{false, false, false, false, true}, {"apps_require_separate_consent", "skills_tools_require_new_session"}, true},
    };
    for (const auto& test : cases) {
        const UserVisibleConsentPlan plan(packageWith(test.components), repoSource(), addPlan());
        EXPECT_EQ(plan.visibleChanges, test.changes);
        EXPECT_EQ(plan.requiresSeparateConsent, test.separate);
        EXPECT_TRUE(plan.requiresNewSession);
        EXPECT_FALSE(plan.hiddenConsent);
        EXPECT_EQ(rawValue(plan.sourceKind), "repo_marketplace");
    }
    const UserVisibleConsentPlan plan(HostCompanionPackageIdentity::syntheticFixture(), repoSource(), addPlan());
    EXPECT_EQ(UserVisibleConsentPlan::fromJson(Json::parse(plan.toJson().dump())), plan);
    auto document = Json::parse(plan.toJson().dump());
    document["extra"] = 1;
    document["hiddenConsent"] = true;
    // The extra key is dropped, but hiddenConsent is read as it stands. A decoded plan can
    // therefore say true, although the constructor gave false in each row above.
    auto hidden = plan;
    hidden.hiddenConsent = true;
    EXPECT_EQ(UserVisibleConsentPlan::fromJson(document), hidden);
    EXPECT_NE(hidden, plan);
    document.erase("commandPlan");
    EXPECT_ANY_THROW(UserVisibleConsentPlan::fromJson(document));
}

TEST(OfficialInstallPlansTests, ThePostflightAndRemoveReinstallPlansClaimNothingAndRunNothing) {
    const auto postflight = PostflightDoctorPlan::futureReadOnlyChecks(HostCompanionPackageIdentity::syntheticFixture());
    EXPECT_EQ(postflight.checks.size(), 3u);
    EXPECT_FALSE(postflight.claimsExecuted || postflight.claimsSuccess);
    EXPECT_EQ(PostflightDoctorPlan::fromJson(Json::parse(postflight.toJson().dump())), postflight);

    const OfficialRemoveReinstallPlan cycle(HostCompanionPackageIdentity::syntheticFixture());
    auto document = Json::parse(cycle.toJson().dump());
    EXPECT_EQ(document["rollbackSupported"], false);
    EXPECT_EQ(document["willExecute"], false);
    document["willExecute"] = true;
    EXPECT_EQ(OfficialRemoveReinstallPlan::fromJson(document), cycle);
    // Neither a true willExecute nor a missing one changes the result, so both flags are written
    // and not read back. The steps are read: without them decoding fails.
    document.erase("willExecute");
    document.erase("rollbackSupported");
    EXPECT_EQ(OfficialRemoveReinstallPlan::fromJson(document), cycle);
    document.erase("steps");
    EXPECT_THROW(OfficialRemoveReinstallPlan::fromJson(document), OfficialInstallDecodingError);
    // The components leave no trace in this plan: a package that brings skills alone gives one
    // equal to the fixture's.
    auto other = packageWith({true, false, false, false, false});
    EXPECT_EQ(OfficialRemoveReinstallPlan(other), cycle);
}

TEST(OfficialInstallPlansTests, TheProjectionCountsTheListsAndEncodesStablyWithItsConstants) {
    // Built directly and not parsed, so "x" will do as a schema version; the projection does not
    // check it.
    const PluginListSnapshot plugins{"x", {}};
    const MarketplaceListSnapshot marketplaces{"x", {{"a", "git", OfficialInstallKnownStatus::blocked},
                                                     {"b", "git", OfficialInstallKnownStatus::available}}};
    const OfficialDoctorSnapshot doctor{"x", OfficialInstallKnownStatus::failed, {{"c", OfficialInstallKnownStatus::ok, "s"}}};
    const OfficialInstallReadOnlyProjection projection(HostCompanionPackageIdentity::syntheticFixture(), repoSource(),
                                                       marketplaceAddPlan(), plugins, marketplaces, doctor);
    EXPECT_EQ(projection.pluginCount, 0);
    // The count is of entries, whatever their status: one blocked and one available make 2. The
    // doctor's status is likewise the overall one, failed, although its single check is ok.
    EXPECT_EQ(projection.marketplaceCount, 2);
    EXPECT_EQ(projection.doctorStatus, OfficialInstallKnownStatus::failed);

    const auto stable = officialInstallStable(projection.toJson());
    EXPECT_NE(stable.find("\"tessory/companion\""), std::string::npos) << "slashes unescaped";
    Strings keys;
    // Kept in a variable because items() only refers to the document. Called on the temporary
    // result of parse in the loop header, it could outlive what it refers to.
    const auto parsed = Json::parse(stable);
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, (Strings{"commandPlan", "doctorStatus", "marketplaceCount", "nextGate", "package", "pluginCount",
                             "realInstallState", "schemaVersion", "sourceKind", "syntheticFixture", "willExecute",
                             "wouldWriteRealCodex"}));
    // Reads the raw text, before a parser could reorder anything. The brace, two quotes, eleven
    // letters and the colon make the 15 characters.
    EXPECT_EQ(stable.substr(0, 15), "{\"commandPlan\":");

    auto document = Json::parse(stable);
    document["willExecute"] = true;
    document["realInstallState"] = "open";
    document.erase("nextGate");
    // Of these four edits only this one shows in the result, and it is not held to a range: -1
    // decodes as -1. The two altered constants and the missing nextGate make no difference.
    document["pluginCount"] = -1;
    auto expected = projection;
    expected.pluginCount = -1;
    EXPECT_EQ(OfficialInstallReadOnlyProjection::fromJson(document), expected);
    // Json("3") is a JSON string, not a parsed number. Neither it nor a fraction is converted to a
    // count.
    for (const auto& bad : {Json("3"), Json(2.5)}) {
        document["pluginCount"] = bad;
        EXPECT_THROW(OfficialInstallReadOnlyProjection::fromJson(document), OfficialInstallDecodingError);
    }
    EXPECT_EQ(realInstallStateFromRaw("blocked"), OfficialInstallRealInstallState::blocked);
    // The word has to match exactly; another case gives no value instead of a default.
    EXPECT_EQ(realInstallStateFromRaw("Blocked"), std::nullopt);
}

} // namespace
} // namespace tessory::hostcompanion
