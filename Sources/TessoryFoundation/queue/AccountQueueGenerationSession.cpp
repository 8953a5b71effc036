/*
 * Opens a store directory through a checked walk, locks it, and proves on request that the path
 * still leads to what was opened. Session::open runs the walk, validates, locks and validates
 * again before the caller gets the session. From then on validate is the common gate, and
 * rootIdentity passes through it before reading the identity. Errors of the platform layer are
 * translated into store errors on the way out.
 */
#include "TessoryFoundation/queue/AccountQueueGenerationSession.hpp"

#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"

#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

namespace tessory::foundation::queue_generation {

namespace {

using StoreError = AccountQueueGenerationStoreError;

[[noreturn]] void unsafeGenerationSession() { throw StoreError(StoreError::Case::unsafeStorage); }

} // namespace

std::optional<Session> Session::open(const std::filesystem::path& directory, bool create) {
    const std::string path = directory.string();
    if (path.empty() || path.front() != '/') unsafeGenerationSession();

    platform::DirectoryWalkOptions options;
    options.creation =
        create ? platform::DirectoryWalkOptions::Creation::allMissing : platform::DirectoryWalkOptions::Creation::none;
    options.creationMode = 0700;
    options.ancestorOwner = platform::OwnerRule::currentUserOrRoot;
    options.leafOwner = platform::OwnerRule::currentUserOrRoot;
    // The private-root rule is checked by validate() right after the walk.
    options.leafForbiddenPermissions = 0;
    options.maximumComponents = kMaximumComponents;

    std::optional<platform::DirectoryChain> chain;
    try {
        chain = platform::openDirectoryChain(path, options);
    } catch (const platform::FileCheckError&) {
        unsafeGenerationSession();
    } catch (const platform::FileSystemError&) {
        throw StoreError(StoreError::Case::io);
    }
    if (!chain) return std::nullopt;

    Session session(std::move(*chain));
    // Checked before locking, so that no lock is taken on a directory that breaks the private-root
    // rule.
    session.validate(true);
    std::optional<platform::FileLockGuard> guard;
    try {
        guard = platform::FileLockGuard::tryAcquire(session.descriptor(), platform::FileLockKind::exclusive);
    } catch (const platform::FileSystemError&) {
        unsafeGenerationSession();
    }
    if (!guard)
        throw AccountQueueSettingsPersistenceError(AccountQueueSettingsPersistenceError::Case::changedExternally);
    session.lock_ = std::move(guard);
    // The lock belongs to the opened directory and not to its name. The path could have been
    // swapped between the first check and the lock, so it is proven again.
    session.validate(true);
    return session;
}

void Session::validate(bool requirePrivateRoot) const {
    // After release the chain is gone, and this turns any later use into an error before the
    // optional is dereferenced. descriptor() has no such check.
    if (!chain_ || chain_->bindings().empty()) unsafeGenerationSession();
    try {
        chain_->revalidate();
        if (requirePrivateRoot) {
            const auto identity = platform::identityOfDescriptor(chain_->descriptor());
            if (!platform::meetsRequirement(
                    identity,
                    {.kind = platform::FileKind::any, .forbiddenPermissions = platform::kNoForeignAccessPermissions})) {
                unsafeGenerationSession();
            }
        }
    } catch (const platform::FileCheckError&) {
        unsafeGenerationSession();
    } catch (const platform::FileSystemError&) {
        unsafeGenerationSession();
    }
}

DirectoryIdentity Session::rootIdentity() const {
    validate(true);
    try {
        return DirectoryIdentity::of(platform::identityOfDescriptor(chain_->descriptor()));
    } catch (const platform::FileSystemError&) {
        unsafeGenerationSession();
    }
}

// May run twice: resetting an empty optional does nothing, so an explicit call followed by the
// destructor is fine.
void Session::release() noexcept {
    lock_.reset();
    chain_.reset();
}

} // namespace tessory::foundation::queue_generation
