/*
 * Picks one dialog by fixed precedence and derives the import form's wording from a single switch:
 * whether a seat to update is set. That optional decides both the name shown and which of the two
 * block reasons applies.
 */
#include "Surface/shell/AccountInteractionChoice.hpp"

namespace tessory::app::AccountInteractionChoice {

AccountInteraction choice(const AccountInteractionFacts& facts) noexcept {
    if (facts.accountAwaitingRemoval) return AccountInteraction::removalConfirmation;
    if (facts.jsonImportPresented) return AccountInteraction::jsonImport;
    if (facts.addChoicePresented) return AccountInteraction::addChoice;
    return AccountInteraction::none;
}

bool presented(const AccountInteractionFacts& facts) noexcept { return choice(facts) != AccountInteraction::none; }

bool addChoiceDisabled(bool phaseIdle, bool appLaunchInProgress, bool reviewingAccountRecovery) noexcept {
    return !phaseIdle || appLaunchInProgress || reviewingAccountRecovery;
}

std::optional<std::string> updatingName(const AccountImportFacts& facts) {
    if (!facts.authorizationUpdateSeatID) return std::nullopt;
    for (const auto& [id, name] : facts.accounts) {
        // A matching seat without a name does not end the search; the fallback below serves it and
        // an unlisted seat alike.
        if (id == *facts.authorizationUpdateSeatID && name) return *name;
    }
    return std::string(kCurrentAccount);
}

// While a seat is being updated, the plain import's reason is ignored even if the update has none
// of its own.
std::optional<std::string> blockReason(const AccountImportFacts& facts) {
    return facts.authorizationUpdateSeatID ? facts.authorizationUpdateBlockReason : facts.importBlockReason;
}

} // namespace tessory::app::AccountInteractionChoice
