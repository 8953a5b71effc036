#pragma once
// The one value through which the surfaces outside the account controller see
// the Codex accounts: the saved-account list, the account the desktop host is
// signed in with and its facts, and the command-line readings that may stand in
// for it. Built in one step; the constructor makes the parts agree:
//   - host-display mode: no official reading, no pending flag, no matched seat;
//     the current account and the observation are kept only when they name the
//     signed-in account; a kept observation's time is the snapshot's time;
//   - official mode: the login is unknown, no current account or observation,
//     the time is the official reading's, and no matched seat while a reading
//     is pending.
// The compact operations pick the account the compact surfaces show and
// summarise it as (title, value) pairs in Chinese source texts. Everything is a
// pure function of the value and a caller-given time; an immutable value, any thread.

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"
#include "TessoryAppBoundary/accounts/CodexCurrentLogin.hpp"
#include "TessoryAppBoundary/accounts/CodexSavedAccountList.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::boundary {

struct CodexCompactPresentation {
    std::vector<CodexFactPair> facts;
    std::optional<std::string> userProvidedAccountName;
    CodexPlanStyle planStyle = CodexPlanStyle::unknown;
    std::optional<CodexAccountMetricColor> quotaColor;
    std::optional<CodexAccountMetricColor> resetColor;

    friend bool operator==(const CodexCompactPresentation&, const CodexCompactPresentation&) = default;
};

class CodexAccountsDisplaySnapshot {
public:
    // What the constructor is given, all of it required.
    struct Inputs {
        CodexCurrentLogin currentHostState;
        std::optional<CodexAccountFacts> currentAccount;
        CodexSavedAccountList savedAccountList;
        std::optional<platform::SwiftDate> observedAt;
        std::optional<CodexCurrentAccountObservation> currentObservation;
        bool usesOfficialCLIObservation;
        std::optional<CodexCLIAccountMetadata> officialCLIAccount;
        bool officialCLIObservationPending;
        std::optional<std::string> officialCLIMatchedSeatID;
        std::optional<CodexCLIAccountMetadata> verifiedUnboundDesktop;
    };

    // The fixed identifier of the facts shown for a verified desktop login that
    // belongs to no saved account.
    static constexpr std::string_view unboundDesktopDisplayID = "unbound-desktop-display";

    explicit CodexAccountsDisplaySnapshot(Inputs inputs);
    // Nothing known yet: login unknown, list unavailable.
    static const CodexAccountsDisplaySnapshot& unavailable();

    const CodexCurrentLogin& currentHostState() const noexcept { return currentHostState_; }
    const std::optional<CodexAccountFacts>& currentAccount() const noexcept { return currentAccount_; }
    const std::optional<CodexCurrentAccountObservation>& currentObservation() const noexcept { return currentObservation_; }
    const CodexSavedAccountList& savedAccountList() const noexcept { return savedAccountList_; }
    const std::optional<platform::SwiftDate>& observedAt() const noexcept { return observedAt_; }
    bool usesOfficialCLIObservation() const noexcept { return usesOfficialCLIObservation_; }
    const std::optional<CodexCLIAccountMetadata>& officialCLIAccount() const noexcept { return officialCLIAccount_; }
    bool officialCLIObservationPending() const noexcept { return officialCLIObservationPending_; }
    const std::optional<std::string>& officialCLIMatchedSeatID() const noexcept { return officialCLIMatchedSeatID_; }
    // The loaded list's facts; empty while loading or unavailable.
    const std::vector<CodexAccountFacts>& savedAccounts() const noexcept { return savedAccountList_.accounts(); }

    // The account the compact surfaces show as current at `at`, or nothing.
    std::optional<CodexAccountFacts> compactDisplayAccount(platform::SwiftDate at) const;
    CodexCompactPresentation compactPresentation(platform::SwiftDate at) const;
    std::vector<CodexFactPair> compactCurrentFacts(platform::SwiftDate at) const;

    friend bool operator==(const CodexAccountsDisplaySnapshot&, const CodexAccountsDisplaySnapshot&) = default;

private:
    struct NameProjection {
        std::optional<std::string> providedName;
        std::optional<std::string> accountLabel;
    };

    NameProjection compactNameProjection(platform::SwiftDate at, const std::optional<CodexAccountFacts>& display) const;
    std::vector<CodexFactPair> compactCurrentFacts(platform::SwiftDate at, const NameProjection& name,
                                                   const std::optional<CodexAccountFacts>& display) const;
    std::vector<CodexFactPair> hostModeFacts(platform::SwiftDate at, const std::optional<CodexAccountFacts>& display) const;
    std::vector<CodexFactPair> officialModeFacts(platform::SwiftDate at, const NameProjection& name,
                                                 const std::optional<CodexAccountFacts>& display) const;
    std::optional<CodexAccountFacts> unboundDesktopAccount(platform::SwiftDate at) const;
    std::optional<CodexAccountFacts> officialDisplayAccount(platform::SwiftDate at) const;

    CodexCurrentLogin currentHostState_;
    std::optional<CodexAccountFacts> currentAccount_;
    std::optional<CodexCurrentAccountObservation> currentObservation_;
    CodexSavedAccountList savedAccountList_;
    std::optional<platform::SwiftDate> observedAt_;
    bool usesOfficialCLIObservation_ = false;
    std::optional<CodexCLIAccountMetadata> officialCLIAccount_;
    bool officialCLIObservationPending_ = false;
    std::optional<std::string> officialCLIMatchedSeatID_;
    std::optional<CodexCLIAccountMetadata> verifiedUnboundDesktop_;
};

} // namespace tessory::boundary
