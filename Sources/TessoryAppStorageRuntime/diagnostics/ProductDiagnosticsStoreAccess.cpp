// Securing the store root, the lock lease, member pins and stable reads.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopAclIdentity.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessory::storage::diagnostics {

namespace {

using Code = DiagnosticStorageError::Case;

// O_NONBLOCK keeps the open from waiting when a FIFO sits under a member's name, and O_NOFOLLOW
// makes a symbolic link there fail to open. The file type is judged afterwards, on the open
// descriptor, in filePin.
constexpr int kMemberOpenFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// The most one pread asks for. Cancellation is checked between chunks, so a member of 40,000 bytes
// is read as 16,384, 16,384 and 7,232 bytes when no read comes back short.
constexpr std::size_t kReadChunk = 16'384;

platform::FileIdentity descriptorIdentity(int descriptor) {
    try {
        return platform::identityOfDescriptor(descriptor);
    } catch (const platform::FileSystemError&) {
        fail(Code::unsafe);
    }
}

std::string aclOf(int descriptor, bool isDirectory) {
    try {
        return desktopAclIdentity(descriptor, isDirectory, platform::currentUserId());
    } catch (const DesktopSwitchError&) {
        fail(Code::unsafe);
    }
}

// The name is checked before it reaches openat and copied because a string_view need not end in a
// null byte. Every failed open, a missing member included, is reported as unsafe.
platform::UniqueFd openMember(std::string_view name, const platform::PrivateDirectory& directory) {
    if (!platform::isEntryName(name)) fail(Code::unsafe);
    const std::string entry(name);
    platform::UniqueFd descriptor(::openat(directory.fd(), entry.c_str(), kMemberOpenFlags));
    if (!descriptor) fail(Code::unsafe);
    return descriptor;
}

// True for a prefix followed by a 36-character UUID. Writing the parsed UUID out again and
// comparing refuses any spelling that parses but is not the one uuidString gives.
bool hasLeftoverName(std::string_view name) {
    for (const std::string_view prefix : {kPendingPrefix, kRetiredPrefix}) {
        if (name.size() == prefix.size() + 36 && name.starts_with(prefix)) {
            const auto identifier = platform::Uuid::parseCanonical(name.substr(prefix.size()));
            return identifier && identifier->uuidString() == name.substr(prefix.size());
        }
    }
    return false;
}

} // namespace

// accessStore counts these names: three mean an existing generation, none means there is none on
// disk, and one or two are refused.
bool isGenerationName(std::string_view name) noexcept {
    return name == kIntentName || name == kSelectorName || name == kChildName;
}

Store::Store(ProductDiagnostics& recorder) : recorder_(recorder) {}

Store::~Store() = default;

std::int64_t Store::maximumSegments() const noexcept {
    return generation_ ? kMaximumGenerationSegments : kMaximumSegments;
}

// ---- Pins ----------------------------------------------------------------------

Pin Store::filePin(int descriptor, std::string_view name, const platform::PrivateDirectory& directory,
                   std::int64_t maximumBytes) const {
    // The identity is taken before and after the ACL is read, so a file that changes in between is
    // noticed. The size limit is the caller's: 0 for the lock file, kMaximumMemberBytes for
    // members.
    const platform::FileIdentity before = descriptorIdentity(descriptor);
    auto requirement = platform::privateFileRequirement();
    requirement.maximumSize = maximumBytes;
    if (!platform::meetsRequirement(before, requirement)) fail(Code::unsafe);
    std::string acl = aclOf(descriptor, false);
    const platform::FileIdentity after = descriptorIdentity(descriptor);
    std::optional<platform::FileIdentity> named;
    try {
        // The descriptor alone can't tell whether the name still leads to it. After a rename or
        // replacement the entry is missing or another object, and both are refused.
        named = platform::identityOfEntry(directory.fd(), name);
    } catch (const std::exception&) {
        fail(Code::unsafe);
    }
    if (!named || !named->sameObject(before)) fail(Code::unsafe);
    // The ACL text is copied into the first pin and moved into the second, so the first must be
    // built before it. Sharing one text, the pins can differ only through the two identities.
    Pin first = Pin::from(before, acl);
    Pin second = Pin::from(after, std::move(acl));
    if (first != second) fail(Code::unsafe);
    return second;
}

// Identity and ACL both come from the open descriptor, not from a second lookup of the path. Since
// the location is verified on each call, comparing a fresh pin with a stored one also repeats that
// check.
DirectoryPin Store::directoryPin(const platform::PrivateDirectory& directory, const Path& root) const {
    directory.verifyLocation(root);
    const platform::FileIdentity identity = descriptorIdentity(directory.fd());
    if (!platform::meetsRequirement(
            identity,
            {.kind = platform::FileKind::directory, .forbiddenPermissions = platform::kNoForeignAccessPermissions})) {
        fail(Code::unsafe);
    }
    return DirectoryPin::from(identity, aclOf(directory.fd(), true));
}

// Opens the member once and pins it twice. Each filePin brackets its own ACL read, so the member
// has to hold still over four descriptor identities and two ACL reads.
Pin Store::stablePin(std::string_view name, const platform::PrivateDirectory& directory) const {
    const platform::UniqueFd descriptor = openMember(name, directory);
    const Pin first = filePin(descriptor.get(), name, directory, kMaximumMemberBytes);
    const Pin second = filePin(descriptor.get(), name, directory, kMaximumMemberBytes);
    if (first != second) fail(Code::unsafe);
    return second;
}

// Opens the member by name again, so the earlier pin is compared with whatever the name leads to
// now.
void Store::sameMember(std::string_view name, const Pin& pin, const platform::PrivateDirectory& directory) const {
    if (stablePin(name, directory) != pin) fail(Code::unsafe);
}

// Pins the member, reads it, then pins it again through the same descriptor, so the returned bytes
// belong to the returned pin. Without bytesRequired the bytes stay empty and only the pin counts.
// A null cancellation means the read can't be cancelled.
Qualified Store::readFile(std::string_view name, const platform::PrivateDirectory& directory, bool bytesRequired,
                          const DiagnosticCancellation* cancellation) const {
    const platform::UniqueFd descriptor = openMember(name, directory);
    Qualified qualified;
    qualified.pin = filePin(descriptor.get(), name, directory, kMaximumMemberBytes);
    if (bytesRequired) {
        // filePin has already held this size to kMaximumMemberBytes, which bounds the allocation.
        const auto size = static_cast<std::size_t>(qualified.pin.size);
        qualified.bytes.resize(size);
        std::size_t offset = 0;
        while (offset < size) {
            if (cancellation) cancellation->check();
            const std::size_t length = std::min(kReadChunk, size - offset);
            const ssize_t count =
                ::pread(descriptor.get(), qualified.bytes.data() + offset, length, static_cast<off_t>(offset));
            if (count < 0) {
                // The offset has not moved yet, so the retry asks for the same range, after
                // another cancellation check.
                if (errno == EINTR) continue;
                fail(Code::io);
            }
            // End of file before the pinned size means the file became shorter. Without this case
            // the loop would never advance.
            if (count == 0) fail(Code::io);
            offset += static_cast<std::size_t>(count);
        }
    }
    if (filePin(descriptor.get(), name, directory, kMaximumMemberBytes) != qualified.pin) fail(Code::unsafe);
    return qualified;
}

std::vector<std::string> Store::names(const platform::PrivateDirectory& directory,
                                      const DiagnosticCancellation* cancellation) const {
    if (cancellation) cancellation->check();
    std::vector<std::string> names;
    try {
        // One more than the members allowed, for the lock file itself.
        names = platform::listDirectoryNames(directory.fd(), static_cast<std::size_t>(kMaximumMembers) + 1);
    } catch (const platform::FileCheckError& error) {
        // Too many entries is a limit of the store and reported as capacity; other listing
        // failures are io.
        fail(error.errorCase() == platform::FileCheckError::Case::tooManyEntries ? Code::capacity : Code::io);
    } catch (const platform::FileSystemError&) {
        fail(Code::io);
    }
    std::erase(names, std::string(kLockFileName));
    // Needed besides the listing limit: if the lock file is absent, kMaximumMembers + 1 real
    // members pass the listing and are caught here.
    if (static_cast<std::int64_t>(names.size()) > kMaximumMembers) fail(Code::capacity);
    if (cancellation) cancellation->check();
    return names;
}

// ---- Root and lease ----------------------------------------------------------------

DirectoryHandle Store::securedDirectory(const Path& root) {
    // The cached handle is pinned against the root again on each call, so a directory that no
    // longer qualifies is refused rather than reused.
    if (directory_) {
        directoryPin(*directory_, root);
        return directory_;
    }
    { const platform::PrivateDirectory parent(root.parent_path(), true); }
    // The root's parent was opened with creation allowed just before, so it exists by now. The new
    // handle is cached only after directoryPin accepts it; a refused root leaves directory_ empty.
    auto opened = std::make_shared<const platform::PrivateDirectory>(root, true);
    directoryPin(*opened, root);
    directory_ = std::move(opened);
    return directory_;
}

// Pins the directory, takes the lock, pins the lock file, then verifies the whole lease. The
// directory pin is older than the lock, so the last step also shows that the directory did not
// change while locking.
Lease Store::acquire(const DirectoryHandle& directory, const Path& root) {
    Lease lease;
    lease.directory = directoryPin(*directory, root);
    platform::LockFileOptions options;
    options.kind = platform::FileLockKind::exclusive;
    options.createIfMissing = true;
    options.creationMode = 0600;
    // No permission for group or others: 0600 & 077 is 0, so a lock file created here passes,
    // while one with mode 0640 would leave 040.
    options.forbiddenPermissions = 077;
    options.maximumSize = 0;
    try {
        auto attempt = platform::LockFile::tryAcquireAt(directory->fd(), kLockFileName, options);
        // No attempt means the lock is held elsewhere; the caller gets busy at once instead of
        // waiting.
        if (!attempt) fail(Code::busy);
        lease.lock.emplace(std::move(*attempt));
    } catch (const platform::FileCheckError& error) {
        using Reason = platform::FileCheckError::Case;
        fail(error.errorCase() == Reason::symbolicLink || error.errorCase() == Reason::notRegularFile ? Code::io
                                                                                                      : Code::unsafe);
    } catch (const platform::FileSystemError&) {
        fail(Code::io);
    }
    lease.file = filePin(lease.fd(), kLockFileName, *directory, 0);
    lease.parent = directory;
    lease.root = root;
    // Comes last because verify reads the pins, parent and root set above. The root equals
    // lease.root here, so the checks for a generation's child are not reached.
    verify(lease, *directory, root);
    return lease;
}

// Shows that a lease still describes the store before something relies on it. The parent directory
// and lock file are compared for every root; a root other than the lease's must be the active
// generation's child and passes the further checks below.
void Store::verify(const Lease& lease, const platform::PrivateDirectory& directory, const Path& root) {
    if (!lease.lock || !lease.parent) fail(Code::unsafe);
    if (directoryPin(*lease.parent, lease.root) != lease.directory) fail(Code::unsafe);
    if (filePin(lease.fd(), kLockFileName, *lease.parent, 0) != lease.file) fail(Code::unsafe);
    if (root == lease.root) return;

    // The active generation's child: no lock file of its own, and every
    // generation file still the one adopted.
    try {
        if (platform::identityOfEntry(directory.fd(), kLockFileName)) fail(Code::unsafe);
    } catch (const DiagnosticStorageError&) {
        throw;
    } catch (const std::exception&) {
        fail(Code::unsafe);
    }
    // generation_ is tested first because the following lines dereference it. The only other root
    // accepted is kChildName directly below the lease's root.
    if (!generation_ || generation_->root != lease.root || root != lease.root / kChildName) fail(Code::unsafe);
    if (directoryPin(directory, root) != generation_->childPin) fail(Code::unsafe);
    if (stablePin(kIntentName, *generation_->parent) != generation_->intentPin) fail(Code::unsafe);
    if (stablePin(kSelectorName, *generation_->parent) != generation_->selectorPin) fail(Code::unsafe);
    if (generationDirectorySize(*generation_->parent) > kMaximumMemberBytes) fail(Code::unsafe);
}

StoreAccess Store::accessStore(const Path& root, bool allowTransition) {
    if (generationTransitionFailed_) fail(Code::unsafe);
    const DirectoryHandle parent = securedDirectory(root);
    // The lease is taken before the names are listed, so the count below is made under the lock.
    Lease lease = acquire(parent, root);

    const auto members = names(*parent, nullptr);
    const auto present =
        std::count_if(members.begin(), members.end(), [](const std::string& name) { return isGenerationName(name); });
    if (present == 3) return adoptGeneration(root, std::move(lease), parent, allowTransition);
    // One or two of the three names is an incomplete generation, which is neither adopted nor
    // treated as absent.
    if (present != 0) fail(Code::unsafe);
    if (generation_) fail(Code::unsafe); // adopted earlier, and its files are gone

    if (allowTransition) {
        // Leftovers go first, so that generationWanted judges the directory without them.
        sweepLeftovers(*parent, root, lease);
        Scan legacy;
        if (generationWanted(parent, root, lease, legacy)) {
            createGeneration(parent, root, lease, legacy);
            // The nested call acquires the same lock file, so this lease has to be closed first.
            // Passing false keeps the nested call out of this block, which limits the recursion to
            // one level.
            lease.close();
            return accessStore(root, false);
        }
    }
    return StoreAccess{parent, root, std::move(lease)};
}

// A pass that was interrupted (a crash, or a failure after a rename) leaves its
// temporary or quarantined file behind. While the lease is held nothing else
// writes here, so such a file belongs to no running operation: the member it
// stood for is either published, retired, or never was. Only private regular
// files of the user under the exact names of this store are removed.
void Store::sweepLeftovers(const platform::PrivateDirectory& directory, const Path& root, const Lease& lease) {
    const auto members = names(directory, nullptr);
    // The lease is verified once, just before the first removal; a directory without leftovers
    // skips that work.
    bool verified = false;
    bool removed = false;
    for (const auto& name : members) {
        if (!hasLeftoverName(name)) continue;
        std::optional<platform::FileIdentity> identity;
        try {
            identity = platform::identityOfEntry(directory.fd(), name);
        } catch (const std::exception&) {
            continue;
        }
        if (!identity || !platform::meetsRequirement(*identity, platform::privateFileRequirement())) continue;
        if (!verified) {
            verify(lease, directory, root);
            verified = true;
        }
        try {
            platform::faultPoint("productDiagnostics.sweep.unlink");
            // The checked identity goes along with the name, tying the removal to the file
            // examined above. The call stands left of || on purpose: the other way round, the
            // first success would short-circuit all later removals.
            removed = platform::unlinkFileAt(directory.fd(), name, identity) || removed;
        } catch (const platform::InjectedFault&) {
            // Rethrown ahead of the general handler, which would otherwise swallow the injected
            // fault and let the sweep go on.
            throw;
        } catch (const std::exception&) {
            // Left in place: the scan counts it as an invalid member.
        }
    }
    // One flush covers all removals of the pass, and none is made when nothing was removed.
    if (removed) {
        try {
            platform::syncDescriptor(directory.fd(), "flush diagnostics directory");
        } catch (const platform::FileSystemError&) {
            fail(Code::io);
        }
    }
}

} // namespace tessory::storage::diagnostics
