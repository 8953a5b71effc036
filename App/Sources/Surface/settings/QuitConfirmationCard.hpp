#pragma once
// What the in-panel quit card shows for a state of the quit confirmation: the
// question (or "quitting" once committed), the warning about an unconfirmed
// notes write, and whether its two buttons take input. Pure; any thread.

#include "Surface/decisions/UserQuitConfirmation.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <optional>
#include <string>

namespace tessory::app {

struct QuitConfirmationCard {
    bool visible = false;
    std::string question;
    std::optional<std::string> notesWarning;
    bool buttonsEnabled = false;
    friend bool operator==(const QuitConfirmationCard&, const QuitConfirmationCard&) = default;
};

QuitConfirmationCard quitConfirmationCard(const UserQuitConfirmation& confirmation, bool notesNeedReconciliation,
                                          product::ProductLanguage language);

} // namespace tessory::app
