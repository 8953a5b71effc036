/*
 * Declares four records that describe an installation without performing one. Three of them are
 * filled from a package identity by a constructor or factory, and the projection adds an install
 * source, a command plan and three host snapshots. Each record converts to ordered JSON with
 * toJson and back with fromJson, and compares member by member. Facts that no instance may change
 * are static constants, while everything else is ordinary data that a caller or decoder can set.
 */
#pragma once
// The inert documents around an official installation: what the user is to
// be shown first (consent), the read-only checks that would follow
// (postflight), the remove-reinstall cycle, and the read-only projection of
// the whole plan, with the planning's stable JSON form (compact, keys
// sorted at every level, "/" unescaped, dates ISO 8601 in UTC). Nothing is
// executed, written or read. Plain values; any thread.

#include "CollaborationHostCompanion/planning/CodexCLISnapshots.hpp"
#include "CollaborationHostCompanion/planning/OfficialInstallCommandPlan.hpp"

#include <string>
#include <vector>

namespace tessory::hostcompanion {

// The planning's stable encoding of a record's JSON.
std::string officialInstallStable(const officialjson::OrderedJson& json);

struct UserVisibleConsentPlan {
    std::string schemaVersion;
    std::string packageID;
    std::string packageVersion;
    // A default-constructed record already names a source kind, so this value alone does not show
    // that a source was given.
    OfficialInstallSource::Kind sourceKind = OfficialInstallSource::Kind::curatedMarketplace;
    std::vector<std::string> visibleChanges;
    bool requiresSeparateConsent = false;
    bool requiresNewSession = true;
    bool hiddenConsent = false;
    OfficialInstallCommandPlan commandPlan;

    // Declared because the constructor below suppresses the implicit one. The result has empty
    // texts and the member defaults, so it is a blank to fill and not yet a plan.
    UserVisibleConsentPlan() = default;
    UserVisibleConsentPlan(const HostCompanionPackageIdentity& package, const OfficialInstallSource& source,
                           OfficialInstallCommandPlan commandPlan);

    officialjson::OrderedJson toJson() const;
    static UserVisibleConsentPlan fromJson(const officialjson::Json& json);
    friend bool operator==(const UserVisibleConsentPlan&, const UserVisibleConsentPlan&) = default;
};

// Has no constructor of its own, so futureReadOnlyChecks is the way to get a filled record from a
// package.
struct PostflightDoctorPlan {
    std::string schemaVersion;
    std::string packageID;
    std::vector<std::string> checks;
    // Both claims are per-instance data: they start false, take part in equality and are not fixed
    // by the type.
    bool claimsExecuted = false;
    bool claimsSuccess = false;

    static PostflightDoctorPlan futureReadOnlyChecks(const HostCompanionPackageIdentity& package);

    officialjson::OrderedJson toJson() const;
    static PostflightDoctorPlan fromJson(const officialjson::Json& json);
    friend bool operator==(const PostflightDoctorPlan&, const PostflightDoctorPlan&) = default;
};

struct OfficialRemoveReinstallPlan {
    std::string schemaVersion;
    std::string packageID;
    std::string operationName;
    std::vector<std::string> steps;

    // These constants belong to the type: no instance can hold another value, and the defaulted
    // equality does not compare them.
    static constexpr bool rollbackSupported = false;
    static constexpr bool willExecute = false;

    OfficialRemoveReinstallPlan() = default;
    explicit OfficialRemoveReinstallPlan(const HostCompanionPackageIdentity& package);

    officialjson::OrderedJson toJson() const;
    static OfficialRemoveReinstallPlan fromJson(const officialjson::Json& json);
    friend bool operator==(const OfficialRemoveReinstallPlan&, const OfficialRemoveReinstallPlan&) = default;
};

// With a single enumerator, a value obtained from raw text can only name the blocked state; the
// optional leaves room for text that names none.
enum class OfficialInstallRealInstallState { blocked };
std::optional<OfficialInstallRealInstallState> realInstallStateFromRaw(std::string_view raw);

struct OfficialInstallReadOnlyProjection {
    std::string schemaVersion;
    HostCompanionPackageIdentity package;
    OfficialInstallSource::Kind sourceKind = OfficialInstallSource::Kind::curatedMarketplace;
    OfficialInstallCommandPlan commandPlan;
    // The record has room for two counts and one status, not for the snapshots handed to the
    // constructor.
    std::int64_t pluginCount = 0;
    std::int64_t marketplaceCount = 0;
    OfficialInstallKnownStatus doctorStatus = OfficialInstallKnownStatus::unknown;

    static constexpr bool syntheticFixture = true;
    static constexpr OfficialInstallRealInstallState realInstallState = OfficialInstallRealInstallState::blocked;
    static constexpr bool willExecute = false;
    static constexpr bool wouldWriteRealCodex = false;
    // A view of a string literal, which lives as long as the program, so it can be kept without
    // copying.
    static constexpr std::string_view nextGate = "independent review before any real opt-in install gate";

    OfficialInstallReadOnlyProjection() = default;
    OfficialInstallReadOnlyProjection(const HostCompanionPackageIdentity& package, const OfficialInstallSource& source,
                                      OfficialInstallCommandPlan commandPlan, const PluginListSnapshot& pluginList,
                                      const MarketplaceListSnapshot& marketplaceList, const OfficialDoctorSnapshot& doctor);

    officialjson::OrderedJson toJson() const;
    static OfficialInstallReadOnlyProjection fromJson(const officialjson::Json& json);
    friend bool operator==(const OfficialInstallReadOnlyProjection&, const OfficialInstallReadOnlyProjection&) = default;
};

} // namespace tessory::hostcompanion
