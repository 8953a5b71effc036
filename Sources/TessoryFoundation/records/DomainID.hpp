#pragma once
// Typed text identifiers: DomainID<RecordDomain> and DomainID<StoreLeaseDomain>
// are different types with no conversion between them.
//
// Every value holds the normalised form: outer white space trimmed, NFC, 1 to
// 128 bytes, an ASCII letter or digit first, then ASCII letters, digits, "-",
// ".", "_" and ":". Comparison is exact and case-sensitive; no ordering is
// defined. Immutable; safe to share between threads.

#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::foundation {

// Domain markers. Every marker of the program is declared here.
struct AIIdentityDomain {};
struct IntegrationDomain {};
struct TaskDomain {};
struct RunDomain {};
struct AttemptDomain {};
struct LeaseDomain {};
struct ProjectDomain {};
struct ConversationWorkerDomain {};
struct ExecutionSeatDomain {};
struct EventDomain {};
struct ReceiptDomain {};
struct RecordDomain {};
struct StorageRootReferenceDomain {};
struct ConsentRequestDomain {};
struct StoreOwnerDomain {};
struct StoreLeaseDomain {};
struct StoreReadPermitDomain {};
struct CrossRecordOperationDomain {};

namespace identifier {
inline constexpr std::size_t kMaximumBytes = 128;

// Trim, NFC, then the length and character rules. nullopt when any step fails.
std::optional<std::string> normalize(std::string_view text);

// Throws emptyIdentifier or invalidIdentifier(text as passed).
std::string validate(std::string_view text);

// For identifiers the program composes itself; a text that breaks the rule
// is a programming error and throws std::invalid_argument.
std::string requireValid(std::string_view text);
} // namespace identifier

template <class Domain>
class DomainID {
public:
    // The way to build an identifier from outside input.
    // Throws FoundationValidationError: emptyIdentifier, or invalidIdentifier
    // carrying the text exactly as passed.
    static DomainID validating(std::string_view text) { return DomainID(Normalized{}, identifier::validate(text)); }

    // For identifiers valid by construction (fixed names, validated parts).
    // Requires: the text satisfies the identifier rule after normalisation.
    explicit DomainID(std::string_view rawValue) : rawValue_(identifier::requireValid(rawValue)) {}

    const std::string& rawValue() const noexcept { return rawValue_; }

    friend bool operator==(const DomainID&, const DomainID&) = default;

private:
    struct Normalized {};
    DomainID(Normalized, std::string normalized) : rawValue_(std::move(normalized)) {}

    std::string rawValue_;
};

} // namespace tessory::foundation

template <class Domain>
struct std::hash<tessory::foundation::DomainID<Domain>> {
    std::size_t operator()(const tessory::foundation::DomainID<Domain>& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue());
    }
};
