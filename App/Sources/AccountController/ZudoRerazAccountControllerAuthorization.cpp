// The facade's authorization updates: opening the update form of a saved
// seat, saving a signed-in account, and the small derivations the add and
// refresh flows share. The steps live in authorization/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/authorization/AuthorizationOutcomes.hpp"
#include "AccountController/authorization/AuthorizationUpdateStart.hpp"
#include "AccountController/authorization/AuthorizedAccountSave.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"

namespace tessory::app {

// The identity-only card facts of the display cache. Declared here because
// its header and the controller's records both define the withheld-quota
// record, so they cannot be included together.
boundary::CodexAccountFacts identityFacts(const ZudoRerazAccount& account);

bool ZudoRerazAccountController::beginAuthorizationUpdate(const SeatID& seatID, bool /*continuing*/) {
    auto& state = fields_.publication.state;
    if (!gate_.admits(GatedOperation::authorizationUpdate) || !loadPendingImports()) return false;
    const auto account = fields_.saved.accounts.find(seatID);
    if (account == fields_.saved.accounts.end() || !account->second.queueBindingID) return false;

    std::optional<AuthorizationUpdateIntent> intent;
    try {
        const AuthorizationUpdateReadback readback{
            .desktop = *dependencies_.desktop,
            .store = *dependencies_.store,
            .owner = replacementOwner(),
            .namespace_ = updateNamespace(),
            .protectedPendingRecords = [this] { return protectedPendingRecords(); },
            .recordsGeneration = [this](const auto& records) { return recordsGeneration(records, std::nullopt); },
        };
        intent = prepareAuthorizationUpdate(readback, seatID, account->second);
    } catch (...) {
        // One notice whichever read-back failed; the previous intent stays.
        state.notice = std::string(kAuthorizationUpdateReadbackNotice);
        state.importNotice = std::string(kAuthorizationUpdateReadbackNotice);
        publish(false);
        return false;
    }
    fields_.ledger.authorizationUpdateIntent = std::move(intent);
    fields_.ledger.importCancellationRequested = false;
    state.authorizationUpdateSeatID = seatID;
    clearImportFeedback();
    return true;
}

void ZudoRerazAccountController::saveAuthorizedAccount(const ZudoRerazAccount& account, bool /*explicitOAuth*/,
                                                       const std::optional<SharedDesktopDiscovery>& discovery) {
    const AuthorizedAccountSaveServices services{
        .store = *dependencies_.store,
        .importStore = *dependencies_.importStore,
        .preferences = *dependencies_.preferences,
        .revokeLocalOwnedFamilies =
            [this](const ZudoRerazAccount& aliased) { revokeLocalOwnedFamilies({aliased}, {}); },
        .sharedDesktopDiscoveryIsCurrent =
            [this](const auto& current) { return sharedDesktopDiscoveryIsCurrent(current); },
        .identityFacts = [](const ZudoRerazAccount& saved) { return identityFacts(saved); },
        .acceptSharedDisplayMatch = [this](const SeatID& seatID) { acceptSharedDisplayMatch(seatID); },
        .clearDesktopConfirmation = [this] { clearDesktopConfirmation(); },
    };
    app::saveAuthorizedAccount(services, {fields_.saved, fields_.ledger, fields_.desktop, fields_.publication.state},
                               account, discovery);
}

void ZudoRerazAccountController::acceptSharedDisplayMatch(const SeatID& seatID) {
    const auto& state = fields_.publication.state;
    const auto metadata = state.verifiedUnboundDesktop();
    const auto& reader = dependencies_.cliMetadataReader;
    if (!metadata || !reader || !reader->matchesSharedLocalDisplayDomain(*metadata)) return;
    const auto match = boundary::CodexCLIAccountDisplayMatch::resolveSharedLocal(
        metadata, state.desktopHostIsRunning, acceptedCLIDisplaySubjects(),
        platform::SwiftDate::fromSystemTime(dependencies_.now()));
    if (match.seatID() != seatID) return;
    fields_.cliObservation.cliDisplayAcceptedCatalog =
        CLIDisplayAcceptedCatalog{fields_.saved.accounts, fields_.saved.accountEpochs, seatID};
}

} // namespace tessory::app
