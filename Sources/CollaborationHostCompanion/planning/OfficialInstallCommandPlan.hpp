#pragma once
// Where a plugin may come from, the eight commands the planning knows, and
// the command plan: a preview of the argument list the Codex command line
// would receive. A plan is never run: it carries no shell command line and
// says in its JSON that it will not execute and would not write the real
// Codex home. Every preview is a command line the Codex command line takes:
// a plugin is added or removed by its selector, PLUGIN@MARKETPLACE, so a git
// or an npm source (which it cannot install from) has no plugin-add preview
// (unsupported_source), and any other plugin argument is an invalid plan.
// Every value in it passes OfficialInstallSafety first; every failure is an
// OfficialInstallValidationError. Plain values; any thread.

#include "CollaborationHostCompanion/planning/OfficialInstallJson.hpp"
#include "CollaborationHostCompanion/planning/OfficialInstallSafety.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessory::hostcompanion {

struct OfficialInstallSource {
    enum class Kind {
        curatedMarketplace,
        repoMarketplace,
        legacyMarketplace,
        personalMarketplace,
        localSourcePathFixture,
        git,
        npm,
    };

    Kind kind = Kind::curatedMarketplace;
    std::string identifier;
    std::optional<std::string> gitURL;
    std::optional<std::string> subdirectory;
    std::optional<std::string> ref;
    std::optional<std::string> sha;
    std::optional<std::string> npmPackage;
    std::optional<std::string> npmVersion;
    bool isSupported = false;

    static OfficialInstallSource curatedMarketplace(std::string_view identifier);
    static OfficialInstallSource repoMarketplace(std::string_view identifier);
    static OfficialInstallSource legacyMarketplace(std::string_view identifier);
    static OfficialInstallSource personalMarketplace(std::string_view identifier);
    static OfficialInstallSource localSourcePathFixture(std::string_view label);
    static OfficialInstallSource git(std::string_view url, std::optional<std::string> subdirectory = std::nullopt,
                                     std::optional<std::string> ref = std::nullopt,
                                     std::optional<std::string> sha = std::nullopt);
    static OfficialInstallSource npm(std::string_view package, std::string_view version);
    // Always unsupportedSource.
    [[noreturn]] static OfficialInstallSource zipArchive(std::string_view label);
    [[noreturn]] static OfficialInstallSource unknown(std::string_view label);

    OfficialInstallSource validatedForCommandPlan() const;

    officialjson::OrderedJson toJson() const;
    // Throws OfficialInstallDecodingError; validates nothing.
    static OfficialInstallSource fromJson(const officialjson::Json& json);

    friend bool operator==(const OfficialInstallSource&, const OfficialInstallSource&) = default;
};

std::string_view rawValue(OfficialInstallSource::Kind kind);
std::optional<OfficialInstallSource::Kind> sourceKindFromRaw(std::string_view raw);

struct OfficialInstallCommandAction {
    enum class Case {
        pluginAdd,
        pluginRemove,
        marketplaceAdd,
        marketplaceRemove,
        marketplaceUpgrade,
        pluginListJSON,
        marketplaceListJSON,
        doctorJSON,
    };
    Case action = Case::doctorJSON;
    // pluginAdd: the source; the four with a string payload: the identifier.
    std::variant<std::monostate, OfficialInstallSource, std::string> payload;

    static OfficialInstallCommandAction pluginAdd(OfficialInstallSource source) { return {Case::pluginAdd, std::move(source)}; }
    static OfficialInstallCommandAction withTarget(Case action, std::string target) { return {action, std::move(target)}; }
    static OfficialInstallCommandAction withoutPayload(Case action) { return {action, std::monostate{}}; }

    std::vector<std::string> defaultArgv() const;
    std::string_view actionName() const;

    friend bool operator==(const OfficialInstallCommandAction&, const OfficialInstallCommandAction&) = default;
};

struct OfficialInstallCommandPlan {
    static constexpr std::string_view currentSchemaVersion = "official-install-command-plan.v1";
    static constexpr std::string_view defaultSummary = "argv preview only; no command execution";

    std::string schemaVersion;
    std::string actionName;
    std::string executableLabel;
    std::vector<std::string> argv;
    std::optional<OfficialInstallSource> source;
    std::optional<std::string> target;
    std::string safeSummary;

    static constexpr std::optional<std::string_view> shellString = std::nullopt;
    static constexpr bool willExecute = false;
    static constexpr bool wouldWriteRealCodex = false;
    static constexpr bool requiresUserVisibleController = true;

    static OfficialInstallCommandPlan preview(const OfficialInstallCommandAction& action);
    static OfficialInstallCommandPlan customPreview(const OfficialInstallCommandAction& action,
                                                    const std::vector<std::string>& argv);

    officialjson::OrderedJson toJson() const;
    // Accepts only a document that describes exactly a plan customPreview
    // would build (its summary aside). Throws OfficialInstallValidationError.
    static OfficialInstallCommandPlan decode(std::string_view json);
    static OfficialInstallCommandPlan fromJson(const officialjson::Json& json);

    friend bool operator==(const OfficialInstallCommandPlan&, const OfficialInstallCommandPlan&) = default;
};

} // namespace tessory::hostcompanion
