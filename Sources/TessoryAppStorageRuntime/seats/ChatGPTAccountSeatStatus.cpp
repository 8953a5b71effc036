#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatStatus.hpp"

#include "TessoryAppStorageRuntime/seats/SeatServiceConsent.hpp"
#include "TessoryFoundation/seats/AccountSeatRecord.hpp"

#include <cmath>
#include <limits>

namespace tessory::storage {

namespace {

using ChatGPTAccountSeatStatusError = ChatGPTAccountSeatStatusError;
using foundation::FoundationDate;

constexpr std::size_t kMaximumOfficialPlanBytes = 32;

} // namespace

ChatGPTAccountSeatPlan chatGPTAccountSeatPlan(const std::optional<std::string>& officialValue) {
    using Plan = ChatGPTAccountSeatPlan;
    if (!officialValue || officialValue->size() > kMaximumOfficialPlanBytes) return Plan::unknown;
    std::string lower;
    for (const char character : *officialValue) {
        const auto byte = static_cast<unsigned char>(character);
        const bool allowed = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
        if (!allowed) return Plan::unknown;
        lower.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
    }
    if (lower == "education") return Plan::edu;
    const auto plan = platform::fromRaw<Plan>(lower);
    return plan ? *plan : Plan::unknown;
}

std::string_view safeDisplayLabel(ChatGPTAccountSeatPlan plan) {
    switch (plan) {
    case ChatGPTAccountSeatPlan::free: return "Free";
    case ChatGPTAccountSeatPlan::plus: return "Plus";
    case ChatGPTAccountSeatPlan::pro: return "Pro";
    case ChatGPTAccountSeatPlan::team: return "Team";
    case ChatGPTAccountSeatPlan::business: return "Business";
    case ChatGPTAccountSeatPlan::enterprise: return "Enterprise";
    case ChatGPTAccountSeatPlan::edu: return "Edu";
    case ChatGPTAccountSeatPlan::unknown: break;
    }
    return "套餐待确认";
}

ChatGPTAccountSeatStatusSnapshot::ChatGPTAccountSeatStatusSnapshot(
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID,
    foundation::DomainID<foundation::StorageRootReferenceDomain> rootReferenceID, ChatGPTAccountSeatPlan plan,
    FoundationDate observedAt)
    : seatID_(std::move(seatID)), rootReferenceID_(std::move(rootReferenceID)), plan_(plan), observedAt_(observedAt) {
    if (!isFiniteDate(observedAt)) throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::corrupt);
}

bool ChatGPTAccountSeatStatusSnapshot::isFresh(FoundationDate at) const {
    const double age = std::chrono::duration<double>(at - observedAt_).count();
    return std::isfinite(age) && age >= 0 && age <= maximumFreshnessInterval;
}

const foundation::DomainID<foundation::RecordDomain>& ChatGPTAccountSeatStatusStore::recordID() {
    static const foundation::DomainID<foundation::RecordDomain> identifier("chatgpt-account-seat-status-v1");
    return identifier;
}

ChatGPTAccountSeatStatusLoadOutcome ChatGPTAccountSeatStatusStore::load() const {
    using Outcome = ChatGPTAccountSeatStatusLoadOutcome;
    using Read = foundation::DurableReadOutcome<ChatGPTAccountSeatStatusSnapshot>;
    try {
        const auto outcome = session_.store().load<ChatGPTAccountSeatStatusSnapshot>(recordID());
        if (const auto* envelope = outcome.loaded()) {
            const auto& payload = envelope->payload();
            if (payload.seatID() == session_.seatID() && payload.rootReferenceID() == session_.rootReference().id()) {
                return {Outcome::Loaded{payload, envelope->revision()}};
            }
            return {Outcome::NotLoaded::recoveryRequired};
        }
        if (outcome.template as<Read::FutureUnsupported>()) return {Outcome::NotLoaded::futureUnsupported};
        return {Outcome::NotLoaded::recoveryRequired};
    } catch (const foundation::DurableStoreError& error) {
        if (error.errorCase() == foundation::DurableStoreError::Case::notFound)
            return {Outcome::NotLoaded::unavailable};
        return {Outcome::NotLoaded::recoveryRequired};
    } catch (...) {
        return {Outcome::NotLoaded::recoveryRequired};
    }
}

std::uint64_t ChatGPTAccountSeatStatusStore::recordVerifiedDestinationAccountRead(
    ChatGPTAccountSeatPlan plan, FoundationDate observedAt,
    const AppManagedStorageOperationAuthorization& operationAuthorization,
    const foundation::StoreWriteAuthorization& writeAuthorization) const {
    using Read = foundation::DurableReadOutcome<ChatGPTAccountSeatStatusSnapshot>;
    operationAuthorization.validate(foundation::StorageConsentPurpose::writeRecords, session_.rootReference().id(),
                                    observedAt);
    if (!isFiniteDate(observedAt)) throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::corrupt);
    const ChatGPTAccountSeatStatusSnapshot snapshot(session_.seatID(), session_.rootReference().id(), plan, observedAt);

    std::optional<foundation::PersistenceEnvelope<ChatGPTAccountSeatStatusSnapshot>> existing;
    try {
        const auto outcome = session_.store().load<ChatGPTAccountSeatStatusSnapshot>(recordID());
        if (const auto* envelope = outcome.loaded()) {
            if (envelope->payload().seatID() != session_.seatID() ||
                envelope->payload().rootReferenceID() != session_.rootReference().id()) {
                throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::bindingMismatch);
            }
            existing.emplace(*envelope);
        } else if (outcome.template as<Read::FutureUnsupported>()) {
            throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::futureUnsupported);
        } else {
            throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::recoveryRequired);
        }
    } catch (const foundation::DurableStoreError& error) {
        if (error.errorCase() != foundation::DurableStoreError::Case::notFound) throw;
    }

    if (existing && existing->revision() == std::numeric_limits<std::uint64_t>::max()) {
        throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::recoveryRequired);
    }
    const std::uint64_t revision = existing ? existing->revision() + 1 : 1;
    const FoundationDate createdAt = existing ? existing->createdAt() : observedAt;
    foundation::RecordProvenance provenance(foundation::FoundationComponent::hostArtifact,
                                            "chatgpt-seat-status-r" + std::to_string(revision));
    const foundation::PersistenceEnvelope<ChatGPTAccountSeatStatusSnapshot> envelope(
        recordID(), revision, createdAt, observedAt, std::move(provenance),
        foundation::FoundationIntegrity::payloadDigest(snapshot), snapshot);
    const auto expected = existing ? std::optional<std::uint64_t>(existing->revision()) : std::nullopt;
    try {
        session_.store().saveAuthorized(envelope, expected, writeAuthorization, session_.coordinator(), observedAt);
    } catch (const foundation::DurableStoreError& error) {
        if (error.errorCase() == foundation::DurableStoreError::Case::revisionConflict) {
            throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::revisionConflict);
        }
        throw;
    }
    return revision;
}

} // namespace tessory::storage

namespace tessory::foundation {

using storage::ChatGPTAccountSeatStatusError;
using storage::ChatGPTAccountSeatStatusSnapshot;

nlohmann::json JsonCoding<ChatGPTAccountSeatStatusSnapshot>::encode(const ChatGPTAccountSeatStatusSnapshot& snapshot) {
    return nlohmann::json{
        {"schemaVersion", snapshot.schemaVersion()},
        {"seatID", encodeJson(snapshot.seatID())},
        {"rootReferenceID", encodeJson(snapshot.rootReferenceID())},
        {"source", encodeRawEnum(snapshot.source())},
        {"plan", encodeRawEnum(snapshot.plan())},
        {"observedAt", encodeJson(snapshot.observedAt())},
        {"accountType", snapshot.accountType()},
        {"verified", snapshot.verified()},
        {"identityStored", snapshot.identityStored()},
        {"mutationEnabled", snapshot.mutationEnabled()},
        {"automaticQuotaRotationEnabled", snapshot.automaticQuotaRotationEnabled()},
        {"willExecute", snapshot.willExecute()},
    };
}

ChatGPTAccountSeatStatusSnapshot JsonCoding<ChatGPTAccountSeatStatusSnapshot>::decode(JsonValueReader reader) {
    using ChatGPTAccountSeatStatusError = ChatGPTAccountSeatStatusError;
    rejectUnknownAccountSeatKeys(reader,
                                 {"schemaVersion", "seatID", "rootReferenceID", "source", "plan", "observedAt",
                                  "accountType", "verified", "identityStored", "mutationEnabled",
                                  "automaticQuotaRotationEnabled", "willExecute"},
                                 "Unknown ChatGPT Account Seat status field rejected");
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInteger<std::int64_t>();
    if (schemaVersion > ChatGPTAccountSeatStatusSnapshot::currentSchemaVersion) {
        throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::futureUnsupported);
    }
    if (schemaVersion < ChatGPTAccountSeatStatusSnapshot::currentSchemaVersion) throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::corrupt);
    (void)decodeRawEnum<storage::ChatGPTAccountSeatStatusSource>(object.required("source"));
    if (object.required("accountType").readString() != "chatgpt") throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::corrupt);
    if (!object.required("verified").readBool()) throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::corrupt);
    for (const char* flag : {"identityStored", "mutationEnabled", "automaticQuotaRotationEnabled", "willExecute"}) {
        if (object.required(flag).readBool()) throw ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::corrupt);
    }
    auto seatID = decodeMember<DomainID<ExecutionSeatDomain>>(object, "seatID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto plan = decodeRawEnum<storage::ChatGPTAccountSeatPlan>(object.required("plan"));
    const auto observedAt = decodeMember<FoundationDate>(object, "observedAt");
    return ChatGPTAccountSeatStatusSnapshot(std::move(seatID), std::move(rootReferenceID), plan, observedAt);
}

} // namespace tessory::foundation
