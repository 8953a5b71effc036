#pragma once
// Carrying a record that needs migration to the current versions.
//
// A registry is a table of transforms, one per source version pair; each turns
// the old payload's canonical JSON into a current payload (steps are never
// chained). migrate() verifies the source bytes, runs the matching transform and
// returns the new envelope with a receipt bound to the exact source bytes; it
// writes nothing (the store's commitMigration does, after checking the receipt
// against the file on disk). A registry starts empty; the kernel registers no
// step of its own. The registry is a value: registering changes only the
// caller's copy; transforms must tolerate concurrent calls.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <exception>
#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace tessory::foundation {

struct PersistenceMigrationKey {
    std::int64_t fromFormat;
    std::int64_t fromSchemaMajor;

    nlohmann::json toJson() const;
    static PersistenceMigrationKey fromJson(const nlohmann::json& json);

    friend bool operator==(const PersistenceMigrationKey&, const PersistenceMigrationKey&) = default;
    friend auto operator<=>(const PersistenceMigrationKey&, const PersistenceMigrationKey&) = default;
};

struct PersistenceMigrationReceipt {
    DomainID<RecordDomain> recordID;
    std::int64_t sourceFormat;
    std::int64_t sourceSchemaMajor;
    std::uint64_t sourceRevision;
    std::uint64_t targetRevision;
    FoundationDate migratedAt;
    // SHA-256 of the complete source file bytes, lower-case hexadecimal.
    std::string sourceDigest;

    nlohmann::json toJson() const;
    static PersistenceMigrationReceipt fromJson(const nlohmann::json& json);

    friend bool operator==(const PersistenceMigrationReceipt&, const PersistenceMigrationReceipt&) = default;
};

template <class Payload>
struct PersistenceMigrationResult {
    PersistenceEnvelope<Payload> envelope;
    PersistenceMigrationReceipt receipt;

    friend bool operator==(const PersistenceMigrationResult&, const PersistenceMigrationResult&) = default;
};

enum class PersistenceMigrationErrorCase {
    unregisteredStep,
    notRequired,
    futureUnsupported,
    corruptSource,
    recordMismatch,
    transformFailed,
    invalidRevisionTransition,
};

} // namespace tessory::foundation

template <>
struct tessory::platform::RawValueTable<tessory::foundation::PersistenceMigrationErrorCase> {
    static constexpr std::array<std::pair<foundation::PersistenceMigrationErrorCase, std::string_view>, 7> entries{{
        {foundation::PersistenceMigrationErrorCase::unregisteredStep, "unregisteredStep"},
        {foundation::PersistenceMigrationErrorCase::notRequired, "notRequired"},
        {foundation::PersistenceMigrationErrorCase::futureUnsupported, "futureUnsupported"},
        {foundation::PersistenceMigrationErrorCase::corruptSource, "corruptSource"},
        {foundation::PersistenceMigrationErrorCase::recordMismatch, "recordMismatch"},
        {foundation::PersistenceMigrationErrorCase::transformFailed, "transformFailed"},
        {foundation::PersistenceMigrationErrorCase::invalidRevisionTransition, "invalidRevisionTransition"},
    }};
};

namespace tessory::foundation {

class PersistenceMigrationError : public platform::CaseError<PersistenceMigrationErrorCase> {
public:
    explicit PersistenceMigrationError(Case errorCase) noexcept : CaseError(errorCase), key_{0, 0} {}
    static PersistenceMigrationError unregisteredStep(PersistenceMigrationKey key) noexcept {
        PersistenceMigrationError error(Case::unregisteredStep);
        error.key_ = key;
        return error;
    }
    // unregisteredStep: the key looked for.
    const PersistenceMigrationKey& key() const noexcept { return key_; }
    const char* what() const noexcept override;

    friend bool operator==(const PersistenceMigrationError& left, const PersistenceMigrationError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.key_ == right.key_;
    }

private:
    PersistenceMigrationKey key_;
};

namespace migration {

// What the checks of a source yield before its transform runs.
struct VerifiedSource {
    PersistenceMigrationKey key;
    RawPersistenceHeader header;
    // The old payload alone, in canonical form (what the transform receives).
    platform::Bytes payloadBytes;
};

// Steps 1 to 7 of a migration: classification, lookup, header, record,
// the stored digest over the canonical payload, the revision bound.
VerifiedSource verifySource(platform::ByteView data, const DomainID<RecordDomain>& expectedRecordID,
                            const std::function<bool(const PersistenceMigrationKey&)>& hasTransform);

// "migration-f<format>-s<major>-r<revision>".
RecordProvenance migrationProvenance(const PersistenceMigrationKey& key, std::uint64_t sourceRevision);

} // namespace migration

template <class Payload>
class PersistenceMigrationRegistry {
public:
    using Transform = std::function<Payload(platform::ByteView oldPayload)>;

    PersistenceMigrationRegistry() = default;

    // Replaces a transform already registered under the key.
    void registerStep(PersistenceMigrationKey key, Transform transform) { transforms[key] = std::move(transform); }

    // Throws PersistenceMigrationError, FoundationValidationError (building the
    // new envelope) or the encoder's error for the new payload.
    PersistenceMigrationResult<Payload> migrate(platform::ByteView data, const DomainID<RecordDomain>& expectedRecordID,
                                                FoundationDate migratedAt) const {
        auto source = migration::verifySource(
            data, expectedRecordID, [&](const PersistenceMigrationKey& key) { return transforms.contains(key); });
        std::optional<Payload> payload;
        try {
            payload.emplace(transforms.at(source.key)(source.payloadBytes));
        } catch (...) {
            throw PersistenceMigrationError(PersistenceMigrationError::Case::transformFailed);
        }
        auto integrity = FoundationIntegrity::payloadDigest(*payload);
        const std::uint64_t targetRevision = source.header.revision + 1;
        PersistenceEnvelope<Payload> envelope(expectedRecordID, targetRevision, source.header.createdAt, migratedAt,
                                              migration::migrationProvenance(source.key, source.header.revision),
                                              std::move(integrity), std::move(*payload));
        PersistenceMigrationReceipt receipt{expectedRecordID,
                                            source.key.fromFormat,
                                            source.key.fromSchemaMajor,
                                            source.header.revision,
                                            targetRevision,
                                            migratedAt,
                                            FoundationIntegrity::digest(data).digest()};
        return {std::move(envelope), std::move(receipt)};
    }

    std::map<PersistenceMigrationKey, Transform> transforms;
};

} // namespace tessory::foundation
