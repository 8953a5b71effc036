#pragma once
// The account controller's private state, grouped by concern. The facade owns
// one ControllerFields; each behaviour group works on the groups it needs,
// handed to it by reference. Field names are the controller's own; every
// initial value here is the value before construction's steps run.
//
// Main thread only, like the controller.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/displaycache/DisplayCache.hpp"
#include "AccountController/state/ZudoRerazDesktopConfirmation.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "CodexAccounts/ledger/ZudoRerazCachedFailureRetryGate.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopReplacementRecords.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::storage {
class DiagnosticScope;
}

namespace tessory::app {

class ZudoRerazLoopback;

// The earliest date: a "next attempt" that has never been pushed back.
inline constexpr platform::WallTime kDistantPast = platform::WallTime::min();

// The handle of a cancellable main-thread task that produces nothing.
using ControllerTask = std::optional<platform::DetachedTask>;

struct PublicationFields {
    std::function<void(ZudoRerazSurfaceState)> onChange;
    // The working copy that operations change and publication hands out.
    ZudoRerazSurfaceState state;
    // The account feature is switched on; only then does publication call onChange.
    bool enabled = false;
};

struct SavedAccountFields {
    std::map<SeatID, ZudoRerazAccount> accounts;
    std::map<SeatID, boundary::CodexAccountFacts> facts;
    bool restored = false;
    std::set<SeatID> needsReauthorization;
    std::set<SeatID> pendingSaves;
    // Binding epoch of each seat; stale results carry an older one.
    std::map<SeatID, std::uint64_t> accountEpochs;
    std::map<SeatID, DisplaySnapshot> displaySnapshots;
    std::string displayCacheKey = "codexAccountDisplayCacheV1";
    std::map<SeatID, MembershipObservation> membershipObservations;
    std::map<SeatID, WithheldQuotaBinding> withheldQuotaBindings;
    std::map<SeatID, platform::WallTime> nextProfileRefresh;
    std::set<SeatID> pendingProfileSaves;
    std::map<SeatID, ZudoRerazAccount> pendingProfileExpected;
    std::string profileSaveFailure = "用户名已更新，本机保存暂时失败。";
};

struct BindingReadHealthFields {
    std::map<SeatID, BindingReadSubject> connectionFailureSubjects;
    std::map<SeatID, BindingReadSubject> healthyBindingSubjects;
};

struct ImportLedgerFields {
    std::vector<ZudoRerazImportRow> importCandidates;
    std::map<platform::Uuid, ZudoRerazPendingImport> pendingImports;
    // Records held only in memory because storing them failed.
    std::set<platform::Uuid> nondurableImports;
    std::set<platform::Uuid> activeImportIDs;
    bool pendingImportsLoaded = false;
    std::set<platform::Uuid> erasedImportIDs;
    std::set<platform::Uuid> erasedBindingIDs;
    bool deletionInProgress = false;
    bool importCancellationRequested = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    std::optional<AuthorizationUpdateIntent> authorizationUpdateIntent;
    std::set<platform::Uuid> revoked430Operations;
};

struct OperationFields {
    platform::Uuid attempt = platform::Uuid::random();
    platform::Uuid authGeneration = platform::Uuid::random();
    platform::Uuid refreshGeneration = platform::Uuid::random();
    std::optional<SeatID> refreshActiveSeatID;
    ControllerTask authTask;
    ControllerTask refreshTask;
    ControllerTask desktopTask;
    ControllerTask discoveryTask;
    std::shared_ptr<ZudoRerazLoopback> loopback;
    std::optional<SeatID> rebindSeatID;
    bool preparingRefresh = false;
};

struct DesktopFields {
    std::set<SeatID> desktopDelegatedSeats;
    std::map<SeatID, platform::Uuid> desktopBindingIDs;
    std::optional<platform::Uuid> ownedPreparationImportID;
    std::optional<storage::DesktopReplacementOperation> ownedReplacementOperation;
    std::optional<ZudoRerazDesktopConfirmation> desktopConfirmation;
    std::optional<PendingSwitchClick> pendingSwitchClick;
    std::optional<DesktopClick> queuedDesktopClick;
    std::optional<SeatID> activeSwitchSeatID;
    bool manualSwitchCanCancel = false;
    std::optional<storage::DesktopCurrentAccessSnapshot> originalRetentionAttempt;
    bool explicitDesktopRecoveryNeedsProof = false;
};

struct DiscoveryFields {
    platform::Uuid discoveryAttempt = platform::Uuid::random();
    std::optional<storage::DesktopLoginCandidate> discoveryCandidate;
    std::optional<SharedDesktopDiscovery> sharedDesktopDiscovery;
    std::optional<SharedDesktopDiscovery::Identity> handledSharedDesktopDiscovery;
    platform::WallTime nextDiscoveryAttempt = kDistantPast;
};

struct ScheduledReadFields {
    platform::TimerHandle refreshTimer;
    std::optional<UptimeSeconds> lastPoolRefreshAdmission;
    bool workspaceAccountGridVisible = false;
    bool workspaceWakeReadPending = false;
    std::map<SeatID, platform::WallTime> workspaceReadRetryDeadlines;
    std::optional<platform::WallTime> nextPeriodicPoolRead;
    platform::WallTime nextWorkspaceReadAttempt = kDistantPast;
    std::optional<SeatID> requestedRefreshSeatID;
    std::vector<CardRefreshIntent> pendingCardRefreshes;
    bool cardRefreshDrainScheduled = false;
    platform::WallTime nextStorageAttempt = kDistantPast;
    std::string storageWaitingNotice = "暂时无法读取已保存账号，恢复访问后将自动载入。";
};

struct CLIObservationFields {
    std::vector<boundary::CodexCLIAccountDisplaySubject> cliDisplaySubjects;
    ControllerTask cliObservationTask;
    bool currentObservationEnabled = false;
    std::optional<std::string> cliObservationNamespace;
    std::optional<std::string> cliGeneration;
    ControllerTask cliMetadataTask;
    std::shared_ptr<storage::DiagnosticScope> cliRecoveryDiagnostic;
    std::optional<CLIDisplayAcceptedCatalog> cliDisplayAcceptedCatalog;
    platform::Uuid cliMetadataEpoch = platform::Uuid::random();
    std::optional<std::string> cliMetadataNamespace;
    platform::WallTime nextCLIMetadataRead = kDistantPast;
    std::optional<ChatGPTDisplayInstance> lastSharedDisplayHost;
};

struct GUIDisplayFields {
    ControllerTask guiDisplayTask;
    ControllerTask guiDisplayExpiryTask;
    platform::Uuid guiDisplayGeneration = platform::Uuid::random();
    platform::Uuid guiDisplayFreshness = platform::Uuid::random();
    platform::Uuid guiDisplayRevision = platform::Uuid::random();
    std::vector<ChatGPTDisplaySubject> guiDisplaySubjects;
    std::map<SeatID, ChatGPTDisplayProfile> guiDisplayProfiles;
    std::map<SeatID, platform::WallTime> nextDisplayEmailRead;
    std::map<SeatID, DisplayProfileReadFailure> displayProfileFailures;
    std::map<SeatID, ZudoRerazAccount> displayProfileFailureAccounts;
};

struct UpdateGateFields {
    bool updateInstallationLocked = false;
    bool reviewingUpdateAccountRecovery = false;
};

struct CachedCLIImportFields {
    std::optional<boundary::CodexCLIAccountMetadata> pendingCachedCLIImport;
    bool cachedCLIImportScheduled = false;
    bool cachedCLIImportHeld = false;
    std::optional<storage::DesktopLoginCandidate> cachedCLICancelledCandidate;
    std::map<platform::Uuid, CachedCLIImportContext> cachedCLIImportContexts;
    ZudoRerazCachedFailureRetryGate cachedFailureRetryGate;
    bool cachedFailureMaintenanceNeeded = false;
    bool cachedFailureMaintenanceRunning = false;
    ControllerTask cachedFailureMaintenanceTask;
    std::optional<CachedFailureRemoval> cachedFailureRemoval;
    std::map<platform::Uuid, ExternalCurrentSyncContext> externalCurrentSyncContexts;
};

// Every group, as the facade owns them.
struct ControllerFields {
    PublicationFields publication;
    SavedAccountFields saved;
    BindingReadHealthFields bindingHealth;
    ImportLedgerFields ledger;
    OperationFields operations;
    DesktopFields desktop;
    DiscoveryFields discovery;
    ScheduledReadFields scheduledReads;
    CLIObservationFields cliObservation;
    GUIDisplayFields guiDisplay;
    UpdateGateFields updateGate;
    CachedCLIImportFields cachedCLIImport;
};

} // namespace tessory::app
