#pragma once
// Where the desktop host's login stands: the account it is known to be signed
// in with (CodexCurrentLogin), one observation of the command line's shared
// login file (CodexCurrentAccountObservation), and the action a saved account's
// card offers given the current login (CodexAccountCardAction). Immutable
// values; identifiers compare exactly (no case folding, no trimming); any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::boundary {

class CodexCurrentLogin {
public:
    enum class Kind { signedIn, unknown, signedOut };

    static CodexCurrentLogin signedIn(std::string accountID) { return CodexCurrentLogin(Kind::signedIn, std::move(accountID)); }
    static CodexCurrentLogin unknown() { return CodexCurrentLogin(Kind::unknown, {}); }
    static CodexCurrentLogin signedOut() { return CodexCurrentLogin(Kind::signedOut, {}); }

    Kind kind() const noexcept { return kind_; }
    // The signed-in account's identifier; nothing for the other cases.
    std::optional<std::string_view> accountID() const noexcept {
        if (kind_ != Kind::signedIn) return std::nullopt;
        return std::string_view(accountID_);
    }
    bool isSignedIn(std::string_view accountID) const noexcept { return kind_ == Kind::signedIn && accountID_ == accountID; }

    friend bool operator==(const CodexCurrentLogin&, const CodexCurrentLogin&) = default;

private:
    CodexCurrentLogin(Kind kind, std::string accountID) : kind_(kind), accountID_(std::move(accountID)) {}

    Kind kind_;
    std::string accountID_; // empty unless signedIn
};

struct CodexCurrentAccountObservation {
    enum class Source { cliSharedLoginFile };

    Source source = Source::cliSharedLoginFile;
    std::string accountID;
    std::string workspaceID;
    std::string userID;
    platform::Uuid epoch;
    platform::SwiftDate observedAt;

    friend bool operator==(const CodexCurrentAccountObservation&, const CodexCurrentAccountObservation&) = default;
};

// Raw values are the button texts (Chinese source texts of the string table).
enum class CodexAccountCardAction { loggedIn, switchAccount, open, unavailable };

CodexAccountCardAction resolveCodexAccountCardAction(std::string_view accountID, const CodexCurrentLogin& current);

} // namespace tessory::boundary

template <>
struct tessory::platform::RawValueTable<tessory::boundary::CodexCurrentAccountObservation::Source> {
    using Source = tessory::boundary::CodexCurrentAccountObservation::Source;
    static constexpr std::array<std::pair<Source, std::string_view>, 1> entries{{
        {Source::cliSharedLoginFile, "cliSharedLoginFile"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::boundary::CodexAccountCardAction> {
    using Action = tessory::boundary::CodexAccountCardAction;
    static constexpr std::array<std::pair<Action, std::string_view>, 4> entries{{
        {Action::loggedIn, "已登录"},
        {Action::switchAccount, "切换"},
        {Action::open, "打开"},
        {Action::unavailable, "状态未确认"},
    }};
};
