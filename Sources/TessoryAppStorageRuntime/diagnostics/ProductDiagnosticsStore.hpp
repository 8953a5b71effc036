#pragma once
// The diagnostics store: one private directory, worked on only through its
// open descriptor, by one pass at a time under the lock lease of
// "diagnostics.lock". The recorder's worker-queue state and every pass over
// the files live here:
//   - access: securing the root, the lease, pins, stable reads (StoreAccess.cpp);
//   - storage generations and the frozen inventory (Generation.cpp);
//   - publication and retirement of members (Publication.cpp);
//   - session record saving (SessionRecord.cpp), the scan (Scan.cpp), the
//     drain (Drain.cpp), capacity room and its retirement (Capacity*.cpp),
//     the export snapshot and archive (Export.cpp).
//
// Guarantees: every effect is preceded by a fresh check of the lease and of the
// pinned identity of what it touches; a mismatch is `unsafe` and changes
// nothing. No file is overwritten unless its bytes are ones this recorder wrote
// or was writing. Members are published by write, flush, read-back and one
// atomic rename (renameat2 RENAME_NOREPLACE, or RENAME_EXCHANGE to replace),
// and retired through a quarantine name before they are unlinked.
// Leftover ".pending-diagnostics-" and ".retired-diagnostics-" files of an
// interrupted pass are removed at the start of the next writing pass, under the
// lease, when they are private regular files of the user.
//
// Threads: everything here runs on the recorder's worker queue, except the
// export assembly (makeExport, verifySnapshotOrigin), which runs on the export
// queue and touches no worker state. The recorder's lock is taken only for
// short reads and updates of its counters, never across file work.
// Errors: DiagnosticStorageError; DesktopSwitchError from the secure
// directory; the cancellation error of an export.

#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticCancellation.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStatus.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsCoverage.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecords.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsScan.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/FileLock.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {
class ProductDiagnostics;
struct DiagnosticExport;
} // namespace tessory::storage

namespace tessory::storage::diagnostics {

// Throws the store's error with this code.
[[noreturn]] inline void fail(DiagnosticStorageError::Case code) { throw DiagnosticStorageError(code); }

using DirectoryHandle = std::shared_ptr<const platform::PrivateDirectory>;
using Path = std::filesystem::path;

inline constexpr std::string_view kLockFileName = "diagnostics.lock";
inline constexpr std::string_view kPendingPrefix = ".pending-diagnostics-";
inline constexpr std::string_view kRetiredPrefix = ".retired-diagnostics-";
inline constexpr std::string_view kIntentName = ".generation-r710-intent.json";
inline constexpr std::string_view kSelectorName = ".generation-r710-selector.json";
inline constexpr std::string_view kChildName = ".generation-r710-active";

inline constexpr std::int64_t kMaximumMemberBytes = 1'048'576;
inline constexpr std::int64_t kMaximumGenerationRecordBytes = 8192;
inline constexpr std::int64_t kCapacityStateByteCeiling = 8192;
inline constexpr std::int64_t kMaximumSegments = 4096;
inline constexpr std::int64_t kMaximumGenerationSegments = 256;
inline constexpr std::int64_t kMaximumMembers = 8256;
inline constexpr std::int64_t kMaximumRetirementsPerDrain = 32;
inline constexpr std::uint64_t kRetentionMilliseconds = 604'800'000;

// The held lock of one pass; closing the lock file's descriptor releases it.
struct Lease {
    std::optional<platform::LockFile> lock;
    Pin file;
    DirectoryPin directory;
    DirectoryHandle parent;
    Path root;

    int fd() const noexcept { return lock ? lock->descriptor() : -1; }
    void close() noexcept { lock.reset(); }
};

struct StoreAccess {
    DirectoryHandle directory; // the root, or the active generation's child
    Path root;
    Lease lease;
};

struct Qualified {
    Pin pin;
    platform::Bytes bytes;
};

struct GenerationContext {
    DirectoryHandle parent;
    Path root;
    GenerationIntent intent;
    Pin intentPin;
    Pin selectorPin;
    DirectoryPin childPin;
    std::int64_t overheadBytes = 0;
    std::int64_t overheadMembers = 0;
};

struct RetirementMove {
    std::string original;
    std::string quarantine;
    Pin pin;
};

struct SessionSave {
    std::int64_t totalBytes = 0;
    bool addedMember = false;
};

using Inventory = std::map<std::string, Pin>;
using Qualify = std::function<void(const RetirementMove*)>;

// The activity of a session, as capacity decisions group segments by it.
struct CapacityActivity {
    platform::Uuid session;
    platform::Uuid activity;
    auto operator<=>(const CapacityActivity&) const = default;
};

// What an export captured under the lease; held in memory only.
struct Snapshot {
    Path root;
    DirectoryPin origin;
    Pin lock;
    Scan scan;
    DiagnosticStatus status;
    std::uint64_t createdUTC = 0;
    DiagnosticEnvironment environment;
    std::optional<Scan> legacy;
    std::vector<std::pair<std::string, platform::Bytes>> legacyRecords;
    std::optional<FrozenInventory> frozen;
    std::optional<platform::Uuid> generationOperation;
};

class Store {
public:
    explicit Store(ProductDiagnostics& recorder);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // ---- access, lease and pins ----
    StoreAccess accessStore(const Path& root, bool allowTransition);
    DirectoryHandle securedDirectory(const Path& root);
    Lease acquire(const DirectoryHandle& directory, const Path& root);
    void verify(const Lease& lease, const platform::PrivateDirectory& directory, const Path& root);
    std::vector<std::string> names(const platform::PrivateDirectory& directory,
                                   const DiagnosticCancellation* cancellation) const;
    Pin filePin(int descriptor, std::string_view name, const platform::PrivateDirectory& directory,
                std::int64_t maximumBytes) const;
    DirectoryPin directoryPin(const platform::PrivateDirectory& directory, const Path& root) const;
    Qualified readFile(std::string_view name, const platform::PrivateDirectory& directory, bool bytesRequired,
                       const DiagnosticCancellation* cancellation) const;
    void sameMember(std::string_view name, const Pin& pin, const platform::PrivateDirectory& directory) const;
    // Opens a member read-only without following a link and pins it twice;
    // the two pins must be equal (unsafe otherwise).
    Pin stablePin(std::string_view name, const platform::PrivateDirectory& directory) const;
    // Removes leftover temporary and quarantine files of interrupted passes
    // from the directory; the lease must be held.
    void sweepLeftovers(const platform::PrivateDirectory& directory, const Path& root, const Lease& lease);

    // ---- storage generations ----
    FrozenInventory frozenInventory(const platform::PrivateDirectory& directory, const Path& root,
                                    const std::set<std::string, std::less<>>& excluding) const;
    void createGeneration(const DirectoryHandle& directory, const Path& root, const Lease& lease, const Scan& legacy);
    void verifyFrozenGeneration();
    std::int64_t generationDirectorySize(const platform::PrivateDirectory& directory) const;

    // ---- publication and retirement ----
    Pin publish(platform::ByteView data, std::string_view name, const platform::PrivateDirectory& directory,
                const Path& root, const Lease& lease, const Qualified* replacing, bool isSegment,
                const std::function<void()>& didPublish);
    void retire(std::string_view name, const Pin& pin, const platform::PrivateDirectory& directory, const Path& root,
                const Lease& lease, bool isSegment, bool forCapacity, const Qualify& qualify);

    // ---- session records ----
    SessionRecord currentRecord() const;
    SessionSave saveSession(const platform::PrivateDirectory& directory, const Path& root, const Lease& lease,
                            std::int64_t totalBytes, std::int64_t memberCount);
    void rememberFailedPublication(const std::vector<DiagnosticEvent>& events);

    // ---- scan ----
    Scan scan(const platform::PrivateDirectory& directory, const Path& root, const Lease& lease, bool fresh,
              const DiagnosticCancellation* cancellation, bool frozenLegacy);

    // ---- drain ----
    void drain();
    // The closing of the session: drain, then save the closed record.
    void closeSession();

    // ---- capacity ----
    void makeCapacityRoom(Scan& scan, std::int64_t segmentBytes, const std::vector<DiagnosticEvent>& pendingEvents,
                          std::int64_t retirementLimit, const platform::PrivateDirectory& directory, const Path& root,
                          const Lease& lease);
    void qualifyCapacityInventory(const Inventory& expected, const platform::PrivateDirectory& directory,
                                  const Path& root, const Lease& lease, const RetirementMove* move);
    std::int64_t capacityStateByteCeiling() const;

    // ---- export ----
    Snapshot captureSnapshot(const DiagnosticCancellation& cancellation);
    DiagnosticExport makeExport(const Snapshot& snapshot, const DiagnosticCancellation& cancellation) const;
    void verifySnapshotOrigin(const Snapshot& snapshot) const;

    // ---- worker state, readable by tests ----
    std::uint64_t segmentSequence() const noexcept { return segmentSequence_; }
    std::uint64_t retiredOwnEvents() const noexcept { return retiredOwnEvents_; }
    const std::optional<CapacityRetirement>& capacityRetirement() const noexcept { return capacityRetirement_; }
    const std::optional<GenerationContext>& generation() const noexcept { return generation_; }
    bool generationTransitionFailed() const noexcept { return generationTransitionFailed_; }
    const std::map<std::string, Cached>& cache() const noexcept { return cache_; }

private:
    struct Victim {
        std::size_t item; // position in the scan's items
    };

    std::int64_t maximumSegments() const noexcept;
    void executeCapacityRetirement(Scan& scan, const std::vector<std::size_t>& victims, std::int64_t segmentBytes,
                                   const std::vector<DiagnosticEvent>& pendingEvents,
                                   const platform::PrivateDirectory& directory, const Path& root, const Lease& lease);
    struct VictimRecord {
        SessionRecord record;
        Pin pin;
        std::int64_t totalBytes = 0;
    };
    VictimRecord saveCapacityVictim(const SessionRecord& record, const std::string& name, const Pin& pin,
                                    std::uint64_t events, const platform::PrivateDirectory& directory, const Path& root,
                                    const Lease& lease, std::int64_t totalBytes, std::int64_t memberCount);
    StoreAccess adoptGeneration(const Path& root, Lease lease, const DirectoryHandle& parent, bool sweep);
    bool generationWanted(const DirectoryHandle& parent, const Path& root, const Lease& lease, Scan& legacy);
    void drainPass(std::vector<DiagnosticEvent>& events, const DiagnosticEnvironment& environment, const Path& root);

    ProductDiagnostics& recorder_;
    DirectoryHandle directory_;
    std::uint64_t segmentSequence_ = 0;
    std::map<std::string, Cached> cache_;
    std::optional<platform::Bytes> ownedStateBytes_;
    std::optional<platform::Bytes> pendingStateBytes_;
    std::optional<CapacityRetirement> capacityRetirement_;
    std::uint64_t retiredOwnEvents_ = 0;
    std::optional<GenerationContext> generation_;
    bool generationTransitionFailed_ = false;
};

// The members of the generation: never segments or records of the store.
bool isGenerationName(std::string_view name) noexcept;

} // namespace tessory::storage::diagnostics
