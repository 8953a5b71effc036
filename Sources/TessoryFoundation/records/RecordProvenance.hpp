#pragma once
// Which component produced a record revision, and an optional name for its
// source. A present source is 1 to 128 UTF-8 bytes and its lower-cased form
// names no secret ("token", "cookie", "password", "credential", "keychain",
// "secret"); it is stored exactly as given. Immutable value.

#include "TessoryFoundation/records/FoundationComponent.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tessory::foundation {

class RecordProvenance {
public:
    // Throws FoundationValidationError::invalidIdentifier(source as passed).
    RecordProvenance(FoundationComponent producer, std::optional<std::string> sourceRecordID);

    FoundationComponent producer() const noexcept { return producer_; }
    const std::optional<std::string>& sourceRecordID() const noexcept { return sourceRecordID_; }

    friend bool operator==(const RecordProvenance&, const RecordProvenance&) = default;

private:
    FoundationComponent producer_;
    std::optional<std::string> sourceRecordID_;
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::RecordProvenance> {
    std::size_t operator()(const tessory::foundation::RecordProvenance& provenance) const noexcept {
        std::size_t seed = static_cast<std::size_t>(provenance.producer());
        if (provenance.sourceRecordID())
            seed = seed * 31u + 1u + std::hash<std::string>{}(*provenance.sourceRecordID());
        return seed;
    }
};
