#include "CodexAccounts/ledger/ZudoRerazSourceRecords.hpp"

#include "CodexAccounts/ledger/LedgerAccount.hpp"

#include "TessoryPlatform/json/CanonicalObjectWriter.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"

namespace tessory::app {

using platform::swiftDateJson;
using platform::uuidJson;

bool ZudoRerazOwnedOAuthOrigin::validates(const platform::Uuid& operation, const ZudoRerazAccount& proposed) const {
    if (contract != kContract) return false;
    if (operationID != operation) return false;
    return initialCredentialDigest == proposed.localCredentialDigest();
}

nlohmann::json ZudoRerazLocalRebindSource::toJson() const {
    return {{"owner", owner}, {"channel", channel}, {"namespace", namespace_}, {"operationID", uuidJson(operationID)}};
}

ZudoRerazLocalRebindSource ZudoRerazLocalRebindSource::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazLocalRebindSource source;
    source.owner = object.required("owner").readString();
    source.channel = object.required("channel").readString();
    source.namespace_ = object.required("namespace").readString();
    source.operationID = object.required("operationID").readUuid();
    return source;
}

nlohmann::json ZudoRerazOwnedOAuthOrigin::toJson() const {
    return {{"contract", contract},
            {"operationID", uuidJson(operationID)},
            {"initialCredentialDigest", initialCredentialDigest}};
}

ZudoRerazOwnedOAuthOrigin ZudoRerazOwnedOAuthOrigin::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazOwnedOAuthOrigin origin;
    origin.contract = object.required("contract").readString();
    origin.operationID = object.required("operationID").readUuid();
    origin.initialCredentialDigest = object.required("initialCredentialDigest").readString();
    return origin;
}

nlohmann::json ZudoRerazLocalOwnedRefreshSource::toJson() const {
    return {{"owner", owner},
            {"channel", channel},
            {"namespace", namespace_},
            {"rootID", uuidJson(rootID)},
            {"rootDigest", rootDigest},
            {"parentID", uuidJson(parentID)},
            {"parentDigest", parentDigest},
            {"bindingID", uuidJson(bindingID)},
            {"expectedCredentialDigest", expectedCredentialDigest},
            {"ancestorDigests", ledger::textMapJson(ancestorDigests)}};
}

ZudoRerazLocalOwnedRefreshSource ZudoRerazLocalOwnedRefreshSource::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazLocalOwnedRefreshSource source;
    source.owner = object.required("owner").readString();
    source.channel = object.required("channel").readString();
    source.namespace_ = object.required("namespace").readString();
    source.rootID = object.required("rootID").readUuid();
    source.rootDigest = object.required("rootDigest").readString();
    source.parentID = object.required("parentID").readUuid();
    source.parentDigest = object.required("parentDigest").readString();
    source.bindingID = object.required("bindingID").readUuid();
    source.expectedCredentialDigest = object.required("expectedCredentialDigest").readString();
    source.ancestorDigests = ledger::readTextMap(object.required("ancestorDigests"));
    return source;
}

nlohmann::json ZudoRerazCachedCLIImportSource::toJson() const {
    return {{"owner", owner},
            {"channel", channel},
            {"namespace", namespace_},
            {"operationID", uuidJson(operationID)},
            {"sourceInstance", uuidJson(sourceInstance)},
            {"email", email},
            {"workspaceID", workspaceID},
            {"userID", userID},
            {"metadataObservedAt", swiftDateJson(metadataObservedAt)},
            {"capturedAt", swiftDateJson(capturedAt)},
            {"credentialDigest", credentialDigest},
            {"lastRefreshAt", swiftDateJson(lastRefreshAt)}};
}

// The members of toJson(): a member added there goes here too.
void ZudoRerazCachedCLIImportSource::appendCanonicalJson(std::string& out) const {
    platform::CanonicalObjectWriter object;
    object.text("owner", owner);
    object.text("channel", channel);
    object.text("namespace", namespace_);
    object.text("operationID", operationID.uuidString());
    object.text("sourceInstance", sourceInstance.uuidString());
    object.text("email", email);
    object.text("workspaceID", workspaceID);
    object.text("userID", userID);
    object.number("metadataObservedAt", metadataObservedAt.secondsSinceReferenceDate);
    object.number("capturedAt", capturedAt.secondsSinceReferenceDate);
    object.text("credentialDigest", credentialDigest);
    object.number("lastRefreshAt", lastRefreshAt.secondsSinceReferenceDate);
    object.appendTo(out);
}

ZudoRerazCachedCLIImportSource ZudoRerazCachedCLIImportSource::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazCachedCLIImportSource source;
    source.owner = object.required("owner").readString();
    source.channel = object.required("channel").readString();
    source.namespace_ = object.required("namespace").readString();
    source.operationID = object.required("operationID").readUuid();
    source.sourceInstance = object.required("sourceInstance").readUuid();
    source.email = object.required("email").readString();
    source.workspaceID = object.required("workspaceID").readString();
    source.userID = object.required("userID").readString();
    source.metadataObservedAt = object.required("metadataObservedAt").readSwiftDate();
    source.capturedAt = object.required("capturedAt").readSwiftDate();
    source.credentialDigest = object.required("credentialDigest").readString();
    source.lastRefreshAt = object.required("lastRefreshAt").readSwiftDate();
    return source;
}

nlohmann::json Dev2LocalInitialBindingSource::toJson() const {
    nlohmann::json object{{"contract", contract},
                          {"kind", ledger::rawEnumJson(kind)},
                          {"owner", owner},
                          {"namespace", namespace_},
                          {"operationID", uuidJson(operationID)},
                          {"bindingID", uuidJson(bindingID)},
                          {"producerInstanceID", uuidJson(producerInstanceID)},
                          {"producerGeneration", uuidJson(producerGeneration)},
                          {"actionID", uuidJson(actionID)},
                          {"accountID", accountID},
                          {"userID", userID},
                          {"initialCredentialDigest", initialCredentialDigest}};
    ledger::setOptionalBool(object, "requiresLiveDevelopmentSelection", requiresLiveDevelopmentSelection);
    return object;
}

Dev2LocalInitialBindingSource Dev2LocalInitialBindingSource::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    Dev2LocalInitialBindingSource source;
    source.contract = object.required("contract").readString();
    source.kind = ledger::readRawEnum<Kind>(object.required("kind"));
    source.owner = object.required("owner").readString();
    source.namespace_ = object.required("namespace").readString();
    source.operationID = object.required("operationID").readUuid();
    source.bindingID = object.required("bindingID").readUuid();
    source.producerInstanceID = object.required("producerInstanceID").readUuid();
    source.producerGeneration = object.required("producerGeneration").readUuid();
    source.actionID = object.required("actionID").readUuid();
    source.accountID = object.required("accountID").readString();
    source.userID = object.required("userID").readString();
    source.initialCredentialDigest = object.required("initialCredentialDigest").readString();
    source.requiresLiveDevelopmentSelection = ledger::readOptionalBool(object, "requiresLiveDevelopmentSelection");
    return source;
}

} // namespace tessory::app
