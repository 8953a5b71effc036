#pragma once
// The classification of stored record bytes by the versions they were written
// with, made before any payload is decoded.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace tessory::foundation {

struct PersistenceLoadDecision {
    enum class Kind {
        // Format 1 and schema major 1: decode directly.
        supported,
        // An older format or schema major (one of them 0, neither above 1).
        requiresMigration,
        // A format or schema major above 1: written by a newer program.
        futureUnsupported,
        // Not a readable record header.
        recoveryRequired,
    };

    Kind kind = Kind::recoveryRequired;
    // requiresMigration: fromFormat/fromSchemaMajor; futureUnsupported: format/schemaMajor.
    std::int64_t format = 0;
    std::int64_t schemaMajor = 0;

    static PersistenceLoadDecision supported() { return {Kind::supported, 0, 0}; }
    static PersistenceLoadDecision requiresMigration(std::int64_t fromFormat, std::int64_t fromSchemaMajor) {
        return {Kind::requiresMigration, fromFormat, fromSchemaMajor};
    }
    static PersistenceLoadDecision futureUnsupported(std::int64_t format, std::int64_t schemaMajor) {
        return {Kind::futureUnsupported, format, schemaMajor};
    }
    static PersistenceLoadDecision recoveryRequired() { return {Kind::recoveryRequired, 0, 0}; }

    // {"supported":{}}, {"requiresMigration":{"fromFormat":f,"fromSchemaMajor":m}},
    // {"futureUnsupported":{"format":f,"schemaMajor":m}}, {"recoveryRequired":{}}.
    nlohmann::json toJson() const;
    // Unrecognised members are ignored; exactly one recognised member must
    // remain. Throws platform::JsonReadError.
    static PersistenceLoadDecision fromJson(const nlohmann::json& json);

    friend bool operator==(const PersistenceLoadDecision&, const PersistenceLoadDecision&) = default;
};

} // namespace tessory::foundation
