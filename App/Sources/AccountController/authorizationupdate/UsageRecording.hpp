#pragma once
// Turning a quota reading or a profile name into the facts an account's card
// shows, merged with what is already known of the account under its current
// binding. Neither publishes; the caller does. `recordUsage` returns the facts
// for the caller to store; `recordProfile` changes the stored facts in place.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tessory::app {

inline constexpr std::size_t kMaximumShownNameLength = 128;

struct UsageRecordingContext {
    std::string namespace_;
    platform::WallTime now;
    // The binding-read report of the account.
    std::function<void(const ZudoRerazAccount&, bool identityVerified, const std::string& namespace_,
                       std::uint64_t epoch)>
        observeBindingRead;
    std::function<std::optional<DisplaySnapshot>(const ZudoRerazAccount&)> matchingDisplaySnapshot;
    std::function<std::optional<MembershipObservation>(const ZudoRerazAccount&)> matchingMembershipObservation;
    std::function<void()> persistDisplayCache;
};

// A plan as the account states it, kept only when, trimmed, it is not empty,
// at most 128 characters long and free of control characters.
std::optional<std::string> cleanPlan(const std::optional<std::string>& plan);

boundary::CodexAccountFacts recordUsage(const UsageRecordingContext& context, SavedAccountFields& saved,
                                        const ZudoRerazUsage& usage, const ZudoRerazAccount& account,
                                        bool identityVerified, bool persistCache,
                                        const std::optional<std::string>& displayName);

void recordProfile(const UsageRecordingContext& context, SavedAccountFields& saved, const std::string& name,
                   const ZudoRerazAccount& account);

} // namespace tessory::app
