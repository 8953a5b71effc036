#pragma once
// The one value the account controller shows to the rest of the application:
// the long operation in progress, the notices, the saved accounts' cards, and
// what is known of the logins the Codex command line and the ChatGPT desktop
// application use. The controller keeps a working copy, changes its fields and
// hands copies out at each publication; the panel model and the account views
// read the accounts only from such a copy and its derived members.
//
// Fields marked "derived" are recomputed by every publication; a value written
// into one lasts until the next. The no-argument value is the controller's
// starting state; because `cliObservationEpoch` starts as a new random UUID,
// two fresh states are not equal.
//
// A plain value with memberwise equality over all 55 fields in declaration
// order; copies are independent. The derived members compute from the fields
// on every call, store nothing and never fail (a missing seat or account gives
// an absent result). Built and read on the main thread, like the controller.

#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayModel.hpp"
#include "CodexAccounts/readers/ExternalConfigurationLocation.hpp"
#include "AccountController/state/ZudoRerazDesktopConfirmation.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountTilePresentation.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountsDisplaySnapshot.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"
#include "TessoryAppBoundary/accounts/CodexCurrentLogin.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopRecoveryPresenceDiagnostic.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::app {

struct ZudoRerazSurfaceState {
    // The long operation in progress; one at a time.
    enum class Phase { idle, authorizing, importing, refreshing, switching };

    // Where the shown current login comes from. Raw value "cliSharedAuth".
    enum class CurrentSource { cliSharedAuth };

    struct ManualActivationQualification {
        std::string seatID;
        bool startsStopped = false;

        friend bool operator==(const ManualActivationQualification&, const ManualActivationQualification&) = default;
    };

    // Why the command line's login is shown as it is. Raw value = case name.
    enum class LoginObservationReason {
        disabled,
        loading,
        switching,
        recoveryProtected,
        signedOut,
        unbound,
        matched,
        recognizedPoolUnavailable,
        hostUnavailable,
        sourceExpired,
        sourceConflict,
        configurationUnsupported,
        configurationUnsafe,
        readFailure,
        externalSelectionRequired,
        externalAuthorizationUnavailable,
        externalAuthorizationRevoked,
        externalSourceChanged,
        externalUnsafeAncestry,
        externalWritableAncestry,
        externalUnsafeACL,
        externalUnsafeTarget,
        externalUnsupportedVolume,
        externalAccessUnavailable,
        externalInvalidLocator,
        externalUnsupportedLocation,
    };

    using SeatID = std::string;
    using SeatSet = std::set<SeatID>;

    Phase phase = Phase::idle; // 0
    std::optional<std::string> notice; // 1: outcome or refusal of the last user operation
    std::optional<std::string> importNotice; // 2: the JSON import and authorization-update forms
    std::optional<std::string> accountMaintenanceBlockReason; // 3: why cached-failure maintenance is held back
    std::vector<ZudoRerazImportPreview> importRows; // 4
    std::optional<SeatID> authorizationUpdateSeatID; // 5: the seat whose update form is open
    SeatSet authorizationUpdateContinuationSeats; // 6, derived
    std::int64_t pendingImportCount = 0; // 7, derived
    std::int64_t pendingImportRetryCount = 0; // 8, derived
    std::vector<std::string> pendingImportStatuses; // 9, derived
    bool loaded = false; // 10: the saved accounts were restored
    bool storageRestorationPending = false; // 11: restore waits for a readable store
    std::vector<boundary::CodexAccountFacts> accounts; // 12, derived: cards in seat order
    std::map<SeatID, std::string> accountErrors; // 13: text of each seat's last failed read
    SeatSet connectionFailedSeatIDs; // 14, derived
    SeatSet healthyBindingSeatIDs; // 15, derived: never shares a seat with 14
    std::optional<SeatID> guiDisplayMatchedSeatID; // 16: the seat the desktop application displays
    std::optional<platform::SwiftDate> guiDisplayObservedAt; // 17
    ChatGPTDisplayUnavailable guiDisplayUnavailable = ChatGPTDisplayUnavailable::notObserved; // 18
    boundary::CodexCLIAccountDisplayMatchResult cliDisplayMatch =
        boundary::CodexCLIAccountDisplayMatchResult::unavailable(); // 19
    bool usesSharedLocalDisplay = false; // 20
    bool usesDefaultCLIIdentity = false; // 21
    SeatSet refreshingSeatIDs; // 22, derived
    SeatSet queuedRefreshSeatIDs; // 23, derived
    SeatSet rebindSuggestedSeatIDs; // 24: publication keeps only saved seats
    SeatSet rebindRecoverySeatIDs; // 25, derived
    std::optional<SeatID> selectedSeatID; // 26: mirrored under "codexDisplaySeatID"
    SeatSet verifiedSeatIDs; // 27
    std::optional<ZudoRerazDesktopConfirmation> desktopConfirmation; // 28, derived: only while valid
    std::optional<SeatID> desktopPendingSeatID; // 29
    bool desktopRecoveryAvailable = false; // 30
    storage::DesktopRecoveryPresenceDiagnostic recoveryPresenceDiagnostic; // 31, derived
    bool localMaintenanceInFlight = false; // 32
    bool localHostPreparationInFlight = false; // 33
    std::map<SeatID, platform::Uuid> savedBindingIDs; // 34, derived
    ExternalConfigurationReadState externalConfigurationReadState =
        ExternalConfigurationReadState::of(ExternalConfigurationReadState::Plain::notSelected); // 35
    bool hasDiscoveredLocalLogin = false; // 36
    std::optional<platform::Uuid> localLoginDiscoveryPromptID; // 37
    std::optional<std::string> sharedDesktopDiscoveryNotice; // 38
    LoginObservationReason cliObservationReason = LoginObservationReason::loading; // 39
    boundary::CodexCurrentLogin cliSessionState = boundary::CodexCurrentLogin::unknown(); // 40
    std::optional<boundary::CodexCurrentAccountObservation> currentObservation; // 41
    bool usesOfficialCLIObservation = false; // 42
    std::optional<boundary::CodexCLIAccountMetadata> officialCLIAccount; // 43
    bool officialCLIObservationHeld = false; // 44
    bool officialCLIObservationPending = false; // 45
    std::optional<bool> desktopHostIsRunning; // 46, derived: absent = not known
    bool appLaunchInProgress = false; // 47
    bool appOpenResultPending = false; // 48, derived
    std::optional<CurrentSource> currentSource; // 49
    std::optional<platform::SwiftDate> cliObservedAt; // 50
    platform::Uuid cliObservationEpoch = platform::Uuid::random(); // 51
    bool reviewingAccountRecovery = false; // 52
    std::optional<SeatID> manualSwitchTargetSeatID; // 53
    std::optional<ManualActivationQualification> manualActivationQualification; // 54
    // 55: set at restore while some saved account's keychain item cannot be
    // read; says that item is kept untouched and what lets the account be
    // added again.
    std::optional<std::string> unreadableAccountsNotice;
    // 56: no desktop application is installed, so the Codex command line is
    // the host and the Codex home's "auth.json" is the login in use.
    bool loginHostIsCommandLine = false;
    // 57, derived: the account queue's store refused its last read or write
    // for a clean-up recorded by another copy of it; only a reset clears it.
    bool accountQueueResetOffered = false;

    // Whether the host's login counts as live: the desktop application is
    // known to run, or the command line is the host (its login is always there
    // to read).
    bool loginHostIsLive() const { return desktopHostIsRunning == true || loginHostIsCommandLine; }

    // The card whose seat the desktop application displays.
    std::optional<boundary::CodexAccountFacts> guiCurrentAccount() const;
    // The saved seat shown as the login in use: none while the host's login is
    // not live (loginHostIsLive), a switch runs or a recovery waits; the
    // displayed account when the desktop application was observed (the
    // command line is then not consulted); otherwise the command line's match
    // once no read is pending.
    std::optional<SeatID> currentDisplayMatchedSeatID() const;
    // The command line's verified login that the desktop application shares
    // and that belongs to no saved seat.
    std::optional<boundary::CodexCLIAccountMetadata> verifiedUnboundDesktop() const;
    boundary::CodexAccountsDisplaySnapshot accountsDisplaySnapshot() const;
    boundary::CodexAccountLampState accountLampState(std::string_view seatID) const;

    // Whether a failed read means the seat's login could not connect: any
    // ZudoRerazReadFailure; ZudoRerazError identityMismatch and unauthorized,
    // and invalidResponse when the read was required; ZudoRerazJSONImportError
    // invalidIdentity and identityUnavailable. Then moves the seat from the
    // healthy set to the failed set and answers true; otherwise changes
    // nothing and answers false.
    bool observeConnectionReadFailure(const std::exception_ptr& error, const SeatID& seatID, bool requiredRead);

    // The busy hint of the account cards in `language`; none when idle,
    // refreshing, or when a switch waits for its manual target.
    std::optional<std::string> cardSwitchBusyHint(product::ProductLanguage language) const;

    friend bool operator==(const ZudoRerazSurfaceState&, const ZudoRerazSurfaceState&) = default;
};

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ZudoRerazSurfaceState::CurrentSource> {
    using Source = tessory::app::ZudoRerazSurfaceState::CurrentSource;
    static constexpr std::array<std::pair<Source, std::string_view>, 1> entries{{
        {Source::cliSharedAuth, "cliSharedAuth"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::ZudoRerazSurfaceState::LoginObservationReason> {
    using Reason = tessory::app::ZudoRerazSurfaceState::LoginObservationReason;
    static constexpr std::array<std::pair<Reason, std::string_view>, 26> entries{{
        {Reason::disabled, "disabled"},
        {Reason::loading, "loading"},
        {Reason::switching, "switching"},
        {Reason::recoveryProtected, "recoveryProtected"},
        {Reason::signedOut, "signedOut"},
        {Reason::unbound, "unbound"},
        {Reason::matched, "matched"},
        {Reason::recognizedPoolUnavailable, "recognizedPoolUnavailable"},
        {Reason::hostUnavailable, "hostUnavailable"},
        {Reason::sourceExpired, "sourceExpired"},
        {Reason::sourceConflict, "sourceConflict"},
        {Reason::configurationUnsupported, "configurationUnsupported"},
        {Reason::configurationUnsafe, "configurationUnsafe"},
        {Reason::readFailure, "readFailure"},
        {Reason::externalSelectionRequired, "externalSelectionRequired"},
        {Reason::externalAuthorizationUnavailable, "externalAuthorizationUnavailable"},
        {Reason::externalAuthorizationRevoked, "externalAuthorizationRevoked"},
        {Reason::externalSourceChanged, "externalSourceChanged"},
        {Reason::externalUnsafeAncestry, "externalUnsafeAncestry"},
        {Reason::externalWritableAncestry, "externalWritableAncestry"},
        {Reason::externalUnsafeACL, "externalUnsafeACL"},
        {Reason::externalUnsafeTarget, "externalUnsafeTarget"},
        {Reason::externalUnsupportedVolume, "externalUnsupportedVolume"},
        {Reason::externalAccessUnavailable, "externalAccessUnavailable"},
        {Reason::externalInvalidLocator, "externalInvalidLocator"},
        {Reason::externalUnsupportedLocation, "externalUnsupportedLocation"},
    }};
};
