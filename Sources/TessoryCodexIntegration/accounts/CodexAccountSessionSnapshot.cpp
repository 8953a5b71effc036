/*
 * Builds observations and snapshots of accounts and sessions, writes and reads their JSON, and
 * condenses a snapshot into a projection. Two paths lead to a snapshot: make repairs what it is
 * given by downgrading, cutting and rewriting, while fromJson repairs nothing and throws when the
 * received values differ from their repaired form. Both rest on the same helpers,
 * CodexSafeSubjectObservation::make for one subject and failClosed for a list, so a change to
 * either also changes which records decode.
 */
#include "TessoryCodexIntegration/accounts/CodexAccountSessionSnapshot.hpp"

#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

namespace tessory::codexintegration {

namespace {

using Active = CodexObservedActiveState;
using Capability = CodexAccountSessionCapability;

template <class Enum>
std::string raw(Enum value) {
    return std::string(platform::toRaw(value));
}

using CodexWireValidation::decodeRaw;

// The ranges are spelled out in ASCII, so the answer does not depend on the locale, and each byte
// of a multi-byte UTF-8 character fails.
bool isIdentifierCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9') || character == '-' || character == '.' || character == ':' ||
        character == '_';
}

bool isActive(const CodexSafeSubjectObservation& subject) { return subject.activeState() == Active::active; }

// The wire may not claim a state that only the process can establish.
bool validWireState(Capability account, Capability session, const std::vector<CodexSafeSubjectObservation>& accounts,
                    const std::vector<CodexSafeSubjectObservation>& sessions) {
    if (account == Capability::switchingRequiresConfirmation) return false;
    // Sessions are held tighter than accounts: even readOnlyAvailable, which an account may claim
    // below, is refused for them.
    if (session == Capability::readOnlyAvailable || session == Capability::switchingRequiresConfirmation) return false;
    for (const auto& subject : sessions) {
        if (isActive(subject)) return false;
    }
    // This branch accepts the same shape as
    // ChatGPTAccountBindingAdmission::isCanonicalCurrentLogin: one trusted active account, no
    // sessions, and session switching unsupported. Keep the two in step, or a snapshot that
    // decodes as read-only may not be recognised as the current login.
    if (account == Capability::readOnlyAvailable) {
        if (accounts.size() != 1) return false;
        const auto& only = accounts.front();
        return isActive(only) && only.source() == CodexAccountSessionEvidenceSource::officialAppServerAccountRead &&
            only.freshness() == CodexObservationFreshness::fresh &&
            only.confidence() == CodexEvidenceConfidence::high && sessions.empty() &&
            session == Capability::switchingUnsupported;
    }
    // Under any other capability no account may be active, so on the wire an active account and
    // readOnlyAvailable come only together.
    for (const auto& subject : accounts) {
        if (isActive(subject)) return false;
    }
    return true;
}

// Every element is judged against the same now, so two subjects of one list cannot differ in
// freshness merely because of when they were decoded. An error in one element abandons the whole
// list.
std::vector<CodexSafeSubjectObservation> decodeSubjects(const platform::JsonValueReader& reader,
                                                        foundation::FoundationDate now) {
    std::vector<CodexSafeSubjectObservation> subjects;
    reader.array().forEach([&](const platform::JsonValueReader& element) {
        subjects.push_back(CodexSafeSubjectObservation::fromJson(element, now));
    });
    return subjects;
}

nlohmann::ordered_json encodeSubjects(const std::vector<CodexSafeSubjectObservation>& subjects) {
    // Started as an array because a default json value is null; an empty list must encode as [].
    auto array = nlohmann::ordered_json::array();
    for (const auto& subject : subjects) array.push_back(subject.toJson());
    return array;
}

} // namespace

std::optional<CodexOpaqueSubjectID> CodexOpaqueSubjectID::make(std::string_view text) {
    const auto trimmed = CodexSafeText::trimmed(text);
    // The limit counts bytes after trimming, so 128 valid characters with spaces around them pass.
    // The empty test also guards front() below.
    if (trimmed.empty() || trimmed.size() > maximumBytes) return std::nullopt;
    const char first = trimmed.front();
    // The first character is held to a narrower set than the rest: "a-1" passes and "-a1" does
    // not.
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9'))) {
        return std::nullopt;
    }
    for (const char character : trimmed) {
        if (!isIdentifierCharacter(character)) return std::nullopt;
    }
    // A fragment is refused wherever it stands, so "user-path-1" yields nothing although each of
    // its characters is allowed.
    if (CodexSafeText::containsForbiddenFragment(trimmed, {"mail", "token", "cookie", "password", "secret", "path"})) {
        return std::nullopt;
    }
    return CodexOpaqueSubjectID(std::string(trimmed));
}

CodexOpaqueSubjectID CodexOpaqueSubjectID::fromJson(const platform::JsonValueReader& reader) {
    auto id = make(reader.stringRef());
    // A contract error and not a CodexDataCorruptedError; the observation and snapshot decoders do
    // not catch it, so their callers must expect both types.
    if (!id) throw CodexAccountSessionContractError::invalidSafeMetadata();
    return std::move(*id);
}

// Normalises one claim. Applying it to its own result with the same time and window changes
// nothing, since a downgraded value stays as it is; fromJson relies on this to recognise a
// canonical record.
CodexSafeSubjectObservation CodexSafeSubjectObservation::make(const Claim& claim, foundation::FoundationDate now,
                                                              double freshForSeconds) {
    const auto label = CodexSafeText::trimmed(claim.displayLabel);
    if (!CodexSafeText::isSafeLabel(label)) throw CodexAccountSessionContractError::invalidSafeMetadata();
    CodexSafeSubjectObservation observation;
    // Must come before the trust test, which reads the derived freshness. It works from the
    // claimed time, even one that is dropped further down.
    observation.freshness_ = deriveFreshness(claim.observedAt, now, freshForSeconds);
    const bool trusted = claim.source == CodexAccountSessionEvidenceSource::officialAppServerAccountRead &&
        observation.freshness_ == CodexObservationFreshness::fresh && claim.confidence == CodexEvidenceConfidence::high;
    // Without trust whatever state was claimed is lost, not only an active one.
    observation.activeState_ = trusted ? claim.claimedActiveState : Active::unknown;
    // Only high is lowered, and only without trust. A claim of active with high confidence whose
    // evidence is not fresh comes out as unknown and medium; a medium claim stays medium.
    observation.confidence_ = !trusted && claim.confidence == CodexEvidenceConfidence::high
        ? CodexEvidenceConfidence::medium
        : claim.confidence;
    // A time later than now is left out. A received record with such a time is therefore refused
    // in fromJson, because the rebuilt observation has none.
    if (claim.observedAt && *claim.observedAt <= now) observation.observedAt_ = claim.observedAt;
    observation.opaqueID_ = claim.opaqueID;
    observation.source_ = claim.source;
    observation.maturity_ = claim.maturity;
    observation.displayLabel_ = std::string(label);
    return observation;
}

nlohmann::ordered_json CodexSafeSubjectObservation::toJson() const {
    auto object = nlohmann::ordered_json::object();
    // A missing identifier or time leaves its key out; no null is written.
    if (opaqueID_) object["opaqueID"] = opaqueID_->rawValue();
    object["displayLabel"] = displayLabel_;
    object["activeState"] = raw(activeState_);
    object["source"] = raw(source_);
    if (observedAt_) object["observedAt"] = foundation::encodeJson(*observedAt_);
    object["freshness"] = raw(freshness_);
    object["confidence"] = raw(confidence_);
    object["maturity"] = raw(maturity_);
    return object;
}

CodexSafeSubjectObservation CodexSafeSubjectObservation::fromJson(const platform::JsonValueReader& reader,
                                                                  foundation::FoundationDate now) {
    auto object = reader.object();
    bool unknown = false;
    object.forEachMember([&](const std::string& key, const platform::JsonValueReader&) {
        static constexpr std::string_view known[] = {"opaqueID",   "displayLabel", "activeState", "source",
                                                     "observedAt", "freshness",    "confidence",  "maturity"};
        if (std::find(std::begin(known), std::end(known), key) == std::end(known)) unknown = true;
    });
    // Thrown after the walk with the path of the whole object, so the error does not say which key
    // was unknown.
    if (unknown) throw CodexDataCorruptedError(reader.path(), "unknown_safe_subject_observation_field");

    // Filled field by field, not through make, so that the received values stay unaltered for the
    // comparison below.
    CodexSafeSubjectObservation decoded;
    if (auto member = object.optional("opaqueID")) decoded.opaqueID_ = CodexOpaqueSubjectID::fromJson(*member);
    decoded.displayLabel_ = object.required("displayLabel").readString();
    decoded.activeState_ = decodeRaw<CodexObservedActiveState>(object.required("activeState"));
    decoded.source_ = decodeRaw<CodexAccountSessionEvidenceSource>(object.required("source"));
    decoded.observedAt_ = foundation::decodeOptionalMember<foundation::FoundationDate>(object, "observedAt");
    decoded.freshness_ = decodeRaw<CodexObservationFreshness>(object.required("freshness"));
    decoded.confidence_ = decodeRaw<CodexEvidenceConfidence>(object.required("confidence"));
    decoded.maturity_ = decodeRaw<CodexCapabilityMaturity>(object.required("maturity"));

    // Has to precede make, which would throw CodexAccountSessionContractError for the same label.
    // Only the trimmed text is tested here; a safe label with spaces around it passes and then
    // fails the comparison, as make stores it trimmed.
    if (!CodexSafeText::isSafeLabel(CodexSafeText::trimmed(decoded.displayLabel_))) {
        throw CodexDataCorruptedError(reader.path(), "invalid_safe_subject_observation");
    }
    // The received freshness is not part of the claim: make derives it anew from observedAt, and
    // the comparison then exposes a stored value that no longer holds.
    const auto rebuilt = make(
        Claim{
            .opaqueID = decoded.opaqueID_,
            .displayLabel = decoded.displayLabel_,
            .claimedActiveState = decoded.activeState_,
            .source = decoded.source_,
            .observedAt = decoded.observedAt_,
            .confidence = decoded.confidence_,
            .maturity = decoded.maturity_,
        },
        now, kCodexEvidenceFreshnessWindowSeconds);
    if (!(rebuilt == decoded)) throw CodexDataCorruptedError(reader.path(), "noncanonical_safe_subject_observation");
    return decoded;
}

std::vector<CodexSafeSubjectObservation>
CodexAccountSessionSnapshot::failClosed(std::vector<CodexSafeSubjectObservation> subjects) {
    // Counted before the list is cut. With 20 subjects of which the 3rd and the 18th are active,
    // the count is 2, so the 3rd loses its claim although the 18th is dropped.
    const auto activeCount = std::count_if(subjects.begin(), subjects.end(), isActive);
    if (subjects.size() > maximumSubjects) subjects.erase(subjects.begin() + maximumSubjects, subjects.end());
    if (activeCount >= 2) {
        // Which claim is right cannot be told, so none is kept. Source, freshness and time stay as
        // they were, and with fewer than two active claims the list is only cut.
        for (auto& subject : subjects) {
            subject.activeState_ = Active::unknown;
            if (subject.confidence_ == CodexEvidenceConfidence::high) {
                subject.confidence_ = CodexEvidenceConfidence::medium;
            }
        }
    }
    return subjects;
}

CodexAccountSessionSnapshot CodexAccountSessionSnapshot::make(CodexAccountSessionCapability accountCapability,
                                                              CodexAccountSessionCapability sessionCapability,
                                                              std::vector<CodexSafeSubjectObservation> accounts,
                                                              std::vector<CodexSafeSubjectObservation> sessions,
                                                              bool /*mutationEnabled*/,
                                                              std::string_view diagnosticCode) {
    CodexAccountSessionSnapshot snapshot;
    // Capabilities are stored as given and not checked against the lists. A snapshot made here may
    // thus hold a state such as switchingRequiresConfirmation, which toJson writes but fromJson
    // refuses.
    snapshot.accountCapability_ = accountCapability;
    snapshot.sessionCapability_ = sessionCapability;
    snapshot.accounts_ = failClosed(std::move(accounts));
    snapshot.sessions_ = failClosed(std::move(sessions));
    snapshot.diagnosticCode_ = CodexSafeText::safeDiagnostic(diagnosticCode);
    return snapshot;
}

nlohmann::ordered_json CodexAccountSessionSnapshot::toJson() const {
    // "mutationEnabled" is written as a constant false, the one value fromJson accepts for it.
    return nlohmann::ordered_json{
        {"accountCapability", raw(accountCapability_)},
        {"sessionCapability", raw(sessionCapability_)},
        {"accounts", encodeSubjects(accounts_)},
        {"sessions", encodeSubjects(sessions_)},
        {"mutationEnabled", false},
        {"diagnosticCode", diagnosticCode_},
    };
}

CodexAccountSessionSnapshot CodexAccountSessionSnapshot::fromJson(const platform::JsonValueReader& reader,
                                                                  foundation::FoundationDate now) {
    auto object = reader.object();
    bool unknown = false;
    object.forEachMember([&](const std::string& key, const platform::JsonValueReader&) {
        static constexpr std::string_view known[] = {"accountCapability", "sessionCapability", "accounts",
                                                     "sessions",          "mutationEnabled",   "diagnosticCode"};
        if (std::find(std::begin(known), std::end(known), key) == std::end(known)) unknown = true;
    });
    if (unknown) throw CodexDataCorruptedError(reader.path(), "unknown_account_session_snapshot_field");

    const auto accountCapability = decodeRaw<Capability>(object.required("accountCapability"));
    const auto sessionCapability = decodeRaw<Capability>(object.required("sessionCapability"));
    auto accounts = decodeSubjects(object.required("accounts"), now);
    auto sessions = decodeSubjects(object.required("sessions"), now);
    const bool mutationEnabled = object.required("mutationEnabled").readBool();
    auto diagnosticCode = object.required("diagnosticCode").readString();

    // The bounds are tested before failClosed runs below, so a list of 17 is reported as invalid
    // and not as noncanonical.
    if (accounts.size() > maximumSubjects || sessions.size() > maximumSubjects || mutationEnabled ||
        !validWireState(accountCapability, sessionCapability, accounts, sessions)) {
        throw CodexDataCorruptedError(reader.path(), "invalid_account_session_snapshot");
    }
    // failClosed takes its list by value and works on a copy, so the received lists are intact for
    // the comparison and the moves that follow. A diagnostic code that safeDiagnostic would alter
    // is refused, not rewritten.
    if (failClosed(accounts) != accounts || failClosed(sessions) != sessions ||
        CodexSafeText::safeDiagnostic(diagnosticCode) != diagnosticCode) {
        throw CodexDataCorruptedError(reader.path(), "noncanonical_account_session_snapshot");
    }
    // Set directly, since the checks above have shown that make would store the same values.
    CodexAccountSessionSnapshot snapshot;
    snapshot.accountCapability_ = accountCapability;
    snapshot.sessionCapability_ = sessionCapability;
    snapshot.accounts_ = std::move(accounts);
    snapshot.sessions_ = std::move(sessions);
    snapshot.diagnosticCode_ = std::move(diagnosticCode);
    return snapshot;
}

CodexAccountSessionProjection CodexAccountSessionProjection::make(const CodexAccountSessionSnapshot& snapshot) {
    const auto firstActiveLabel = [](const std::vector<CodexSafeSubjectObservation>& subjects) {
        // Both ways of filling a snapshot leave at most one active subject in each list, so the
        // first one found is the only one.
        const auto found = std::find_if(subjects.begin(), subjects.end(), isActive);
        return found == subjects.end() ? std::nullopt : std::optional<std::string>(found->displayLabel());
    };
    // The counts are of the kept subjects, so they reach at most 16 even if more were supplied.
    // canRequestSwitch is false for every decoded snapshot, because validWireState refuses the one
    // capability that sets it.
    return CodexAccountSessionProjection{
        .accountState = snapshot.accountCapability(),
        .sessionState = snapshot.sessionCapability(),
        .activeAccountLabel = firstActiveLabel(snapshot.accounts()),
        .activeSessionLabel = firstActiveLabel(snapshot.sessions()),
        .accountCount = static_cast<std::int64_t>(snapshot.accounts().size()),
        .sessionCount = static_cast<std::int64_t>(snapshot.sessions().size()),
        .canRequestSwitch = snapshot.accountCapability() == Capability::switchingRequiresConfirmation,
        .mutationEnabled = false,
        .statusCode = snapshot.diagnosticCode(),
    };
}

nlohmann::ordered_json CodexAccountSessionProjection::toJson() const {
    auto object = nlohmann::ordered_json::object();
    object["accountState"] = raw(accountState);
    object["sessionState"] = raw(sessionState);
    if (activeAccountLabel) object["activeAccountLabel"] = *activeAccountLabel;
    if (activeSessionLabel) object["activeSessionLabel"] = *activeSessionLabel;
    object["accountCount"] = accountCount;
    object["sessionCount"] = sessionCount;
    object["canRequestSwitch"] = canRequestSwitch;
    // Written as a constant: the struct's field is public and could be set to true, but that never
    // reaches the output.
    object["mutationEnabled"] = false;
    object["statusCode"] = statusCode;
    return object;
}

} // namespace tessory::codexintegration
