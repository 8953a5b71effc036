/*
 * Answers whether a clipboard read or history access may go ahead, by comparing the epochs inside
 * a caller's token with the ones held now. A reading goes through query(), then accept(), which
 * stores it as the latest receipt; leases are granted by scope and checked again at each use with
 * isCurrent(). Methods ending in Locked expect mutex_ to be held already, and the mutex is not
 * recursive. Changes that raise a notice build it under mutex_ and call deliver() after releasing
 * it, so the handler can call back in.
 */
#include "ClipboardHistory/authority/ClipboardCaptureAuthority.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::clipboard {

using platform::Uuid;

// Delivery state kept apart from the authority, so a queued run can finish with it after the
// authority is gone. At most one run is scheduled at a time, and pending has room for one notice.
struct ClipboardCaptureAuthority::Notifications {
    explicit Notifications(platform::SerialWorkQueue& queue) : queue(queue) {}

    platform::SerialWorkQueue& queue;
    std::mutex mutex; // guards pending and scheduled
    std::optional<Withdrawal> pending;
    bool scheduled = false;
    std::mutex handlerMutex; // guards handler; never held with `mutex`
    WithdrawalHandler handler;

    static void run(const std::shared_ptr<Notifications>& self) {
        for (;;) {
            std::optional<Withdrawal> notice;
            {
                std::lock_guard lock(self->mutex);
                notice.swap(self->pending);
                // Clearing scheduled under the same lock that found pending empty closes a gap:
                // otherwise deliver() could store a notice, see a run still scheduled, and leave
                // the notice with nobody to send it.
                if (!notice) {
                    self->scheduled = false;
                    return;
                }
            }
            WithdrawalHandler handler;
            {
                // The handler is copied out and called without the lock, so it may itself call
                // setWithdrawalHandler(). A run that has already copied the old handler can still
                // call it after a replacement.
                std::lock_guard lock(self->handlerMutex);
                handler = self->handler;
            }
            if (handler) handler(*notice);
        }
    }
};

ClipboardCaptureAuthority::ClipboardCaptureAuthority(SecondsClock clock, platform::SerialWorkQueue& notifications)
    : clock_(std::move(clock)), notifications_(std::make_shared<Notifications>(notifications)) {}

void ClipboardCaptureAuthority::setWithdrawalHandler(WithdrawalHandler handler) {
    std::lock_guard lock(notifications_->handlerMutex);
    notifications_->handler = std::move(handler);
}

// The protected flag overrides the other two. View and capture are independent of each other, so
// automatic capture may be allowed while the history is out of view.
bool ClipboardCaptureAuthority::scopeFlagLocked(Scope scope) const noexcept {
    if (!protectedAllowed_) return false;
    switch (scope) {
    case Scope::storageStartup:
        return true;
    case Scope::history:
    case Scope::manualCapture:
        return viewAllowed_;
    case Scope::automaticCapture:
        return captureAllowed_;
    }
    return false;
}

// Returns a reference to a member, so it is only good while mutex_ is held. Storage startup has no
// epoch of its own and falls back to the authority epoch.
const Uuid& ClipboardCaptureAuthority::scopeEpochLocked(Scope scope) const noexcept {
    switch (scope) {
    case Scope::history:
    case Scope::manualCapture:
        return viewEpoch_;
    case Scope::automaticCapture:
        return captureEpoch_;
    case Scope::storageStartup:
        break;
    }
    return authorityEpoch_;
}

// Ends all outstanding leases and receipts at once. The context flags and permission_ stay as they
// were, so new leases can be granted straight away under the new epochs, and the next accept()
// still compares with the last reported permission.
void ClipboardCaptureAuthority::revokeLocked(ClipboardAuthorityFailure failure) {
    authorityEpoch_ = Uuid::random();
    captureEpoch_ = Uuid::random();
    viewEpoch_ = Uuid::random();
    latest_.reset();
    failure_ = failure;
}

ClipboardCaptureAuthority::Withdrawal ClipboardCaptureAuthority::noticeLocked(Withdrawal::Domain domain) const {
    return Withdrawal{domain, authorityEpoch_, captureEpoch_};
}

// Expiry is noticed only when a caller asks; no timer runs here. Revoking clears latest_, so a
// second call returns nothing and one expiry gives one notice.
std::optional<ClipboardCaptureAuthority::Withdrawal> ClipboardCaptureAuthority::expireLocked(double now) {
    if (!latest_ || now < latest_->expiresAt) return std::nullopt;
    revokeLocked(ClipboardAuthorityFailure::expired);
    return noticeLocked(Withdrawal::Domain::protectedContext);
}

void ClipboardCaptureAuthority::deliver(const Withdrawal& withdrawal) {
    bool schedule = false;
    {
        std::lock_guard lock(notifications_->mutex);
        notifications_->pending = withdrawal;
        if (!notifications_->scheduled) {
            notifications_->scheduled = true;
            schedule = true;
        }
    }
    if (schedule) notifications_->queue.async([state = notifications_] { Notifications::run(state); });
}

void ClipboardCaptureAuthority::setContext(bool protectedAllowed, bool viewAllowed, bool captureAllowed) {
    std::optional<Withdrawal> notice;
    {
        std::lock_guard lock(mutex_);
        const bool protectedEnded = protectedAllowed_ && !protectedAllowed;
        const bool captureEnded = captureAllowed_ && !captureAllowed;
        // Epochs change only when a flag goes from true to false; turning one on or repeating a
        // value leaves grants alone. All replacements come before the notice is built, so it
        // carries the final epochs. If protection and capture end together, the single
        // protectedContext notice covers both.
        if (protectedEnded) revokeLocked(ClipboardAuthorityFailure::contextRevoked);
        if (viewAllowed_ && !viewAllowed) viewEpoch_ = Uuid::random();
        if (captureEnded) captureEpoch_ = Uuid::random();
        protectedAllowed_ = protectedAllowed;
        viewAllowed_ = viewAllowed;
        captureAllowed_ = captureAllowed;
        if (protectedEnded) {
            notice = noticeLocked(Withdrawal::Domain::protectedContext);
        } else if (captureEnded) {
            notice = noticeLocked(Withdrawal::Domain::capture);
        }
    }
    if (notice) deliver(*notice);
}

// Ends history and manual capture leases without a notice, since Withdrawal has no domain for the
// view.
void ClipboardCaptureAuthority::withdrawView() {
    std::lock_guard lock(mutex_);
    viewEpoch_ = Uuid::random();
}

void ClipboardCaptureAuthority::withdrawCapture() {
    Withdrawal notice;
    {
        std::lock_guard lock(mutex_);
        captureEpoch_ = Uuid::random();
        notice = noticeLocked(Withdrawal::Domain::capture);
    }
    deliver(notice);
}

void ClipboardCaptureAuthority::withdraw(ClipboardAuthorityFailure failure) {
    Withdrawal notice;
    {
        std::lock_guard lock(mutex_);
        // Repeating the same failure with no reading held changes no epoch and sends no notice, so
        // a caller may report it repeatedly.
        if (!latest_ && failure_ == failure) return;
        revokeLocked(failure);
        notice = noticeLocked(Withdrawal::Domain::protectedContext);
    }
    deliver(notice);
}

void ClipboardCaptureAuthority::expireIfNeeded() {
    std::optional<Withdrawal> notice;
    {
        std::lock_guard lock(mutex_);
        notice = expireLocked(clock_());
    }
    if (notice) deliver(*notice);
}

ClipboardMetadataQuery ClipboardCaptureAuthority::query() {
    // Must run before the lock is taken, because it locks mutex_ itself. It also comes first so
    // that the query carries the epoch that follows any expiry.
    expireIfNeeded();
    std::lock_guard lock(mutex_);
    return ClipboardMetadataQuery{Uuid::random(), authorityEpoch_, clock_()};
}

bool ClipboardCaptureAuthority::accept(const ClipboardPrivacyMetadata& metadata, const ClipboardMetadataQuery& query) {
    std::optional<Withdrawal> notice;
    {
        std::lock_guard lock(mutex_);
        const double now = clock_();
        // The negated comparison also refuses a NaN clock value. A query made at 10.0 is accepted
        // at 10.9 but refused at 11.0.
        if (!protectedAllowed_ || query.authorityEpoch != authorityEpoch_ || !std::isfinite(query.requestedAt) ||
            query.requestedAt > now || !(now - query.requestedAt < kReceiptSeconds)) {
            return false;
        }
        const auto old = permission_;
        permission_ = metadata.readPermission;
        // Only a change in whether automatic reading is permitted counts: ask to deny keeps the
        // capture epoch, ask to alwaysAllow replaces it. This precedes building the receipt, which
        // must carry the new epoch to be current.
        if (permitsAutomaticRead(old) != permitsAutomaticRead(permission_)) {
            captureEpoch_ = Uuid::random();
            notice = noticeLocked(Withdrawal::Domain::capture);
        }
        // Life is counted from the request, not the answer: requested at 10.0 and accepted at
        // 10.9, the receipt ends at 11.0.
        latest_ = ClipboardMetadataReceipt{authorityEpoch_, captureEpoch_, query.requestID,
                                           query.requestedAt + kReceiptSeconds};
    }
    if (notice) deliver(*notice);
    return true;
}

std::optional<ClipboardMetadataReceipt> ClipboardCaptureAuthority::receipt(const ClipboardMetadataQuery& query) {
    std::lock_guard lock(mutex_);
    if (!protectedAllowed_ || !latest_ || latest_->requestID != query.requestID ||
        latest_->authorityEpoch != query.authorityEpoch || !(clock_() < latest_->expiresAt)) {
        return std::nullopt;
    }
    return latest_;
}

std::optional<ClipboardCaptureAuthority::Lease> ClipboardCaptureAuthority::lease(Scope scope, double durationSeconds) {
    expireIfNeeded();
    std::lock_guard lock(mutex_);
    if (!scopeFlagLocked(scope)) return std::nullopt;
    if (!(durationSeconds > 0) || !std::isfinite(durationSeconds)) return std::nullopt;
    // Asking for 30 seconds gives 5; asking for 2 gives 2.
    const double granted = std::min(durationSeconds, kMaximumLeaseSeconds);
    return Lease{Uuid::random(), scope, authorityEpoch_, scopeEpochLocked(scope), clock_() + granted};
}

// With requireMetadata false, only the flag, epochs and time are checked. With it true, a fresh
// reading is needed too, and the permission is judged as it stands now, not as it was at the
// grant.
bool ClipboardCaptureAuthority::isCurrent(const Lease& lease, bool requireMetadata) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    if (!scopeFlagLocked(lease.scope)) return false;
    if (lease.authorityEpoch != authorityEpoch_ || lease.domainEpoch != scopeEpochLocked(lease.scope)) return false;
    if (!(now <= lease.expiresAt)) return false;
    if (!requireMetadata) return true;
    if (!latest_ || !(now < latest_->expiresAt)) return false;
    switch (lease.scope) {
    case Scope::storageStartup:
    case Scope::history:
        return true;
    case Scope::manualCapture:
        // Manual capture accepts permissions that automatic capture refuses, such as ask and
        // systemDefault.
        return permission_ != ClipboardReadPermission::deny && permission_ != ClipboardReadPermission::unknown;
    case Scope::automaticCapture:
        return permitsAutomaticRead(permission_);
    }
    return false;
}

// The strictest receipt check: a newer accepted reading ends it, even under unchanged epochs.
bool ClipboardCaptureAuthority::isCurrent(const ClipboardMetadataReceipt& receipt) {
    std::lock_guard lock(mutex_);
    return protectedAllowed_ && latest_ && receipt.authorityEpoch == authorityEpoch_ &&
        receipt.captureEpoch == captureEpoch_ && receipt.requestID == latest_->requestID &&
        clock_() < receipt.expiresAt;
}

// Unlike isCurrent(), this lets a newer reading stand in. If A expires at 11.0 and B, accepted
// later under the same epochs, at 11.8, then at 10.9 A still holds its context though it is no
// longer current.
bool ClipboardCaptureAuthority::holdsContextOf(const ClipboardMetadataReceipt& receipt) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    return protectedAllowed_ && latest_ && receipt.authorityEpoch == authorityEpoch_ &&
        receipt.captureEpoch == captureEpoch_ && latest_->captureEpoch == captureEpoch_ && now < receipt.expiresAt &&
        now < latest_->expiresAt;
}

// The receipt's own expiry is deliberately not tested. With the same A and B, at 11.3 A no longer
// holds its context but counts as overtaken, because B is fresh.
bool ClipboardCaptureAuthority::isOvertaken(const ClipboardMetadataReceipt& receipt) {
    std::lock_guard lock(mutex_);
    return protectedAllowed_ && latest_ && latest_->requestID != receipt.requestID &&
        receipt.authorityEpoch == authorityEpoch_ && receipt.captureEpoch == captureEpoch_ &&
        latest_->captureEpoch == captureEpoch_ && clock_() < latest_->expiresAt;
}

bool ClipboardCaptureAuthority::isCaptureWithdrawnSince(const ClipboardMetadataReceipt& receipt) {
    std::lock_guard lock(mutex_);
    return protectedAllowed_ && latest_ && receipt.authorityEpoch == authorityEpoch_ &&
        receipt.captureEpoch != captureEpoch_ && clock_() < receipt.expiresAt;
}

bool ClipboardCaptureAuthority::isCurrent(const Withdrawal& withdrawal) {
    std::lock_guard lock(mutex_);
    if (withdrawal.authorityEpoch != authorityEpoch_) return false;
    if (withdrawal.domain == Withdrawal::Domain::capture) return withdrawal.captureEpoch == captureEpoch_;
    // A protectedContext notice goes stale once a new reading is accepted, even though the
    // authority epoch has not changed since.
    return !latest_.has_value();
}

ClipboardReadPermission ClipboardCaptureAuthority::readPermission() const {
    std::lock_guard lock(mutex_);
    return permission_;
}

bool ClipboardCaptureAuthority::hasCurrentMetadata() {
    std::lock_guard lock(mutex_);
    return protectedAllowed_ && latest_ && clock_() < latest_->expiresAt;
}

Uuid ClipboardCaptureAuthority::currentCaptureEpoch() {
    std::lock_guard lock(mutex_);
    return captureEpoch_;
}

std::optional<ClipboardAuthorityFailure> ClipboardCaptureAuthority::limitation() {
    std::lock_guard lock(mutex_);
    // The stored failure outlives recovery but is hidden while a reading is held. An expired
    // reading still hides it until expireIfNeeded() runs.
    if (latest_) return std::nullopt;
    return failure_;
}

} // namespace tessory::clipboard
