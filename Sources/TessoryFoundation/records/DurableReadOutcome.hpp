/*
 * Holds a load's result as a variant, so a caller has to pick a case before it can reach an
 * envelope. The cases other than Loaded each carry a PersistenceDiagnostic, which converts to JSON
 * and back; its Code has a text form in the raw-value table. That table is specialised in the
 * platform namespace, between the two foundation blocks, because it needs the complete enum and
 * must be known before anything instantiates it for that enum.
 */
#pragma once
// The result of loading a record: read as written, or one of the three states
// a load reports instead of failing (damaged, older, newer).

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/PersistenceEnvelope.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tessory::foundation {

struct PersistenceDiagnostic {
    enum class Code { corruptPrimary, corruptBackup, integrityMismatch, migrationRequired, futureUnsupported };

    Code code;
    DomainID<RecordDomain> recordID;
    // Absent when the versions could not be established: a recoveryRequired decision carries none,
    // while the migration and future decisions pass both.
    std::optional<std::int64_t> formatVersion;
    std::optional<std::int64_t> schemaMajor;
    // Lower-case hexadecimal SHA-256 of the raw primary file, when computed.
    std::optional<std::string> digest;

    // Keys "code", "recordID", "formatVersion", "schemaMajor", "digest"; absent
    // optionals left out.
    nlohmann::json toJson() const;
    // Throws platform::JsonReadError or FoundationValidationError.
    static PersistenceDiagnostic fromJson(const nlohmann::json& json);

    friend bool operator==(const PersistenceDiagnostic&, const PersistenceDiagnostic&) = default;
};

} // namespace tessory::foundation

namespace tessory::platform {

// A new Code needs a row here and a larger array size. A sixth row alone does not compile, but
// raising the size without a row does, and leaves a value-initialised pair at the end.
template <>
struct RawValueTable<foundation::PersistenceDiagnostic::Code> {
    static constexpr std::array<std::pair<foundation::PersistenceDiagnostic::Code, std::string_view>, 5> entries{{
        {foundation::PersistenceDiagnostic::Code::corruptPrimary, "corrupt_primary"},
        {foundation::PersistenceDiagnostic::Code::corruptBackup, "corrupt_backup"},
        {foundation::PersistenceDiagnostic::Code::integrityMismatch, "integrity_mismatch"},
        {foundation::PersistenceDiagnostic::Code::migrationRequired, "migration_required"},
        {foundation::PersistenceDiagnostic::Code::futureUnsupported, "future_unsupported"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

template <class Payload>
struct DurableReadOutcome {
    struct Loaded {
        PersistenceEnvelope<Payload> envelope;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    struct RecoveryRequired {
        PersistenceDiagnostic diagnostic;
        bool backupAvailable;
        friend bool operator==(const RecoveryRequired&, const RecoveryRequired&) = default;
    };
    struct MigrationRequired {
        PersistenceDiagnostic diagnostic;
        friend bool operator==(const MigrationRequired&, const MigrationRequired&) = default;
    };
    struct FutureUnsupported {
        PersistenceDiagnostic diagnostic;
        friend bool operator==(const FutureUnsupported&, const FutureUnsupported&) = default;
    };

    std::variant<Loaded, RecoveryRequired, MigrationRequired, FutureUnsupported> value;

    // The pointer refers into this outcome: it is null for the other three cases and must not be
    // used after the outcome is destroyed or its value reassigned.
    const PersistenceEnvelope<Payload>* loaded() const noexcept {
        const auto* loaded = std::get_if<Loaded>(&value);
        return loaded ? &loaded->envelope : nullptr;
    }
    // Case must be one of the four nested types, otherwise std::get_if does not compile. The
    // pointer has the same lifetime as that of loaded().
    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    // Compares the case before the content, so MigrationRequired and FutureUnsupported holding
    // equal diagnostics are still unequal.
    friend bool operator==(const DurableReadOutcome&, const DurableReadOutcome&) = default;
};

} // namespace tessory::foundation
