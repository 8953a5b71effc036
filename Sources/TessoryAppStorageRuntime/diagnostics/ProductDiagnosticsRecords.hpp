#pragma once
// The records of the diagnostics store and their one JSON form: member pins,
// segment files, session record files, capacity retirement plans and the
// storage generation records, with the file names of segments and session
// records and the in-memory summary every reader takes from a segment.
//
// Every record is written with encodeDiagnosticRecord (DiagnosticJson.hpp);
// decoding applies no validity rule of its own (valid() does), and readers
// accept a stored record only when its re-encoding equals the stored bytes.
// Pins keep Linux's full stat widths (64-bit device and link count): they are
// compared, never narrowed. Plain values; pure functions; thread-safe.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEvent.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStatus.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecovery.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::platform {
struct FileIdentity;
}

namespace tessory::storage::diagnostics {

// ---- Pins -------------------------------------------------------------------

// The identity and state of one member file.
struct Pin {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t mode = 0; // type and permission bits
    std::uint64_t links = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::int64_t mtimeNS = 0;
    std::int64_t ctime = 0;
    std::int64_t ctimeNS = 0;
    std::string acl; // access-control identity, "no-acl" without a list

    static Pin from(const platform::FileIdentity& identity, std::string acl);

    // Equality without the status-change time, which a rename by this process changes.
    bool sameObject(const Pin& afterOwnRename) const noexcept;

    bool operator==(const Pin&) const = default;
};

struct DirectoryPin {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t mode = 0;
    std::string acl;

    static DirectoryPin from(const platform::FileIdentity& identity, std::string acl);

    bool operator==(const DirectoryPin&) const = default;
};

nlohmann::json toJson(const Pin& pin);
// Appends exactly encodeDiagnosticRecord(toJson(pin)), without building the
// tree: the frozen inventory encodes thousands of pins at every access.
void appendPinRecord(std::string& out, const Pin& pin);
nlohmann::json toJson(const DirectoryPin& pin);
DirectoryPin decodeDirectoryPin(const platform::JsonValueReader& reader);

// ---- Segments ------------------------------------------------------------------

struct Segment {
    static constexpr std::size_t kMaximumEvents = 8192;

    std::int64_t schema = 2;
    platform::Uuid session;
    std::optional<std::uint64_t> ordinal; // schema 2 only
    DiagnosticEnvironment environment;
    std::uint64_t dropped = 0;
    std::uint64_t writeFailures = 0;
    std::optional<std::uint64_t> unknownWrites; // schema 2 only
    bool clockMovedBack = false;
    std::vector<DiagnosticEvent> events;

    // Schema 1 without ordinal and unknown writes, or 2 with both (ordinal not
    // 0); a valid environment; 1 to 8,192 events within their bounds, with
    // strictly rising sequence numbers.
    bool valid() const noexcept;

    bool operator==(const Segment&) const = default;
};

nlohmann::json toJson(const Segment& segment);
Segment decodeSegment(const platform::JsonValueReader& reader);

struct ActivityMark {
    platform::Uuid id;
    std::uint64_t sequence = 0;
    DiagnosticPhase phase = DiagnosticPhase::requested;
    bool uncertain = false;

    bool operator==(const ActivityMark&) const = default;
};

struct SequenceRange {
    std::uint64_t lower = 0;
    std::uint64_t upper = 0; // inclusive

    bool operator==(const SequenceRange&) const = default;
};

// What every reader takes from a valid segment.
struct Summary {
    platform::Uuid session;
    std::uint64_t ordinal = 0;
    std::int64_t events = 0;
    std::uint64_t firstSequence = 0;
    std::uint64_t lastSequence = 0;
    std::uint64_t firstUTC = 0;
    std::uint64_t lastUTC = 0;
    std::uint64_t internalGaps = 0;
    std::uint64_t dropped = 0;
    std::uint64_t writeFailures = 0;
    std::uint64_t unknownWrites = 0;
    bool clockMovedBack = false;
    std::vector<ActivityMark> activities;
    bool capacityUncertain = false;
    std::vector<SequenceRange> ranges; // maximal runs of consecutive sequence numbers

    // Requires: segment.valid().
    static Summary of(const Segment& segment, std::uint64_t ordinal);

    bool operator==(const Summary&) const = default;
};

// ---- Capacity retirement plans ---------------------------------------------------

struct CapacityVictim {
    platform::Uuid session;
    std::uint64_t ordinal = 0;
    std::string pinDigest; // digest of the segment's encoded Pin
    std::uint64_t events = 0;

    bool operator==(const CapacityVictim&) const = default;
};

struct CapacityRetirement {
    platform::Uuid id;
    std::uint32_t planned = 0;
    std::uint32_t confirmed = 0;
    bool inFlight = false;
    std::optional<std::vector<CapacityVictim>> victims; // only while a generation is active

    bool valid() const noexcept;

    bool operator==(const CapacityRetirement&) const = default;
};

nlohmann::json toJson(const CapacityVictim& victim);
nlohmann::json toJson(const CapacityRetirement& retirement);
CapacityRetirement decodeCapacityRetirement(const platform::JsonValueReader& reader);

// ---- Session records --------------------------------------------------------------

struct SessionRecord {
    static constexpr std::size_t kMaximumBytes = 8192;

    std::int64_t schema = 1;
    platform::Uuid session;
    DiagnosticEnvironment environment;
    std::optional<RecoverySummary> recoverySummary;
    std::uint64_t accepted = 0;
    std::uint64_t persisted = 0;
    std::uint64_t dropped = 0;
    std::uint64_t writeFailures = 0;
    std::uint64_t unknownWrites = 0;
    std::uint64_t expiredSegments = 0;
    std::optional<std::uint64_t> capacityRetiredSegments; // optional on read, always written
    std::optional<std::uint64_t> retiredEvents; // optional on read, always written
    std::optional<CapacityRetirement> capacityRetirement;
    std::uint64_t lastUTC = 0;
    bool clockMovedBack = false;
    bool closed = false;

    bool operator==(const SessionRecord&) const = default;
};

nlohmann::json toJson(const SessionRecord& record);
SessionRecord decodeSessionRecord(const platform::JsonValueReader& reader);

// ---- Storage generations ------------------------------------------------------------

struct FrozenInventory {
    std::string digest;
    std::int64_t members = 0;
    std::int64_t bytes = 0;
    std::int64_t segments = 0;

    bool operator==(const FrozenInventory&) const = default;
};

struct GenerationIntent {
    std::int64_t schema = 1;
    platform::Uuid operation;
    DiagnosticEnvironment environment;
    std::string namespace_; // "namespace": the path of the store root
    FrozenInventory frozen;

    bool operator==(const GenerationIntent&) const = default;
};

struct GenerationSelector {
    std::int64_t schema = 1;
    platform::Uuid operation;
    std::string intentDigest;
    DirectoryPin child;

    bool operator==(const GenerationSelector&) const = default;
};

nlohmann::json toJson(const FrozenInventory& inventory);
nlohmann::json toJson(const GenerationIntent& intent);
nlohmann::json toJson(const GenerationSelector& selector);
GenerationIntent decodeGenerationIntent(const platform::JsonValueReader& reader);
GenerationSelector decodeGenerationSelector(const platform::JsonValueReader& reader);

// ---- Member names ---------------------------------------------------------------------

struct SegmentName {
    platform::Uuid session;
    std::uint64_t ordinal = 0;
};

// "segment-" + canonical upper-case UUID + "-" + ordinal (no leading zero, not
// 0, fits 64 bits) + ".json".
std::optional<SegmentName> segmentName(std::string_view name);
std::string segmentFileName(const platform::Uuid& session, std::uint64_t ordinal);
// "session-" + canonical upper-case UUID + ".json".
std::optional<platform::Uuid> stateName(std::string_view name);
std::string stateFileName(const platform::Uuid& session);

} // namespace tessory::storage::diagnostics
