/*
 * Turns the records of the diagnostics store into JSON and back, checks their rules and maps
 * segments and session records to file names. A stored segment passes from decodeSegment through
 * Segment::valid to Summary::of, and toJson leads the other way. The decoders fill in fields
 * without judging them, so valid() has to succeed before Summary::of, which reads the first and
 * last event unconditionally. An optional field that is absent stays absent in both directions, so
 * decoding and encoding again does not add keys. For file names, each parser accepts just the
 * spelling its builder produces. Nothing here keeps state between calls.
 */
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecords.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tessory::storage::diagnostics {

using platform::JsonReadErrorCategory;
using platform::JsonValueReader;
using platform::Uuid;

namespace {

// True for empty text as well, so a caller that needs a digest must check the length itself, as
// CapacityRetirement::valid does.
bool isHexLower(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char character) {
        return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
    });
}

} // namespace

// ---- Pins -------------------------------------------------------------------

Pin Pin::from(const platform::FileIdentity& identity, std::string acl) {
    // Designated initializers must follow the declaration order of Pin. A field left out here
    // would silently keep its default of 0, so a new Pin field has to be added here, in
    // sameObject, in toJson and in appendPinRecord.
    return Pin{
        .device = identity.device,
        .inode = identity.inode,
        .uid = identity.uid,
        .gid = identity.gid,
        .mode = identity.mode,
        .links = identity.links,
        .size = identity.size,
        .mtime = identity.modifiedSeconds,
        .mtimeNS = identity.modifiedNanoseconds,
        .ctime = identity.changedSeconds,
        .ctimeNS = identity.changedNanoseconds,
        .acl = std::move(acl),
    };
}

// Leaves out both ctime and ctimeNS, while operator== compares them too. A file whose ctime went
// from 100 to 101 through a rename still matches here. One whose mode, owner, link count, size or
// modification time changed does not.
bool Pin::sameObject(const Pin& other) const noexcept {
    return device == other.device && inode == other.inode && uid == other.uid && gid == other.gid &&
        mode == other.mode && links == other.links && size == other.size && mtime == other.mtime &&
        mtimeNS == other.mtimeNS && acl == other.acl;
}

// Link count, size and times are not taken over, because adding or removing entries changes them
// on a directory. The pin therefore stays equal while files come and go inside it, and differs
// once owner, mode, access list or the directory itself changes.
DirectoryPin DirectoryPin::from(const platform::FileIdentity& identity, std::string acl) {
    return DirectoryPin{.device = identity.device,
                        .inode = identity.inode,
                        .uid = identity.uid,
                        .gid = identity.gid,
                        .mode = identity.mode,
                        .acl = std::move(acl)};
}

// The order of the keys does not matter here, since nlohmann::json keeps object keys sorted by
// default. appendPinRecord has to reproduce that sorted order by hand, so a key added or renamed
// here must change there too.
nlohmann::json toJson(const Pin& pin) {
    return nlohmann::json{
        {"device", pin.device},   {"inode", pin.inode}, {"uid", pin.uid},         {"gid", pin.gid},
        {"mode", pin.mode},       {"links", pin.links}, {"size", pin.size},       {"mtime", pin.mtime},
        {"mtimeNS", pin.mtimeNS}, {"ctime", pin.ctime}, {"ctimeNS", pin.ctimeNS}, {"acl", pin.acl},
    };
}

void appendPinRecord(std::string& out, const Pin& pin) {
    // Keys in the byte order the record writer sorts them in.
    out += "{\"acl\":";
    // The access list is the one text field and goes through the JSON string writer for quoting
    // and escaping. The other fields are integers, whose decimal digits need neither.
    platform::appendJsonString(out, pin.acl, false);
    // A key sorts before a longer key that begins with it, so ctime precedes ctimeNS, just as
    // mtime precedes mtimeNS below.
    out += ",\"ctime\":" + std::to_string(pin.ctime);
    out += ",\"ctimeNS\":" + std::to_string(pin.ctimeNS);
    out += ",\"device\":" + std::to_string(pin.device);
    out += ",\"gid\":" + std::to_string(pin.gid);
    out += ",\"inode\":" + std::to_string(pin.inode);
    out += ",\"links\":" + std::to_string(pin.links);
    out += ",\"mode\":" + std::to_string(pin.mode);
    out += ",\"mtime\":" + std::to_string(pin.mtime);
    out += ",\"mtimeNS\":" + std::to_string(pin.mtimeNS);
    out += ",\"size\":" + std::to_string(pin.size);
    out += ",\"uid\":" + std::to_string(pin.uid);
    out += '}';
}

nlohmann::json toJson(const DirectoryPin& pin) {
    return nlohmann::json{{"device", pin.device}, {"inode", pin.inode}, {"uid", pin.uid},
                          {"gid", pin.gid},       {"mode", pin.mode},   {"acl", pin.acl}};
}

// Reads the same six keys that toJson(DirectoryPin) writes. Device and inode are read at 64 bits
// and the owner, group and mode at 32, matching the widths of the fields.
DirectoryPin decodeDirectoryPin(const JsonValueReader& reader) {
    auto object = reader.object();
    DirectoryPin pin;
    pin.device = object.required("device").readUInt64();
    pin.inode = object.required("inode").readUInt64();
    pin.uid = object.required("uid").readInteger<std::uint32_t>();
    pin.gid = object.required("gid").readInteger<std::uint32_t>();
    pin.mode = object.required("mode").readInteger<std::uint32_t>();
    pin.acl = object.required("acl").readString();
    return pin;
}

// ---- Segments ------------------------------------------------------------------

bool Segment::valid() const noexcept {
    // The schema decides which optional fields must exist. Schema 1 must carry neither, and schema
    // 2 must carry both. Under schema 2 an unknownWrites of 0 is fine, but an ordinal of 0 is not.
    if (schema == 1) {
        if (ordinal || unknownWrites) return false;
    } else if (schema == 2) {
        if (!ordinal || *ordinal == 0 || !unknownWrites) return false;
    } else {
        return false;
    }
    if (!environment.valid()) return false;
    // Rejecting an empty list here is what lets Summary::of call front() and back() without a
    // check.
    if (events.empty() || events.size() > kMaximumEvents) return false;
    std::uint64_t previous = 0;
    bool first = true;
    for (const auto& event : events) {
        if (event.sequence() == 0) return false;
        if (event.utcMilliseconds() > DiagnosticEvent::kMaximumUtcMilliseconds) return false;
        // Elapsed time, count and HTTP status are optional, so their bounds apply just when a
        // value is present. An event without them passes.
        if (event.elapsedMilliseconds() &&
            *event.elapsedMilliseconds() > DiagnosticEvent::kMaximumElapsedMilliseconds) {
            return false;
        }
        if (event.count() && *event.count() > DiagnosticEvent::kMaximumCount) return false;
        if (event.httpStatus() &&
            (*event.httpStatus() < DiagnosticEvent::kMinimumHttpStatus ||
             *event.httpStatus() > DiagnosticEvent::kMaximumHttpStatus)) {
            return false;
        }
        // Sequence numbers must rise strictly but may skip: 5, 7 passes and 5, 5 fails.
        // Summary::of depends on this, because it subtracts neighbouring numbers as unsigned
        // values. Times are not compared between events, so a later event may carry an earlier UTC
        // time.
        if (!first && event.sequence() <= previous) return false;
        previous = event.sequence();
        first = false;
    }
    return true;
}

nlohmann::json toJson(const Segment& segment) {
    // Built explicitly as an array so that a segment without events gives [] and not null, which a
    // default-constructed JSON value would stay if nothing were pushed.
    nlohmann::json events = nlohmann::json::array();
    for (const auto& event : segment.events) events.push_back(toJson(event));
    nlohmann::json object{
        {"schema", segment.schema},
        {"session", platform::uuidJson(segment.session)},
        {"environment", toJson(segment.environment)},
        {"dropped", segment.dropped},
        {"writeFailures", segment.writeFailures},
        {"clockMovedBack", segment.clockMovedBack},
        {"events", std::move(events)},
    };
    // The key is left out when the value is absent, not written as null. A schema 1 segment thus
    // encodes again without the two schema 2 keys.
    if (segment.ordinal) object["ordinal"] = *segment.ordinal;
    if (segment.unknownWrites) object["unknownWrites"] = *segment.unknownWrites;
    return object;
}

Segment decodeSegment(const JsonValueReader& reader) {
    auto object = reader.object();
    Segment segment;
    segment.schema = object.required("schema").readInt64();
    segment.session = object.required("session").readUuid();
    // A missing key leaves the optional empty instead of becoming 0. valid() needs that difference
    // to tell a schema 1 segment from a schema 2 segment with a bad ordinal.
    if (const auto ordinal = object.optional("ordinal")) segment.ordinal = ordinal->readUInt64();
    segment.environment = decodeDiagnosticEnvironment(object.required("environment"));
    segment.dropped = object.required("dropped").readUInt64();
    segment.writeFailures = object.required("writeFailures").readUInt64();
    if (const auto unknown = object.optional("unknownWrites")) segment.unknownWrites = unknown->readUInt64();
    segment.clockMovedBack = object.required("clockMovedBack").readBool();
    const auto events = object.required("events").array();
    segment.events.reserve(events.size());
    events.forEach([&](JsonValueReader element) { segment.events.push_back(decodeDiagnosticEvent(element)); });
    return segment;
}

namespace {

// Called just for events that carry an activity. A finished event is uncertain if its outcome is
// still pending, whatever its failure says. A gap is uncertain regardless of outcome. In the other
// phases a partial or unknown outcome, or an unknown failure, decides.
bool markUncertain(const DiagnosticEvent& event) {
    switch (event.phase()) {
    case DiagnosticPhase::finished: return event.outcome() == DiagnosticOutcome::pending;
    case DiagnosticPhase::gap: return true;
    default:
        return event.outcome() == DiagnosticOutcome::partial || event.outcome() == DiagnosticOutcome::unknown ||
            event.failure() == DiagnosticFailure::unknown;
    }
}

// Decides whether one event makes the whole segment uncertain for capacity purposes. It differs
// from markUncertain in that it also judges events without an activity, so the two must not be
// merged.
bool eventUncertainForCapacity(const DiagnosticEvent& event) {
    if (event.phase() == DiagnosticPhase::gap) return true;
    // Without an activity, a pending outcome counts as uncertain in whatever phase the event is.
    if (!event.activity() && event.outcome() == DiagnosticOutcome::pending) return true;
    // An activity that finished with an outcome other than pending is settled, even if that
    // outcome is partial or unknown. This test must come before the final one, which would report
    // such an event as uncertain.
    if (event.activity() && event.phase() == DiagnosticPhase::finished &&
        event.outcome() != DiagnosticOutcome::pending) {
        return false;
    }
    return event.outcome() == DiagnosticOutcome::partial || event.outcome() == DiagnosticOutcome::unknown ||
        event.failure() == DiagnosticFailure::unknown;
}

} // namespace

// Collects everything in one pass over the events. The ordinal is a parameter because a schema 1
// segment holds none. The segment must have passed valid(), since an empty event list would make
// front() and back() undefined.
Summary Summary::of(const Segment& segment, std::uint64_t ordinal) {
    Summary summary;
    summary.session = segment.session;
    summary.ordinal = ordinal;
    summary.events = static_cast<std::int64_t>(segment.events.size());
    summary.firstSequence = segment.events.front().sequence();
    summary.lastSequence = segment.events.back().sequence();
    summary.firstUTC = segment.events.front().utcMilliseconds();
    // Both limits start at the first event's time and the loop widens them. Taking the last
    // event's time would be wrong when the clock moved back: times 100, 90, 95 give 90 and 100.
    summary.lastUTC = summary.firstUTC;
    summary.dropped = segment.dropped;
    summary.writeFailures = segment.writeFailures;
    summary.unknownWrites = segment.unknownWrites.value_or(0);
    summary.clockMovedBack = segment.clockMovedBack;
    bool first = true;
    std::uint64_t previous = 0;
    for (const auto& event : segment.events) {
        summary.firstUTC = std::min(summary.firstUTC, event.utcMilliseconds());
        summary.lastUTC = std::max(summary.lastUTC, event.utcMilliseconds());
        if (first) {
            summary.ranges.push_back({event.sequence(), event.sequence()});
        } else {
            // Counts the numbers missing between neighbours. Sequences 3, 4, 7 add 4 - 3 - 1 = 0
            // and then 7 - 4 - 1 = 2, and the ranges become 3 to 4 and 7 to 7. The strict rise
            // checked by valid() keeps the subtraction from wrapping.
            summary.internalGaps = saturatingAdd(summary.internalGaps, event.sequence() - previous - 1);
            // The addition cannot wrap, because the current sequence is greater than upper, so
            // upper is below the largest 64-bit value.
            if (event.sequence() == summary.ranges.back().upper + 1) {
                summary.ranges.back().upper = event.sequence();
            } else {
                summary.ranges.push_back({event.sequence(), event.sequence()});
            }
        }
        if (const auto activity = event.activity()) {
            summary.activities.push_back(
                ActivityMark{*activity, event.sequence(), event.phase(), markUncertain(event)});
        }
        // One uncertain event is enough, and the flag is not cleared again by later ones.
        if (eventUncertainForCapacity(event)) summary.capacityUncertain = true;
        previous = event.sequence();
        first = false;
    }
    return summary;
}

// ---- Capacity retirement plans ---------------------------------------------------

bool CapacityRetirement::valid() const noexcept {
    // A plan covers at least one segment. Confirmed counts up towards planned, and once both are
    // equal nothing remains that could be in flight. So planned 3 with confirmed 2 may be in
    // flight, while 3 and 3 may not.
    if (planned < 1 || planned > 4096) return false;
    if (confirmed > planned) return false;
    if (confirmed == planned && inFlight) return false;
    if (victims) {
        // A victim list must name exactly the planned number of segments, so a plan that has a
        // list is limited to 32 segments instead of 4096.
        if (victims->size() != planned || victims->size() > 32) return false;
        for (const auto& victim : *victims) {
            // The upper limit on events equals Segment::kMaximumEvents. If that constant changes,
            // this number has to follow.
            if (victim.ordinal < 1 || victim.events < 1 || victim.events > 8192) return false;
            // Upper-case hex digits are refused, which leaves one spelling for each digest and
            // lets digests be compared as plain text.
            if (victim.pinDigest.size() != 64 || !isHexLower(victim.pinDigest)) return false;
        }
    }
    return true;
}

nlohmann::json toJson(const CapacityVictim& victim) {
    return nlohmann::json{{"session", platform::uuidJson(victim.session)},
                          {"ordinal", victim.ordinal},
                          {"pinDigest", victim.pinDigest},
                          {"events", victim.events}};
}

nlohmann::json toJson(const CapacityRetirement& retirement) {
    nlohmann::json object{{"id", platform::uuidJson(retirement.id)},
                          {"planned", retirement.planned},
                          {"confirmed", retirement.confirmed},
                          {"inFlight", retirement.inFlight}};
    if (retirement.victims) {
        // An explicit array makes a present but empty list encode as [], distinct from a plan
        // without a list, which has no victims key at all.
        nlohmann::json victims = nlohmann::json::array();
        for (const auto& victim : *retirement.victims) victims.push_back(toJson(victim));
        object["victims"] = std::move(victims);
    }
    return object;
}

CapacityRetirement decodeCapacityRetirement(const JsonValueReader& reader) {
    auto object = reader.object();
    CapacityRetirement retirement;
    retirement.id = object.required("id").readUuid();
    retirement.planned = object.required("planned").readInteger<std::uint32_t>();
    retirement.confirmed = object.required("confirmed").readInteger<std::uint32_t>();
    retirement.inFlight = object.required("inFlight").readBool();
    if (const auto victims = object.optional("victims")) {
        // The vector is created before the elements are read, so an empty array decodes to an
        // empty list and not to an absent one. valid() then refuses it, since planned is at least
        // 1 and the list size is 0.
        retirement.victims.emplace();
        victims->array().forEach([&](JsonValueReader element) {
            auto victimObject = element.object();
            CapacityVictim victim;
            victim.session = victimObject.required("session").readUuid();
            victim.ordinal = victimObject.required("ordinal").readUInt64();
            victim.pinDigest = victimObject.required("pinDigest").readString();
            victim.events = victimObject.required("events").readUInt64();
            retirement.victims->push_back(std::move(victim));
        });
    }
    return retirement;
}

// ---- Session records --------------------------------------------------------------

nlohmann::json toJson(const SessionRecord& record) {
    nlohmann::json object{
        {"schema", record.schema},
        {"session", platform::uuidJson(record.session)},
        {"environment", toJson(record.environment)},
        {"accepted", record.accepted},
        {"persisted", record.persisted},
        {"dropped", record.dropped},
        {"writeFailures", record.writeFailures},
        {"unknownWrites", record.unknownWrites},
        {"expiredSegments", record.expiredSegments},
        {"lastUTC", record.lastUTC},
        {"clockMovedBack", record.clockMovedBack},
        {"closed", record.closed},
    };
    // These four keys appear just when their value is set. An optional counter holding 0 is still
    // written, because the test asks whether a value exists, not whether it is nonzero.
    if (record.recoverySummary) object["recoverySummary"] = toJson(*record.recoverySummary);
    if (record.capacityRetiredSegments) object["capacityRetiredSegments"] = *record.capacityRetiredSegments;
    if (record.retiredEvents) object["retiredEvents"] = *record.retiredEvents;
    if (record.capacityRetirement) object["capacityRetirement"] = toJson(*record.capacityRetirement);
    return object;
}

SessionRecord decodeSessionRecord(const JsonValueReader& reader) {
    auto object = reader.object();
    SessionRecord record;
    record.schema = object.required("schema").readInt64();
    record.session = object.required("session").readUuid();
    record.environment = decodeDiagnosticEnvironment(object.required("environment"));
    if (const auto summary = object.optional("recoverySummary"))
        record.recoverySummary = decodeRecoverySummary(*summary);
    record.accepted = object.required("accepted").readUInt64();
    record.persisted = object.required("persisted").readUInt64();
    record.dropped = object.required("dropped").readUInt64();
    record.writeFailures = object.required("writeFailures").readUInt64();
    record.unknownWrites = object.required("unknownWrites").readUInt64();
    record.expiredSegments = object.required("expiredSegments").readUInt64();
    // A record without this key keeps an empty optional, so a reader can tell an unrecorded count
    // from a recorded count of 0.
    if (const auto retired = object.optional("capacityRetiredSegments"))
        record.capacityRetiredSegments = retired->readUInt64();
    if (const auto retired = object.optional("retiredEvents")) record.retiredEvents = retired->readUInt64();
    // The nested plan is decoded but not checked here. A caller that acts on it has to call
    // valid() on it first.
    if (const auto plan = object.optional("capacityRetirement"))
        record.capacityRetirement = decodeCapacityRetirement(*plan);
    record.lastUTC = object.required("lastUTC").readUInt64();
    record.clockMovedBack = object.required("clockMovedBack").readBool();
    record.closed = object.required("closed").readBool();
    return record;
}

// ---- Storage generations ------------------------------------------------------------

nlohmann::json toJson(const FrozenInventory& inventory) {
    return nlohmann::json{{"digest", inventory.digest},
                          {"members", inventory.members},
                          {"bytes", inventory.bytes},
                          {"segments", inventory.segments}};
}

nlohmann::json toJson(const GenerationIntent& intent) {
    return nlohmann::json{{"schema", intent.schema},
                          {"operation", platform::uuidJson(intent.operation)},
                          {"environment", toJson(intent.environment)},
                          {"namespace", intent.namespace_},
                          {"frozen", toJson(intent.frozen)}};
}

nlohmann::json toJson(const GenerationSelector& selector) {
    return nlohmann::json{{"schema", selector.schema},
                          {"operation", platform::uuidJson(selector.operation)},
                          {"intentDigest", selector.intentDigest},
                          {"child", toJson(selector.child)}};
}

GenerationIntent decodeGenerationIntent(const JsonValueReader& reader) {
    auto object = reader.object();
    GenerationIntent intent;
    intent.schema = object.required("schema").readInt64();
    intent.operation = object.required("operation").readUuid();
    intent.environment = decodeDiagnosticEnvironment(object.required("environment"));
    // The field has a trailing underscore because namespace is a C++ keyword. The JSON key has
    // none, and must stay the same in toJson.
    intent.namespace_ = object.required("namespace").readString();
    // The nested object is read field by field here and must match the keys that
    // toJson(FrozenInventory) writes.
    auto frozen = object.required("frozen").object();
    intent.frozen.digest = frozen.required("digest").readString();
    intent.frozen.members = frozen.required("members").readInt64();
    intent.frozen.bytes = frozen.required("bytes").readInt64();
    intent.frozen.segments = frozen.required("segments").readInt64();
    return intent;
}

GenerationSelector decodeGenerationSelector(const JsonValueReader& reader) {
    auto object = reader.object();
    GenerationSelector selector;
    selector.schema = object.required("schema").readInt64();
    selector.operation = object.required("operation").readUuid();
    selector.intentDigest = object.required("intentDigest").readString();
    selector.child = decodeDirectoryPin(object.required("child"));
    return selector;
}

// ---- Member names ---------------------------------------------------------------------

namespace {

// The two prefixes differ, so a file name can match segmentName or stateName but not both.
constexpr std::string_view kSegmentPrefix = "segment-";
constexpr std::string_view kStatePrefix = "session-";
constexpr std::string_view kSuffix = ".json";
// The canonical text form has 32 hex digits and 4 hyphens.
constexpr std::size_t kUuidLength = 36;

// Parses the text, writes the result out again and compares. Any spelling that parses but differs
// from uuidString(), for example in letter case, is refused, so one session cannot appear under
// two file names.
std::optional<Uuid> canonicalUuid(std::string_view text) {
    if (text.size() != kUuidLength) return std::nullopt;
    auto uuid = Uuid::parseCanonical(text);
    if (!uuid || uuid->uuidString() != text) return std::nullopt;
    return uuid;
}

} // namespace

std::optional<SegmentName> segmentName(std::string_view name) {
    if (!name.starts_with(kSegmentPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    if (name.size() < kSegmentPrefix.size() + kSuffix.size()) return std::nullopt;
    const std::string_view middle =
        name.substr(kSegmentPrefix.size(), name.size() - kSegmentPrefix.size() - kSuffix.size());
    // The middle needs at least 38 characters: the UUID, a hyphen and one digit. This also makes
    // the later calls to front() and substr(1) valid.
    if (middle.size() < kUuidLength + 2) return std::nullopt;
    // The UUID is cut out by length, because it contains hyphens itself and searching for the
    // separator would stop too early.
    const auto session = canonicalUuid(middle.substr(0, kUuidLength));
    if (!session) return std::nullopt;
    const std::string_view rest = middle.substr(kUuidLength);
    if (rest.front() != '-') return std::nullopt;
    const std::string_view digits = rest.substr(1);
    if (digits.empty() || digits.front() == '0') return std::nullopt; // 0 and leading zeros
    std::uint64_t ordinal = 0;
    for (const char character : digits) {
        if (character < '0' || character > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(character - '0');
        // Tests for overflow before multiplying. With a limit of 99 and digit 9, (99 - 9) / 10 is
        // 9: an ordinal of 9 may grow to 99, while 10 is refused. Testing after the multiplication
        // could miss a value that had already wrapped.
        if (ordinal > (kDiagnosticCounterMaximum - digit) / 10) return std::nullopt;
        ordinal = ordinal * 10 + digit;
    }
    return SegmentName{*session, ordinal};
}

// Inverse of segmentName for ordinals from 1 up to kDiagnosticCounterMaximum. An ordinal of 0
// would give a name that segmentName refuses.
std::string segmentFileName(const Uuid& session, std::uint64_t ordinal) {
    return std::string(kSegmentPrefix) + session.uuidString() + "-" + std::to_string(ordinal) + std::string(kSuffix);
}

std::optional<Uuid> stateName(std::string_view name) {
    if (!name.starts_with(kStatePrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    // The length is fixed at 8 + 36 + 5 = 49 characters, so extra text between the UUID and the
    // suffix is refused here, and the slice below covers exactly the UUID.
    if (name.size() != kStatePrefix.size() + kUuidLength + kSuffix.size()) return std::nullopt;
    return canonicalUuid(name.substr(kStatePrefix.size(), kUuidLength));
}

std::string stateFileName(const Uuid& session) {
    return std::string(kStatePrefix) + session.uuidString() + std::string(kSuffix);
}

} // namespace tessory::storage::diagnostics
