// Storage generations: the frozen inventory of the first directory, the
// decision to create a generation, its creation, its adoption at each access,
// and the checks that keep it valid. Fail-closed: any doubt is `unsafe`, and
// nothing here removes, rewrites or repairs generation files or frozen members.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::storage::diagnostics {

namespace {

using Code = DiagnosticStorageError::Case;

// Room that must remain under the disk limit beside the legacy bytes before a generation may be
// created.
constexpr std::int64_t kGenerationRoomBytes = 1'081'344; // 1 MiB + 32 KiB
constexpr std::int64_t kMaximumLegacyMembers = 8250;
// Applies to the sizes of the two directory objects themselves, as summed by
// generationDirectorySize, not to the files in them.
constexpr std::int64_t kMaximumGenerationDirectoryBytes = 1'048'576;

// Entries the generation itself adds to the parent. The inventory must skip them to stay
// comparable with the one taken before they were created.
const std::set<std::string, std::less<>>& generationNamesProductDiagnosticsGeneration() {
    static const std::set<std::string, std::less<>> names{std::string(kIntentName), std::string(kSelectorName),
                                                          std::string(kChildName)};
    return names;
}

void flushDirectory(int descriptor) {
    try {
        platform::syncDescriptor(descriptor, "flush diagnostics directory");
    } catch (const platform::FileSystemError&) {
        fail(Code::io);
    }
}

// A record that cannot be read or decoded as JSON becomes `unsafe`, so damage to a generation
// record stops the access. The size limit is handed to the parser.
template <class Record>
Record decodeGenerationRecord(const platform::Bytes& bytes, Record (*decode)(const platform::JsonValueReader&)) {
    try {
        const nlohmann::json document = parseDiagnosticRecord(bytes, kMaximumGenerationRecordBytes);
        return decode(platform::JsonValueReader(document));
    } catch (const platform::JsonReadError&) {
        fail(Code::unsafe);
    }
}

} // namespace

FrozenInventory Store::frozenInventory(const platform::PrivateDirectory& directory, const Path& /*root*/,
                                       const std::set<std::string, std::less<>>& excluding) const {
    // The record form of the map from each member name to its pin, written as
    // encodeDiagnosticRecord writes such an object (names arrive sorted).
    std::string map = "{";
    FrozenInventory inventory;
    // Each member adds its name and pin to the text that is hashed, so an added, removed, renamed
    // or changed file gives a different digest. File contents are not hashed here; the pin stands
    // for them.
    for (const auto& name : names(directory, nullptr)) {
        if (excluding.contains(name)) continue;
        const bool segment = segmentName(name).has_value();
        // Only segments and state files may be frozen. Any other name that is not excluded fails
        // the whole inventory.
        if (!segment && !stateName(name)) fail(Code::unsafe);
        const Pin pin = stablePin(name, directory);
        // A size of 1 means that only the opening brace is there, so the first member gets no
        // comma before it.
        if (map.size() > 1) map += ',';
        platform::appendJsonString(map, name, false);
        map += ':';
        appendPinRecord(map, pin);
        // Compares with the room left and does not add first, so the sum cannot overflow. With a
        // limit of 100 and 90 used, a member of 10 passes and one of 11 fails.
        if (recorder_.diskLimit() - inventory.bytes < pin.size) fail(Code::capacity);
        inventory.bytes += pin.size;
        ++inventory.members;
        if (segment) ++inventory.segments;
    }
    map += '}';
    if (inventory.segments > kMaximumSegments) fail(Code::capacity);
    inventory.digest = diagnosticDigest(platform::asBytes(map));
    return inventory;
}

// Needs an existing child: a missing one is `unsafe`, so createGeneration may call this only after
// mkdirat.
std::int64_t Store::generationDirectorySize(const platform::PrivateDirectory& directory) const {
    std::int64_t rootSize = 0;
    std::optional<platform::FileIdentity> child;
    try {
        rootSize = platform::identityOfDescriptor(directory.fd()).size;
        child = platform::identityOfEntry(directory.fd(), kChildName);
    } catch (const std::exception&) {
        fail(Code::unsafe);
    }
    if (!child || !child->isDirectory() || rootSize < 0 || child->size < 0) fail(Code::unsafe);
    // Tested before the addition, because signed overflow would be undefined.
    if (rootSize > INT64_MAX - child->size) fail(Code::capacity);
    return rootSize + child->size;
}

// A flat store that is full and holds capacity retirements left pending by
// closed sessions of another build moves on to a generation, as long as this
// process has written nothing yet.
bool Store::generationWanted(const DirectoryHandle& parent, const Path& root, const Lease& lease, Scan& legacy) {
    // The scan goes to the caller through legacy even when the answer is false, and
    // createGeneration takes its member count and total bytes from such a scan.
    legacy = scan(*parent, root, lease, false, nullptr, true);
    // The store must be exactly full and fully understood. One segment fewer, unknown capacity or
    // one invalid segment means no generation, without an error.
    if (static_cast<std::int64_t>(legacy.items.size()) != kMaximumSegments || !legacy.capacityKnown ||
        legacy.invalid != 0) {
        return false;
    }
    // These pointers refer into legacy.sessions, which must stay unchanged while they are used.
    std::vector<const SessionRecord*> pending;
    for (const auto& [session, record] : legacy.sessions) {
        if (record.capacityRetirement) pending.push_back(&record);
    }
    if (pending.empty()) return false;

    std::optional<DiagnosticEnvironment> environment;
    std::uint64_t persisted = 0;
    {
        std::lock_guard lock(recorder_.stateLock_);
        environment = recorder_.environment_;
        persisted = recorder_.statusValue_.persisted;
    }
    for (const SessionRecord* record : pending) {
        // From here the store is full with retirements pending, so an unmet condition throws and
        // no longer returns false.
        if (!record->closed) fail(Code::unsafe);
        // A pending retirement of the running build is refused. Without an environment the
        // comparison is skipped, and createGeneration refuses that case itself.
        if (environment && record->environment.appBuild == environment->appBuild) fail(Code::unsafe);
    }
    // Each of these would show that this process has already used the flat store: a segment
    // number, a persisted event, its own session on disk or a retirement in progress.
    if (segmentSequence_ != 0 || persisted != 0 || legacy.sessions.contains(recorder_.session()) ||
        capacityRetirement_) {
        fail(Code::unsafe);
    }
    return true;
}

// The order is freeze, intent, child, selector. The selector comes last because it names both the
// intent's digest and the child's pin, so it can exist only after everything it vouches for.
void Store::createGeneration(const DirectoryHandle& directory, const Path& root, const Lease& lease,
                             const Scan& legacy) {
    const std::int64_t diskLimit = recorder_.diskLimit();
    // The limit is compared with the room first, so the subtraction cannot go negative. A limit of
    // 10,000,000 leaves 8,918,656 bytes for the legacy members.
    if (legacy.memberCount > kMaximumLegacyMembers || diskLimit < kGenerationRoomBytes ||
        diskLimit - kGenerationRoomBytes < legacy.totalBytes) {
        fail(Code::capacity);
    }
    const FrozenInventory frozen = frozenInventory(*directory, root, {});
    std::optional<DiagnosticEnvironment> environment;
    {
        std::lock_guard lock(recorder_.stateLock_);
        environment = recorder_.environment_;
    }
    if (!environment) fail(Code::unavailable);
    const GenerationIntent intent{1, platform::Uuid::random(), *environment, root.native(), frozen};
    const platform::Bytes intentBytes = encodeDiagnosticRecord(toJson(intent));
    // adoptGeneration rejects larger records, so the size is tested before anything is written.
    if (static_cast<std::int64_t>(intentBytes.size()) > kMaximumGenerationRecordBytes) fail(Code::capacity);

    try {
        // With no member to replace, publish uses a rename that fails if the name exists, so an
        // earlier intent is not overwritten.
        publish(intentBytes, kIntentName, *directory, root, lease, nullptr, false, [] {});
        // Publishing must have added the intent and changed nothing else; the child does not exist
        // yet and needs no exclusion.
        if (frozenInventory(*directory, root, {std::string(kIntentName)}) != frozen) fail(Code::unsafe);

        const std::string childName(kChildName);
        platform::faultPoint("productDiagnostics.generation.createChild");
        // Mode 0700 limits the child to its owner. An existing entry of this name makes the call
        // fail, so a child left from before is not reused.
        if (::mkdirat(directory->fd(), childName.c_str(), 0700) != 0) fail(Code::io);
        // Makes the child's entry durable before a selector can refer to it.
        flushDirectory(directory->fd());

        const Path childRoot = root / kChildName;
        const platform::PrivateDirectory child(childRoot, false);
        if (!names(child, nullptr).empty()) fail(Code::unsafe);
        try {
            platform::syncDescriptor(child.fd(), "flush diagnostics generation");
        } catch (const platform::FileSystemError&) {
            fail(Code::unsafe);
        }

        const GenerationSelector selector{1, intent.operation, diagnosticDigest(intentBytes),
                                          directoryPin(child, childRoot)};
        const platform::Bytes selectorBytes = encodeDiagnosticRecord(toJson(selector));
        if (static_cast<std::int64_t>(selectorBytes.size()) > kMaximumGenerationRecordBytes) fail(Code::capacity);
        if (generationDirectorySize(*directory) > kMaximumGenerationDirectoryBytes) fail(Code::capacity);
        // Last comparison before the selector is published. Excluding the selector's name while it
        // does not exist has no effect.
        if (frozenInventory(*directory, root, generationNamesProductDiagnosticsGeneration()) != frozen) fail(Code::unsafe);
        publish(selectorBytes, kSelectorName, *directory, root, lease, nullptr, false, [] {});
    } catch (...) {
        // Files already created stay in place. The flag records that the transition broke off, and
        // the original error goes on to the caller.
        generationTransitionFailed_ = true;
        throw;
    }
    // These values describe members of the flat directory and must not be applied to the new,
    // empty child.
    cache_.clear();
    ownedStateBytes_.reset();
    pendingStateBytes_.reset();
}

StoreAccess Store::adoptGeneration(const Path& root, Lease lease, const DirectoryHandle& parent, bool sweep) {
    const Qualified intentFile = readFile(kIntentName, *parent, true, nullptr);
    const Qualified selectorFile = readFile(kSelectorName, *parent, true, nullptr);
    if (intentFile.pin.size > kMaximumGenerationRecordBytes || selectorFile.pin.size > kMaximumGenerationRecordBytes) {
        fail(Code::unsafe);
    }
    const GenerationIntent intent = decodeGenerationRecord(intentFile.bytes, &decodeGenerationIntent);
    const GenerationSelector selector = decodeGenerationRecord(selectorFile.bytes, &decodeGenerationSelector);
    if (intent.schema != 1 || selector.schema != 1) fail(Code::unsafe);
    // The intent stores the path it was made for, so a store copied or moved to another path is
    // refused.
    if (intent.namespace_ != root.native()) fail(Code::unsafe);
    std::optional<DiagnosticEnvironment> environment;
    {
        std::lock_guard lock(recorder_.stateLock_);
        environment = recorder_.environment_;
    }
    // Only the channel must match, so a different build on the same channel can adopt the
    // generation.
    if (!environment || environment->channel != intent.environment.channel) fail(Code::unsafe);
    if (selector.operation != intent.operation) fail(Code::unsafe);
    if (selector.intentDigest != diagnosticDigest(intentFile.bytes)) fail(Code::unsafe);
    // Both records must be byte for byte what the encoder writes. An extra space would decode to
    // the same values but fail here.
    if (encodeDiagnosticRecord(toJson(intent)) != intentFile.bytes ||
        encodeDiagnosticRecord(toJson(selector)) != selectorFile.bytes) {
        fail(Code::unsafe);
    }
    const FrozenInventory frozen = frozenInventory(*parent, root, generationNamesProductDiagnosticsGeneration());
    // Generations are created only from a full store, so a frozen part with any other segment
    // count is refused even if it matches its own record.
    if (frozen != intent.frozen || frozen.segments != kMaximumSegments) fail(Code::unsafe);

    const Path childRoot = root / kChildName;
    auto child = std::make_shared<const platform::PrivateDirectory>(childRoot, false);
    const DirectoryPin childPin = directoryPin(*child, childRoot);
    if (childPin != selector.child) fail(Code::unsafe);
    if (generationDirectorySize(*parent) > kMaximumGenerationDirectoryBytes) fail(Code::capacity);
    // On later accesses valid contents are not enough: the records and the child must be the same
    // ones this process adopted first.
    if (generation_ &&
        (generation_->intentPin != intentFile.pin || generation_->selectorPin != selectorFile.pin ||
         generation_->childPin != childPin)) {
        fail(Code::unsafe);
    }

    // Must be read before the assignment below, which makes generation_ non-empty in every case.
    const bool firstAdoption = !generation_;
    // The overhead is what the generation takes up outside the child: the frozen members and both
    // records at their real sizes, plus one member of maximum size. The member count adds 4, so
    // 4,100 frozen members give 4,104.
    generation_ = GenerationContext{
        .parent = parent,
        .root = root,
        .intent = intent,
        .intentPin = intentFile.pin,
        .selectorPin = selectorFile.pin,
        .childPin = childPin,
        .overheadBytes = intent.frozen.bytes + intentFile.pin.size + selectorFile.pin.size + kMaximumMemberBytes,
        .overheadMembers = intent.frozen.members + 4,
    };
    // The process that created the generation may have stopped before its last flush, so both
    // directories are flushed once before the generation is relied on. verifyFrozenGeneration
    // reads generation_, so the context had to be set first.
    if (firstAdoption) {
        try {
            flushDirectory(parent->fd());
            flushDirectory(child->fd());
            verifyFrozenGeneration();
        } catch (...) {
            // Without the reset, later calls would treat a generation that failed its first check
            // as adopted.
            generation_.reset();
            generationTransitionFailed_ = true;
            throw;
        }
    }
    verify(lease, *child, childRoot);
    // Only the child is swept; the parent's members are frozen and must stay as they are.
    if (sweep) sweepLeftovers(*child, childRoot, lease);
    return StoreAccess{std::move(child), childRoot, std::move(lease)};
}

// Returns at once for a flat store, so publish and retire can call it unconditionally. With a
// generation it pins every frozen member again on each call.
void Store::verifyFrozenGeneration() {
    if (!generation_) return;
    const GenerationContext& context = *generation_;
    context.parent->verifyLocation(context.root);
    if (frozenInventory(*context.parent, context.root, generationNamesProductDiagnosticsGeneration()) != context.intent.frozen) {
        fail(Code::unsafe);
    }
    // The inventory above skips the two records, so their pins are compared separately.
    if (stablePin(kIntentName, *context.parent) != context.intentPin ||
        stablePin(kSelectorName, *context.parent) != context.selectorPin) {
        fail(Code::unsafe);
    }
    const Path childRoot = context.root / kChildName;
    // Opened again by path, so a different directory put under the child's name is noticed.
    const platform::PrivateDirectory child(childRoot, false);
    if (directoryPin(child, childRoot) != context.childPin) fail(Code::unsafe);
}

} // namespace tessory::storage::diagnostics
