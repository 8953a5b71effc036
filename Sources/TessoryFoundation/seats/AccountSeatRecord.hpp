#pragma once
// The values an account seat registry is made of: the seat label, the
// registration state, one seat record and one task binding, with their strict
// JSON form (unknown members refused). Immutable values.

#include "TessoryFoundation/seats/AccountSeatRegistryError.hpp"
#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::foundation {

// A data-corrupted decoding error of the seat registry's records, with the
// description that names the rule ("invalid_account_seat_record", ...).
// Always of the category dataCorrupted, at the path of the value refused.
class AccountSeatDecodingError : public platform::JsonReadError {
public:
    AccountSeatDecodingError(std::string path, std::string_view description)
        : platform::JsonReadError(platform::JsonReadErrorCategory::dataCorrupted, std::move(path), description) {}
};

// Throws AccountSeatDecodingError at the object's path when a member is
// outside `allowed`.
void rejectUnknownAccountSeatKeys(const JsonValueReader& reader, std::initializer_list<std::string_view> allowed,
                                  const char* description);

class AccountSeatLabel {
public:
    // Trimmed, NFC, 1 to 64 UTF-8 bytes, no control (Cc, Cf) scalar; nullopt otherwise.
    static std::optional<std::string> normalized(std::string_view text);
    // Throws AccountSeatRegistryError::invalidLabel.
    static AccountSeatLabel validating(std::string_view text);

    const std::string& rawValue() const noexcept { return rawValue_; }

    friend bool operator==(const AccountSeatLabel&, const AccountSeatLabel&) = default;
    friend auto operator<=>(const AccountSeatLabel&, const AccountSeatLabel&) = default;

private:
    explicit AccountSeatLabel(std::string normalized) : rawValue_(std::move(normalized)) {}
    std::string rawValue_;
};

enum class AccountSeatRegistrationState { registered, retired };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::AccountSeatRegistrationState> {
    static constexpr std::array<std::pair<foundation::AccountSeatRegistrationState, std::string_view>, 2> entries{{
        {foundation::AccountSeatRegistrationState::registered, "registered"},
        {foundation::AccountSeatRegistrationState::retired, "retired"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

struct AccountSeatRecord {
    DomainID<ExecutionSeatDomain> seatID;
    DomainID<IntegrationDomain> integrationID;
    DomainID<StorageRootReferenceDomain> stateRootReferenceID;
    AccountSeatLabel label;
    AccountSeatRegistrationState registrationState;
    FoundationDate createdAt;
    FoundationDate updatedAt;
    std::optional<FoundationDate> retiredAt;

    // A registered seat with updatedAt equal to createdAt.
    static AccountSeatRecord registered(DomainID<ExecutionSeatDomain> seatID, DomainID<IntegrationDomain> integrationID,
                                        DomainID<StorageRootReferenceDomain> stateRootReferenceID,
                                        AccountSeatLabel label, FoundationDate createdAt);

    // Throws invalidTimestamp or invalidState.
    void validate() const;

    // Copies changed at a time no earlier than updatedAt. Throw retiredSeat
    // for a retired seat, invalidTimestamp for an earlier time.
    AccountSeatRecord relabeled(AccountSeatLabel newLabel, FoundationDate at) const;
    AccountSeatRecord retired(FoundationDate at) const;

    // "AccountSeatRecord(seat: opaque, integration: <id>, state: <state>)".
    std::string description() const;

    friend bool operator==(const AccountSeatRecord&, const AccountSeatRecord&) = default;
};

struct AccountSeatTaskBinding {
    DomainID<TaskDomain> taskID;
    DomainID<ProjectDomain> projectID;
    DomainID<ExecutionSeatDomain> seatID;
    FoundationDate boundAt;

    std::string description() const { return "AccountSeatTaskBinding(task: opaque, project: opaque, seat: opaque)"; }

    friend bool operator==(const AccountSeatTaskBinding&, const AccountSeatTaskBinding&) = default;
};

template <>
struct JsonCoding<AccountSeatLabel> {
    static nlohmann::json encode(const AccountSeatLabel& label) { return label.rawValue(); }
    static AccountSeatLabel decode(JsonValueReader reader);
};

template <>
struct JsonCoding<AccountSeatRecord> {
    static nlohmann::json encode(const AccountSeatRecord& record);
    static AccountSeatRecord decode(JsonValueReader reader);
};

template <>
struct JsonCoding<AccountSeatTaskBinding> {
    static nlohmann::json encode(const AccountSeatTaskBinding& binding);
    static AccountSeatTaskBinding decode(JsonValueReader reader);
};

} // namespace tessory::foundation
