/*
 * Names the saved seat that a command-line reading points at by testing the reading first and the
 * subjects second. Each rule gives up as unavailable when the host is not known to be running, the
 * login is not ChatGPT, or a needed time or identifier fails. The subjects then go through one
 * shared counter that turns zero, one or several fits into unbound, matched or ambiguous. The
 * shared-login rule adds one more e-mail test after a single fit.
 */
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::boundary::CodexCLIAccountDisplayMatch {

namespace {

using IdentitySource = CodexCLIAccountMetadata::IdentitySource;
using Mode = CodexCLIAccountMetadata::Mode;

constexpr double kFreshSeconds = 90;
constexpr double kDefaultFileFreshSeconds = 15;

// Treats an empty text as missing, so an empty identifier in a reading cannot match an empty one
// in a subject.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Both identifiers are needed on both sides: a missing user is a misfit here, even when both sides
// lack one. Empty texts are not refused, so callers test the reading with present first.
bool fitsWorkspaceAndUser(const CodexCLIAccountDisplaySubject& subject, const CodexCLIAccountMetadata& metadata) {
    return metadata.workspaceID && codexSameText(subject.workspaceID, *metadata.workspaceID) && subject.userID &&
        metadata.verifiedUserID && codexSameText(*subject.userID, *metadata.verifiedUserID);
}

// Stops at the second fit. Seat IDs are not compared, so two fitting subjects are ambiguous even
// if they carry the same seat.
template <class Fits>
Result count(const Subjects& subjects, Fits&& fits) {
    const CodexCLIAccountDisplaySubject* found = nullptr;
    for (const auto& subject : subjects) {
        if (!fits(subject)) continue;
        if (found != nullptr) return Result::ambiguous();
        found = &subject;
    }
    return found == nullptr ? Result::unbound() : Result::matched(found->seatID);
}

} // namespace

std::optional<std::string> normalizedEmail(const std::optional<std::string>& email) {
    if (!email || !platform::isValidUtf8(*email)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(*email);
    // The limit applies to bytes after trimming, so spaces around an address do not count towards
    // it.
    if (trimmed.empty() || trimmed.size() > 320) return std::nullopt;
    bool refused = false;
    platform::forEachCodePoint(trimmed, [&](char32_t codePoint) {
        if (platform::isControl(codePoint) || platform::isWhitespaceOrNewline(codePoint) || codePoint == U'\u2026') {
            refused = true;
            return false;
        }
        return true;
    });
    if (refused) return std::nullopt;
    // "a@b" passes; "@b" fails at position 0, "a@" has nothing after the sign, and "a@b@c" has a
    // second one.
    const auto at = trimmed.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == trimmed.size() ||
        trimmed.find('@', at + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return platform::lowercased(trimmed);
}

Result resolve(const std::optional<CodexCLIAccountMetadata>& metadata, std::optional<bool> hostRunning,
               const Subjects& subjects, platform::SwiftDate now) {
    // An unknown host state (empty optional) compares unequal to true and is refused like a
    // stopped host.
    if (hostRunning != true || !metadata || metadata->mode != Mode::chatGPT) return Result::unavailable();
    if (!codexObservedWithin(metadata->observedAt, now, kFreshSeconds)) return Result::unavailable();
    // A usable e-mail is required even for a user-information reading, whose match below does not
    // compare it.
    const auto email = normalizedEmail(metadata->email);
    if (!email) return Result::unavailable();
    if (metadata->identitySource == IdentitySource::fileUserInfo) {
        if (!metadata->workspaceVerified || !metadata->workspaceProofObservedAt ||
            !codexObservedWithin(*metadata->workspaceProofObservedAt, now, kFreshSeconds) ||
            !present(metadata->workspaceID) || !present(metadata->verifiedUserID)) {
            return Result::unavailable();
        }
        return count(subjects, [&](const auto& subject) { return fitsWorkspaceAndUser(subject, *metadata); });
    }
    // Without a workspace in the reading the e-mail decides alone, so one address saved under two
    // workspaces is ambiguous; a workspace in the reading can single one out.
    return count(subjects, [&](const CodexCLIAccountDisplaySubject& subject) {
        const auto subjectEmail = normalizedEmail(subject.email);
        if (!subjectEmail || !codexSameText(*subjectEmail, *email)) return false;
        return !metadata->workspaceID || codexSameText(subject.workspaceID, *metadata->workspaceID);
    });
}

Result resolveSharedLocal(const std::optional<CodexCLIAccountMetadata>& metadata, std::optional<bool> hostRunning,
                          const Subjects& subjects, platform::SwiftDate now) {
    if (hostRunning != true || !metadata || metadata->identitySource != IdentitySource::fileUserInfo ||
        metadata->mode != Mode::chatGPT || !metadata->workspaceVerified) {
        return Result::unavailable();
    }
    if (!codexObservedWithin(metadata->observedAt, now, kFreshSeconds) || !metadata->workspaceProofObservedAt ||
        !codexObservedWithin(*metadata->workspaceProofObservedAt, now, kFreshSeconds)) {
        return Result::unavailable();
    }
    const auto email = normalizedEmail(metadata->email);
    if (!email || !present(metadata->workspaceID) || !present(metadata->verifiedUserID)) return Result::unavailable();
    const auto result = count(subjects, [&](const auto& subject) { return fitsWorkspaceAndUser(subject, *metadata); });
    if (result.kind() != Result::Kind::matched) return result;
    // The counter returns only a seat ID, so the subject is looked up again. The same predicate
    // has just fitted exactly one subject, so the search cannot reach the end.
    const auto subject = std::find_if(subjects.begin(), subjects.end(), [&](const auto& candidate) {
        return fitsWorkspaceAndUser(candidate, *metadata);
    });
    const auto subjectEmail = normalizedEmail(subject->email);
    // Only two usable, different addresses undo the match; a subject without a usable e-mail keeps
    // it.
    if (subjectEmail && !codexSameText(*subjectEmail, *email)) return Result::unavailable();
    return result;
}

Result resolveDefaultCLIIdentity(const std::optional<CodexCLIAccountMetadata>& metadata,
                                 std::optional<bool> hostRunning, const Subjects& subjects, platform::SwiftDate now) {
    if (hostRunning != true || !metadata || metadata->identitySource == IdentitySource::fileUserInfo ||
        metadata->mode != Mode::chatGPT || !metadata->workspaceVerified) {
        return Result::unavailable();
    }
    if (!codexObservedWithin(metadata->observedAt, now, kDefaultFileFreshSeconds)) return Result::unavailable();
    if (!present(metadata->workspaceID) || !present(metadata->verifiedUserID)) return Result::unavailable();
    return count(subjects, [&](const auto& subject) { return fitsWorkspaceAndUser(subject, *metadata); });
}

} // namespace tessory::boundary::CodexCLIAccountDisplayMatch
