/*
 * Derives what may be shown or compared from a single account reading. Small helpers decide
 * freshness, text equality and usable names, and the reading's methods build on them to overlay
 * usage on a saved account's facts or to list title and value pairs. The two displays differ in
 * strictness: the overlay demands fresh usage from each source, while the pairs can show older
 * usage with a pending mark. The current time comes from the caller, and the methods leave the
 * reading unchanged.
 */
#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <cmath>

namespace tessory::boundary {

namespace {

constexpr double kCodexCLIAccountMetadataFreshSeconds = 90;
// Compared with a character count rather than a byte size: a name of 50 Chinese characters takes
// 150 bytes in UTF-8 and still fits.
constexpr std::size_t kMaximumNameCharacters = 128;

using Mode = CodexCLIAccountMetadata::Mode;
using IdentitySource = CodexCLIAccountMetadata::IdentitySource;

// The plan text, unless it is exactly "unknown".
std::optional<std::string> explicitCLIPlan(const std::optional<std::string>& plan) {
    if (plan && *plan == "unknown") return std::nullopt;
    return plan;
}

bool sameDate(const std::optional<platform::SwiftDate>& left, const std::optional<platform::SwiftDate>& right) {
    return left == right;
}

// Written out because the defaulted equality would compare the plan byte by byte, while here
// canonically equivalent plans are equal. Two missing usages are equal; one missing is a
// difference.
bool sameUsage(const std::optional<CodexCLIUsageMetadata>& left, const std::optional<CodexCLIUsageMetadata>& right) {
    if (!left || !right) return !left && !right;
    return codexSameOptionalText(left->plan, right->plan) && left->remainingPercent == right->remainingPercent &&
        left->resetCount == right->resetCount && sameDate(left->resetsAt, right->resetsAt);
}

} // namespace

std::string_view toString(CodexCLIAccountReadFailure failure) noexcept { return platform::toRaw(failure); }

// Both ends count: with a window of 90, an observation at 100 passes at 190 and fails at 191, and
// also at 99, where the age is -1.
bool codexObservedWithin(platform::SwiftDate observed, platform::SwiftDate at, double window) noexcept {
    const double age = at.secondsSinceReferenceDate - observed.secondsSinceReferenceDate;
    return age >= 0 && age <= window;
}

// Equal bytes settle the matter first, which is also the only way texts with invalid UTF-8 can be
// equal. Otherwise a precomposed é equals e followed by a combining accent. Case still matters, so
// e-mail addresses are lower-cased before they come here.
bool codexSameText(std::string_view left, std::string_view right) {
    if (left == right) return true;
    if (!platform::isValidUtf8(left) || !platform::isValidUtf8(right)) return false;
    return platform::canonicallyEquivalent(left, right);
}

// A missing text equals only another missing text, not an empty one.
bool codexSameOptionalText(const std::optional<std::string>& left, const std::optional<std::string>& right) {
    if (!left || !right) return !left && !right;
    return codexSameText(*left, *right);
}

std::optional<std::string> codexSafeName(const std::optional<std::string>& name) {
    if (!name || !platform::isValidUtf8(*name)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(*name);
    // Refusing "@" keeps an e-mail address from passing as a display name.
    if (trimmed.empty() || trimmed.find('@') != std::string_view::npos || platform::containsControl(trimmed)) {
        return std::nullopt;
    }
    if (platform::characterCount(trimmed) > kMaximumNameCharacters) return std::nullopt;
    return std::string(trimmed);
}

CodexCLIUsageMetadata::CodexCLIUsageMetadata(std::optional<std::string> plan, std::optional<double> remainingPercent,
                                             std::optional<std::int64_t> resetCount,
                                             std::optional<platform::SwiftDate> resetsAt)
    : plan(std::move(plan)), resetsAt(resetsAt) {
    // The parameters hide the members of the same name, hence this->. A refused value leaves the
    // member empty: 0 and 100 are kept, 100.5 and NaN are dropped. Assigning the fields directly
    // skips these tests.
    if (remainingPercent && std::isfinite(*remainingPercent) && *remainingPercent >= 0 && *remainingPercent <= 100) {
        this->remainingPercent = remainingPercent;
    }
    if (resetCount && *resetCount >= 0) this->resetCount = resetCount;
}

CodexCLIAccountMetadata CodexCLIAccountMetadata::make(CodexCLIAccountMetadata fields) {
    // Without a usage time the usage would never be shown, as hasDisplayUsage and displayAccount
    // both require one. For other sources a missing time stays missing.
    if (!fields.usageObservedAt && fields.identitySource == IdentitySource::officialQuery && fields.usage) {
        fields.usageObservedAt = fields.observedAt;
    }
    return fields;
}

bool CodexCLIAccountMetadata::hasDisplayUsage(platform::SwiftDate at) const {
    if (!usage || !usageObservedAt) return false;
    // Only user-information usage expires here. Usage from other sources stays visible at any age,
    // and compactFacts marks it once it is old.
    if (identitySource != IdentitySource::fileUserInfo) return true;
    return codexObservedWithin(*usageObservedAt, at, kCodexCLIAccountMetadataFreshSeconds);
}

std::optional<std::string> CodexCLIAccountMetadata::safeDisplayName() const { return codexSafeName(displayName); }

std::optional<CodexPlanPresentation> CodexCLIAccountMetadata::planPresentation() const {
    if (mode != Mode::chatGPT) return std::nullopt;
    std::optional<std::string> candidate;
    // The plan that came with the usage wins; "unknown" or a missing one falls back to the
    // reading's own plan. The candidate may still be empty when it is resolved.
    if (usage) candidate = explicitCLIPlan(usage->plan);
    if (!candidate) candidate = explicitCLIPlan(plan);
    return CodexPlanPresentation::resolve(candidate);
}

// Runs every test before copying the account, so the result is either nothing or a full overlay.
// Fields not overwritten below keep the saved account's values.
std::optional<CodexAccountFacts> CodexCLIAccountMetadata::displayAccount(const CodexAccountFacts& account,
                                                                         const std::optional<std::string>& matchedSeatID,
                                                                         platform::SwiftDate at) const {
    if (mode != Mode::chatGPT) return std::nullopt;
    if (!matchedSeatID || *matchedSeatID != account.id) return std::nullopt;
    if (!codexObservedWithin(observedAt, at, kCodexCLIAccountMetadataFreshSeconds)) return std::nullopt;
    if (!usage) return std::nullopt;
    // Stricter than hasDisplayUsage: the 90-second limit on usage holds here for each identity
    // source.
    if (!usageObservedAt || !codexObservedWithin(*usageObservedAt, at, kCodexCLIAccountMetadataFreshSeconds)) return std::nullopt;
    if (identitySource == IdentitySource::fileUserInfo) {
        if (!workspaceVerified || !verifiedUserID || verifiedUserID->empty()) return std::nullopt;
        if (!workspaceProofObservedAt || !codexObservedWithin(*workspaceProofObservedAt, at, kCodexCLIAccountMetadataFreshSeconds)) {
            return std::nullopt;
        }
    }
    CodexAccountFacts facts = account;
    // Membership and its time change together; without a plan in the usage the saved pair stays.
    if (usage->plan) {
        facts.membership = usage->plan;
        facts.membershipObservedAt = usageObservedAt;
    }
    // The quota fields are replaced even when the reading lacks them, so old figures never stand
    // beside the new observation time.
    facts.remainingQuota = usage->remainingPercent ? std::optional(codexRoundedPercentText(*usage->remainingPercent))
                                                   : std::nullopt;
    facts.quotaRefreshCount = usage->resetCount;
    facts.resetsAt = usage->resetsAt;
    facts.quotaObservedAt = usageObservedAt;
    facts.quotaWindow.reset();
    const double usageAge = at.secondsSinceReferenceDate - usageObservedAt->secondsSinceReferenceDate;
    // Usage from 60 to 90 seconds old is still returned but flagged: at 75 seconds it is stale, at
    // 91 it was refused above. A reset time that has been reached makes it stale at any age.
    facts.quotaIsStale = usageAge > 60 || (usage->resetsAt && *usage->resetsAt <= at);
    return facts;
}

std::vector<CodexFactPair> CodexCLIAccountMetadata::compactFacts(platform::SwiftDate at, bool pendingRefresh,
                                                                 bool includeUsage) const {
    switch (mode) {
    case Mode::signedOut: return {{"账号", "CLI 未登录"}};
    case Mode::otherAuthentication: return {{"账号", "CLI 使用其他认证"}};
    case Mode::authenticationNotRequired: return {{"账号", "CLI 当前无需登录"}};
    case Mode::chatGPT: break;
    }
    const std::string mark(CodexAccountFacts::pendingRefreshMark);
    std::vector<CodexFactPair> pairs;
    std::string name = safeDisplayName().value_or("当前账号");
    if (pendingRefresh) name += mark;
    pairs.push_back({"账号", std::move(name)});

    const bool showUsage = includeUsage && hasDisplayUsage(at);
    // When usage is hidden, its plan must stay hidden too, so only the reading's own plan is
    // considered.
    const auto presentation = showUsage ? planPresentation() : CodexPlanPresentation::resolve(explicitCLIPlan(plan));
    if (presentation) pairs.push_back({"会员", presentation->shortName});
    if (!showUsage) return pairs;

    std::string suffix;
    // Reading the usage and its time without a test relies on showUsage, which is true only if
    // hasDisplayUsage found both.
    const double usageAge = at.secondsSinceReferenceDate - usageObservedAt->secondsSinceReferenceDate;
    // A user-information reading is marked after 60 seconds and loses its usage after 90; the
    // others are marked after 300 and keep it.
    const double staleAfter = identitySource == IdentitySource::fileUserInfo ? 60 : 300;
    if (pendingRefresh || usageAge > staleAfter || (usage->resetsAt && *usage->resetsAt <= at)) suffix = mark;
    if (usage->remainingPercent) pairs.push_back({"额度", codexRoundedPercentText(*usage->remainingPercent) + suffix});
    if (usage->resetCount) pairs.push_back({"刷新", "Reset " + std::to_string(*usage->resetCount) + suffix});
    if (usage->resetsAt) {
        // A facts value holding nothing but the reset time is made just to borrow its label
        // wording.
        CodexAccountFacts resetOnly;
        resetOnly.resetsAt = usage->resetsAt;
        pairs.push_back({"重置", resetOnly.resetLabel(at) + suffix});
    }
    return pairs;
}

// Usage and its time take part, so two account-query readings with usage differ if their usage
// times differ, even when all figures agree.
bool CodexCLIAccountMetadata::sameAccount(const CodexCLIAccountMetadata& other) const {
    return mode == other.mode && codexSameOptionalText(email, other.email) && codexSameOptionalText(workspaceID, other.workspaceID) &&
        codexSameOptionalText(plan, other.plan) && sameUsage(usage, other.usage) && identitySource == other.identitySource &&
        codexSameOptionalText(displayName, other.displayName) && codexSameOptionalText(verifiedUserID, other.verifiedUserID) &&
        workspaceVerified == other.workspaceVerified &&
        sameDate(workspaceProofObservedAt, other.workspaceProofObservedAt) &&
        sameDate(usageObservedAt, other.usageObservedAt);
}

} // namespace tessory::boundary
