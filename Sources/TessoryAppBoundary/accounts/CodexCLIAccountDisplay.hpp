#pragma once
// What the Codex command line's account display is matched against, and the
// e-mail normalisation that matching uses. Pure values and functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tessory::boundary {

struct CodexCLIAccountDisplaySubject {
    std::string seatID;
    std::optional<std::string> email;
    std::string workspaceID;
    std::optional<std::string> userID;

    friend bool operator==(const CodexCLIAccountDisplaySubject&, const CodexCLIAccountDisplaySubject&) = default;
};

namespace CodexCLIAccountDisplayMatch {

// The address trimmed of white space and line breaks and lower-cased; nothing
// when it is empty, longer than 320 bytes, holds a control or white-space
// character or U+2026, does not split at "@" into exactly two non-empty parts,
// or is not valid UTF-8.
std::optional<std::string> normalizedEmail(const std::optional<std::string>& email);

} // namespace CodexCLIAccountDisplayMatch

} // namespace tessory::boundary
