// The compact summary of the current account: names, (title, value) pairs and
// tints, in host-display and in official command-line mode.

#include "TessoryAppBoundary/accounts/CodexAccountsDisplaySnapshot.hpp"

namespace tessory::boundary {

namespace {

using IdentitySource = CodexCLIAccountMetadata::IdentitySource;
using Mode = CodexCLIAccountMetadata::Mode;

// Equal to the limit in officialDisplayAccount, so the saved name and the saved account's facts
// stop being used at the same age.
constexpr double kCodexAccountsDisplaySnapshotCompactFreshSeconds = 90;
// Also serves as a marker: the code below compares values with it, so it must stay identical to
// the text resetLabel gives for an unknown reset.
constexpr std::string_view kUnavailable = "未获取";
constexpr std::string_view kRecognizedPending = "已识别 · 资料待获取";
constexpr std::string_view kRecognizedUnbound = "已识别 · 未绑定";

std::string staleMark() { return std::string(CodexAccountFacts::pendingRefreshMark); }

// At most one "未获取" value is shown: the earliest.
std::vector<CodexFactPair> keepFirstUnavailable(std::vector<CodexFactPair> pairs) {
    std::vector<CodexFactPair> kept;
    bool unavailableShown = false;
    for (auto& pair : pairs) {
        if (pair.value == kUnavailable) {
            // Rows are judged by value, not title: if plan and quota are both unavailable, the
            // plan row stays and the quota row goes.
            if (unavailableShown) continue;
            unavailableShown = true;
        }
        kept.push_back(std::move(pair));
    }
    return kept;
}

} // namespace

// Yields two names: providedName is the bare name, possibly absent, while accountLabel is the text
// for the account row. They are equal in host mode; in official mode the label adds a fallback
// text and the pending mark.
CodexAccountsDisplaySnapshot::NameProjection
CodexAccountsDisplaySnapshot::compactNameProjection(platform::SwiftDate at,
                                                    const std::optional<CodexAccountFacts>& display) const {
    if (!usesOfficialCLIObservation_) {
        const auto name = display ? display->name : std::nullopt;
        return {name, name};
    }
    // Both names stay empty here, so officialModeFacts leaves the account row of its base as it
    // is.
    if (!officialCLIAccount_ || officialCLIAccount_->mode != Mode::chatGPT) return {};
    const auto& reading = *officialCLIAccount_;
    NameProjection projection;
    projection.providedName = reading.safeDisplayName();
    // A saved name may replace the reading's own only while the reading is recent and no newer one
    // is pending.
    bool savedNameMayReplace = codexObservedWithin(reading.observedAt, at, kCodexAccountsDisplaySnapshotCompactFreshSeconds) && !officialCLIObservationPending_;
    if (savedNameMayReplace && reading.identitySource == IdentitySource::fileUserInfo) {
        savedNameMayReplace = reading.workspaceVerified && reading.verifiedUserID && !reading.verifiedUserID->empty() &&
            reading.workspaceProofObservedAt && *reading.workspaceProofObservedAt <= at;
    }
    if (savedNameMayReplace && officialCLIMatchedSeatID_) {
        const CodexAccountFacts* match = nullptr;
        std::size_t matches = 0;
        for (const auto& account : savedAccounts()) {
            if (account.id != *officialCLIMatchedSeatID_) continue;
            match = &account;
            ++matches;
        }
        // Exactly one match is required; with duplicate ids the reading's own name stays. The
        // saved name otherwise replaces it outright.
        if (matches == 1) projection.providedName = codexSafeName(match->name);
    }
    projection.accountLabel = projection.providedName.value_or("姓名未获取");
    if (officialCLIObservationPending_) *projection.accountLabel += staleMark();
    return projection;
}

std::vector<CodexFactPair> CodexAccountsDisplaySnapshot::compactCurrentFacts(platform::SwiftDate at) const {
    // The display account comes first because the host-mode name is taken from it. The private
    // overload accepts both results, so compactPresentation can build its rows without working
    // them out again.
    const auto display = compactDisplayAccount(at);
    return compactCurrentFacts(at, compactNameProjection(at, display), display);
}

std::vector<CodexFactPair> CodexAccountsDisplaySnapshot::compactCurrentFacts(
    platform::SwiftDate at, const NameProjection& name, const std::optional<CodexAccountFacts>& display) const {
    if (usesOfficialCLIObservation_) return officialModeFacts(at, name, display);
    return hostModeFacts(at, display);
}

std::vector<CodexFactPair> CodexAccountsDisplaySnapshot::hostModeFacts(
    platform::SwiftDate at, const std::optional<CodexAccountFacts>& display) const {
    if (!display) {
        if (!currentObservation_) return {{"账号", std::string(kUnavailable)}};
        // Until the list is loaded, savedAccounts() is empty and the scan below would wrongly
        // report a signed-in account as unbound.
        if (!savedAccountList_.isLoaded()) return {{"账号", std::string(kRecognizedPending)}};
        for (const auto& account : savedAccounts()) {
            if (account.id == currentObservation_->accountID) return {{"账号", std::string(kRecognizedPending)}};
        }
        return {{"账号", std::string(kRecognizedUnbound)}};
    }
    const bool stale = display->hasStaleQuota(at);
    // Adds the pending mark to a stale figure but not to the unavailable text: a stale count of 2
    // reads "Reset 2 ⟳".
    const auto quotaValue = [stale](const std::optional<std::string>& value) {
        if (!value || *value == kUnavailable) return std::string(kUnavailable);
        return stale ? *value + staleMark() : *value;
    };
    // Without a name, a kept observation still proves that the login was recognised, which gives
    // the more specific text.
    std::string account = display->name.value_or(std::string(currentObservation_ ? kRecognizedPending : kUnavailable));
    const auto plan = CodexPlanPresentation::resolve(display->membership);
    const auto count = display->quotaRefreshCount
        ? std::optional("Reset " + std::to_string(*display->quotaRefreshCount))
        : std::nullopt;
    std::string reset = display->resetLabel(at);
    if (reset != kUnavailable && stale) reset += staleMark();
    // The row order decides which unavailable row survives: the account comes first, then plan,
    // quota, refresh count and reset.
    return keepFirstUnavailable({
        {"账号", std::move(account)},
        {"会员", plan ? plan->shortName : std::string(kUnavailable)},
        {"额度", quotaValue(display->remainingQuota)},
        {"刷新", quotaValue(count)},
        {"重置", std::move(reset)},
    });
}

std::vector<CodexFactPair> CodexAccountsDisplaySnapshot::officialModeFacts(
    platform::SwiftDate at, const NameProjection& name, const std::optional<CodexAccountFacts>& display) const {
    std::vector<CodexFactPair> base;
    if (!officialCLIAccount_) {
        base = {{"账号", std::string(kUnavailable)}};
    } else {
        base = officialCLIAccount_->compactFacts(at, officialCLIObservationPending_,
                                                 officialCLIAccount_->identitySource == IdentitySource::officialQuery);
    }
    // The label replaces the account row's value even when there is no display account, which is
    // how the pending mark reaches the row.
    if (name.accountLabel) {
        for (auto& pair : base) {
            if (pair.title == "账号") pair.value = *name.accountLabel;
        }
    }
    // From here on a saved account was matched and no reading is pending. Its facts replace the
    // base rows, except the account row and, when its own plan cannot be resolved, the plan row.
    if (!display) return base;

    std::vector<CodexFactPair> facts;
    for (const auto& pair : base) {
        if (pair.title == "账号") facts.push_back(pair);
    }
    if (const auto plan = CodexPlanPresentation::resolve(display->membership)) {
        facts.push_back({"会员", plan->shortName});
    } else {
        for (const auto& pair : base) {
            if (pair.title == "会员") facts.push_back(pair);
        }
    }
    const std::string mark = display->hasStaleQuota(at) ? staleMark() : std::string();
    // Missing figures are left out here, unlike in host mode, where the first missing one is shown
    // as unavailable.
    if (display->remainingQuota && *display->remainingQuota != kUnavailable) {
        facts.push_back({"额度", *display->remainingQuota + mark});
    }
    if (display->quotaRefreshCount) facts.push_back({"刷新", "Reset " + std::to_string(*display->quotaRefreshCount) + mark});
    if (display->resetsAt) facts.push_back({"重置", display->resetLabel(at) + mark});
    return facts;
}

CodexCompactPresentation CodexAccountsDisplaySnapshot::compactPresentation(platform::SwiftDate at) const {
    const auto display = compactDisplayAccount(at);
    auto name = compactNameProjection(at, display);
    CodexCompactPresentation presentation;
    // The rows are built before the name is moved out, since both use the same projection.
    presentation.facts = compactCurrentFacts(at, name, display);
    presentation.userProvidedAccountName = std::move(name.providedName);

    // These hold raw values without the pending mark, so staleness does not change what the tints
    // are computed from. Both stay empty when no figures may be shown.
    std::optional<std::string> quota;
    std::optional<std::int64_t> count;
    const auto styleOf = [](const std::optional<CodexPlanPresentation>& plan) {
        return plan ? plan->style : CodexPlanStyle::unknown;
    };
    if (display) {
        auto plan = CodexPlanPresentation::resolve(display->membership);
        // The reading's plan supplies only the style when the saved membership does not resolve.
        if (!plan && usesOfficialCLIObservation_ && officialCLIAccount_) plan = officialCLIAccount_->planPresentation();
        presentation.planStyle = styleOf(plan);
        quota = display->remainingQuota;
        count = display->quotaRefreshCount;
    } else if (usesOfficialCLIObservation_ && officialCLIAccount_ && officialCLIAccount_->mode == Mode::chatGPT) {
        const auto& reading = *officialCLIAccount_;
        // officialDisplayAccount returns nothing for an officialQuery reading with usage, so its
        // figures are taken from the reading here. The dereferences of reading.usage below rely on
        // hasDisplayUsage; a remaining 42.5 becomes "43%" before it is tinted.
        if (reading.identitySource == IdentitySource::officialQuery && reading.hasDisplayUsage(at)) {
            presentation.planStyle = styleOf(reading.planPresentation());
            if (reading.usage->remainingPercent) quota = codexRoundedPercentText(*reading.usage->remainingPercent);
            count = reading.usage->resetCount;
        } else {
            // Without displayable usage only the plan style is set, and neither quota nor count
            // feeds a tint.
            presentation.planStyle = styleOf(CodexPlanPresentation::resolve(reading.plan));
        }
    }
    presentation.quotaColor = CodexAccountMetricColor::quota(quota);
    presentation.resetColor = CodexAccountMetricColor::resetCount(count);
    return presentation;
}

} // namespace tessory::boundary
