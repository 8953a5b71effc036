/*
 * Asks an owning-host client for its account records and reduces the answer to one account session
 * snapshot. The bridge hands its client and the caller's time to readThrough(), which turns an
 * unavailable or degraded answer into a snapshot with a diagnostic code and passes a real response
 * to the sanitizer. The sanitizer stops at the first failed check, and only a single signed-in
 * record that is recent enough becomes official evidence, whose snapshot is returned. Records and
 * event identifiers are checked as they are made, from typed values or from JSON.
 */
#include "TessoryCodexIntegration/accounts/CodexOwningHostAccountRead.hpp"

#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cmath>
#include <map>
#include <stdexcept>

namespace tessory::codexintegration {

namespace {

using Capability = CodexAccountSessionCapability;

using CodexWireValidation::decodeRaw;

// Accepts ':' in addition to the characters safeDiagnostic() keeps, so an identifier such as
// "evt:42" would lose its colon there.
bool isEventCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9') || character == '-' || character == '.' || character == '_' ||
        character == ':';
}

// The snapshot made here names no subject and reports switching as unsupported; only the account
// capability and the code vary.
CodexAccountSessionSnapshot failed(Capability accountCapability, std::string_view code) {
    return CodexAccountSessionSnapshot::make(accountCapability, Capability::switchingUnsupported, {}, {}, false, code);
}

// The client is taken by value so that the coroutine frame shares its ownership: it stays alive
// across the suspension even if the bridge is destroyed meanwhile.
platform::Task<CodexAccountSessionSnapshot> readThrough(std::shared_ptr<const CodexOwningHostAccountReadClient> client,
                                                        foundation::FoundationDate now) {
    CodexOwningHostAccountReadResult result = CodexOwningHostAccountReadDegraded{};
    try {
        result = co_await client->accountRead(CodexOwningHostAccountReadRequest());
    } catch (const platform::CancellationError&) {
        // Cancellation goes on to the awaiting caller and is not turned into a degraded snapshot,
        // so this handler must stay ahead of the general one.
        throw;
    } catch (const std::exception&) {
        // A client that breaks its promise not to throw has no usable answer.
        result = CodexOwningHostAccountReadDegraded{};
    }
    if (std::holds_alternative<CodexOwningHostAccountReadUnavailable>(result)) {
        co_return failed(Capability::notObserved, "owning-host-client-unavailable");
    }
    if (std::holds_alternative<CodexOwningHostAccountReadDegraded>(result)) {
        co_return failed(Capability::degraded, "owning-host-client-degraded");
    }
    // A new alternative in the result type needs its own branch before this line, since std::get
    // throws when the variant holds something else.
    co_return CodexOwningHostAccountReadSanitizer::sanitize(std::get<CodexOwningHostAccountReadResponse>(result), now,
                                                            kCodexEvidenceFreshnessWindowSeconds);
}

} // namespace

CodexOwningHostAccountReadRequest CodexOwningHostAccountReadRequest::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    // The key must be present and false. Its value is not kept, because the request returned is
    // the default one.
    if (object.required("refreshToken").readBool()) throw CodexAccountSessionContractError::invalidSafeMetadata();
    return CodexOwningHostAccountReadRequest();
}

std::optional<CodexSafeHostEventID> CodexSafeHostEventID::make(std::string_view text) {
    if (text.empty() || text.size() > maximumBytes) return std::nullopt;
    const char first = text.front();
    // The first character is held to a stricter rule than the rest: "evt:42" passes this test,
    // ":42" and "-evt" do not.
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9'))) {
        return std::nullopt;
    }
    for (const char character : text) {
        if (!isEventCharacter(character)) return std::nullopt;
    }
    // The loop above has established that the text is ASCII, which this function's lower-casing
    // relies on. Fragments match anywhere, so "Email-1" is refused because of "mail".
    if (CodexSafeText::containsForbiddenFragment(text, {"mail", "token", "cookie", "password", "secret", "path"})) {
        return std::nullopt;
    }
    return CodexSafeHostEventID(std::string(text));
}

CodexSafeHostEventID CodexSafeHostEventID::fromJson(const platform::JsonValueReader& reader) {
    auto id = make(reader.stringRef());
    if (!id) throw CodexAccountSessionContractError::invalidSafeMetadata();
    return std::move(*id);
}

CodexSafeHostAccountRecord CodexSafeHostAccountRecord::make(CodexSafeAccountKind kind, std::string safeLabel,
                                                            CodexSafeLoginStatus loginStatus,
                                                            foundation::FoundationDate observedAt,
                                                            CodexSafeHostEventID hostEventID) {
    // The enums have an unknown case, but a record may not hold it. fromJson() also ends here, so
    // decoded records obey the same rule.
    if (kind == CodexSafeAccountKind::unknown || loginStatus == CodexSafeLoginStatus::unknown ||
        !CodexSafeText::isSafeLabel(safeLabel)) {
        throw CodexAccountSessionContractError::invalidSafeMetadata();
    }
    return CodexSafeHostAccountRecord(kind, std::move(safeLabel), loginStatus, observedAt, std::move(hostEventID));
}

// Labels are compared by canonical equivalence, so an accented letter stored as one code point
// equals the letter followed by its combining accent. sanitize() relies on this: two such
// spellings under one event ID are no conflict.
bool operator==(const CodexSafeHostAccountRecord& left, const CodexSafeHostAccountRecord& right) {
    return left.kind_ == right.kind_ && left.loginStatus_ == right.loginStatus_ &&
        left.observedAt_ == right.observedAt_ && left.hostEventID_ == right.hostEventID_ &&
        platform::canonicallyEquivalent(left.safeLabel_, right.safeLabel_);
}

nlohmann::ordered_json CodexSafeHostAccountRecord::toJson() const {
    return nlohmann::ordered_json{
        {"kind", std::string(platform::toRaw(kind_))},
        {"safeLabel", safeLabel_},
        {"loginStatus", std::string(platform::toRaw(loginStatus_))},
        {"observedAt", foundation::encodeJson(observedAt_)},
        {"hostEventID", hostEventID_.rawValue()},
    };
}

CodexSafeHostAccountRecord CodexSafeHostAccountRecord::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    const auto kind = decodeRaw<CodexSafeAccountKind>(object.required("kind"));
    auto label = object.required("safeLabel").readString();
    const auto status = decodeRaw<CodexSafeLoginStatus>(object.required("loginStatus"));
    const auto observedAt = foundation::decodeMember<foundation::FoundationDate>(object, "observedAt");
    auto eventID = CodexSafeHostEventID::fromJson(object.required("hostEventID"));
    return make(kind, std::move(label), status, observedAt, std::move(eventID));
}

nlohmann::ordered_json CodexOwningHostAccountReadResponse::toJson() const {
    auto array = nlohmann::ordered_json::array();
    for (const auto& record : records) array.push_back(record.toJson());
    return nlohmann::ordered_json{{"records", std::move(array)}};
}

CodexOwningHostAccountReadResponse
CodexOwningHostAccountReadResponse::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    CodexOwningHostAccountReadResponse response;
    object.required("records").array().forEach([&](const platform::JsonValueReader& record) {
        // One bad record throws out of the loop and the whole response is lost. The number of
        // records is not limited here but in sanitize().
        response.records.push_back(CodexSafeHostAccountRecord::fromJson(record));
    });
    return response;
}

platform::Task<CodexOwningHostAccountReadResult>
CodexUnavailableOwningHostAccountReadClient::accountRead(CodexOwningHostAccountReadRequest /*request*/) const {
    co_return CodexOwningHostAccountReadUnavailable{};
}

CodexAccountSessionSnapshot
CodexOwningHostAccountReadSanitizer::sanitize(const CodexOwningHostAccountReadResponse& response,
                                              foundation::FoundationDate now, double freshForSeconds) {
    // NaN needs its own test because it compares false with 0. Infinity is let through and
    // switches off the age limit below.
    if (std::isnan(freshForSeconds) || freshForSeconds < 0) return failed(Capability::degraded, "invalid-freshness");
    const auto& records = response.records;
    // Bounding the count first also bounds the pairwise comparison that follows.
    if (records.empty() || records.size() > maximumRecords) {
        return failed(Capability::degraded, "record-count-out-of-bounds");
    }
    // Looks at each pair once, so four records take six comparisons. Equal copies of an event
    // pass; one event ID with differing contents refuses the whole response, even when neither
    // record is signed in.
    for (std::size_t index = 0; index < records.size(); ++index) {
        for (std::size_t other = index + 1; other < records.size(); ++other) {
            if (records[index].hostEventID() == records[other].hostEventID() && !(records[index] == records[other])) {
                return failed(Capability::degraded, "conflicting-host-event");
            }
        }
    }
    const CodexSafeHostAccountRecord* current = nullptr;
    std::size_t signedIn = 0;
    for (const auto& record : records) {
        if (record.loginStatus() != CodexSafeLoginStatus::signedIn) continue;
        ++signedIn;
        // Points into the caller's response and is used only once the count is known to be one.
        current = &record;
    }
    // Counts records, not distinct accounts: no signed-in record gives 0 and two equal copies of
    // one give 2, and both are refused.
    if (signedIn != 1) return failed(Capability::degraded, "non-unique-current-account");
    const auto observedAt = current->observedAt();
    // Must come before the age test: a record observed 10 seconds after the given time has an age
    // of -10, which would pass as fresh.
    if (!(observedAt <= now)) return failed(Capability::degraded, "future-observation");
    const double age = std::chrono::duration<double>(now - observedAt).count();
    if (!(age <= freshForSeconds)) return failed(Capability::degraded, "stale-observation");
    // Both calls below can throw the contract error. A label of spaces alone passes the record's
    // own check, which does not trim, and is refused once snapshot() trims it.
    try {
        const auto evidence = CodexOfficialCurrentAccountEvidence::make({
            .safeLabel = current->safeLabel(),
            .authenticationModeLabel = std::string(platform::toRaw(current->kind())),
            .planLabel = std::nullopt,
            .observedAt = observedAt,
            .source = CodexAccountSessionEvidenceSource::officialAppServerAccountRead,
        });
        // snapshot() applies its own fixed window as well: with freshForSeconds at 600, a record
        // 400 seconds old passes the test above but still comes back degraded.
        return evidence.snapshot(now);
    } catch (const CodexAccountSessionContractError&) {
        return failed(Capability::degraded, "invalid-safe-record");
    }
}

CodexOwningHostAccountReadBridge::CodexOwningHostAccountReadBridge(
    std::shared_ptr<const CodexOwningHostAccountReadClient> client)
    : client_(std::move(client)) {
    // Refusing null here lets readThrough() use the client without a test.
    if (!client_) throw std::invalid_argument("the bridge needs a client");
}

platform::Task<CodexAccountSessionSnapshot>
CodexOwningHostAccountReadBridge::read(foundation::FoundationDate now) const {
    // Not a coroutine itself: client_ is copied into the parameter before this returns, so the
    // task does not need the bridge afterwards.
    return readThrough(client_, now);
}

} // namespace tessory::codexintegration
