#pragma once
// The two edits callers make to a loaded account queue. Pure functions that
// never fail: an edit that changes nothing returns the settings unchanged,
// revision included; a real edit returns new settings (version 1, the
// uniqueness rule applied, the old mode, a fresh revision).

#include "TessoryFoundation/queue/AccountQueueSettings.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <optional>
#include <string_view>

namespace tessory::foundation {

struct AccountQueueLocalSettingsEditor {
    AccountQueueLocalSettingsEditor() = delete;

    // Replaces the first member (accountID, from) by (accountID, to), in place.
    // Unchanged when `from` is absent or equals `to`, or no such member exists.
    static AccountQueueSettings migratingVerifiedBinding(std::string_view accountID,
                                                         const std::optional<platform::Uuid>& from,
                                                         const platform::Uuid& to,
                                                         const AccountQueueSettings& settings);

    // Removes every member of the account.
    static AccountQueueSettings removing(std::string_view accountID, const AccountQueueSettings& settings);
};

} // namespace tessory::foundation
