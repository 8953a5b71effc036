#pragma once
// Whether a saved account's login currently belongs to the ChatGPT desktop
// application: token rotation refuses such an account, and the refresh, grant
// synchronisation, import-ownership and owned-source checks ask the same.
//
// A pure decision over the values gathered in DesktopDelegationFacts; it never
// fails (an account whose canonical bytes or seat cannot be computed matches
// nothing). Any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace tessory::app {

struct DesktopDelegationFacts {
    const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports;
    const std::string& owner;
    const std::string& updateNamespace;
    // "codexDesktopPendingSeat" and "codexDesktopPendingBindingID" as texts.
    const std::optional<std::string>& pendingSeat;
    const std::optional<std::string>& pendingBindingID;
    const std::set<SeatID>& delegatedSeats;
    const std::map<SeatID, platform::Uuid>& bindingIDs;
};

// The first rule that decides wins: a recorded synchronisation of the
// desktop's or the command line's login with this login; a settled host sync
// or access handoff of exactly this account; the pending seat with a readable
// pending binding; the recorded delegation binding; then an ownership binding
// or a grant still to verify say no; then a bare pending seat, else the
// delegated seats decide.
bool isDesktopDelegated(const ZudoRerazAccount& account, const DesktopDelegationFacts& facts);

} // namespace tessory::app
