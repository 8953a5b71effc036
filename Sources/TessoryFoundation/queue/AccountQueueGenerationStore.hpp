#pragma once
// The account queue's crash-safe store: the settings bytes kept in one private
// directory as a chain of immutable generation documents, each named by the
// SHA-256 of its bytes and naming its parent the same way.
//
// Guarantees:
// - Compare-and-swap: a write names the settings bytes it replaces (nothing:
//   the store must hold no generation); any other current bytes fail with
//   changedExternally and nothing is written. Each operation holds an
//   exclusive, non-blocking flock on the store directory from start to end, so
//   of two writers racing on the same expected bytes (threads, store objects or
//   processes) at most one wins; the other fails at once with changedExternally.
// - Atomicity: a document is written under a private ".pending-" name, flushed
//   and renamed without replacing (renameat2 RENAME_NOREPLACE), then the folder
//   is flushed: a generation is present whole under its name or absent. After a
//   crash the next operation sees the old or the new generation.
// - An account erasure removes the whole history through a redo log that every
//   operation carries to its end first; once the log is published, no
//   operation proceeds until it is complete.
// - Paths are never trusted: every directory is opened from "/" by descriptor
//   without following links, owned by root or the current user, the store's own
//   folders private (0700); identities are re-checked before and after each
//   step, and a file that changed between two looks is refused.
// - Leftovers of our own interrupted writes (".pending-" files that hold no
//   complete document, or duplicate an already published one; unpublished erase
//   markers that no longer validate) are removed, verified, before each write.
// - Reads reuse the last verified state while the watched directories and the
//   tip document are provably unchanged (same identity, times and size, checked
//   through descriptors under the lock) and were last changed at least two
//   seconds before they were verified; so the cost of a read does not grow with
//   the history. Any change, and every write, makes the next read verify the
//   whole chain again. A corrupted older document is found by the next full
//   verification (every write runs one).
//
// Not guaranteed: durability against power loss beyond what fsync of files and
// folders gives; protection against other processes of the same user that
// ignore the lock (they are detected where a signature changes, not prevented).
//
// Thread-safety: calls on one object may come from any thread; the read cache
// has its own mutex. Every operation is synchronous and opens and releases its
// own session; nothing stays open or locked between calls.

#include "TessoryFoundation/queue/AccountQueueGenerationRecords.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSession.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsDataStorage.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::foundation {

// A copy of the current settings staged as the only generation of a new
// folder on the same device, with what is needed to check it again later.
// Held in memory only.
struct AccountQueueLegacyRollbackPreparation {
    std::filesystem::path stagingDirectory;
    std::string sourceTip;
    std::filesystem::path sourceDirectory;
    platform::Bytes data;
    std::uint64_t sourceDevice = 0; // full dev_t width
    std::uint64_t sourceInode = 0;
    std::uint64_t stagingDevice = 0;
    std::uint64_t stagingInode = 0;

    friend bool operator==(const AccountQueueLegacyRollbackPreparation&,
                           const AccountQueueLegacyRollbackPreparation&) = default;
};

class AccountQueueGenerationStore final : public AccountQueueSettingsDataStorage {
public:
    using DirectoryIdentity = queue_generation::DirectoryIdentity;
    using Signature = queue_generation::Signature;
    using Leaf = queue_generation::Leaf;
    using ReadLeaf = queue_generation::ReadLeaf;
    using Header = queue_generation::Header;
    using Generation = queue_generation::Generation;
    using ErasureDirectory = queue_generation::ErasureDirectory;
    using ErasureTree = queue_generation::ErasureTree;
    using Redo = queue_generation::Redo;
    using Snapshot = queue_generation::Snapshot;
    using Layout = queue_generation::Layout;
    using Segment = queue_generation::Segment;
    using SegmentedState = queue_generation::SegmentedState;
    using CompactionPoint = queue_generation::CompactionPoint;
    using Session = queue_generation::Session;
    using FaultHook = std::function<void(const CompactionPoint&)>;

    static constexpr std::int64_t kMaximumGenerationsLimit = 4096;

    // Stores the path with dot segments removed and the limit clamped to 1 ...
    // 4096. Touches no file.
    AccountQueueGenerationStore(const std::filesystem::path& directory, std::int64_t maximumGenerations);
    // For tests: a hook called at every CompactionPoint (it may throw to stop
    // the operation there), and the clock the read cache compares file times with.
    AccountQueueGenerationStore(const std::filesystem::path& directory, std::int64_t maximumGenerations,
                                FaultHook fault, const platform::Clock& clock = platform::SystemClock::shared());
    ~AccountQueueGenerationStore() override;

    const std::filesystem::path& directory() const noexcept { return directory_; }
    std::int64_t maximumGenerations() const noexcept { return maximumGenerations_; }

    // The current settings bytes; nothing when the folder (or a parent) does not
    // exist (nothing is created) or holds no generation.
    std::optional<platform::Bytes> read() override;
    // Appends one generation: flat while no segmented layout exists, else segmented.
    void commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) override;
    // Appends one generation through the segmented writer and returns the bytes
    // read back.
    platform::Bytes commitAndRead(const platform::Bytes& data,
                                  const std::optional<platform::Bytes>& expecting) override;

    // Removes the account from the queue and the whole history with it, leaving
    // one root generation. Throws invalidData for an identifier that is not 64
    // lower-case hexadecimal digits (before anything is opened).
    void eraseAccount(std::string_view accountID, const std::optional<platform::Bytes>& expecting);

    // Stages the current settings (which must be `expecting`) as the only
    // generation of a new folder `staging` on the store's device.
    AccountQueueLegacyRollbackPreparation prepareLegacyRollback(const std::filesystem::path& staging,
                                                                const platform::Bytes& expecting);
    void validateLegacyRollbackPreparation(const AccountQueueLegacyRollbackPreparation& preparation);

    // The user's way out of a store that cannot be used (foreignRedoLog among
    // others): removes every entry the store knows (documents, temporaries, the
    // redo log last, layout and segment folders), leaving an empty store. Refuses
    // with unsafeStorage, before removing anything, when the tree holds an entry
    // the store does not know or a file that is not the user's own.
    void reset();

private:
    friend struct AccountQueueGenerationStoreTestAccess;

    struct ReadWitness;
    struct VerifiedRead;

    void reach(const CompactionPoint& point) const;
    void forgetVerifiedRead() const;
    std::optional<platform::Bytes> readVerified(Session& session);
    std::optional<platform::Bytes> reuseVerifiedRead(Session& session) const;
    void sweepLeftovers(Session& session);
    // The store directory, created if missing, ready for a change: the verified
    // read forgotten, an interrupted erasure finished and leftovers swept.
    Session openForChange();
    void sweepDirectory(Session& directory, Session& store, const std::vector<std::string>& names);

    // File primitives, through the session's last directory.
    std::vector<std::string> names(Session& session) const;
    ReadLeaf read(Session& session, const std::string& name, std::size_t maximum, bool allowEmpty) const;
    Leaf create(Session& session, const std::string& name, platform::ByteView data) const;
    void publish(Session& session, const std::string& source, const std::string& target, const Leaf& expected) const;
    void unlink(Session& session, const Leaf& leaf) const;
    bool contains(Session& session, const std::string& name) const;
    std::optional<Session> relativeParent(Session& session, const std::string& name) const;
    ReadLeaf checkpointScratch(Session& session, const std::string& name, const platform::Bytes& checkpoint) const;

    // Snapshots.
    Snapshot snapshot(Session& session) const;
    Snapshot flatSnapshot(Session& session) const;
    void assertInventory(Session& session, const std::vector<Leaf>& inventory) const;

    // Redo log.
    void validate(const Redo& redo, Session& session) const;

    // Erasure tree.
    ErasureTree erasureTree(Session& session, const std::optional<std::string>& emptyCheckpointSlot) const;
    void visitErasureTree(Session& directory, const std::string& prefix, int depth,
                          const std::optional<std::string>& emptyCheckpointSlot, ErasureTree& tree) const;
    std::optional<std::vector<ErasureDirectory>> erasureDirectories(Session& session) const;
    void removeErasureDirectory(const ErasureDirectory& directory, Session& store) const;

    // Segmented layout, through plain descriptors.
    std::vector<std::string> names(int directory) const;
    platform::Bytes readFile(const std::string& name, int directory, platform::FileIdentity* identity = nullptr) const;
    Segment segment(int directory, const std::vector<std::string>& names, const std::optional<std::string>& boundary,
                    std::int64_t capacity, platform::FileIdentity* tipIdentity = nullptr) const;
    SegmentedState segmentedState(int root) const;
    SegmentedState segmentedState(int root, ReadWitness* witness) const;
    platform::Bytes commitSegmented(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting,
                                    int root);
    void withWriteDirectory(int root, const SegmentedState& before, const std::function<void(int)>& body);
    void publishSegmented(const platform::Bytes& document, int directory);
    void verifyDirectoryIdentity(int descriptor) const;
    void verifyChildDirectory(int descriptor, const std::string& name, int parent) const;
    std::optional<platform::UniqueFd> openDirectory(bool create) const;

    void flatCommit(Session& session, const platform::Bytes& data, const std::optional<platform::Bytes>& expecting);
    void recover(Session& session);

    std::filesystem::path directory_;
    std::int64_t maximumGenerations_;
    FaultHook fault_;
    const platform::Clock* clock_;

    mutable std::mutex verifiedReadMutex_;
    mutable std::unique_ptr<VerifiedRead> verifiedRead_;
};

} // namespace tessory::foundation
