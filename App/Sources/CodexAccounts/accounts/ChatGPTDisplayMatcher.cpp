#include "CodexAccounts/accounts/ChatGPTDisplayMatcher.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <chrono>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace tessory::app::ChatGPTDisplayMatcher {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool completeText(std::string_view value) {
    if (value.empty() || value.size() > 320 || !platform::isValidUtf8(value)) return false;
    if (platform::trimWhitespaceAndNewlines(value).size() != value.size()) return false;
    bool refused = false;
    platform::forEachCodePoint(value, [&](char32_t codePoint) {
        refused = platform::isControl(codePoint) || platform::isWhitespaceOrNewline(codePoint);
        return !refused;
    });
    return !refused;
}

bool shortened(std::string_view value) {
    return value.find(kEllipsis) != std::string_view::npos || value.find("...") != std::string_view::npos;
}

bool completeEmail(std::string_view value) {
    const auto at = value.find('@');
    if (at == std::string_view::npos || at == 0 || value.find('@', at + 1) != std::string_view::npos) return false;
    return value.substr(at + 1).find('.') != std::string_view::npos && !shortened(value);
}

bool completeUsername(std::string_view value) {
    return value.find('@') == std::string_view::npos && !shortened(value) && platform::characterCount(value) <= 128;
}

// Seconds from `then` to `now`, fresh when 0 <= age <= limit.
bool fresh(platform::WallTime then, platform::WallTime now, double limit) {
    const double age = std::chrono::duration<double>(now - then).count();
    return std::isfinite(age) && age >= 0 && age <= limit;
}

ChatGPTDisplayMatch unavailable(ChatGPTDisplayUnavailable reason) { return ChatGPTDisplayMatch::unavailable(reason); }

} // namespace

std::optional<std::string> completeValue(const std::optional<std::string>& value, Field field) {
    if (!value || !completeText(*value)) return std::nullopt;
    const bool complete = field == Field::email ? completeEmail(*value) : completeUsername(*value);
    return complete ? value : std::nullopt;
}

ChatGPTDisplayMatch match(const ChatGPTDisplayObservation& observation, const ChatGPTDisplayInstance& currentInstance,
                          const platform::Uuid& catalogRevision, const std::vector<ChatGPTDisplaySubject>& subjects,
                          const std::map<std::string, ChatGPTDisplayProfile>& profiles, platform::WallTime now,
                          bool requiresWorkspace) {
    using Reason = ChatGPTDisplayUnavailable;
    using Region = ChatGPTDisplayObservation::Region;
    if (observation.field != Field::email) return unavailable(Reason::unsupportedAccountRegion);
    if (observation.region != Region::profileMenu && observation.region != Region::accountSettings) {
        return unavailable(Reason::unsupportedAccountRegion);
    }
    if (observation.instance != currentInstance) return unavailable(Reason::instanceChanged);
    if (observation.catalogRevision != catalogRevision) return unavailable(Reason::catalogChanged);
    if (!fresh(observation.observedAt, now, kObservationLifetimeSeconds)) return unavailable(Reason::staleObservation);
    if (requiresWorkspace && (!observation.workspaceID || observation.workspaceID->empty())) {
        return unavailable(Reason::workspaceUnconfirmed);
    }
    if (!completeValue(observation.value, Field::email)) return unavailable(Reason::incompleteProfiles);
    if (subjects.empty()) return unavailable(Reason::incompleteProfiles);
    std::unordered_set<std::string_view> seats;
    seats.reserve(subjects.size());
    for (const auto& subject : subjects) {
        if (!seats.insert(subject.seatID).second) return unavailable(Reason::incompleteProfiles);
    }

    bool anyCandidate = false;
    const std::string* collected = nullptr;
    std::size_t collectedCount = 0;
    for (const auto& subject : subjects) {
        if (observation.workspaceID && subject.workspaceID != *observation.workspaceID) continue;
        anyCandidate = true;
        const auto profile = profiles.find(subject.seatID);
        if (profile == profiles.end() || profile->second.subject != subject ||
            !fresh(profile->second.observedAt, now, kProfileLifetimeSeconds) ||
            !completeValue(profile->second.email, Field::email)) {
            return unavailable(Reason::incompleteProfiles);
        }
        if (*profile->second.email == observation.value) {
            collected = &subject.seatID;
            ++collectedCount;
        }
    }
    if (!anyCandidate || collectedCount == 0) return unavailable(Reason::noMatchingAccount);
    if (collectedCount > 1) return unavailable(Reason::ambiguousAccount);
    return ChatGPTDisplayMatch::matched(*collected);
}

} // namespace tessory::app::ChatGPTDisplayMatcher
