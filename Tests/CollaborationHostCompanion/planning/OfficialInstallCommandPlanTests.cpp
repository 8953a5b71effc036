// Install sources and command plans: the constructors' checks, the
// previews' argument lists, and the plan decoder that accepts only what a
// preview would build.

#include "CollaborationHostCompanion/planning/OfficialInstallCommandPlan.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::hostcompanion {
namespace {

using Json = officialjson::Json;
using Action = OfficialInstallCommandAction;
using Source = OfficialInstallSource;
// At namespace scope, so the captureless lambdas in the tables below can name it.
const std::string kUrl = "https://github.com/tessory/companion.git";

// Turns one call into a word that a table can hold: an empty string when the body returns, the
// error's own text when it throws an OfficialInstallValidationError. An exception of another type
// is not caught here, so it leaves the helper and fails the test instead of passing for a refusal.
template <typename Body>
std::string outcomeOfPlan(Body body) {
    try {
        body();
        return "";
    } catch (const OfficialInstallValidationError& error) {
        return error.what();
    }
}

TEST(OfficialInstallCommandPlanTests, SourcesCarryTheirIdentifierAndOnlyTheirKindsFields) {
    const auto git = Source::git(kUrl);
    EXPECT_EQ(git.identifier, "git:" + kUrl);
    // Each of these converts to bool by being present, so one check shows that a git source built
    // from a URL alone leaves all five unset.
    EXPECT_FALSE(git.subdirectory || git.ref || git.sha || git.npmPackage || git.npmVersion);
    EXPECT_TRUE(git.isSupported);
    // A scoped package brings an @ of its own, so in npm:@scope/pkg@^1.0.0 it is the last @ that
    // divides package from version. The version range goes in as written.
    EXPECT_EQ(Source::npm("@scope/pkg", "^1.0.0").identifier, "npm:@scope/pkg@^1.0.0");
    // These three are refused by the factory itself, before there is a source to preview. The last
    // is a matter of the text: "Users/x" has the same shape as "owner/repo", which the same
    // factory takes in the table below.
    EXPECT_EQ(outcomeOfPlan([] { Source::zipArchive(""); }), "unsupported_source");
    EXPECT_EQ(outcomeOfPlan([] { Source::unknown("x"); }), "unsupported_source");
    EXPECT_EQ(outcomeOfPlan([] { Source::curatedMarketplace("Users/x"); }), "unsafe_value");

    // Each base leaves its factory valid and is then altered through its public fields, which no
    // factory sees. validatedForCommandPlan therefore has to compare the fields with the kind
    // again. In the second row, for example, the identifier names other.git while the source was
    // built from kUrl.
    const struct {
        const char* name;
        std::function<void(Source&)> change;
        Source base;
    } unsupported[] = {
        {"not supported", [](Source& s) { s.isSupported = false; }, Source::curatedMarketplace("owner/repo")},
        {"git identifier", [](Source& s) { s.identifier = "git:https://github.com/o/other.git"; }, Source::git(kUrl)},
        {"npm with a ref", [](Source& s) { s.ref = "main"; }, Source::npm("pkg", "1.0.0")},
        {"curated with a URL", [](Source& s) { s.gitURL = kUrl; }, Source::curatedMarketplace("owner/repo")},
    };
    // Taken by value because the table is const and change edits the base in place.
    for (auto test : unsupported) {
        test.change(test.base);
        EXPECT_EQ(outcomeOfPlan([&] { test.base.validatedForCommandPlan(); }), "unsupported_source") << test.name;
        // Decoding does not apply the plan's check: a source just refused still comes back from
        // its JSON equal to itself. A source that was read successfully has therefore not yet been
        // shown fit for a command.
        EXPECT_EQ(Source::fromJson(Json::parse(test.base.toJson().dump())), test.base) << test.name;
    }
}

TEST(OfficialInstallCommandPlanTests, PreviewsCarryTheDefaultArgumentsAndRefuseAnyOther) {
    const auto doctor = OfficialInstallCommandPlan::preview(Action::withoutPayload(Action::Case::doctorJSON));
    // The outer parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(doctor.argv, (std::vector<std::string>{"doctor", "--json"}));
    EXPECT_EQ(doctor.actionName, "doctor_json");
    EXPECT_FALSE(doctor.source || doctor.target);
    const auto remove = OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, "tessory.companion@curated"));
    EXPECT_EQ(remove.argv, (std::vector<std::string>{"plugin", "remove", "tessory.companion@curated"}));
    EXPECT_EQ(remove.target, "tessory.companion@curated");
    const auto add = OfficialInstallCommandPlan::preview(Action::pluginAdd(Source::repoMarketplace("companion@tessory-repo")));
    // The argv holds the bare selector and nothing about the kind of marketplace. That survives
    // only in the plan's source, which is why the next check reads it there.
    EXPECT_EQ(add.argv, (std::vector<std::string>{"plugin", "add", "companion@tessory-repo"}));
    EXPECT_EQ(add.source->kind, Source::Kind::repoMarketplace);

    // Neither target has an @, yet neither gets the invalid_action that a missing marketplace gets
    // in the next test. The checks on the text decide first, and they tell a leading slash from a
    // doubled one inside.
    EXPECT_EQ(outcomeOfPlan([] { OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, "/x")); }),
              "invalid_argv");
    EXPECT_EQ(outcomeOfPlan([] { OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, "a//b")); }),
              "unsafe_value");
    const auto action = Action::withTarget(Action::Case::pluginRemove, "tessory.companion@curated");
    // No arguments, the right ones with two more behind them, and the right command with another
    // target. The second row shows that the whole list has to match, so a correct beginning is not
    // enough.
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {}, {"plugin", "remove", "tessory.companion@curated", "--x", "y"}, {"plugin", "remove", "other"}}) {
        EXPECT_EQ(outcomeOfPlan([&] { OfficialInstallCommandPlan::customPreview(action, argv); }), "invalid_action");
    }
    const auto encoded = Json::parse(add.toJson().dump());
    EXPECT_TRUE(encoded["shellString"].is_null());
    EXPECT_EQ(encoded["willExecute"], false);
    EXPECT_EQ(encoded["wouldWriteRealCodex"], false);
    EXPECT_EQ(encoded["requiresUserVisibleController"], true);
    // A plan without a source or target leaves the key out instead of writing null, so the test
    // asks whether the key is there.
    EXPECT_FALSE(Json::parse(doctor.toJson().dump()).contains("source"));
    EXPECT_FALSE(Json::parse(doctor.toJson().dump()).contains("target"));
}

// The command line installs and removes a plugin only by its selector,
// PLUGIN@MARKETPLACE (the peer tests prove each row against it): a preview
// of anything else would be a command it refuses.
TEST(OfficialInstallCommandPlanTests, PluginPreviewsNameAPluginOfAMarketplace) {
    // The action is a function so that its factory runs inside outcomeOfPlan, where a refusal by
    // the factory becomes an outcome too. Built directly in the table, it would throw before the
    // first row was checked.
    const struct {
        const char* name;
        std::function<Action()> action;
        std::string outcome;
    } cases[] = {
        {"curated selector", [] { return Action::pluginAdd(Source::curatedMarketplace("companion@curated")); }, ""},
        {"personal selector", [] { return Action::pluginAdd(Source::personalMarketplace("a.b-c_d@my-place_2")); }, ""},
        {"legacy selector", [] { return Action::pluginAdd(Source::legacyMarketplace("A1@B2")); }, ""},
        {"local fixture selector", [] { return Action::pluginAdd(Source::localSourcePathFixture("brightloom@fixture")); }, ""},
        {"no marketplace", [] { return Action::pluginAdd(Source::curatedMarketplace("tessory.companion")); }, "invalid_action"},
        {"dotted marketplace", [] { return Action::pluginAdd(Source::curatedMarketplace("a@c.d")); }, "invalid_action"},
        {"plugin ending in a dot", [] { return Action::pluginAdd(Source::curatedMarketplace("a.@b")); }, "invalid_action"},
        {"plugin with a plus", [] { return Action::pluginAdd(Source::curatedMarketplace("a+b@c")); }, "invalid_action"},
        {"owner and repository", [] { return Action::pluginAdd(Source::repoMarketplace("owner/repo@main")); }, "invalid_action"},
        {"two marketplaces", [] { return Action::pluginAdd(Source::curatedMarketplace("a@b@c")); }, "invalid_action"},
        {"git", [] { return Action::pluginAdd(Source::git(kUrl, std::nullopt, "v1", std::string(40, 'a'))); }, "unsupported_source"},
        {"npm", [] { return Action::pluginAdd(Source::npm("@tessory/companion", "1.0.0")); }, "unsupported_source"},
        {"remove selector", [] { return Action::withTarget(Action::Case::pluginRemove, "a.b@c"); }, ""},
        {"remove without marketplace", [] { return Action::withTarget(Action::Case::pluginRemove, "tessory.companion"); },
         "invalid_action"},
        {"marketplace add of a repository", [] { return Action::withTarget(Action::Case::marketplaceAdd, "owner/repo"); }, ""},
    };
    // The rule depends on the action: "owner/repo" is a fine target for a marketplace add, while a
    // plugin needs exactly one @ with a permitted name on each side. "owner/repo@main" has its @
    // and still fails.
    for (const auto& test : cases) {
        EXPECT_EQ(outcomeOfPlan([&] { OfficialInstallCommandPlan::preview(test.action()); }), test.outcome) << test.name;
    }
    // A decoded plan is held to the same rule.
    auto document = Json::parse(
        OfficialInstallCommandPlan::preview(Action::pluginAdd(Source::curatedMarketplace("companion@curated"))).toJson().dump());
    // Source and argv are changed together so that they agree, the argv ending in the very
    // identifier a git source carries. That leaves the kind of source as the reason for the
    // refusal, not a mismatch between the two.
    document["source"] = Json::parse(Source::git(kUrl).toJson().dump());
    document["argv"] = {"plugin", "add", "git:" + kUrl};
    EXPECT_EQ(outcomeOfPlan([&] { OfficialInstallCommandPlan::decode(document.dump()); }), "unsupported_source");
}

TEST(OfficialInstallCommandPlanTests, DecodingAcceptsOnlyWhatAPreviewWouldBuild) {
    const auto add = OfficialInstallCommandPlan::preview(Action::pluginAdd(Source::curatedMarketplace("companion@curated")));
    const auto remove = OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, "tessory.companion@curated"));
    const auto list = OfficialInstallCommandPlan::preview(Action::withoutPayload(Action::Case::pluginListJSON));
    EXPECT_EQ(OfficialInstallCommandPlan::decode(add.toJson().dump()), add);
    EXPECT_EQ(OfficialInstallCommandPlan::decode(remove.toJson().dump()), remove);
    // Each row edits the JSON of a valid plan. The first breaks two things at once and so fixes
    // the order of the checks: the extra key is reported although argv is a number, which alone
    // would be malformed_fixture. A document that says it executes is accepted, because
    // willExecute and shellString are not taken from it.
    const struct {
        const char* name;
        const OfficialInstallCommandPlan* plan;
        std::function<void(Json&)> change;
        std::string outcome;
    } cases[] = {
        {"one key more", &list, [](Json& d) { d["extra"] = 1; d["argv"] = 3; }, "unknown_field"},
        {"says it executes", &list, [](Json& d) { d["willExecute"] = true; d["shellString"] = "codex"; }, ""},
        {"no summary", &list, [](Json& d) { d.erase("safeSummary"); }, ""},
        {"empty summary", &list, [](Json& d) { d["safeSummary"] = ""; }, "oversized_fixture"},
        {"bearer summary", &list, [](Json& d) { d["safeSummary"] = "uses a bearer token"; }, "unsafe_value"},
        {"other schema", &list, [](Json& d) { d["schemaVersion"] = "official-install-command-plan.v2"; }, "invalid_action"},
        {"capital label", &list, [](Json& d) { d["executableLabel"] = "Codex"; }, "invalid_action"},
        {"list with a target", &list, [](Json& d) { d["target"] = "x"; }, "invalid_action"},
        {"add without source", &add, [](Json& d) { d.erase("source"); }, "invalid_action"},
        {"remove with a source", &remove, [&add](Json& d) { d["source"] = Json::parse(add.toJson().dump())["source"]; },
         "invalid_action"},
        {"other argv", &list, [](Json& d) { d["argv"] = {"plugin", "list"}; }, "invalid_action"},
        {"argv missing", &list, [](Json& d) { d.erase("argv"); }, "malformed_fixture"},
        {"argv a string", &list, [](Json& d) { d["argv"] = "plugin list --json"; }, "malformed_fixture"},
    };
    for (const auto& test : cases) {
        auto document = Json::parse(test.plan->toJson().dump());
        test.change(document);
        // The inner check runs only when decode returns, so it covers the accepted rows: whatever
        // else the document claimed, the decoded arguments are those of the unedited plan.
        EXPECT_EQ(outcomeOfPlan([&] {
                      const auto decoded = OfficialInstallCommandPlan::decode(document.dump());
                      EXPECT_EQ(decoded.argv, test.plan->argv);
                  }),
                  test.outcome)
            << test.name;
    }
    // Valid JSON whose root is an array gets the same answer as a field of the wrong type.
    EXPECT_EQ(outcomeOfPlan([] { OfficialInstallCommandPlan::decode("[]"); }), "malformed_fixture");
}

} // namespace
} // namespace tessory::hostcompanion
