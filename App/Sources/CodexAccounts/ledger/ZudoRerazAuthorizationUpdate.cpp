#include "CodexAccounts/ledger/ZudoRerazAuthorizationUpdate.hpp"

#include "CodexAccounts/ledger/LedgerAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <algorithm>
#include <unordered_set>

namespace tessory::app {

namespace {

using ledger::sameAccount;
using ledger::sameText;

bool sameSeat(const ZudoRerazAccount& left, const ZudoRerazAccount& right) { return left.seatID() == right.seatID(); }

bool hasRepeats(const std::vector<platform::Uuid>& identifiers) {
    std::unordered_set<platform::Uuid> seen;
    return std::any_of(identifiers.begin(), identifiers.end(),
                       [&](const platform::Uuid& identifier) { return !seen.insert(identifier).second; });
}

bool contains(const std::vector<platform::Uuid>& identifiers, const platform::Uuid& identifier) {
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

bool chainHolds(const ZudoRerazAuthorizationUpdate& update) {
    std::unordered_set<platform::Uuid> seen;
    const ZudoRerazAccount* previous = &update.next;
    for (const auto& edge : update.qualifications) {
        if (!seen.insert(edge.receiptID).second) return false;
        if (!sameText(edge.owner, update.owner) || !sameText(edge.channel, update.channel)) return false;
        if (!sameAccount(edge.candidate, *previous)) return false;
        if (!sameSeat(edge.received, update.next)) return false;
        if (edge.received.queueBindingID != update.next.queueBindingID) return false;
        if (edge.received.requiresGrantVerification != std::optional<bool>(false)) return false;
        if (edge.received.desktopOwnershipBindingID != update.next.queueBindingID) return false;
        if (edge.operation) {
            if (edge.operation->id != edge.receiptID) return false;
            if (std::optional(edge.operation->targetBindingID) != update.next.queueBindingID) return false;
            if (!sameText(edge.operation->accountID, update.next.accountID)) return false;
            if (!sameText(edge.operation->userID, update.next.userID)) return false;
        }
        if (edge.grantDigest != edge.received.localCredentialDigest()) return false;
        previous = &edge.received;
    }
    return true;
}

bool validatesInOrder(const ZudoRerazAuthorizationUpdate& update, const ZudoRerazPendingImport& pending) {
    using Stage = ZudoRerazAuthorizationUpdate::Stage;
    if (pending.version != 3) return false;
    if (pending.replacement) return false;
    if (update.mode != ZudoRerazAuthorizationUpdate::kMode) return false;
    if (update.owner.empty() || update.channel.empty() || update.namespace_.empty()) return false;
    if (!sameText(update.source.owner, update.owner) || !sameText(update.source.channel, update.channel)) {
        return false;
    }
    if (update.operation.id != pending.id) return false;
    if (!sameSeat(update.old, update.next)) return false;
    if (!update.old.queueBindingID) return false;
    if (update.next.queueBindingID == update.old.queueBindingID) return false;
    // Tokens are compared as bytes, never as equivalent text.
    if (update.old.refreshToken == update.next.refreshToken) return false;
    if (update.next.queueBindingID != std::optional(update.operation.targetBindingID)) return false;
    if (update.next.requiresGrantVerification != std::optional<bool>(true)) return false;
    if (update.next.desktopOwnershipBindingID) return false;
    if (!sameText(update.operation.accountID, update.old.accountID)) return false;
    if (!sameText(update.operation.userID, update.old.userID)) return false;
    if (!sameAccount(pending.candidate, update.old)) return false;
    if (!pending.received || !sameAccount(*pending.received, update.next)) return false;
    if (update.otherRecordsGeneration.empty()) return false;
    if (update.qualifications.size() > ZudoRerazAuthorizationUpdate::kMaximumQualifications) return false;
    if (update.removedCurrentBindings.size() > ZudoRerazAuthorizationUpdate::kMaximumBindings) return false;
    if (!sameSeat(update.expectedCurrent, update.old)) return false;
    if (!update.continuationOf) {
        if (!sameAccount(update.expectedCurrent, update.old)) return false;
    } else if (!sameAccount(update.expectedCurrent, update.old) && !sameAccount(update.expectedCurrent, update.next)) {
        return false;
    }
    if (hasRepeats(update.removedCurrentBindings)) return false;
    if (update.removalRequestedBindings.size() > ZudoRerazAuthorizationUpdate::kMaximumBindings) return false;
    if (hasRepeats(update.removalRequestedBindings)) return false;
    for (const auto& binding : update.removedCurrentBindings) {
        if (!contains(update.removalRequestedBindings, binding)) return false;
    }
    if (update.priorReceiptDigest.has_value() != update.continuationOf.has_value()) return false;
    if (update.continuationOf && *update.continuationOf == pending.id) return false;
    if (update.stage == Stage::committed && !update.pointerWritten) return false;
    return chainHolds(update);
}

} // namespace

bool ZudoRerazAuthorizationUpdate::validates(const ZudoRerazPendingImport& pending) const {
    try {
        return validatesInOrder(*this, pending);
    } catch (...) {
        // A seat or digest of text that cannot be written counts as inconsistent.
        return false;
    }
}

nlohmann::json ZudoRerazAuthorizationUpdate::QualificationEdge::toJson() const {
    nlohmann::json object{{"receiptID", platform::uuidJson(receiptID)},
                          {"owner", owner},
                          {"channel", channel},
                          {"candidate", ledger::accountJson(candidate)},
                          {"received", ledger::accountJson(received)},
                          {"grantDigest", grantDigest}};
    if (operation) object["operation"] = ledger::operationJson(*operation);
    return object;
}

ZudoRerazAuthorizationUpdate::QualificationEdge
ZudoRerazAuthorizationUpdate::QualificationEdge::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    QualificationEdge edge;
    edge.receiptID = object.required("receiptID").readUuid();
    if (const auto member = object.optional("operation")) edge.operation = ledger::readOperation(*member);
    edge.owner = object.required("owner").readString();
    edge.channel = object.required("channel").readString();
    edge.candidate = ledger::readAccount(object.required("candidate"));
    edge.received = ledger::readAccount(object.required("received"));
    edge.grantDigest = object.required("grantDigest").readString();
    return edge;
}

nlohmann::json ZudoRerazAuthorizationUpdate::toJson() const {
    auto edges = nlohmann::json::array();
    for (const auto& edge : qualifications) edges.push_back(edge.toJson());
    nlohmann::json object{{"mode", mode},
                          {"owner", owner},
                          {"channel", channel},
                          {"namespace", namespace_},
                          {"operation", ledger::operationJson(operation)},
                          {"source", ledger::updateSourceJson(source)},
                          {"old", ledger::accountJson(old)},
                          {"expectedCurrent", ledger::accountJson(expectedCurrent)},
                          {"next", ledger::accountJson(next)},
                          {"otherRecordsGeneration", otherRecordsGeneration},
                          {"stage", ledger::rawEnumJson(stage)},
                          {"pointerWritten", pointerWritten},
                          {"qualifications", std::move(edges)},
                          {"removalRequestedBindings", ledger::uuidArrayJson(removalRequestedBindings)},
                          {"removedCurrentBindings", ledger::uuidArrayJson(removedCurrentBindings)}};
    ledger::setOptionalUuid(object, "continuationOf", continuationOf);
    ledger::setOptionalText(object, "priorReceiptDigest", priorReceiptDigest);
    ledger::setOptionalUuid(object, "settledBy", settledBy);
    return object;
}

ZudoRerazAuthorizationUpdate ZudoRerazAuthorizationUpdate::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazAuthorizationUpdate update;
    update.mode = object.required("mode").readString();
    update.owner = object.required("owner").readString();
    update.channel = object.required("channel").readString();
    update.namespace_ = object.required("namespace").readString();
    update.operation = ledger::readOperation(object.required("operation"));
    update.source = ledger::readUpdateSource(object.required("source"));
    update.old = ledger::readAccount(object.required("old"));
    update.expectedCurrent = ledger::readAccount(object.required("expectedCurrent"));
    update.next = ledger::readAccount(object.required("next"));
    update.otherRecordsGeneration = object.required("otherRecordsGeneration").readString();
    update.continuationOf = ledger::readOptionalUuid(object, "continuationOf");
    update.priorReceiptDigest = ledger::readOptionalText(object, "priorReceiptDigest");
    update.stage = ledger::readRawEnum<Stage>(object.required("stage"));
    update.pointerWritten = object.required("pointerWritten").readBool();
    object.required("qualifications").array().forEach([&](platform::JsonValueReader element) {
        update.qualifications.push_back(QualificationEdge::fromJson(element));
    });
    update.removalRequestedBindings = ledger::readUuidArray(object.required("removalRequestedBindings"));
    update.removedCurrentBindings = ledger::readUuidArray(object.required("removedCurrentBindings"));
    update.settledBy = ledger::readOptionalUuid(object, "settledBy");
    return update;
}

ZudoRerazAuthorizationUpdate::ZudoRerazAuthorizationUpdate() = default;
ZudoRerazAuthorizationUpdate::ZudoRerazAuthorizationUpdate(const ZudoRerazAuthorizationUpdate&) = default;
ZudoRerazAuthorizationUpdate::ZudoRerazAuthorizationUpdate(ZudoRerazAuthorizationUpdate&&) noexcept = default;
ZudoRerazAuthorizationUpdate& ZudoRerazAuthorizationUpdate::operator=(const ZudoRerazAuthorizationUpdate&) = default;
ZudoRerazAuthorizationUpdate& ZudoRerazAuthorizationUpdate::operator=(ZudoRerazAuthorizationUpdate&&) noexcept = default;
ZudoRerazAuthorizationUpdate::~ZudoRerazAuthorizationUpdate() = default;

} // namespace tessory::app
