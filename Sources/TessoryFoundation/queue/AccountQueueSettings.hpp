#pragma once
// The account queue: the ordered list of saved accounts, each with the binding
// under which it was last verified, the queue's mode and a revision that
// identifies this content.
//
// Every constructor and the decoder keep one invariant: no member has an empty
// account identifier and no account appears twice (the first occurrence wins).
// Assigning `members` directly bypasses that rule; the repository refuses to
// encode such a value. Plain values: copy them between threads freely.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::foundation {

enum class AccountQueueMode { prompt, automatic };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::AccountQueueMode> {
    static constexpr std::array<std::pair<foundation::AccountQueueMode, std::string_view>, 2> entries{{
        {foundation::AccountQueueMode::prompt, "prompt"},
        {foundation::AccountQueueMode::automatic, "automatic"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

struct AccountQueueMember {
    AccountQueueMember(std::string accountID, platform::Uuid bindingID)
        : accountID(std::move(accountID)), bindingID(bindingID) {}

    // The seat identifier of a saved account (64 lower-case hexadecimal digits
    // once stored).
    std::string accountID;
    platform::Uuid bindingID;

    friend bool operator==(const AccountQueueMember&, const AccountQueueMember&) = default;
};

class AccountQueueSettings {
public:
    static constexpr std::int64_t schemaVersion = 1;

    // Version 1, the members with empty and repeated accounts dropped (first
    // occurrence kept, order kept), and a fresh random revision. Never fails.
    AccountQueueSettings(std::vector<AccountQueueMember> members, AccountQueueMode mode);

    // The decoder's form: the stored values exactly, no new revision.
    static AccountQueueSettings decoded(std::int64_t version, std::vector<AccountQueueMember> members,
                                        AccountQueueMode mode, platform::Uuid revision);

    std::int64_t version() const noexcept { return version_; }

    // Whether the uniqueness rule keeps this list as it is.
    static bool isUnique(const std::vector<AccountQueueMember>& members);

    std::vector<AccountQueueMember> members;
    AccountQueueMode mode;
    platform::Uuid revision;

    // Same version, members in order, mode and revision: two values with the
    // same queue but different revisions differ.
    friend bool operator==(const AccountQueueSettings&, const AccountQueueSettings&) = default;

private:
    AccountQueueSettings(std::int64_t version, std::vector<AccountQueueMember> members, AccountQueueMode mode,
                         platform::Uuid revision);

    static std::vector<AccountQueueMember> unique(std::vector<AccountQueueMember> members);

    std::int64_t version_;
};

// The decoder's refusal of a version other than 1 or of members that break the
// uniqueness rule: a data-corrupted decoding error at the decoder's path,
// described "Invalid account queue settings". It is a JsonReadError
// (dataCorrupted), so callers that catch the decoder's errors catch it too.
class AccountQueueSettingsDataCorruptedError : public platform::JsonReadError {
public:
    explicit AccountQueueSettingsDataCorruptedError(std::string codingPath);
    const char* what() const noexcept override;
};

template <>
struct JsonCoding<AccountQueueMember> {
    static nlohmann::json encode(const AccountQueueMember& member);
    static AccountQueueMember decode(JsonValueReader reader);
};

// Keys "version", "members", "mode", "revision"; UUIDs in upper case, read in
// either case. Unknown keys are ignored here (the repository refuses them).
template <>
struct JsonCoding<AccountQueueSettings> {
    static nlohmann::json encode(const AccountQueueSettings& settings);
    static AccountQueueSettings decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::AccountQueueMember> {
    std::size_t operator()(const tessory::foundation::AccountQueueMember& member) const noexcept;
};
