#pragma once
// How far a check or a read got and why it stopped: the phase and check at
// which a current-access handoff met a conflict, and the checkpoint
// vocabularies of the command line's login read and of the recovery reads.
// No read fills the two read diagnostics yet; the switcher exposes one fixed
// value of each. None carries free text, token material or account data.
// Every enumeration converts to and from its case name (platform::toRaw,
// fromRaw); plain values, free to copy between threads.

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>

namespace tessory::storage {

struct DesktopCurrentAccessFailure {
    enum class Phase { admission, beforeQuit, quitting, stopped, writing, launching, launched, acknowledging };
    enum class Check {
        capturedSource,
        configuration,
        journal,
        artifacts,
        auth,
        hostDescriptor,
        hostInstances,
        authorization
    };

    Phase phase = Phase::admission;
    Check check = Check::capturedSource;

    bool operator==(const DesktopCurrentAccessFailure&) const = default;
};

// Why a read stopped: nothing, something unknown, one of the switch's own
// errors (under its case name, so the switch's cases are listed once, in
// DesktopSwitchError::Case), or a sign-in or transport kind. Its cases, in
// order: none, unknown, the switch errors in their order, then the kinds.
class DesktopReadFailure {
public:
    enum class Kind {
        none,
        unknown,
        secureStorage,
        unauthorized,
        identityMismatch,
        transportExpired,
        invalidResponse,
        unavailable,
        portInUse,
        browserUnavailable,
        desktopRefreshPending
    };

    constexpr DesktopReadFailure(Kind kind = Kind::none) noexcept : kind_(kind) {}
    constexpr DesktopReadFailure(DesktopSwitchError::Case code) noexcept : switchError_(code) {}

    // Present exactly for a switch error.
    constexpr std::optional<DesktopSwitchError::Case> switchError() const noexcept { return switchError_; }
    // Present exactly for the other cases.
    constexpr std::optional<Kind> kind() const noexcept {
        return switchError_ ? std::nullopt : std::optional<Kind>(kind_);
    }

    friend constexpr bool operator==(const DesktopReadFailure& left, const DesktopReadFailure& right) noexcept {
        return left.kind() == right.kind() && left.switchError_ == right.switchError_;
    }

private:
    Kind kind_ = Kind::none;
    std::optional<DesktopSwitchError::Case> switchError_;
};

struct DesktopRecoveryReadDiagnostic {
    enum class Operation { none, currentAccessSnapshot, ordinaryWitness, settledOutcome };
    enum class Presence { unknown, absent, present };
    enum class Result { notRun, nilValue, value, rejected };
    enum class Checkpoint {
        none,
        entered,
        bridgeGuard,
        bridgeRejected,
        runtimeUnavailable,
        heldRejected,
        recoveryPresenceCheck,
        directoryPresenceCheck,
        directoryOpen,
        journalRead,
        journalMissing,
        ordinaryDecodeRejected,
        ownerRejected,
        configurationCheck,
        ordinaryLaunched,
        ordinaryRecovered,
        ordinaryHeld,
        ordinaryNonterminal,
        accessSnapshotUnclassified,
        accessSnapshotReturned,
        witnessRead,
        witnessAbsent,
        witnessReturned
    };
    using Failure = DesktopReadFailure;

    Operation operation = Operation::none;
    Checkpoint checkpoint = Checkpoint::none;
    Result result = Result::notRun;
    Failure failure;
    std::optional<bool> heldInMemory;
    Presence journal = Presence::unknown;
    Presence deletion = Presence::unknown;
    Presence ordinaryWitness = Presence::unknown;
    Presence ordinaryRequired = Presence::unknown;

    explicit DesktopRecoveryReadDiagnostic(Operation operation = Operation::none) : operation(operation) {}
    bool operator==(const DesktopRecoveryReadDiagnostic&) const = default;

    // Task cancellation gives cancelled, a DesktopSwitchError its own case,
    // anything else unknown.
    static Failure classify(const std::exception_ptr& error);
};

struct DesktopCLIReadDiagnostic {
    enum class Checkpoint {
        none,
        entered,
        bridgeEnvironment,
        hostExclusive,
        hostEnvironment,
        hostRoot,
        hostManagedFiles,
        hostManagedPreferences,
        hostBundle,
        hostRunningBundle,
        hostStoppedWorkers,
        hostQualified,
        coreAdmission,
        coreHostPreflight,
        coreRoot,
        coreConfigurationCapture,
        coreConfigurationText,
        coreConfigurationStorePolicy,
        coreConfigurationIdentityPolicy,
        coreCLIText,
        coreCLIStoragePolicy,
        coreCLIKeyPolicy,
        coreCLIRoutingPolicy,
        coreAuthRead,
        coreCredentialEnvelopePolicy,
        coreGrantDecode,
        coreGrantValidity,
        coreRootValidation,
        coreConfigurationValidation,
        coreAuthReadback,
        complete,
        runtimeUnavailable
    };
    enum class Result { notRun, blocked, nilValue, value, rejected };

    Checkpoint checkpoint = Checkpoint::none;
    Result result = Result::notRun;
    DesktopReadFailure failure;
    std::map<Checkpoint, std::uint64_t> microseconds;
    std::optional<bool> guiPresent;
    std::optional<bool> workerCensusRan;

    explicit DesktopCLIReadDiagnostic(Checkpoint checkpoint) : checkpoint(checkpoint) {}

    // Timings, the interface flag and the census take no part.
    friend bool operator==(const DesktopCLIReadDiagnostic& left, const DesktopCLIReadDiagnostic& right) {
        return left.checkpoint == right.checkpoint && left.result == right.result && left.failure == right.failure;
    }

    void mark(Checkpoint reached) { checkpoint = reached; }
    // No timing is recorded.
    void beginTiming() {}
    void finishTiming() {}
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopCurrentAccessFailure::Phase> {
    using E = tessory::storage::DesktopCurrentAccessFailure::Phase;
    static constexpr std::array<std::pair<E, std::string_view>, 8> entries{{
        {E::admission, "admission"},
        {E::beforeQuit, "beforeQuit"},
        {E::quitting, "quitting"},
        {E::stopped, "stopped"},
        {E::writing, "writing"},
        {E::launching, "launching"},
        {E::launched, "launched"},
        {E::acknowledging, "acknowledging"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopCurrentAccessFailure::Check> {
    using E = tessory::storage::DesktopCurrentAccessFailure::Check;
    static constexpr std::array<std::pair<E, std::string_view>, 8> entries{{
        {E::capturedSource, "capturedSource"},
        {E::configuration, "configuration"},
        {E::journal, "journal"},
        {E::artifacts, "artifacts"},
        {E::auth, "auth"},
        {E::hostDescriptor, "hostDescriptor"},
        {E::hostInstances, "hostInstances"},
        {E::authorization, "authorization"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopRecoveryReadDiagnostic::Operation> {
    using E = tessory::storage::DesktopRecoveryReadDiagnostic::Operation;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::none, "none"},
        {E::currentAccessSnapshot, "currentAccessSnapshot"},
        {E::ordinaryWitness, "ordinaryWitness"},
        {E::settledOutcome, "settledOutcome"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopRecoveryReadDiagnostic::Presence> {
    using E = tessory::storage::DesktopRecoveryReadDiagnostic::Presence;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::unknown, "unknown"},
        {E::absent, "absent"},
        {E::present, "present"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopRecoveryReadDiagnostic::Result> {
    using E = tessory::storage::DesktopRecoveryReadDiagnostic::Result;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::notRun, "notRun"},
        {E::nilValue, "nilValue"},
        {E::value, "value"},
        {E::rejected, "rejected"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopRecoveryReadDiagnostic::Checkpoint> {
    using E = tessory::storage::DesktopRecoveryReadDiagnostic::Checkpoint;
    static constexpr std::array<std::pair<E, std::string_view>, 23> entries{{
        {E::none, "none"},
        {E::entered, "entered"},
        {E::bridgeGuard, "bridgeGuard"},
        {E::bridgeRejected, "bridgeRejected"},
        {E::runtimeUnavailable, "runtimeUnavailable"},
        {E::heldRejected, "heldRejected"},
        {E::recoveryPresenceCheck, "recoveryPresenceCheck"},
        {E::directoryPresenceCheck, "directoryPresenceCheck"},
        {E::directoryOpen, "directoryOpen"},
        {E::journalRead, "journalRead"},
        {E::journalMissing, "journalMissing"},
        {E::ordinaryDecodeRejected, "ordinaryDecodeRejected"},
        {E::ownerRejected, "ownerRejected"},
        {E::configurationCheck, "configurationCheck"},
        {E::ordinaryLaunched, "ordinaryLaunched"},
        {E::ordinaryRecovered, "ordinaryRecovered"},
        {E::ordinaryHeld, "ordinaryHeld"},
        {E::ordinaryNonterminal, "ordinaryNonterminal"},
        {E::accessSnapshotUnclassified, "accessSnapshotUnclassified"},
        {E::accessSnapshotReturned, "accessSnapshotReturned"},
        {E::witnessRead, "witnessRead"},
        {E::witnessAbsent, "witnessAbsent"},
        {E::witnessReturned, "witnessReturned"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopReadFailure::Kind> {
    using E = tessory::storage::DesktopReadFailure::Kind;
    static constexpr std::array<std::pair<E, std::string_view>, 11> entries{{
        {E::none, "none"},
        {E::unknown, "unknown"},
        {E::secureStorage, "secureStorage"},
        {E::unauthorized, "unauthorized"},
        {E::identityMismatch, "identityMismatch"},
        {E::transportExpired, "transportExpired"},
        {E::invalidResponse, "invalidResponse"},
        {E::unavailable, "unavailable"},
        {E::portInUse, "portInUse"},
        {E::browserUnavailable, "browserUnavailable"},
        {E::desktopRefreshPending, "desktopRefreshPending"},
    }};
};

// none and unknown, every switch error under its own name, then the kinds.
template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopReadFailure> {
    using F = tessory::storage::DesktopReadFailure;
    using Kind = F::Kind;
    static constexpr auto entries = [] {
        constexpr auto& kinds = RawValueTable<Kind>::entries;
        constexpr auto& codes = RawValueTable<tessory::storage::DesktopSwitchError::Case>::entries;
        std::array<std::pair<F, std::string_view>, kinds.size() + codes.size()> made{};
        std::size_t next = 0;
        made[next++] = {F(kinds[0].first), kinds[0].second};
        made[next++] = {F(kinds[1].first), kinds[1].second};
        for (const auto& [code, raw] : codes) made[next++] = {F(code), raw};
        for (std::size_t index = 2; index < kinds.size(); ++index)
            made[next++] = {F(kinds[index].first), kinds[index].second};
        return made;
    }();
};

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopCLIReadDiagnostic::Checkpoint> {
    using E = tessory::storage::DesktopCLIReadDiagnostic::Checkpoint;
    static constexpr std::array<std::pair<E, std::string_view>, 32> entries{{
        {E::none, "none"},
        {E::entered, "entered"},
        {E::bridgeEnvironment, "bridgeEnvironment"},
        {E::hostExclusive, "hostExclusive"},
        {E::hostEnvironment, "hostEnvironment"},
        {E::hostRoot, "hostRoot"},
        {E::hostManagedFiles, "hostManagedFiles"},
        {E::hostManagedPreferences, "hostManagedPreferences"},
        {E::hostBundle, "hostBundle"},
        {E::hostRunningBundle, "hostRunningBundle"},
        {E::hostStoppedWorkers, "hostStoppedWorkers"},
        {E::hostQualified, "hostQualified"},
        {E::coreAdmission, "coreAdmission"},
        {E::coreHostPreflight, "coreHostPreflight"},
        {E::coreRoot, "coreRoot"},
        {E::coreConfigurationCapture, "coreConfigurationCapture"},
        {E::coreConfigurationText, "coreConfigurationText"},
        {E::coreConfigurationStorePolicy, "coreConfigurationStorePolicy"},
        {E::coreConfigurationIdentityPolicy, "coreConfigurationIdentityPolicy"},
        {E::coreCLIText, "coreCLIText"},
        {E::coreCLIStoragePolicy, "coreCLIStoragePolicy"},
        {E::coreCLIKeyPolicy, "coreCLIKeyPolicy"},
        {E::coreCLIRoutingPolicy, "coreCLIRoutingPolicy"},
        {E::coreAuthRead, "coreAuthRead"},
        {E::coreCredentialEnvelopePolicy, "coreCredentialEnvelopePolicy"},
        {E::coreGrantDecode, "coreGrantDecode"},
        {E::coreGrantValidity, "coreGrantValidity"},
        {E::coreRootValidation, "coreRootValidation"},
        {E::coreConfigurationValidation, "coreConfigurationValidation"},
        {E::coreAuthReadback, "coreAuthReadback"},
        {E::complete, "complete"},
        {E::runtimeUnavailable, "runtimeUnavailable"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopCLIReadDiagnostic::Result> {
    using E = tessory::storage::DesktopCLIReadDiagnostic::Result;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::notRun, "notRun"},
        {E::blocked, "blocked"},
        {E::nilValue, "nilValue"},
        {E::value, "value"},
        {E::rejected, "rejected"},
    }};
};
