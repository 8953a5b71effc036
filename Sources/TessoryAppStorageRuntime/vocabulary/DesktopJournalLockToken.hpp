#pragma once
// The journal lock a switcher holds while it writes its journal: either its
// own lock of "lock" in its journal directory (owned), or the local journal
// lock that a development-channel local host session already holds and lends
// (borrowed; the token keeps the session alive and locks nothing itself).
// Releasing an owned token closes its descriptor once; releasing a borrowed
// one ends nothing, since the lock stays with the session. An owned lock that
// was never released is closed when the token is destroyed. One holder at a
// time.

#include "TessoryPlatform/files/FileLock.hpp"

#include <memory>
#include <optional>

namespace tessory::storage {

class DesktopLocalHostSession;

class DesktopJournalLockToken {
public:
    explicit DesktopJournalLockToken(platform::LockFile owned) : descriptor_(std::move(owned)) {}
    explicit DesktopJournalLockToken(std::shared_ptr<DesktopLocalHostSession> borrowed)
        : session_(std::move(borrowed)) {}

    DesktopJournalLockToken(DesktopJournalLockToken&&) noexcept = default;
    DesktopJournalLockToken& operator=(DesktopJournalLockToken&&) noexcept = default;

    // -1 for a borrowed or released token.
    int descriptor() const noexcept { return descriptor_ ? descriptor_->descriptor() : -1; }
    const std::shared_ptr<DesktopLocalHostSession>& session() const noexcept { return session_; }
    bool isBorrowed() const noexcept { return session_ != nullptr; }
    bool isReleased() const noexcept { return released_; }

    void release() noexcept {
        descriptor_.reset();
        released_ = true;
    }

private:
    std::optional<platform::LockFile> descriptor_;
    std::shared_ptr<DesktopLocalHostSession> session_;
    bool released_ = false;
};

} // namespace tessory::storage
