#pragma once
// Whether a login the Codex command line holds may still be taken over: the
// freshness of the in-memory context of a cached command-line import and of an
// external current-access sync, and the validation of their recovery records
// before and after the saved account is written.
//
// Guarantees:
// - The freshness tests are pure functions of the facts given; a context is
//   current at most 90 seconds after the observation it captured, and never
//   when the observation lies in the future.
// - The validators write no record, context, store or default; a failed
//   validation leaves everything as it was. Every stale or unequal input is
//   ZudoRerazError(cancelled); a cached import of an account already saved is
//   ZudoRerazJSONImportError(duplicate) unless the validation runs after the
//   save and the saved account is the proposed one. Errors of the import
//   store, of the desktop bridge and of the dependency check pass through.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/maintenance/MaintenancePreferenceKeys.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class ChatGPTDesktopBridging;
class CodexCLIAccountMetadataReading;
class ZudoRerazImportStoring;


// The controller state the freshness tests read.
struct CLILoginFreshnessFacts {
    bool enabled = false;
    bool currentObservationEnabled = false;
    bool restored = false;
    bool loaded = false;
    bool updateInstallationLocked = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool deletionInProgress = false;
    bool importCancellationRequested = false;
    bool cachedCLIImportHeld = false;
    bool desktopTask = false;
    bool authTask = false;
    bool refreshTask = false;
    bool discoveryTask = false;
    bool desktopHostIsRunning = false;
    platform::Uuid refreshGeneration;
    std::string updateNamespace;
    std::optional<std::string> cliMetadataNamespace;
    platform::Uuid cliMetadataEpoch;
    std::optional<boundary::CodexCLIAccountMetadata> officialCLIAccount;
    platform::SwiftDate now;
    std::map<SeatID, std::uint64_t> accountEpochs;
};

bool cachedCLIImportLifecycleIsCurrent(const CLILoginFreshnessFacts& facts, const CachedCLIImportContext& context);
bool externalCurrentSyncMemoryIsCurrent(const CLILoginFreshnessFacts& facts, const ExternalCurrentSyncContext& context);

struct CLILoginValidationServices {
    ChatGPTDesktopBridging& desktop;
    ZudoRerazImportStoring& importStore;
    const platform::UserDefaults& preferences;
    const std::map<platform::Uuid, CachedCLIImportContext>& cachedCLIImportContexts;
    const std::map<platform::Uuid, ExternalCurrentSyncContext>& externalCurrentSyncContexts;
    platform::Uuid discoveryAttempt;
    const std::map<SeatID, ZudoRerazAccount>& accounts;
    CodexCLIAccountMetadataReading* cliMetadataReader = nullptr;
    std::function<bool(const CachedCLIImportContext&)> cachedCLIImportLifecycleIsCurrent = {};
    std::function<bool(const ExternalCurrentSyncContext&)> externalCurrentSyncMemoryIsCurrent = {};
    std::function<bool(const ZudoRerazAccount&)> hasActiveRetirementReference = {};
    std::function<void(const ZudoRerazAccount& expected, const ZudoRerazAccount& proposed,
                       const platform::Uuid& excluding)>
        qualifyExternalSyncDependencies = {};
};

void validateCachedCLIImport(const CLILoginValidationServices& services, const ZudoRerazPendingImport& record,
                             bool pointerMayBeWritten);
void validateExternalCurrentSync(const CLILoginValidationServices& services, const ZudoRerazPendingImport& record,
                                 bool pointerMayBeWritten);

} // namespace tessory::app
