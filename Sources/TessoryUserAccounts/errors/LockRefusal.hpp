#pragma once
// The account storage's lease refused: AccountError(busy), with what the lease
// found, so that a lock held by another Tessory is told apart from a lock file
// that is no longer intact.

#include "TessoryUserAccounts/errors/AccountError.hpp"

namespace tessory::useraccounts {

// Why the lease answered busy. Only the first is another process holding the
// lock; the others are a lock file that is no longer intact.
enum class LockFault {
    heldElsewhere,
    otherOwner, // owned by another user
    notRegularFile,
    extraLinks, // more than one hard link
    openToOthers, // group or others may read or write it
    replaced, // not the file that was opened or locked
};

// AccountError(busy) that keeps what was found.
class LockRefusal : public AccountError {
public:
    explicit LockRefusal(LockFault fault) : AccountError(AccountErrorCase::busy), fault_(fault) {}
    LockFault fault() const noexcept { return fault_; }

private:
    LockFault fault_;
};

} // namespace tessory::useraccounts
