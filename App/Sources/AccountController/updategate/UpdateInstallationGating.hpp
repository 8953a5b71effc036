#pragma once
// The account controller's side of installing a software update, as the
// panel model sees it: why an installation must wait, the lease that freezes
// account work while it runs, and the account-recovery review the panel
// offers when the wait is for recovery work.
//
// The panel model holds this port, not the controller's whole interface; the
// controller is its only implementation and hands it out by reference, valid
// as long as the controller lives. Main thread only.

#include "TessoryPlatform/runtime/Task.hpp"

#include <optional>
#include <string>

namespace tessory::app {

class UpdateAccountRecoveryReview;

class UpdateInstallationGating {
public:
    // The first reason, as the user text the panel shows, why an installation
    // must wait; nothing when it may proceed.
    virtual std::optional<std::string> updateInstallationBlockReason() const = 0;
    // True when the lease was taken; every account operation that would start
    // work refuses while it is held.
    virtual bool acquireUpdateInstallationLease() = 0;
    // The installation ended or was abandoned.
    virtual void releaseUpdateInstallationLease() = 0;
    // The account-recovery review the panel starts from the diagnostics page
    // or where a waiting recovery is shown. Never throws: every failure is a
    // review.
    virtual platform::Task<UpdateAccountRecoveryReview> reviewUpdateAccountRecovery() = 0;

protected:
    // Never destroyed through the port: the controller owns its lifetime.
    ~UpdateInstallationGating() = default;
};

} // namespace tessory::app
