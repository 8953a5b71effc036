#pragma once
// What the in-panel quit card shows for a state of the quit confirmation: the
// question (or "quitting" once committed), the warning about an unconfirmed
// notes write, whether its two buttons take input, and the size of the
// question, the panel's headline. Pure; any thread.

#include "Surface/decisions/UserQuitConfirmation.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <optional>
#include <string>

namespace tessory::app {

struct QuitConfirmationCard {
    bool visible = false;
    std::string question;
    std::optional<std::string> notesWarning;
    bool buttonsEnabled = false;
    int headlinePixelSize = AccountInteractionChoice::kHeadlinePixelSize;
    friend bool operator==(const QuitConfirmationCard&, const QuitConfirmationCard&) = default;
};

QuitConfirmationCard quitConfirmationCard(const UserQuitConfirmation& confirmation, bool notesNeedReconciliation,
                                          product::ProductLanguage language);

} // namespace tessory::app
