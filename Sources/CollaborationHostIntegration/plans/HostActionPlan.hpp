#pragma once
// A host action plan: the portable, never-live description of one action a
// controller wants on one host thread, with the host's capability and target
// snapshots as observed when planning. Plans travel as canonical JSON (keys
// sorted, compact, "/" unescaped, times as ISO 8601 in UTC with whole
// seconds), whose SHA-256 identifies them, so the same plan always gives the
// same bytes. Reading requires every key, ignores others and checks only
// types and raw texts (HostActionDecodingError, naming the path, never the
// value). This vocabulary is not the bridge's: here the last capability kind
// is "inspect_target". Values; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::collaboration {

using HostTime = platform::SystemTime;

class HostActionDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class HostCapabilityKind { createThread, readThread, postMessage, setTitle, pin, archive, inspectTarget };

inline constexpr std::array<HostCapabilityKind, 7> kAllHostActionCapabilityKinds{
    HostCapabilityKind::createThread, HostCapabilityKind::readThread, HostCapabilityKind::postMessage,
    HostCapabilityKind::setTitle,     HostCapabilityKind::pin,        HostCapabilityKind::archive,
    HostCapabilityKind::inspectTarget};

enum class HostCapabilityAvailability { available, unavailable, unknown, partial, stale };

enum class HostCapabilityProvenance {
    visibleControllerRuntime,
    projectSkillGuidance,
    manualFallback,
    syntheticFixture,
    unknown,
};

struct HostCapabilitySnapshot {
    HostCapabilityAvailability availability = HostCapabilityAvailability::unknown;
    HostCapabilityProvenance provenance = HostCapabilityProvenance::unknown;
    HostTime observedAt{};
    // The first instant at which the observation no longer counts.
    HostTime expiresAt{};
    std::vector<HostCapabilityKind> capabilities;
    std::vector<std::string> limitations;

    // Synthetic: 120 seconds of validity; available lists postMessage and
    // inspect_target, anything else lists nothing and says "non_live_<raw>".
    static HostCapabilitySnapshot fixture(HostCapabilityAvailability availability, HostTime observedAt);
    // Available, not yet expired, and every required kind listed (as sets).
    bool isUsable(const std::vector<HostCapabilityKind>& required, HostTime now) const;

    friend bool operator==(const HostCapabilitySnapshot&, const HostCapabilitySnapshot&) = default;
};

enum class HostTargetRole { controller, worker, specialist, unknown };

enum class HostTargetStatus { active, awaitingReport, blocked, stale, archived, unknown };

struct HostTargetSnapshot {
    std::string threadID;
    std::string safeTitle;
    std::string cwdFingerprint;
    HostTargetRole role = HostTargetRole::unknown;
    HostTargetStatus status = HostTargetStatus::unknown;
    std::string controllerID;
    std::string dispatchBatchID;
    bool isArchived = false;
    bool isStale = false;
    HostTime observedAt{};

    // Every field, observedAt included: import tells drift by it.
    friend bool operator==(const HostTargetSnapshot&, const HostTargetSnapshot&) = default;
};

struct HostActionPlan {
    static constexpr std::string_view currentSchemaVersion = "host-action-plan.v1";

    std::string schemaVersion;
    std::string actionID;
    std::string idempotencyKey;
    std::string taskID;
    std::string dispatchBatchID;
    std::string controllerID;
    HostTargetSnapshot target;
    HostCapabilitySnapshot capabilitySnapshot;
    std::vector<HostCapabilityKind> requiredCapabilities;
    std::string message;
    HostTime createdAt{};
    HostTime expiresAt{};
    bool dryRunOnly = true;
    std::string redactionPolicyVersion;

    // The canonical bytes' SHA-256; the time does not enter it.
    std::string digest(HostTime now) const;

    friend bool operator==(const HostActionPlan&, const HostActionPlan&) = default;
};

nlohmann::json toJson(const HostCapabilitySnapshot& snapshot);
nlohmann::json toJson(const HostTargetSnapshot& target);
nlohmann::json toJson(const HostActionPlan& plan);

namespace HostActionCanonicalJSON {

// Throws platform::CanonicalJsonError for text that is not UTF-8.
std::string encode(const nlohmann::json& value);
template <class Record>
std::string encode(const Record& record) {
    return encode(toJson(record));
}
std::string sha256Hex(std::string_view bytes);
// The ISO 8601 internet date-time with whole seconds the encoder writes.
std::string dateText(HostTime time);

// A plan has no size of its own to keep to: its lists may run long, and a
// plan with an oversized message must decode so that its validation says so.
// Its reader takes up to 16 MiB (the records' 1 MiB elsewhere) and no more
// values than a 1 MiB text could hold, so that hostile bytes cannot make an
// unbounded tree; bytes past either bound read as no plan.
inline constexpr std::size_t kMaximumPlanBytes = 16 * 1'048'576;
inline constexpr std::size_t kMaximumPlanValues = 524'288;

// Throw HostActionDecodingError.
HostActionPlan decodePlan(std::string_view bytes);
HostCapabilitySnapshot decodeCapabilitySnapshot(std::string_view bytes);
HostTargetSnapshot decodeTargetSnapshot(std::string_view bytes);

} // namespace HostActionCanonicalJSON

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::HostCapabilityKind> {
    using Kind = collaboration::HostCapabilityKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 7> entries{{
        {Kind::createThread, "createThread"},
        {Kind::readThread, "readThread"},
        {Kind::postMessage, "postMessage"},
        {Kind::setTitle, "setTitle"},
        {Kind::pin, "pin"},
        {Kind::archive, "archive"},
        {Kind::inspectTarget, "inspect_target"},
    }};
};

template <>
struct RawValueTable<collaboration::HostCapabilityAvailability> {
    using Availability = collaboration::HostCapabilityAvailability;
    static constexpr std::array<std::pair<Availability, std::string_view>, 5> entries{{
        {Availability::available, "available"},
        {Availability::unavailable, "unavailable"},
        {Availability::unknown, "unknown"},
        {Availability::partial, "partial"},
        {Availability::stale, "stale"},
    }};
};

template <>
struct RawValueTable<collaboration::HostCapabilityProvenance> {
    using Provenance = collaboration::HostCapabilityProvenance;
    static constexpr std::array<std::pair<Provenance, std::string_view>, 5> entries{{
        {Provenance::visibleControllerRuntime, "visible_controller_runtime"},
        {Provenance::projectSkillGuidance, "project_skill_guidance"},
        {Provenance::manualFallback, "manual_fallback"},
        {Provenance::syntheticFixture, "synthetic_fixture"},
        {Provenance::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<collaboration::HostTargetRole> {
    using Role = collaboration::HostTargetRole;
    static constexpr std::array<std::pair<Role, std::string_view>, 4> entries{{
        {Role::controller, "controller"},
        {Role::worker, "worker"},
        {Role::specialist, "specialist"},
        {Role::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<collaboration::HostTargetStatus> {
    using Status = collaboration::HostTargetStatus;
    static constexpr std::array<std::pair<Status, std::string_view>, 6> entries{{
        {Status::active, "active"},
        {Status::awaitingReport, "awaiting_report"},
        {Status::blocked, "blocked"},
        {Status::stale, "stale"},
        {Status::archived, "archived"},
        {Status::unknown, "unknown"},
    }};
};

} // namespace tessory::platform
