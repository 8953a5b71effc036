#include "AccountController/authorization/AuthorizedAccountSave.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

namespace {

[[noreturn]] void cancelled() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }

void writeDelegation(platform::UserDefaults& preferences, const DesktopFields& desktop) {
    platform::UserDefaultsValue::Dictionary bindings;
    for (const auto& [seat, binding] : desktop.desktopBindingIDs)
        bindings.emplace(seat, platform::UserDefaultsValue::string(binding.uuidString()));
    preferences.set(kBindingIDsKey, platform::UserDefaultsValue::dictionary(std::move(bindings)));
    const std::vector<std::string> seats(desktop.desktopDelegatedSeats.begin(), desktop.desktopDelegatedSeats.end());
    preferences.set(kDelegatedSeatsKey, platform::UserDefaultsValue::stringArray(seats));
}

} // namespace

ZudoRerazAccount withFreshBinding(const ZudoRerazAccount& account) {
    ZudoRerazAccount copy = account;
    const auto binding = platform::Uuid::random();
    copy.queueBindingID = binding;
    copy.desktopOwnershipBindingID = binding;
    return copy;
}

ZudoRerazAccount saveAuthorizedAccount(const AuthorizedAccountSaveServices& services,
                                       AuthorizedAccountSaveFields fields, const ZudoRerazAccount& account,
                                       const std::optional<SharedDesktopDiscovery>& discovery) {
    const SeatID seat = account.seatID();
    // A saved seat keeps its login, bindings and records; a new sign-in of it
    // is not an add.
    if (fields.saved.accounts.contains(seat)) throw ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::duplicate);

    services.revokeLocalOwnedFamilies(account);
    if (fields.ledger.deletionInProgress) cancelled();
    if (!services.importStore.deletionIntents().empty()) cancelled();
    if (account.queueBindingID && fields.ledger.erasedBindingIDs.contains(*account.queueBindingID)) cancelled();

    const ZudoRerazAccount saved = withFreshBinding(account);
    if (discovery) {
        bool checked = false;
        services.store.saveNew(saved, [&] {
            if (checked) return;
            checked = true;
            if (!services.sharedDesktopDiscoveryIsCurrent(*discovery)) cancelled();
        });
    } else {
        services.store.saveNew(saved, [] {});
    }

    fields.saved.accounts.insert_or_assign(seat, saved);
    fields.saved.facts.insert_or_assign(seat, services.identityFacts(saved));
    if (discovery) services.acceptSharedDisplayMatch(seat);

    fields.state.accountErrors.erase(seat);
    fields.saved.needsReauthorization.erase(seat);
    fields.desktop.desktopDelegatedSeats.erase(seat);
    fields.desktop.desktopBindingIDs.erase(seat);
    writeDelegation(services.preferences, fields.desktop);

    fields.state.verifiedSeatIDs.erase(seat);
    services.clearDesktopConfirmation();

    fields.state.selectedSeatID = seat;
    services.preferences.set(kDisplaySeatKey, platform::UserDefaultsValue::string(seat));

    fields.saved.pendingSaves.erase(seat);
    fields.state.loaded = true;
    fields.saved.restored = true;
    fields.state.phase = ZudoRerazSurfaceState::Phase::idle;
    fields.state.notice = std::nullopt;
    return saved;
}

} // namespace tessory::app
