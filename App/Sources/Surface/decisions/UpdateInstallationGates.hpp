#pragma once
// Whether a software update may be installed now, and why it must wait: a
// file being received, a note being saved, a picker or the user's own pages
// open, a collaboration or integration action running, the clipboard busy,
// or the account controller holding work that would be lost. Also when the
// account-recovery review is offered and may start.
//
// Pure; any thread. The model gathers the facts; the modules that own one
// fill it in once they exist, and it reads false until then.

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::app {

struct UpdateInstallationFacts {
    bool fileReceptionStopped = false;
    bool fileReceptionBusy = false;
    bool notesQuickSaveInFlight = false;
    bool notesBlocksDeparture = false;
    bool notesDraftPresent = false;
    bool userProfilePresented = false;
    bool myTessoryPage = false;
    bool permissionRequestInFlight = false;
    bool storagePickerInFlight = false;
    bool externalConfigurationPickerInFlight = false;
    bool collaborationInteractionInFlight = false;
    bool integrationInteractionInFlight = false;
    std::optional<std::string> clipboardBlockReason;
    std::optional<std::string> accountBlockReason;
};

struct UpdateInstallationWait {
    enum class Reason : std::uint8_t {
        account,
        fileOperation,
        fileSessionUnavailable,
        picker,
        collaboration,
        integration,
        clipboard,
        clipboardSessionUnavailable,
        accountRecovery,
        unknown,
    };
    Reason reason = Reason::unknown;
    // The account controller's own words, for `account`.
    std::string accountText;

    friend bool operator==(const UpdateInstallationWait&, const UpdateInstallationWait&) = default;
};

struct UpdateRecoveryReviewFacts {
    bool isolatedClipboard = false;
    bool waitingObserved = false;
    bool desktopRecoveryAvailable = false;
    bool installationLocked = false;
    bool externalConfigurationPickerInFlight = false;
    bool quitConfirmationShown = false;
    bool accountControllerBusy = false;
};

class UpdateInstallationGates {
public:
    UpdateInstallationGates() = delete;

    // The account controller's reason when only an interrupted account
    // operation holds the update.
    static constexpr const char* kAccountRecoveryReason = "账号操作仍需恢复";

    // Nothing: the update may install.
    static std::optional<UpdateInstallationWait> waitReason(const UpdateInstallationFacts& facts);
    // Whether the panel refuses the installation lease before asking the
    // clipboard and the account controller for theirs.
    static bool refusesLease(const UpdateInstallationFacts& facts) noexcept;

    static bool showsRecoveryReview(const UpdateRecoveryReviewFacts& facts) noexcept;
    static bool mayStartRecoveryReview(const UpdateRecoveryReviewFacts& facts, bool fromDiagnostics) noexcept;
};

} // namespace tessory::app
