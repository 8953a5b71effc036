#pragma once
// The closed vocabulary of the diagnostics log: six enumerations whose values
// are the only words an event can carry. Each case has a text raw value equal
// to its name (two C++ keywords get a trailing "_" in code, never in the text).
// There is no case, conversion or constructor that takes free text: whatever a
// caller knows (paths, accounts, tokens, messages) has no way into an event.
//
// toRaw gives the text; fromRaw the case of a text, or nothing. Declaration
// order is the order below. Pure functions; thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessory::storage {

enum class DiagnosticModule : std::uint8_t {
    application,
    panel,
    identity,
    accounts,
    quota,
    clipboard,
    files,
    settings,
    updater,
    diagnostics,
};

enum class DiagnosticOperation : std::uint8_t {
    session,
    sleep,
    wake,
    presentation,
    navigation,
    query,
    workspaceProof,
    automaticRefresh,
    add,
    parseImport,
    importAccounts,
    oauth,
    rebind,
    remove,
    profile,
    quota,
    refresh,
    recovery,
    accountSwitch,
    quitHost,
    workerDrain,
    writeAuthorization,
    launchHost,
    targetVerification,
    capture,
    save,
    copy,
    favorite,
    delete_, // "delete"
    clear,
    search,
    drop,
    share,
    preference,
    plugin,
    queue,
    checkUpdate,
    download,
    validation,
    install,
    relaunch,
    export_, // "export"
    storage,
    restoreAccounts,
    importBatch,
    recoverImports,
    reconcileRecovery,
    applyQuery,
    queueRead,
    queueWrite,
    writeJournal,
    writeArtifact,
    authorizationReadback,
    journalReadback,
    artifactReadback,
};

enum class DiagnosticPhase : std::uint8_t {
    requested,
    began,
    checking,
    reading,
    writing,
    committed,
    stopping,
    draining,
    launching,
    callback,
    applying,
    appliedInMemory,
    finished,
    transition,
    scheduled,
    deferred,
    superseded,
    gap,
};

enum class DiagnosticOutcome : std::uint8_t {
    pending,
    succeeded,
    failed,
    cancelled,
    rejected,
    unavailable,
    partial,
    unknown,
    skipped,
};

enum class DiagnosticFailure : std::uint8_t {
    none,
    network,
    timeout,
    httpRejected,
    invalidResponse,
    identityMismatch,
    sourceChanged,
    permission,
    storage,
    unsafeStorage,
    busy,
    capacity,
    unsupported,
    cancelled,
    unknown,
};

enum class DiagnosticSource : std::uint8_t {
    none,
    user,
    timer,
    system,
    file,
    oauth,
    savedBinding,
    userInfo,
    workspace,
    sdk,
    fixture,
};

std::string_view toRaw(DiagnosticModule value) noexcept;
std::string_view toRaw(DiagnosticOperation value) noexcept;
std::string_view toRaw(DiagnosticPhase value) noexcept;
std::string_view toRaw(DiagnosticOutcome value) noexcept;
std::string_view toRaw(DiagnosticFailure value) noexcept;
std::string_view toRaw(DiagnosticSource value) noexcept;

template <class Enumeration>
std::optional<Enumeration> fromRaw(std::string_view text) noexcept;

template <>
std::optional<DiagnosticModule> fromRaw<DiagnosticModule>(std::string_view text) noexcept;
template <>
std::optional<DiagnosticOperation> fromRaw<DiagnosticOperation>(std::string_view text) noexcept;
template <>
std::optional<DiagnosticPhase> fromRaw<DiagnosticPhase>(std::string_view text) noexcept;
template <>
std::optional<DiagnosticOutcome> fromRaw<DiagnosticOutcome>(std::string_view text) noexcept;
template <>
std::optional<DiagnosticFailure> fromRaw<DiagnosticFailure>(std::string_view text) noexcept;
template <>
std::optional<DiagnosticSource> fromRaw<DiagnosticSource>(std::string_view text) noexcept;

// Number of cases, for listing them in declaration order (case i is
// static_cast<Enumeration>(i)).
template <class Enumeration>
constexpr std::size_t caseCount() noexcept;
template <>
constexpr std::size_t caseCount<DiagnosticModule>() noexcept {
    return 10;
}
template <>
constexpr std::size_t caseCount<DiagnosticOperation>() noexcept {
    return 55;
}
template <>
constexpr std::size_t caseCount<DiagnosticPhase>() noexcept {
    return 18;
}
template <>
constexpr std::size_t caseCount<DiagnosticOutcome>() noexcept {
    return 9;
}
template <>
constexpr std::size_t caseCount<DiagnosticFailure>() noexcept {
    return 15;
}
template <>
constexpr std::size_t caseCount<DiagnosticSource>() noexcept {
    return 11;
}

} // namespace tessory::storage
