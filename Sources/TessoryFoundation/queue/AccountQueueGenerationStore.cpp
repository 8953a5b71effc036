// The generation store's public operations, the read cache, the sweep of our
// own leftovers before each write, and the reset that clears a store the user
// gives up on.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"
#include "TessoryFoundation/consent/StorageRootPathChecks.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

// The last fully verified read and what proves it still holds.
struct AccountQueueGenerationStore::VerifiedRead {
    // Names the directories the read went through and the tip document, with the identities they
    // had then; reuseVerifiedRead compares them with the disk.
    ReadWitness witness;
    // Empty when the verified store held no generation. That is a result worth reusing too,
    // distinct from a null verifiedRead_, which means nothing is cached.
    std::optional<platform::Bytes> data;
};

namespace {

// A directory or file changed this recently may change again within the same
// tick of the file system's clock without its times moving; such a read is not
// reused. Two seconds covers the coarsest timestamp granularity in use.
constexpr std::chrono::seconds kSettledAge{2};

// Out-of-range limits are moved to the nearest bound instead of refused: 0 or -5 becomes 1, and
// 10000 becomes 4096.
std::int64_t clampedLimit(std::int64_t maximumGenerations) {
    return std::clamp<std::int64_t>(maximumGenerations, 1, AccountQueueGenerationStore::kMaximumGenerationsLimit);
}

// Takes the later of the two times, because a modification time can be set back by hand while the
// change time still moves. Modified at 100 s and changed at 105 s gives 105 s.
std::chrono::nanoseconds latestChange(const platform::FileIdentity& identity) {
    const auto modified =
        std::chrono::seconds(identity.modifiedSeconds) + std::chrono::nanoseconds(identity.modifiedNanoseconds);
    const auto changed =
        std::chrono::seconds(identity.changedSeconds) + std::chrono::nanoseconds(identity.changedNanoseconds);
    return std::max(modified, changed);
}

// Opens one path component and returns its descriptor, or throws. Callers walk down from a
// descriptor they already hold, so no full path is resolved again.
platform::UniqueFd openVerifiedChild(int parent, const std::string& name) {
    auto opened = mapped([&] { return platform::openDirectoryAt(parent, name); });
    if (!opened) unsafe();
    const auto identity = mapped([&] { return platform::identityOfDescriptor(opened->get()); });
    const auto named = mapped([&] { return platform::identityOfEntry(parent, name); });
    // The name is looked up again after the open, so an entry swapped or removed in between is
    // refused.
    if (!named || !named->sameObjectOwnerAndMode(identity) ||
        !platform::meetsRequirement(
            identity,
            {.kind = platform::FileKind::any, .forbiddenPermissions = platform::kNoForeignAccessPermissions})) {
        unsafe();
    }
    return std::move(*opened);
}

// Our own regular file: the current user's, exactly 0600, one link.
bool isOwnPrivateFile(const platform::FileIdentity& identity) {
    return platform::meetsRequirement(identity, {.exactPermissions = 0600, .singleLink = true});
}

} // namespace

AccountQueueGenerationStore::AccountQueueGenerationStore(const std::filesystem::path& directory,
                                                         std::int64_t maximumGenerations)
    : AccountQueueGenerationStore(directory, maximumGenerations, nullptr) {}

// The clock is kept by address, so it must outlive the store.
AccountQueueGenerationStore::AccountQueueGenerationStore(const std::filesystem::path& directory,
                                                         std::int64_t maximumGenerations, FaultHook fault,
                                                         const platform::Clock& clock)
    : directory_(rootpath::standardized(directory)), maximumGenerations_(clampedLimit(maximumGenerations)),
      fault_(std::move(fault)), clock_(&clock) {}

// Defaulted here because VerifiedRead is incomplete in the header, and destroying the unique_ptr
// to it needs the full type.
AccountQueueGenerationStore::~AccountQueueGenerationStore() = default;

// The named fault point comes before the hook, and an exception from the hook passes to the
// caller, which is how a test stops an operation midway.
void AccountQueueGenerationStore::reach(const CompactionPoint& point) const {
    platform::faultPoint(std::string("accountQueueGeneration.") + std::string(toString(point.pointCase)));
    if (fault_) fault_(point);
}

// Takes the mutex itself, which is not recursive, so it must not be called with verifiedReadMutex_
// held.
void AccountQueueGenerationStore::forgetVerifiedRead() const {
    const std::lock_guard lock(verifiedReadMutex_);
    verifiedRead_.reset();
}

// ---- public operations ----

std::optional<platform::Bytes> AccountQueueGenerationStore::read() {
    // Passing false means a missing folder is reported as nothing and not created. Recovery then
    // runs ahead of the cache lookup, so a recorded erasure is finished before bytes are returned,
    // cached or not.
    auto session = Session::open(directory_, false);
    if (!session) return std::nullopt;
    recover(*session);
    return readVerified(*session);
}

void AccountQueueGenerationStore::commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) {
    (void)AccountQueueSettingsRepository::decode(data);
    // The decode above is called just for its failure: bytes that do not decode are turned away
    // before the store is created, recovered or swept.
    auto session = openForChange();
    const auto entries = names(session);
    // Listed after recovery and sweep, so the choice rests on what they left. One entry with the
    // layout prefix is enough to select the segmented writer, whether or not its name parses.
    const bool segmented = std::any_of(entries.begin(), entries.end(),
                                       [](const std::string& name) { return name.starts_with(kLayoutPrefix); });
    if (segmented) {
        (void)commitSegmented(data, expecting, session.descriptor());
    } else {
        flatCommit(session, data, expecting);
    }
}

platform::Bytes AccountQueueGenerationStore::commitAndRead(const platform::Bytes& data,
                                                           const std::optional<platform::Bytes>& expecting) {
    (void)AccountQueueSettingsRepository::decode(data);
    auto session = openForChange();
    auto stored = commitSegmented(data, expecting, session.descriptor());
    // The bytes are handed back only if the session still validates. A throw here does not undo
    // what commitSegmented stored.
    session.validate(true);
    return stored;
}

// The cache is dropped first, so if a later step throws, the next read still verifies in full.
// Recovery precedes the sweep, which then lists the directory as recovery left it.
AccountQueueGenerationStore::Session AccountQueueGenerationStore::openForChange() {
    forgetVerifiedRead();
    auto session = Session::open(directory_, true);
    if (!session) fail(StoreCase::io);
    recover(*session);
    sweepLeftovers(*session);
    return std::move(*session);
}

// ---- reads that do not grow with the history ----

std::optional<platform::Bytes> AccountQueueGenerationStore::readVerified(Session& session) {
    {
        // Held throughout the attempt because reuseVerifiedRead works on verifiedRead_ directly.
        // The scope ends before the full read, since storing its result locks the same mutex
        // again.
        const std::lock_guard lock(verifiedReadMutex_);
        if (verifiedRead_) {
            std::optional<platform::Bytes> reused;
            // A separate flag is needed because an empty optional is also a valid cached answer.
            bool hit = false;
            try {
                reused = reuseVerifiedRead(session);
                hit = true;
            } catch (const std::exception&) {
                // Whatever differs, the full read below decides what it means.
            }
            if (hit) return reused;
            verifiedRead_.reset();
        }
    }
    // Sampled before the full read, so a change made during it has a later time and counts as
    // unsettled. Sampled afterwards, a read lasting three seconds could make such a change look
    // old enough.
    const auto now = clock_->wallNow().time_since_epoch();
    ReadWitness witness;
    auto state = segmentedState(session.descriptor(), &witness);

    // One recent item is enough to prevent caching. With now at 101.5 s, a directory changed at
    // 100 s is 1.5 s old and fails; at 102 s it passes. A time in the future gives a negative age
    // and fails as well.
    bool settled = true;
    for (const auto& directory : witness.directories)
        settled = settled && now - latestChange(directory.identity) >= kSettledAge;
    if (!witness.tipName.empty()) settled = settled && now - latestChange(witness.tipIdentity) >= kSettledAge;
    // An unsettled read is still returned, just not kept. The data is copied into the cache
    // because the return below needs it too.
    if (settled) {
        const std::lock_guard lock(verifiedReadMutex_);
        verifiedRead_ = std::make_unique<VerifiedRead>(VerifiedRead{std::move(witness), state.data});
    }
    return state.data;
}

// Throws when anything the last verified read saw is no longer exactly so.
std::optional<platform::Bytes> AccountQueueGenerationStore::reuseVerifiedRead(Session& session) const {
    // The caller must hold verifiedReadMutex_ and have checked that verifiedRead_ is not null.
    const auto& witness = verifiedRead_->witness;
    const int root = session.descriptor();
    const auto openPath = [&](const std::vector<std::string>& path) {
        // The session keeps its own descriptor, so the walk starts from a duplicate it may close.
        // An empty path yields the store directory itself.
        platform::UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
        if (!current) unsafe();
        // The child is opened before the assignment closes its parent, so the walk holds one
        // directory between steps.
        for (const auto& component : path) current = openVerifiedChild(current.get(), component);
        return current;
    };
    for (const auto& directory : witness.directories) {
        const auto opened = openPath(directory.path);
        // Adding, removing or renaming an entry moves a directory's times, so a new or vanished
        // document shows here without opening the documents.
        if (platform::identityOfDescriptor(opened.get()) != directory.identity) unsafe();
    }
    if (!witness.tipName.empty()) {
        const auto tipDirectory = openPath(witness.tipDirectory);
        platform::FileIdentity identity;
        const auto bytes = readFile(witness.tipName, tipDirectory.get(), &identity);
        // The tip is read and hashed again, and its name must equal that digest plus the suffix,
        // so matching times alone do not make it acceptable.
        if (identity != witness.tipIdentity || digest(bytes) + std::string(kDocumentSuffix) != witness.tipName)
            unsafe();
    }
    verifyDirectoryIdentity(root);
    return verifiedRead_->data;
}

// ---- leftovers of our own interrupted writes ----

void AccountQueueGenerationStore::sweepLeftovers(Session& store) {
    const auto entries = names(store.descriptor());
    // Passing the store as both arguments is what lets sweepDirectory consider erase markers in
    // this directory.
    sweepDirectory(store, store, entries);
    std::vector<std::string> layouts;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(layouts),
                 [](const std::string& name) { return name.starts_with(kLayoutPrefix); });
    // With no layout the store is flat and already swept. With two or more it is unclear which one
    // counts, so their contents stay untouched.
    if (layouts.size() != 1) return;
    try {
        (void)Layout::parse(layouts.front());
    } catch (const AccountQueueGenerationStoreError&) {
        return; // the reader refuses such a store; nothing here is verifiably ours
    }
    auto layout = Session::open(directory_ / layouts.front(), false);
    if (!layout) return;
    for (const auto& name : names(layout->descriptor())) {
        try {
            (void)segmentOrdinal(name);
        } catch (const AccountQueueGenerationStoreError&) {
            // A name that is no segment is skipped here, whereas reset refuses the whole store
            // over it.
            continue;
        }
        auto segmentSession = Session::open(directory_ / layouts.front() / name, false);
        if (!segmentSession) continue;
        sweepDirectory(*segmentSession, store, names(segmentSession->descriptor()));
    }
}

// Every write runs under the store's lock, so a temporary seen under the lock
// belongs to an operation that is over. One that holds no complete document,
// duplicates a published one, or is an erase marker that no longer validates
// would block every later snapshot; it is removed after it was verified to be
// ours (a private single-link file of the current user).
void AccountQueueGenerationStore::sweepDirectory(Session& directory, Session& store,
                                                 const std::vector<std::string>& entries) {
    const bool storeDirectory = &directory == &store;
    for (const auto& name : entries) {
        const bool generation = canonicalUUIDSuffix(name, kPendingPrefix);
        const bool marker = storeDirectory && canonicalUUIDSuffix(name, kPendingErasePrefix);
        if (!generation && !marker) continue;
        const auto status = mapped([&] { return platform::identityOfEntry(directory.descriptor(), name); });
        // Whatever fails the ownership check or is too large is left in place, not treated as an
        // error.
        if (!status || !isOwnPrivateFile(*status) || status->size > static_cast<std::int64_t>(kMaximumFileBytes)) {
            continue;
        }
        // Empty files are allowed so that a temporary cut off before its first byte reaches the
        // decoding below. The read stands outside the try, so its failure ends the sweep instead
        // of marking the file for removal.
        const auto contents = read(directory, name, kMaximumFileBytes, true);
        bool leftover = false;
        try {
            if (generation) {
                (void)decodeGeneration(contents.data);
                // Needs entries in ascending order, or a published duplicate could be missed. A
                // complete document that has no published twin is not a leftover and stays.
                leftover = std::binary_search(entries.begin(), entries.end(),
                                              digest(contents.data) + std::string(kDocumentSuffix));
            } else {
                validate(decodeRedo(contents.data), store);
            }
        } catch (const std::exception&) {
            leftover = true;
        }
        if (leftover) unlink(directory, contents.leaf);
    }
}

// ---- reset ----

void AccountQueueGenerationStore::reset() {
    forgetVerifiedRead();
    // Recovery is deliberately absent: reset must also work on a store whose redo log cannot be
    // carried out.
    auto session = Session::open(directory_, false);
    if (!session) return;
    const int root = session->descriptor();

    const auto requireOwnFile = [](int parent, const std::string& name) {
        const auto status = mapped([&] { return platform::identityOfEntry(parent, name); });
        // No permission bits are forbidden, so a file with mode 0644 passes here although the
        // sweep would leave it alone.
        if (!status || !platform::meetsRequirement(*status, {.forbiddenPermissions = 0})) unsafe();
    };
    // The descriptors stay open from check to removal, so files are unlinked in the folders that
    // were checked.
    struct SegmentPlan {
        std::string name;
        platform::UniqueFd descriptor;
        std::vector<std::string> files;
    };
    struct LayoutPlan {
        std::string name;
        platform::UniqueFd descriptor;
        std::vector<SegmentPlan> segments;
    };

    // Everything is checked before anything is removed.
    std::vector<std::string> files;
    std::vector<LayoutPlan> layouts;
    // Kept apart from files so that it can be removed after them.
    bool redoLog = false;
    for (const auto& name : names(root)) {
        if (name == kRedoLogName) {
            requireOwnFile(root, name);
            redoLog = true;
        } else if (validErasurePath(name) || canonicalUUIDSuffix(name, kPendingRootPrefix)) {
            requireOwnFile(root, name);
            files.push_back(name);
        } else if (name.starts_with(kLayoutPrefix)) {
            try {
                (void)Layout::parse(name);
            } catch (const AccountQueueGenerationStoreError&) {
                unsafe();
            }
            LayoutPlan layout{name, openVerifiedChild(root, name), {}};
            for (const auto& segmentEntry : names(layout.descriptor.get())) {
                try {
                    (void)segmentOrdinal(segmentEntry);
                } catch (const AccountQueueGenerationStoreError&) {
                    unsafe();
                }
                SegmentPlan segmentPlan{segmentEntry, openVerifiedChild(layout.descriptor.get(), segmentEntry), {}};
                for (const auto& file : names(segmentPlan.descriptor.get())) {
                    // The pending prefix alone is enough, which is wider than the sweep's test of
                    // the whole name.
                    if (!isGenerationDocumentName(file) && !file.starts_with(kPendingPrefix)) unsafe();
                    requireOwnFile(segmentPlan.descriptor.get(), file);
                    segmentPlan.files.push_back(file);
                }
                layout.segments.push_back(std::move(segmentPlan));
            }
            layouts.push_back(std::move(layout));
        } else {
            unsafe();
        }
    }
    // Last check before the first removal; a failure beyond this point leaves the store partly
    // cleared.
    session->validate(true);

    const auto removeFile = [](int parent, const std::string& name) {
        mapped([&] { (void)platform::unlinkFileAt(parent, name); });
    };
    const auto removeDirectory = [](int parent, const std::string& name) {
        mapped([&] { (void)platform::removeDirectoryAt(parent, name); });
    };
    // Works from the inside out because a folder must be empty to be removed. Two segments of
    // three files mean six unlinks, two segment folders, then the layout folder.
    for (auto& layout : layouts) {
        for (auto& segmentPlan : layout.segments) {
            for (const auto& file : segmentPlan.files) removeFile(segmentPlan.descriptor.get(), file);
            syncDirectory(segmentPlan.descriptor.get());
            removeDirectory(layout.descriptor.get(), segmentPlan.name);
        }
        syncDirectory(layout.descriptor.get());
        removeDirectory(root, layout.name);
    }
    for (const auto& file : files) removeFile(root, file);
    // Flushes the removals in the store directory before the redo log is touched, so a crash
    // cannot leave them undone with the log already gone.
    syncDirectory(root);
    // The redo log goes last: an interrupted reset still refuses the store, and
    // the user runs it again.
    if (redoLog) {
        removeFile(root, std::string(kRedoLogName));
        syncDirectory(root);
    }
    session->validate(true);
}

} // namespace tessory::foundation
