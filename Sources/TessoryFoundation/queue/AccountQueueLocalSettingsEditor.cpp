#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"

#include <algorithm>

namespace tessory::foundation {

AccountQueueSettings AccountQueueLocalSettingsEditor::migratingVerifiedBinding(
    std::string_view accountID, const std::optional<platform::Uuid>& from, const platform::Uuid& to,
    const AccountQueueSettings& settings) {
    if (!from || *from == to) return settings;
    auto members = settings.members;
    const auto found = std::find_if(members.begin(), members.end(), [&](const AccountQueueMember& member) {
        return member.accountID == accountID && member.bindingID == *from;
    });
    if (found == members.end()) return settings;
    *found = AccountQueueMember(std::string(accountID), to);
    return AccountQueueSettings(std::move(members), settings.mode);
}

AccountQueueSettings AccountQueueLocalSettingsEditor::removing(std::string_view accountID,
                                                               const AccountQueueSettings& settings) {
    std::vector<AccountQueueMember> kept;
    kept.reserve(settings.members.size());
    for (const auto& member : settings.members) {
        if (member.accountID != accountID) kept.push_back(member);
    }
    if (kept == settings.members) return settings;
    return AccountQueueSettings(std::move(kept), settings.mode);
}

} // namespace tessory::foundation
