#pragma once
// The plain values by which the account shown by the ChatGPT desktop
// application is read and matched to a saved account: the running instance,
// one observed value, the result of a read, the saved accounts as the matcher
// sees them, and the reasons why no account can be named. Never written to
// disk. Values; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessory::app {

// One process of the desktop application.
struct ChatGPTDisplayInstance {
    pid_t processID = 0;
    platform::WallTime launchedAt;
    // Canonical: no symbolic link on the way, standardised.
    std::filesystem::path bundleURL;
    // Standardised, inside the bundle.
    std::filesystem::path executableURL;

    bool operator==(const ChatGPTDisplayInstance&) const = default;
};

// One saved account seat as the matcher sees it.
struct ChatGPTDisplaySubject {
    std::string seatID;
    std::string namespaceID;
    std::optional<platform::Uuid> bindingID;
    std::uint64_t bindingEpoch = 0;
    std::string workspaceID;
    std::string userID;

    bool operator==(const ChatGPTDisplaySubject&) const = default;
};

// What was last read about one seat's account.
struct ChatGPTDisplayProfile {
    ChatGPTDisplaySubject subject;
    std::optional<std::string> username;
    std::optional<std::string> email;
    platform::WallTime observedAt;

    bool operator==(const ChatGPTDisplayProfile&) const = default;
};

// One value read from the desktop application.
struct ChatGPTDisplayObservation {
    enum class Field { email, username };
    enum class Region { profileMenu, accountSettings, accountControl };

    ChatGPTDisplayInstance instance;
    platform::Uuid catalogRevision;
    platform::WallTime observedAt;
    Field field = Field::email;
    std::string value;
    std::optional<std::string> workspaceID;
    Region region = Region::profileMenu;

    bool operator==(const ChatGPTDisplayObservation&) const = default;
};

enum class ChatGPTDisplayUnavailable {
    notObserved,
    hostUnavailable,
    ambiguousHost,
    permissionRequired,
    publicAccountNotVisible,
    unsupportedAccountRegion,
    readUnavailable,
    staleObservation,
    instanceChanged,
    catalogChanged,
    incompleteProfiles,
    ambiguousAccount,
    noMatchingAccount,
    workspaceUnconfirmed,
    profileUnavailable,
    profileAccessHeld,
};

std::ostream& operator<<(std::ostream& stream, ChatGPTDisplayUnavailable reason);

// The result of one read: the observation, or why there is none.
using ChatGPTDisplayRead = std::variant<ChatGPTDisplayObservation, ChatGPTDisplayUnavailable>;

// The result of the matcher: the matched seat, or why there is none.
struct ChatGPTDisplayMatch {
    struct Matched {
        std::string seatID;
        bool operator==(const Matched&) const = default;
    };
    std::variant<Matched, ChatGPTDisplayUnavailable> result;

    static ChatGPTDisplayMatch matched(std::string seatID) { return {Matched{std::move(seatID)}}; }
    static ChatGPTDisplayMatch unavailable(ChatGPTDisplayUnavailable reason) { return {reason}; }

    const std::string* seatID() const noexcept {
        const auto* matched = std::get_if<Matched>(&result);
        return matched ? &matched->seatID : nullptr;
    }
    bool operator==(const ChatGPTDisplayMatch&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const ChatGPTDisplayMatch& match);

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ChatGPTDisplayUnavailable> {
    using Case = tessory::app::ChatGPTDisplayUnavailable;
    static constexpr std::array<std::pair<Case, std::string_view>, 16> entries{{
        {Case::notObserved, "notObserved"},
        {Case::hostUnavailable, "hostUnavailable"},
        {Case::ambiguousHost, "ambiguousHost"},
        {Case::permissionRequired, "permissionRequired"},
        {Case::publicAccountNotVisible, "publicAccountNotVisible"},
        {Case::unsupportedAccountRegion, "unsupportedAccountRegion"},
        {Case::readUnavailable, "readUnavailable"},
        {Case::staleObservation, "staleObservation"},
        {Case::instanceChanged, "instanceChanged"},
        {Case::catalogChanged, "catalogChanged"},
        {Case::incompleteProfiles, "incompleteProfiles"},
        {Case::ambiguousAccount, "ambiguousAccount"},
        {Case::noMatchingAccount, "noMatchingAccount"},
        {Case::workspaceUnconfirmed, "workspaceUnconfirmed"},
        {Case::profileUnavailable, "profileUnavailable"},
        {Case::profileAccessHeld, "profileAccessHeld"},
    }};
};
