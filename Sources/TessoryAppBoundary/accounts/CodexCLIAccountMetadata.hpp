#pragma once
// One reading of the account the Codex command line is signed in with, from
// its account query, from the user information of its saved login, or from the
// default credential file; with the usage window that came with it. Pure values
// and derivations of a reading and a caller-given time (never the clock): whether
// the usage may be shown, a safe display name, the plan badge, the facts to show
// for the saved account the reading confirms, and the compact title/value pairs
// (Chinese source texts). Any thread.
//
// A reading is fresh at t when 0 <= t - observed <= 90 s: an observation later
// than t is never fresh.

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::boundary {

// A compact (title, value) pair.
struct CodexFactPair {
    std::string title;
    std::string value;

    friend bool operator==(const CodexFactPair&, const CodexFactPair&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const CodexFactPair& pair) {
        return stream << '(' << pair.title << ", " << pair.value << ')';
    }
};

enum class CodexCLIAccountReadFailure { malformed, oversized, rejected, changedDuringRead, notificationAfterSnapshot, incomplete };

std::string_view toString(CodexCLIAccountReadFailure failure) noexcept; // its raw value

struct CodexCLIUsageMetadata {
    std::optional<std::string> plan;
    std::optional<double> remainingPercent;
    std::optional<std::int64_t> resetCount;
    std::optional<platform::SwiftDate> resetsAt;

    CodexCLIUsageMetadata() = default;
    // Keeps a remaining percentage only when finite and from 0 to 100, and a
    // reset count only when 0 or more; drops (never clamps) anything else.
    CodexCLIUsageMetadata(std::optional<std::string> plan, std::optional<double> remainingPercent,
                          std::optional<std::int64_t> resetCount, std::optional<platform::SwiftDate> resetsAt);

    friend bool operator==(const CodexCLIUsageMetadata&, const CodexCLIUsageMetadata&) = default;
};

struct CodexCLIAccountMetadata {
    enum class Mode { chatGPT, signedOut, otherAuthentication, authenticationNotRequired };
    enum class IdentitySource { officialQuery, fileUserInfo, defaultCLIFile };

    Mode mode = Mode::signedOut;
    std::optional<std::string> email;
    std::optional<std::string> plan;
    std::optional<std::string> workspaceID;
    platform::Uuid sourceInstance;
    platform::SwiftDate observedAt;
    std::optional<CodexCLIUsageMetadata> usage;
    std::optional<platform::SwiftDate> usageObservedAt;
    IdentitySource identitySource = IdentitySource::officialQuery;
    std::optional<std::string> displayName;
    std::optional<std::string> verifiedUserID;
    bool workspaceVerified = false;
    std::optional<platform::SwiftDate> workspaceProofObservedAt;

    // The reading as its producer builds it: every field as given, except that an
    // account query's reading with usage and no usage time takes observedAt as
    // its usage time.
    static CodexCLIAccountMetadata make(CodexCLIAccountMetadata fields);

    bool hasDisplayUsage(platform::SwiftDate at) const;
    // The display name trimmed; nothing when empty, longer than 128 characters,
    // or holding "@" or a control character.
    std::optional<std::string> safeDisplayName() const;
    std::optional<CodexPlanPresentation> planPresentation() const;
    // The saved account's facts with this reading's usage, when the reading is a
    // fresh ChatGPT login matched to this account; nothing otherwise.
    std::optional<CodexAccountFacts> displayAccount(const CodexAccountFacts& account,
                                                    const std::optional<std::string>& matchedSeatID,
                                                    platform::SwiftDate at) const;
    std::vector<CodexFactPair> compactFacts(platform::SwiftDate at, bool pendingRefresh, bool includeUsage) const;
    // Equal in everything but sourceInstance and observedAt; texts compare by
    // canonical equivalence.
    bool sameAccount(const CodexCLIAccountMetadata& other) const;

    friend bool operator==(const CodexCLIAccountMetadata&, const CodexCLIAccountMetadata&) = default;
};

// Shared by the presentation values: whether `observed` lies from 0 to `window`
// seconds before `at` (a difference that is not a number fails).
bool codexObservedWithin(platform::SwiftDate observed, platform::SwiftDate at, double window) noexcept;
// Text equality as the presentation compares texts: canonical equivalence for
// valid UTF-8, bytes otherwise.
bool codexSameText(std::string_view left, std::string_view right);
bool codexSameOptionalText(const std::optional<std::string>& left, const std::optional<std::string>& right);
// A display name fit to show: trimmed, 1 to 128 characters, no "@", no control character.
std::optional<std::string> codexSafeName(const std::optional<std::string>& name);

} // namespace tessory::boundary

template <>
struct tessory::platform::RawValueTable<tessory::boundary::CodexCLIAccountMetadata::Mode> {
    using Mode = tessory::boundary::CodexCLIAccountMetadata::Mode;
    static constexpr std::array<std::pair<Mode, std::string_view>, 4> entries{{
        {Mode::chatGPT, "chatGPT"},
        {Mode::signedOut, "signedOut"},
        {Mode::otherAuthentication, "otherAuthentication"},
        {Mode::authenticationNotRequired, "authenticationNotRequired"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::boundary::CodexCLIAccountReadFailure> {
    using Failure = tessory::boundary::CodexCLIAccountReadFailure;
    static constexpr std::array<std::pair<Failure, std::string_view>, 6> entries{{
        {Failure::malformed, "malformed"},
        {Failure::oversized, "oversized"},
        {Failure::rejected, "rejected"},
        {Failure::changedDuringRead, "changedDuringRead"},
        {Failure::notificationAfterSnapshot, "notificationAfterSnapshot"},
        {Failure::incomplete, "incomplete"},
    }};
};
