/*
 * Turns the diagnostic enumerations into their log words and back, through one constant table per
 * enumeration. A word's position in its table is the numeric value of its case, so both directions
 * share the same data and cannot disagree. toRaw indexes the table through nameOf, and fromRaw
 * searches it through lookUp. Neither allocates or throws: a value outside the table gives an
 * empty view, and an unlisted word gives nothing.
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"

#include <array>

namespace tessory::storage {

namespace {

// The words must stand in the enumeration's declaration order: swapping two still compiles but
// exchanges their meanings in both directions. In these tables a word more than the written length
// fails to compile, while one fewer leaves an empty last entry.
constexpr std::array<std::string_view, 10> kModules = {
    "application", "panel", "identity", "accounts", "quota", "clipboard", "files", "settings", "updater", "diagnostics",
};

// A new operation needs its word here at the position of its case, a larger length, and the same
// number in caseCount<DiagnosticOperation>.
constexpr std::array<std::string_view, 55> kOperations = {
    "session",
    "sleep",
    "wake",
    "presentation",
    "navigation",
    "query",
    "workspaceProof",
    "automaticRefresh",
    "add",
    "parseImport",
    "importAccounts",
    "oauth",
    "rebind",
    "remove",
    "profile",
    "quota",
    "refresh",
    "recovery",
    "accountSwitch",
    "quitHost",
    "workerDrain",
    "writeAuthorization",
    "launchHost",
    "targetVerification",
    "capture",
    "save",
    "copy",
    "favorite",
    "delete",
    "clear",
    "search",
    "drop",
    "share",
    "preference",
    "plugin",
    "queue",
    "checkUpdate",
    "download",
    "validation",
    "install",
    "relaunch",
    "export",
    "storage",
    "restoreAccounts",
    "importBatch",
    "recoverImports",
    "reconcileRecovery",
    "applyQuery",
    "queueRead",
    "queueWrite",
    "writeJournal",
    "writeArtifact",
    "authorizationReadback",
    "journalReadback",
    "artifactReadback",
};

constexpr std::array<std::string_view, 18> kPhases = {
    "requested", "began",      "checking",  "reading",  "writing",    "committed",
    "stopping",  "draining",   "launching", "callback", "applying",   "appliedInMemory",
    "finished",  "transition", "scheduled", "deferred", "superseded", "gap",
};

constexpr std::array<std::string_view, 9> kOutcomes = {
    "pending", "succeeded", "failed", "cancelled", "rejected", "unavailable", "partial", "unknown", "skipped",
};

// Some words also occur in other tables at other positions: "cancelled" is 13 here but 3 in
// kOutcomes. A word therefore has a meaning only together with its enumeration.
constexpr std::array<std::string_view, 15> kFailures = {
    "none",       "network", "timeout",       "httpRejected", "invalidResponse", "identityMismatch", "sourceChanged",
    "permission", "storage", "unsafeStorage", "busy",         "capacity",        "unsupported",      "cancelled",
    "unknown",
};

constexpr std::array<std::string_view, 11> kSources = {
    "none", "user", "timer", "system", "file", "oauth", "savedBinding", "userInfo", "workspace", "sdk", "fixture",
};

template <class Enumeration, std::size_t N>
std::optional<Enumeration> lookUp(const std::array<std::string_view, N>& table, std::string_view text) noexcept {
    for (std::size_t index = 0; index < N; ++index) {
        // The match is exact, including letter case: in kSources "timer" is found at index 2 and
        // gives DiagnosticSource::timer, while "Timer" reaches the end and gives nothing.
        if (table[index] == text) return static_cast<Enumeration>(index);
    }
    return std::nullopt;
}

template <class Enumeration, std::size_t N>
std::string_view nameOf(const std::array<std::string_view, N>& table, Enumeration value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    // A cast can put a number without a case into the enumeration, hence the bound: with kSources,
    // 10 gives "fixture" and 11 an empty view. The words are string literals, so a returned view
    // never dangles.
    return index < N ? table[index] : std::string_view();
}

} // namespace

std::string_view toRaw(DiagnosticModule value) noexcept { return nameOf(kModules, value); }
std::string_view toRaw(DiagnosticOperation value) noexcept { return nameOf(kOperations, value); }
std::string_view toRaw(DiagnosticPhase value) noexcept { return nameOf(kPhases, value); }
std::string_view toRaw(DiagnosticOutcome value) noexcept { return nameOf(kOutcomes, value); }
std::string_view toRaw(DiagnosticFailure value) noexcept { return nameOf(kFailures, value); }
std::string_view toRaw(DiagnosticSource value) noexcept { return nameOf(kSources, value); }

// The text cannot tell which enumeration is wanted, so callers name it, and each specialization
// ties that type to its own table.
template <>
std::optional<DiagnosticModule> fromRaw<DiagnosticModule>(std::string_view text) noexcept {
    return lookUp<DiagnosticModule>(kModules, text);
}
template <>
std::optional<DiagnosticOperation> fromRaw<DiagnosticOperation>(std::string_view text) noexcept {
    return lookUp<DiagnosticOperation>(kOperations, text);
}
template <>
std::optional<DiagnosticPhase> fromRaw<DiagnosticPhase>(std::string_view text) noexcept {
    return lookUp<DiagnosticPhase>(kPhases, text);
}
template <>
std::optional<DiagnosticOutcome> fromRaw<DiagnosticOutcome>(std::string_view text) noexcept {
    return lookUp<DiagnosticOutcome>(kOutcomes, text);
}
template <>
std::optional<DiagnosticFailure> fromRaw<DiagnosticFailure>(std::string_view text) noexcept {
    return lookUp<DiagnosticFailure>(kFailures, text);
}
template <>
std::optional<DiagnosticSource> fromRaw<DiagnosticSource>(std::string_view text) noexcept {
    return lookUp<DiagnosticSource>(kSources, text);
}

} // namespace tessory::storage
