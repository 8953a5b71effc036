#pragma once
// A plan handed over as canonical bytes with their digest, the import that
// gives the plan back only after the digest, form, schema, expiry, target and
// the validator agree (the first failing check decides), and the in-memory
// ledger that admits each idempotency key once. Refusals are values; only
// wrap can throw (the encoder's error). Pure; the ledger is its owner's.

#include "CollaborationHostIntegration/plans/HostActionPlan.hpp"

#include "TessoryPlatform/base/Expected.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessory::collaboration {

enum class HostActionImportFailure {
    malformed,
    digestMismatch,
    unsupportedSchemaVersion,
    expired,
    targetDrift,
    duplicateIdempotency,
    validationFailed,
};

struct HostActionEnvelope {
    // The plan's canonical JSON bytes.
    std::string data;
    std::string digest;
    HostTime issuedAt{};

    // Wraps without validating: an expired or live plan is wrapped all the same.
    static HostActionEnvelope wrap(const HostActionPlan& plan, HostTime issuedAt);

    static platform::Expected<HostActionPlan, HostActionImportFailure>
    importAction(std::string_view data, std::string_view expectedDigest, const HostTargetSnapshot& expectedTarget,
                 HostTime now);

    friend bool operator==(const HostActionEnvelope&, const HostActionEnvelope&) = default;
};

// For a receipt: defined, but nothing makes, checks or opens one.
struct HostReceiptEnvelope {
    std::string data;
    std::string digest;
    HostTime issuedAt{};

    friend bool operator==(const HostReceiptEnvelope&, const HostReceiptEnvelope&) = default;
};

struct HostActionImportMemoryLedger {
    std::set<std::string> seenIdempotencyKeys;

    // Validation first, then the duplicate test; the key is added only on
    // success. Nothing for success.
    std::optional<HostActionImportFailure> registerPlan(const HostActionPlan& plan,
                                                        const HostTargetSnapshot& expectedTarget, HostTime now);

    friend bool operator==(const HostActionImportMemoryLedger&, const HostActionImportMemoryLedger&) = default;
};

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::HostActionImportFailure> {
    using Failure = collaboration::HostActionImportFailure;
    static constexpr std::array<std::pair<Failure, std::string_view>, 7> entries{{
        {Failure::malformed, "malformed"},
        {Failure::digestMismatch, "digest_mismatch"},
        {Failure::unsupportedSchemaVersion, "unsupported_schema_version"},
        {Failure::expired, "expired"},
        {Failure::targetDrift, "target_drift"},
        {Failure::duplicateIdempotency, "duplicate_idempotency"},
        {Failure::validationFailed, "validation_failed"},
    }};
};

} // namespace tessory::platform
