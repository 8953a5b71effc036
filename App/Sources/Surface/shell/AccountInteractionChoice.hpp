#pragma once
// Which Codex account dialog the panel shows in place of the page body (or
// inside the home's account area): the removal confirmation before the JSON
// import before the add-account choice; when the add choice's buttons are
// disabled; and what the import form says about the seat it updates.
//
// Pure functions over values; any thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessory::app {

enum class AccountInteraction { none, removalConfirmation, jsonImport, addChoice };

struct AccountInteractionFacts {
    bool accountAwaitingRemoval = false;
    bool jsonImportPresented = false;
    bool addChoicePresented = false;
};

struct AccountImportFacts {
    std::optional<std::string> authorizationUpdateSeatID;
    // The saved accounts: seat identifier and optional name.
    std::vector<std::pair<std::string, std::optional<std::string>>> accounts;
    std::optional<std::string> importBlockReason;
    std::optional<std::string> authorizationUpdateBlockReason;
};

namespace AccountInteractionChoice {

inline constexpr const char* kCurrentAccount = "当前账号";

// The dialogs' headline (the removal question and the titles of the add
// choice and the import form), drawn bold as the Chinese face has no semibold.
inline constexpr int kHeadlinePixelSize = 13;

AccountInteraction choice(const AccountInteractionFacts& facts) noexcept;
bool presented(const AccountInteractionFacts& facts) noexcept;

// The add choice's buttons wait while an account operation, an application
// launch or a recovery review runs.
bool addChoiceDisabled(bool phaseIdle, bool appLaunchInProgress, bool reviewingAccountRecovery) noexcept;

// The name of the account whose authorization the import updates, nothing
// when it updates none; "当前账号" for a seat without a saved name.
std::optional<std::string> updatingName(const AccountImportFacts& facts);
std::optional<std::string> blockReason(const AccountImportFacts& facts);

} // namespace AccountInteractionChoice

} // namespace tessory::app
