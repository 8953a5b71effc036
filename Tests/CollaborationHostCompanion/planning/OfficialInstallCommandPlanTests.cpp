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
const std::string kUrl = "https://github.com/tessory/companion.git";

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
    EXPECT_FALSE(git.subdirectory || git.ref || git.sha || git.npmPackage || git.npmVersion);
    EXPECT_TRUE(git.isSupported);
    EXPECT_EQ(Source::npm("@scope/pkg", "^1.0.0").identifier, "npm:@scope/pkg@^1.0.0");
    EXPECT_EQ(outcomeOfPlan([] { Source::zipArchive(""); }), "unsupported_source");
    EXPECT_EQ(outcomeOfPlan([] { Source::unknown("x"); }), "unsupported_source");
    EXPECT_EQ(outcomeOfPlan([] { Source::curatedMarketplace("Users/x"); }), "unsafe_value");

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
    for (auto test : unsupported) {
        test.change(test.base);
        EXPECT_EQ(outcomeOfPlan([&] { test.base.validatedForCommandPlan(); }), "unsupported_source") << test.name;
        EXPECT_EQ(Source::fromJson(Json::parse(test.base.toJson().dump())), test.base) << test.name;
    }
}

TEST(OfficialInstallCommandPlanTests, PreviewsCarryTheDefaultArgumentsAndRefuseAnyOther) {
    const auto doctor = OfficialInstallCommandPlan::preview(Action::withoutPayload(Action::Case::doctorJSON));
    EXPECT_EQ(doctor.argv, (std::vector<std::string>{"doctor", "--json"}));
    EXPECT_EQ(doctor.actionName, "doctor_json");
    EXPECT_FALSE(doctor.source || doctor.target);
    const auto remove = OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, "tessory.companion"));
    EXPECT_EQ(remove.argv, (std::vector<std::string>{"plugin", "remove", "tessory.companion"}));
    EXPECT_EQ(remove.target, "tessory.companion");
    const auto add = OfficialInstallCommandPlan::preview(Action::pluginAdd(Source::git(kUrl, std::nullopt, "v1", std::string(40, 'a'))));
    EXPECT_EQ(add.argv, (std::vector<std::string>{"plugin", "add", "git:" + kUrl}));
    EXPECT_EQ(add.source->ref, "v1");

    EXPECT_EQ(outcomeOfPlan([] { OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, "/x")); }),
              "invalid_argv");
    EXPECT_EQ(outcomeOfPlan([] { OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, "a//b")); }),
              "unsafe_value");
    const auto action = Action::withTarget(Action::Case::pluginRemove, "tessory.companion");
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {}, {"plugin", "remove", "tessory.companion", "--x", "y"}, {"plugin", "remove", "other"}}) {
        EXPECT_EQ(outcomeOfPlan([&] { OfficialInstallCommandPlan::customPreview(action, argv); }), "invalid_action");
    }
    const auto encoded = Json::parse(add.toJson().dump());
    EXPECT_TRUE(encoded["shellString"].is_null());
    EXPECT_EQ(encoded["willExecute"], false);
    EXPECT_EQ(encoded["wouldWriteRealCodex"], false);
    EXPECT_EQ(encoded["requiresUserVisibleController"], true);
    EXPECT_FALSE(Json::parse(doctor.toJson().dump()).contains("source"));
    EXPECT_FALSE(Json::parse(doctor.toJson().dump()).contains("target"));
}

TEST(OfficialInstallCommandPlanTests, DecodingAcceptsOnlyWhatAPreviewWouldBuild) {
    const auto add = OfficialInstallCommandPlan::preview(Action::pluginAdd(Source::git(kUrl)));
    const auto remove = OfficialInstallCommandPlan::preview(Action::withTarget(Action::Case::pluginRemove, "tessory.companion"));
    const auto list = OfficialInstallCommandPlan::preview(Action::withoutPayload(Action::Case::pluginListJSON));
    EXPECT_EQ(OfficialInstallCommandPlan::decode(add.toJson().dump()), add);
    EXPECT_EQ(OfficialInstallCommandPlan::decode(remove.toJson().dump()), remove);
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
        EXPECT_EQ(outcomeOfPlan([&] {
                      const auto decoded = OfficialInstallCommandPlan::decode(document.dump());
                      EXPECT_EQ(decoded.argv, test.plan->argv);
                  }),
                  test.outcome)
            << test.name;
    }
    EXPECT_EQ(outcomeOfPlan([] { OfficialInstallCommandPlan::decode("[]"); }), "malformed_fixture");
}

} // namespace
} // namespace tessory::hostcompanion
