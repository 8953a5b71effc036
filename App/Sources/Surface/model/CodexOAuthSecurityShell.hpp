#pragma once
// The OAuth add-account flow as the panel shows it while no real sign-in takes
// place: a local simulation of adding a Codex account by browser sign-in and
// of what then happens to its seat (refresh, denial, expiry).
//
// What it guarantees:
// - `CodexOAuthShellModel` is a pure value: every operation takes the value
//   and returns a new one. Nothing here opens a browser, sends a request,
//   touches the keychain or writes a file; the browser launch plan is only
//   described, and the live link's network switch stays off.
// - It shares nothing with the real sign-in: its client identifier, PKCE
//   seed, state prefix and test host are its own constants, and its PKCE
//   pair is the same on every request, so no value of it can stand in for a
//   real verifier or state.
// - Messages are the fixed Chinese texts the views never show.
//
// What it does not: nothing compares `expiresAt` with a clock.
// Thread-safety: values, no locks; the panel model calls it on the main thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessory::app {

enum class CodexOAuthEndpointMode { test, official };

enum class CodexOAuthSeatStatus { unknown, authorized, denied, stateMismatch, expired, refreshing, refreshFailed };

enum class CodexOAuthSimulationOutcome {
    success,
    refreshSuccess,
    refreshing,
    denied,
    stateMismatch,
    expired,
    refreshFailed
};

enum class CodexOAuthAddAccountOutcome { success, cancelled, denied, stateMismatch, expired, timeout, failed };

enum class CodexOAuthAddAccountStatus { idle, awaitingConfirmation, prepared, succeeded, cancelled, rejected, failed };

struct CodexOAuthEndpointConfiguration {
    CodexOAuthEndpointMode mode = CodexOAuthEndpointMode::test;
    std::string authorizeURL;
    std::string tokenURL;
    std::string usageURL;

    static CodexOAuthEndpointConfiguration test();
    static CodexOAuthEndpointConfiguration official();
    bool operator==(const CodexOAuthEndpointConfiguration&) const = default;
};

struct CodexOAuthLocalhostRedirect {
    int port = 0;
    std::string path;
    bool operator==(const CodexOAuthLocalhostRedirect&) const = default;
};

struct CodexOAuthDeepLinkRedirect {
    std::string scheme;
    bool operator==(const CodexOAuthDeepLinkRedirect&) const = default;
};

// Only `Localhost` is ever made.
struct CodexOAuthRedirectBoundary {
    using Localhost = CodexOAuthLocalhostRedirect;
    using DeepLink = CodexOAuthDeepLinkRedirect;
    std::variant<Localhost, DeepLink> value;

    static CodexOAuthRedirectBoundary localhost(int port, std::string path) {
        return {Localhost{port, std::move(path)}};
    }
    bool operator==(const CodexOAuthRedirectBoundary&) const = default;
};

struct CodexOAuthPKCEChallenge {
    std::string verifier;
    std::string challenge;

    // The S256 pair of a seed: the verifier is the seed without "-", the
    // challenge the unpadded base64url of the verifier's SHA-256.
    static CodexOAuthPKCEChallenge localPreview(std::string_view seed);
    bool operator==(const CodexOAuthPKCEChallenge&) const = default;
};

struct CodexOAuthAuthorizationRequest {
    std::string authorizationURL;
    CodexOAuthEndpointConfiguration endpointConfiguration;
    std::string state;
    CodexOAuthPKCEChallenge pkce;
    CodexOAuthRedirectBoundary redirect;
    platform::SwiftDate createdAt;
    platform::SwiftDate expiresAt;

    static CodexOAuthAuthorizationRequest localPreview(platform::SwiftDate now,
                                                       const CodexOAuthEndpointConfiguration& endpoints);
    bool operator==(const CodexOAuthAuthorizationRequest&) const = default;
};

struct CodexOAuthBrowserLaunchPlan {
    std::string url;
    bool requiresExplicitUserAction = true;
    bool operator==(const CodexOAuthBrowserLaunchPlan&) const = default;
};

struct CodexOAuthLiveLinkConfiguration {
    CodexOAuthEndpointConfiguration endpoints;
    CodexOAuthRedirectBoundary callback;
    std::vector<std::string> keychainFieldLabels;
    std::string rollbackSummary;
    bool requiresExplicitUserAction = true;
    bool networkEnabled = false;

    static CodexOAuthLiveLinkConfiguration official();
    bool operator==(const CodexOAuthLiveLinkConfiguration&) const = default;
};

struct CodexOAuthUsageSnapshot {
    std::optional<std::string> planType;
    std::optional<double> usedPercent;
    std::optional<platform::SwiftDate> resetAt;
    std::optional<int> resetAfterSeconds;
    bool isUnknown = false;

    static CodexOAuthUsageSnapshot unknown() {
        CodexOAuthUsageSnapshot snapshot;
        snapshot.isUnknown = true;
        return snapshot;
    }
    bool operator==(const CodexOAuthUsageSnapshot&) const = default;
};

struct CodexOAuthSeat {
    std::string id;
    std::string label;
    CodexOAuthSeatStatus status = CodexOAuthSeatStatus::unknown;
    CodexOAuthUsageSnapshot usage;
    bool operator==(const CodexOAuthSeat&) const = default;
};

struct CodexOAuthSimulationReceipt {
    CodexOAuthSimulationOutcome outcome = CodexOAuthSimulationOutcome::success;
    std::string seatID;
    std::string message;
    bool operator==(const CodexOAuthSimulationReceipt&) const = default;
};

struct CodexOAuthShellModel {
    CodexOAuthAuthorizationRequest authorization;
    std::vector<CodexOAuthSeat> seats;
    std::optional<CodexOAuthSimulationReceipt> receipt;
    CodexOAuthAddAccountStatus addAccountStatus = CodexOAuthAddAccountStatus::idle;
    std::optional<CodexOAuthAddAccountOutcome> addAccountOutcome;
    std::optional<CodexOAuthBrowserLaunchPlan> browserLaunchPlan;
    CodexOAuthLiveLinkConfiguration liveLink;

    // Two unknown seats, idle, on the test endpoints.
    static CodexOAuthShellModel localPreview(platform::SwiftDate now);

    // A simulated OAuth event for every seat of `seatID`; a missing seat
    // changes no seat and leaves a receipt that says so.
    CodexOAuthShellModel simulating(CodexOAuthSimulationOutcome outcome, const std::string& seatID,
                                    platform::SwiftDate now) const;
    // Starts (or restarts) the flow from any status: a new request, no plan.
    CodexOAuthShellModel preparingAddAccount(CodexOAuthEndpointMode mode, platform::SwiftDate now) const;
    // Effective only while awaiting confirmation: describes the browser plan.
    CodexOAuthShellModel confirmingAddAccount(platform::SwiftDate now) const;
    // The simulated callback result, from any status; a success appends a seat.
    CodexOAuthShellModel simulatingAddAccount(CodexOAuthAddAccountOutcome outcome, platform::SwiftDate now) const;
    // Drops every seat of `seatID`; a missing one changes nothing at all.
    CodexOAuthShellModel removingSeat(const std::string& seatID) const;

    bool operator==(const CodexOAuthShellModel&) const = default;
};

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::CodexOAuthEndpointMode> {
    using E = tessory::app::CodexOAuthEndpointMode;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{
        {{E::test, "test"}, {E::official, "official"}}};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::CodexOAuthSeatStatus> {
    using E = tessory::app::CodexOAuthSeatStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{{{E::unknown, "unknown"},
                                                                            {E::authorized, "authorized"},
                                                                            {E::denied, "denied"},
                                                                            {E::stateMismatch, "stateMismatch"},
                                                                            {E::expired, "expired"},
                                                                            {E::refreshing, "refreshing"},
                                                                            {E::refreshFailed, "refreshFailed"}}};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::CodexOAuthSimulationOutcome> {
    using E = tessory::app::CodexOAuthSimulationOutcome;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{{{E::success, "success"},
                                                                            {E::refreshSuccess, "refreshSuccess"},
                                                                            {E::refreshing, "refreshing"},
                                                                            {E::denied, "denied"},
                                                                            {E::stateMismatch, "stateMismatch"},
                                                                            {E::expired, "expired"},
                                                                            {E::refreshFailed, "refreshFailed"}}};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::CodexOAuthAddAccountOutcome> {
    using E = tessory::app::CodexOAuthAddAccountOutcome;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{{{E::success, "success"},
                                                                            {E::cancelled, "cancelled"},
                                                                            {E::denied, "denied"},
                                                                            {E::stateMismatch, "stateMismatch"},
                                                                            {E::expired, "expired"},
                                                                            {E::timeout, "timeout"},
                                                                            {E::failed, "failed"}}};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::CodexOAuthAddAccountStatus> {
    using E = tessory::app::CodexOAuthAddAccountStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{
        {{E::idle, "idle"},
         {E::awaitingConfirmation, "awaitingConfirmation"},
         {E::prepared, "prepared"},
         {E::succeeded, "succeeded"},
         {E::cancelled, "cancelled"},
         {E::rejected, "rejected"},
         {E::failed, "failed"}}};
};
