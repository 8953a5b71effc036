#pragma once
// What the development cards of the local OAuth add-account simulation show:
// the flow's gate and callback, the pending browser plan, each placeholder
// seat with its status and usage, and the buttons that drive the simulation,
// as texts and actions the view draws. No control is ever disabled; the add
// button always asks for the test endpoints.
//
// Pure; any thread.

#include "Surface/model/CodexOAuthSecurityShell.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct DevOAuthCardButton {
    enum class Action { prepare, confirm, simulateAddAccount, simulateSeat, retry, removeSeat };

    std::string title;
    Action action = Action::prepare;
    std::optional<CodexOAuthAddAccountOutcome> addAccountOutcome = std::nullopt; // simulateAddAccount
    std::optional<CodexOAuthSimulationOutcome> seatOutcome = std::nullopt; // simulateSeat
    std::string seatID = {}; // simulateSeat, removeSeat

    friend bool operator==(const DevOAuthCardButton&, const DevOAuthCardButton&) = default;
};

struct DevOAuthSeatRow {
    std::string id;
    std::string line;
    std::vector<DevOAuthCardButton> buttons; // refresh, refresh succeeded, refresh failed, remove

    friend bool operator==(const DevOAuthSeatRow&, const DevOAuthSeatRow&) = default;
};

struct DevOAuthAccountCardsText {
    std::string title;
    std::string explanation;
    std::string gateLine;
    std::optional<std::string> planLine; // while a browser plan exists
    std::vector<DevOAuthSeatRow> seats;
    DevOAuthCardButton add;
    std::optional<std::string> sectionText; // the prepared section's list of options
    std::vector<DevOAuthCardButton> section;
    std::string accessibilityLabel;
};

// "unknown" without a used percentage, else its whole part and "%".
std::string devOAuthQuotaLabel(const CodexOAuthSeat& seat);
// The host of a URL ("unknown" when it names none).
std::string devOAuthURLHost(std::string_view url);

DevOAuthAccountCardsText devOAuthAccountCards(const CodexOAuthShellModel& shell, product::ProductLanguage language);

} // namespace tessory::app
