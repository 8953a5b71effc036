#pragma once
// The evidence the system holds about the official host's accounts and
// sessions: one subject as it was seen, a snapshot of what the host offers
// with its subjects, and the summary a view or planner reads.
//
// Nothing here can carry a secret or a personal identifier: a subject is named
// by an opaque identifier (no "mail", "token", "cookie", "password", "secret",
// "path") and a safe display label. Constructors normalise and fail closed:
// only evidence that is at once from the official account read, fresh and of
// high confidence can say a subject is active, and a list in which two or
// more subjects claim to be active loses every claim. A snapshot never enables
// a mutation.
//
// Never persisted: decoding re-derives an observation's freshness against the
// current time and refuses one whose stored fields differ from what the
// constructor makes of them now, so a stored snapshot stops decoding once its
// evidence ages past the window. Decoders exist to check records received
// from the host, not to reload stored ones.
//
// Immutable values; any thread. Decoding reads the clock once per call.

#include "TessoryCodexIntegration/accounts/CodexAccountSessionVocabulary.hpp"
#include "TessoryCodexIntegration/compatibility/CodexCapabilityDeclaration.hpp"
#include "TessoryCodexIntegration/compatibility/CodexObservationFreshness.hpp"

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::codexintegration {

class CodexOpaqueSubjectID {
public:
    static constexpr std::size_t maximumBytes = 128;

    // Trimmed; 1 to 128 bytes of ASCII letters, digits, "-", ".", ":" and "_",
    // beginning with a letter or digit, no forbidden fragment in any case.
    // Nothing when a rule fails.
    static std::optional<CodexOpaqueSubjectID> make(std::string_view text);

    const std::string& rawValue() const noexcept { return rawValue_; }
    friend bool operator==(const CodexOpaqueSubjectID&, const CodexOpaqueSubjectID&) = default;

    // Throws CodexAccountSessionContractError for a text that breaks a rule.
    static CodexOpaqueSubjectID fromJson(const platform::JsonValueReader& reader);

private:
    explicit CodexOpaqueSubjectID(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string rawValue_;
};

class CodexSafeSubjectObservation {
public:
    struct Claim {
        std::optional<CodexOpaqueSubjectID> opaqueID;
        std::string displayLabel;
        CodexObservedActiveState claimedActiveState = CodexObservedActiveState::unknown;
        CodexAccountSessionEvidenceSource source = CodexAccountSessionEvidenceSource::none;
        std::optional<foundation::FoundationDate> observedAt{};
        CodexEvidenceConfidence confidence = CodexEvidenceConfidence::none;
        CodexCapabilityMaturity maturity = CodexCapabilityMaturity::preview;
    };

    // The normalised observation. Throws CodexAccountSessionContractError when
    // the trimmed label is not safe.
    static CodexSafeSubjectObservation make(const Claim& claim, foundation::FoundationDate now, double freshForSeconds);

    const std::optional<CodexOpaqueSubjectID>& opaqueID() const noexcept { return opaqueID_; }
    const std::string& displayLabel() const noexcept { return displayLabel_; }
    CodexObservedActiveState activeState() const noexcept { return activeState_; }
    CodexAccountSessionEvidenceSource source() const noexcept { return source_; }
    const std::optional<foundation::FoundationDate>& observedAt() const noexcept { return observedAt_; }
    CodexObservationFreshness freshness() const noexcept { return freshness_; }
    CodexEvidenceConfidence confidence() const noexcept { return confidence_; }
    CodexCapabilityMaturity maturity() const noexcept { return maturity_; }

    friend bool operator==(const CodexSafeSubjectObservation&, const CodexSafeSubjectObservation&) = default;

    nlohmann::ordered_json toJson() const;
    // Strict, against `now` with the 300-second window: unknown keys
    // ("unknown_safe_subject_observation_field"), an unsafe label
    // ("invalid_safe_subject_observation"), and fields other than the
    // constructor makes of them now ("noncanonical_safe_subject_observation").
    static CodexSafeSubjectObservation fromJson(const platform::JsonValueReader& reader,
                                                foundation::FoundationDate now);

private:
    friend class CodexAccountSessionSnapshot;
    CodexSafeSubjectObservation() = default;

    std::optional<CodexOpaqueSubjectID> opaqueID_;
    std::string displayLabel_;
    CodexObservedActiveState activeState_ = CodexObservedActiveState::unknown;
    CodexAccountSessionEvidenceSource source_ = CodexAccountSessionEvidenceSource::none;
    std::optional<foundation::FoundationDate> observedAt_;
    CodexObservationFreshness freshness_ = CodexObservationFreshness::unknown;
    CodexEvidenceConfidence confidence_ = CodexEvidenceConfidence::none;
    CodexCapabilityMaturity maturity_ = CodexCapabilityMaturity::preview;
};

class CodexAccountSessionSnapshot {
public:
    static constexpr std::size_t maximumSubjects = 16;

    // Never fails: lists fail closed, the diagnostic code is made safe, and
    // mutation is off whatever `mutationEnabled` says.
    static CodexAccountSessionSnapshot make(CodexAccountSessionCapability accountCapability,
                                            CodexAccountSessionCapability sessionCapability,
                                            std::vector<CodexSafeSubjectObservation> accounts,
                                            std::vector<CodexSafeSubjectObservation> sessions, bool mutationEnabled,
                                            std::string_view diagnosticCode);

    CodexAccountSessionCapability accountCapability() const noexcept { return accountCapability_; }
    CodexAccountSessionCapability sessionCapability() const noexcept { return sessionCapability_; }
    const std::vector<CodexSafeSubjectObservation>& accounts() const noexcept { return accounts_; }
    const std::vector<CodexSafeSubjectObservation>& sessions() const noexcept { return sessions_; }
    bool mutationEnabled() const noexcept { return false; }
    const std::string& diagnosticCode() const noexcept { return diagnosticCode_; }

    // The first 16 kept; with two or more active claims over the whole list,
    // every kept one becomes unknown and high confidence becomes medium.
    static std::vector<CodexSafeSubjectObservation> failClosed(std::vector<CodexSafeSubjectObservation> subjects);

    friend bool operator==(const CodexAccountSessionSnapshot&, const CodexAccountSessionSnapshot&) = default;

    nlohmann::ordered_json toJson() const;
    // Strict: "unknown_account_session_snapshot_field",
    // "invalid_account_session_snapshot" (bounds, mutation, a state the wire
    // may not carry), "noncanonical_account_session_snapshot"; observations'
    // own errors pass unchanged.
    static CodexAccountSessionSnapshot fromJson(const platform::JsonValueReader& reader,
                                                foundation::FoundationDate now);

private:
    CodexAccountSessionCapability accountCapability_ = CodexAccountSessionCapability::notObserved;
    CodexAccountSessionCapability sessionCapability_ = CodexAccountSessionCapability::notObserved;
    std::vector<CodexSafeSubjectObservation> accounts_;
    std::vector<CodexSafeSubjectObservation> sessions_;
    std::string diagnosticCode_;
};

struct CodexAccountSessionProjection {
    CodexAccountSessionCapability accountState;
    CodexAccountSessionCapability sessionState;
    std::optional<std::string> activeAccountLabel;
    std::optional<std::string> activeSessionLabel;
    std::int64_t accountCount;
    std::int64_t sessionCount;
    bool canRequestSwitch;
    bool mutationEnabled = false;
    std::string statusCode;

    static CodexAccountSessionProjection make(const CodexAccountSessionSnapshot& snapshot);

    friend bool operator==(const CodexAccountSessionProjection&, const CodexAccountSessionProjection&) = default;

    nlohmann::ordered_json toJson() const;
};

} // namespace tessory::codexintegration
