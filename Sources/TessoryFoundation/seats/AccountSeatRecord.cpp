/*
 * Builds, checks, changes and codes the seat records and task bindings that a seat registry holds.
 * A record is a plain aggregate that checks nothing when built, so validate() carries its time and
 * state rules; the two change methods and the JSON decoder call it before they hand a record out.
 * Changes work on a copy and leave the source record as it was. Decoding first refuses unknown
 * members, then reads the known ones.
 */
#include "TessoryFoundation/seats/AccountSeatRecord.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

constexpr std::size_t kMaximumLabelBytes = 64;

} // namespace

void rejectUnknownAccountSeatKeys(const JsonValueReader& reader, std::initializer_list<std::string_view> allowed,
                                  const char* description) {
    const auto object = reader.object();
    object.forEachMember([&](const std::string& key, const JsonValueReader&) {
        // The error carries the path of the object, not of the extra member, and a fixed
        // description, so the unexpected key is not named.
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw AccountSeatDecodingError(reader.path(), description);
        }
    });
}

std::optional<std::string> AccountSeatLabel::normalized(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::nullopt;
    // Length is measured after trimming and composing, on the form that is stored. For example, 32
    // pairs of "e" plus a combining acute accent take 96 bytes on input but 64 once composed, and
    // so still fit.
    auto result = platform::toNFC(platform::trimWhitespaceAndNewlines(text));
    if (result.empty() || result.size() > kMaximumLabelBytes || platform::containsControl(result)) return std::nullopt;
    return result;
}

AccountSeatLabel AccountSeatLabel::validating(std::string_view text) {
    auto label = normalized(text);
    if (!label) throw AccountSeatRegistryError(AccountSeatRegistryError::Case::invalidLabel);
    return AccountSeatLabel(std::move(*label));
}

AccountSeatRecord AccountSeatRecord::registered(DomainID<ExecutionSeatDomain> seatID,
                                                DomainID<IntegrationDomain> integrationID,
                                                DomainID<StorageRootReferenceDomain> stateRootReferenceID,
                                                AccountSeatLabel label, FoundationDate createdAt) {
    return {std::move(seatID),
            std::move(integrationID),
            std::move(stateRootReferenceID),
            std::move(label),
            AccountSeatRegistrationState::registered,
            createdAt,
            createdAt,
            std::nullopt};
}

// Checks the order of the times first, then that state and retiredAt agree. A record whose
// updatedAt precedes createdAt thus reports invalidTimestamp even if its state is wrong too.
void AccountSeatRecord::validate() const {
    if (!(createdAt <= updatedAt)) throw AccountSeatRegistryError(AccountSeatRegistryError::Case::invalidTimestamp);
    // Retirement must be the last change: retiredAt has to equal updatedAt. A record created at
    // 10, retired at 20 and updated at 25 is refused, as is a registered one that has any
    // retiredAt.
    const bool consistent = registrationState == AccountSeatRegistrationState::retired
        ? (retiredAt && *retiredAt == updatedAt && createdAt <= *retiredAt)
        : !retiredAt.has_value();
    if (!consistent) throw AccountSeatRegistryError(AccountSeatRegistryError::Case::invalidState);
}

AccountSeatRecord AccountSeatRecord::relabeled(AccountSeatLabel newLabel, FoundationDate at) const {
    if (registrationState == AccountSeatRegistrationState::retired) {
        throw AccountSeatRegistryError(AccountSeatRegistryError::Case::retiredSeat);
    }
    // An equal time is accepted, so several changes may share one timestamp.
    if (!(updatedAt <= at)) throw AccountSeatRegistryError(AccountSeatRegistryError::Case::invalidTimestamp);
    auto copy = *this;
    copy.label = std::move(newLabel);
    copy.updatedAt = at;
    copy.validate();
    return copy;
}

AccountSeatRecord AccountSeatRecord::retired(FoundationDate at) const {
    // A second retirement throws here, while AccountSeatRegistry::retireSeat answers false for it
    // before reaching this method.
    if (registrationState == AccountSeatRegistrationState::retired) {
        throw AccountSeatRegistryError(AccountSeatRegistryError::Case::retiredSeat);
    }
    if (!(updatedAt <= at)) throw AccountSeatRegistryError(AccountSeatRegistryError::Case::invalidTimestamp);
    auto copy = *this;
    copy.registrationState = AccountSeatRegistrationState::retired;
    // Both times take the same value because validate() demands that they match for a retired
    // seat.
    copy.updatedAt = at;
    copy.retiredAt = at;
    copy.validate();
    return copy;
}

// The seat ID is replaced by a fixed word, and the label and state root reference are left out, so
// none of them reaches text built from this.
std::string AccountSeatRecord::description() const {
    return "AccountSeatRecord(seat: opaque, integration: " + integrationID.rawValue() +
        ", state: " + std::string(platform::toRaw(registrationState)) + ")";
}

AccountSeatLabel JsonCoding<AccountSeatLabel>::decode(JsonValueReader reader) {
    try {
        return AccountSeatLabel::validating(reader.stringRef());
    } catch (const std::exception&) {
        throw AccountSeatDecodingError(reader.path(),
                                       "invalid_account_seat_label");
    }
}

nlohmann::json JsonCoding<AccountSeatRecord>::encode(const AccountSeatRecord& record) {
    nlohmann::json object{
        {"seatID", encodeJson(record.seatID)},
        {"integrationID", encodeJson(record.integrationID)},
        {"stateRootReferenceID", encodeJson(record.stateRootReferenceID)},
        {"label", encodeJson(record.label)},
        {"registrationState", encodeRawEnum(record.registrationState)},
        {"createdAt", encodeJson(record.createdAt)},
        {"updatedAt", encodeJson(record.updatedAt)},
    };
    encodeOptionalMember(object, "retiredAt", record.retiredAt);
    return object;
}

AccountSeatRecord JsonCoding<AccountSeatRecord>::decode(JsonValueReader reader) {
    // This stays outside the try block: inside it, the catch below would replace the unknown-field
    // description with the general one for an invalid record.
    rejectUnknownAccountSeatKeys(reader,
                                 {"seatID", "integrationID", "stateRootReferenceID", "label", "registrationState",
                                  "createdAt", "updatedAt", "retiredAt"},
                                 "unknown_account_seat_record_field");
    try {
        auto object = reader.object();
        auto seatID = decodeMember<DomainID<ExecutionSeatDomain>>(object, "seatID");
        auto integrationID = decodeMember<DomainID<IntegrationDomain>>(object, "integrationID");
        auto stateRoot = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "stateRootReferenceID");
        auto label = decodeMember<AccountSeatLabel>(object, "label");
        const auto state = decodeRawEnum<AccountSeatRegistrationState>(object.required("registrationState"));
        const auto createdAt = decodeMember<FoundationDate>(object, "createdAt");
        const auto updatedAt = decodeMember<FoundationDate>(object, "updatedAt");
        const auto retiredAt = decodeOptionalMember<FoundationDate>(object, "retiredAt");
        // The initialisers are positional and the times share a type, so swapping createdAt and
        // updatedAt would still compile.
        AccountSeatRecord record{std::move(seatID),
                                 std::move(integrationID),
                                 std::move(stateRoot),
                                 std::move(label),
                                 state,
                                 createdAt,
                                 updatedAt,
                                 retiredAt};
        // Members that are each well formed can still contradict one another, such as state
        // "registered" beside a retiredAt, and the aggregate above does not notice.
        record.validate();
        return record;
    } catch (const std::exception&) {
        // The path is that of the whole record, so the error does not tell which member failed.
        throw AccountSeatDecodingError(reader.path(),
                                       "invalid_account_seat_record");
    }
}

nlohmann::json JsonCoding<AccountSeatTaskBinding>::encode(const AccountSeatTaskBinding& binding) {
    return nlohmann::json{{"taskID", encodeJson(binding.taskID)},
                          {"projectID", encodeJson(binding.projectID)},
                          {"seatID", encodeJson(binding.seatID)},
                          {"boundAt", encodeJson(binding.boundAt)}};
}

AccountSeatTaskBinding JsonCoding<AccountSeatTaskBinding>::decode(JsonValueReader reader) {
    rejectUnknownAccountSeatKeys(reader, {"taskID", "projectID", "seatID", "boundAt"},
                                 "unknown_account_seat_task_binding_field");
    // Unlike the record decoder, this has no catch, so errors from reading a member leave with
    // their own path and description. Whether the seat exists is not checked here, since a binding
    // alone cannot tell.
    auto object = reader.object();
    auto taskID = decodeMember<DomainID<TaskDomain>>(object, "taskID");
    auto projectID = decodeMember<DomainID<ProjectDomain>>(object, "projectID");
    auto seatID = decodeMember<DomainID<ExecutionSeatDomain>>(object, "seatID");
    const auto boundAt = decodeMember<FoundationDate>(object, "boundAt");
    return {std::move(taskID), std::move(projectID), std::move(seatID), boundAt};
}

} // namespace tessory::foundation
