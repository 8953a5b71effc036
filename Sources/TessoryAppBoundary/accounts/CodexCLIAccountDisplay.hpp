#pragma once
// Which saved account a Codex command-line reading designates as the one in
// use: one seat, none, several, or not decidable. Each saved account is
// described by a subject; three rules, one per kind of reading, count the
// subjects that fit. Whatever is missing, stale or unverifiable is
// `unavailable`; no rule falls back to a weaker test. Static, pure functions of
// their arguments and the given time (never the clock); any thread.

#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::boundary {

struct CodexCLIAccountDisplaySubject {
    std::string seatID;
    std::optional<std::string> email;
    std::string workspaceID;
    std::optional<std::string> userID;

    friend bool operator==(const CodexCLIAccountDisplaySubject&, const CodexCLIAccountDisplaySubject&) = default;
};

class CodexCLIAccountDisplayMatchResult {
public:
    enum class Kind { matched, unavailable, unbound, ambiguous };

    static CodexCLIAccountDisplayMatchResult matched(std::string seatID) {
        return CodexCLIAccountDisplayMatchResult(Kind::matched, std::move(seatID));
    }
    static CodexCLIAccountDisplayMatchResult unavailable() { return CodexCLIAccountDisplayMatchResult(Kind::unavailable, {}); }
    static CodexCLIAccountDisplayMatchResult unbound() { return CodexCLIAccountDisplayMatchResult(Kind::unbound, {}); }
    static CodexCLIAccountDisplayMatchResult ambiguous() { return CodexCLIAccountDisplayMatchResult(Kind::ambiguous, {}); }

    Kind kind() const noexcept { return kind_; }
    // The seat of `matched`; nothing for every other case.
    std::optional<std::string> seatID() const {
        if (kind_ != Kind::matched) return std::nullopt;
        return seatID_;
    }

    friend bool operator==(const CodexCLIAccountDisplayMatchResult&, const CodexCLIAccountDisplayMatchResult&) = default;

private:
    CodexCLIAccountDisplayMatchResult(Kind kind, std::string seatID) : kind_(kind), seatID_(std::move(seatID)) {}

    Kind kind_;
    std::string seatID_; // empty unless matched
};

namespace CodexCLIAccountDisplayMatch {

using Result = CodexCLIAccountDisplayMatchResult;
using Subjects = std::vector<CodexCLIAccountDisplaySubject>;

// The address trimmed of white space and line breaks and lower-cased; nothing
// when it is empty, longer than 320 bytes, holds a control or white-space
// character or U+2026, does not split at "@" into exactly two non-empty parts,
// or is not valid UTF-8.
std::optional<std::string> normalizedEmail(const std::optional<std::string>& email);

// Account-query readings (and any reading when the controller has no special
// reader): fresh within 90 s, matched by e-mail and workspace, or for a
// user-information reading by verified workspace and user.
Result resolve(const std::optional<CodexCLIAccountMetadata>& metadata, std::optional<bool> hostRunning,
               const Subjects& subjects, platform::SwiftDate now);
// User-information readings of the shared local login: verified workspace and
// user, both fresh within 90 s; a contradicting e-mail makes a single fit unavailable.
Result resolveSharedLocal(const std::optional<CodexCLIAccountMetadata>& metadata, std::optional<bool> hostRunning,
                          const Subjects& subjects, platform::SwiftDate now);
// Default credential-file readings: verified workspace and user, fresh within 15 s.
Result resolveDefaultCLIIdentity(const std::optional<CodexCLIAccountMetadata>& metadata,
                                 std::optional<bool> hostRunning, const Subjects& subjects, platform::SwiftDate now);

} // namespace CodexCLIAccountDisplayMatch

} // namespace tessory::boundary
