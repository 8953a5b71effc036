/*
 * Holds one report of the signed-in account and turns it into a snapshot. A report enters through
 * make() from typed fields or through fromJson() from JSON; both apply the same source and label
 * test but raise different errors. snapshot() judges the stored observation time against the
 * caller's time, so one evidence value can give a current snapshot now and a degraded one later.
 * The read request refuses a refresh when decoded, and the fallback provider gives the same answer
 * whatever the request asks for.
 */
#include "TessoryCodexIntegration/accounts/CodexOfficialCurrentAccountEvidence.hpp"

#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

namespace tessory::codexintegration {

namespace {

using Source = CodexAccountSessionEvidenceSource;
using Capability = CodexAccountSessionCapability;

// An absent plan label passes, but a present one must meet the same rule as the others, so an
// empty string there is refused.
bool labelsSafe(const CodexOfficialCurrentAccountEvidence::Fields& fields) {
    return CodexSafeText::isSafeLabel(fields.safeLabel) && CodexSafeText::isSafeLabel(fields.authenticationModeLabel) &&
        (!fields.planLabel || CodexSafeText::isSafeLabel(*fields.planLabel));
}

// The known list must cover the keys the matching toJson() writes, or encoded values no longer
// decode. The error carries the object's path and a fixed description, not the unexpected key
// itself.
void refuseUnknownKeys(const platform::JsonValueReader& reader, std::initializer_list<std::string_view> known,
                       std::string_view description) {
    bool unknown = false;
    reader.object().forEachMember([&](const std::string& key, const platform::JsonValueReader&) {
        if (std::find(known.begin(), known.end(), key) == known.end()) unknown = true;
    });
    if (unknown) throw CodexDataCorruptedError(reader.path(), description);
}

} // namespace

CodexOfficialCurrentAccountEvidence CodexOfficialCurrentAccountEvidence::make(Fields fields) {
    if (fields.source != Source::officialAppServerAccountRead || !labelsSafe(fields)) {
        throw CodexAccountSessionContractError::invalidSafeMetadata();
    }
    return CodexOfficialCurrentAccountEvidence(std::move(fields));
}

CodexAccountSessionSnapshot CodexOfficialCurrentAccountEvidence::snapshot(foundation::FoundationDate now) const {
    // The active state is only a claim here: the observation is made with the given time and the
    // freshness window, and the state it settles on decides the outcome below.
    const auto subject = CodexSafeSubjectObservation::make(
        CodexSafeSubjectObservation::Claim{
            .opaqueID = std::nullopt,
            .displayLabel = fields_.safeLabel,
            .claimedActiveState = CodexObservedActiveState::active,
            .source = fields_.source,
            .observedAt = fields_.observedAt,
            .confidence = CodexEvidenceConfidence::high,
            .maturity = CodexCapabilityMaturity::preview,
        },
        now, kCodexEvidenceFreshnessWindowSeconds);
    const bool current = subject.activeState() == CodexObservedActiveState::active;
    // A stale report still passes its subject on; only the capability and the diagnostic code
    // change.
    return CodexAccountSessionSnapshot::make(current ? Capability::readOnlyAvailable : Capability::degraded,
                                             Capability::switchingUnsupported, {subject}, {}, false,
                                             current ? "official-current-account" : "official-account-evidence-stale");
}

nlohmann::ordered_json CodexOfficialCurrentAccountEvidence::toJson() const {
    auto object = nlohmann::ordered_json::object();
    object["safeLabel"] = fields_.safeLabel;
    object["authenticationModeLabel"] = fields_.authenticationModeLabel;
    if (fields_.planLabel) object["planLabel"] = *fields_.planLabel;
    object["observedAt"] = foundation::encodeJson(fields_.observedAt);
    object["source"] = std::string(platform::toRaw(fields_.source));
    return object;
}

CodexOfficialCurrentAccountEvidence
CodexOfficialCurrentAccountEvidence::fromJson(const platform::JsonValueReader& reader, foundation::FoundationDate now) {
    // Runs before a member is read, so an object with both an extra key and a missing one reports
    // the extra key.
    refuseUnknownKeys(reader, {"safeLabel", "authenticationModeLabel", "planLabel", "observedAt", "source"},
                      "unknown_current_account_evidence_field");
    auto object = reader.object();
    Fields fields{
        .safeLabel = object.required("safeLabel").readString(),
        .authenticationModeLabel = object.required("authenticationModeLabel").readString(),
    };
    if (auto plan = object.optional("planLabel")) fields.planLabel = plan->readString();
    fields.observedAt = foundation::decodeMember<foundation::FoundationDate>(object, "observedAt");
    const auto sourceReader = object.required("source");
    const auto source = platform::fromRaw<Source>(sourceReader.stringRef());
    // A string that names no source fails at the member itself. A known but different source, such
    // as "identity_only", decodes here and is refused below as invalid evidence.
    if (!source) sourceReader.fail(platform::JsonReadErrorCategory::invalidValue);
    fields.source = *source;
    // A report observed exactly at the given time is accepted. make() has no such check, as it is
    // given no time.
    if (!(fields.observedAt <= now)) throw CodexDataCorruptedError(reader.path(), "future_current_account_evidence");
    // The same condition as in make(), raised here as a decoding error with the reader's path; the
    // two must be kept in step.
    if (fields.source != Source::officialAppServerAccountRead || !labelsSafe(fields)) {
        throw CodexDataCorruptedError(reader.path(), "invalid_current_account_evidence");
    }
    return CodexOfficialCurrentAccountEvidence(std::move(fields));
}

nlohmann::ordered_json CodexAccountSessionReadRequest::toJson() const {
    // The request stores no refresh flag, but the key is still written because fromJson() requires
    // it.
    return nlohmann::ordered_json{
        {"includeAccounts", includeAccounts_}, {"includeSessions", includeSessions_}, {"allowRefresh", false}};
}

CodexAccountSessionReadRequest CodexAccountSessionReadRequest::fromJson(const platform::JsonValueReader& reader) {
    refuseUnknownKeys(reader, {"includeAccounts", "includeSessions", "allowRefresh"},
                      "unknown_account_session_request_field");
    auto object = reader.object();
    const bool accounts = object.required("includeAccounts").readBool();
    const bool sessions = object.required("includeSessions").readBool();
    if (object.required("allowRefresh").readBool()) {
        throw CodexDataCorruptedError(reader.path(), "account_session_refresh_not_allowed");
    }
    return CodexAccountSessionReadRequest(accounts, sessions);
}

CodexAccountSessionSnapshot CodexUnavailableAccountSessionProvider::unavailableSnapshot() {
    return CodexAccountSessionSnapshot::make(Capability::notObserved, Capability::switchingUnsupported, {}, {}, false,
                                             "official-provider-not-injected");
}

platform::Task<CodexAccountSessionSnapshot>
CodexUnavailableAccountSessionProvider::read(CodexAccountSessionReadRequest /*request*/) const {
    co_return unavailableSnapshot();
}

} // namespace tessory::codexintegration
