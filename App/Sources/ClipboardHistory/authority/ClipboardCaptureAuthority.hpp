#pragma once
// The privacy gate of the clipboard history: who may touch the pasteboard
// and the history, and for how long.
//
// The authority keeps three context flags (protected: the feature may act;
// view: the history is in the user's view; capture: automatic capture is on),
// three random epochs, and the latest accepted pasteboard metadata receipt.
// Leases, receipts and withdrawal notices carry the epochs they were granted
// under; replacing an epoch ends every grant bound to it, so a revocation
// never has to find its grants, and an ended grant never becomes current
// again.
//
// Guarantees:
// - a lease lives at most 5 s on the authority's clock; a receipt 1 s from
//   its query; accepted metadata must answer a query of the current
//   authority epoch made less than 1 s ago and not in the future;
// - withdrawal notices reach the handler one at a time, in order, on the
//   notification queue, never under a lock; notices that arrive while the
//   handler runs collapse into the newest;
// - refusals are answers (no lease, false), never exceptions.
// Thread-safe: every operation may be called from any thread; the clock is
// read under the lock and must not call back into the authority. The handler
// may call back into the authority.

#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tessory::clipboard {

// The system's permission to read the pasteboard, as last reported.
enum class ClipboardReadPermission { alwaysAllow, ask, systemDefault, deny, legacyUnavailable, unknown };

constexpr bool permitsAutomaticRead(ClipboardReadPermission permission) noexcept {
    return permission == ClipboardReadPermission::alwaysAllow ||
        permission == ClipboardReadPermission::legacyUnavailable;
}

enum class ClipboardAuthorityFailure { staleMetadata, timedOut, occupied, contextRevoked, expired };

struct ClipboardPrivacyMetadata {
    ClipboardReadPermission readPermission = ClipboardReadPermission::unknown;
    std::int64_t changeCount = 0;
    std::optional<std::string> sourceApplication;
};

struct ClipboardMetadataQuery {
    platform::Uuid requestID;
    platform::Uuid authorityEpoch;
    double requestedAt = 0;
};

struct ClipboardMetadataReceipt {
    platform::Uuid authorityEpoch;
    platform::Uuid captureEpoch;
    platform::Uuid requestID;
    double expiresAt = 0;
};

class ClipboardCaptureAuthority {
public:
    enum class Scope { storageStartup, history, manualCapture, automaticCapture };

    struct Lease {
        platform::Uuid id;
        Scope scope = Scope::storageStartup;
        platform::Uuid authorityEpoch;
        platform::Uuid domainEpoch;
        double expiresAt = 0;
    };

    struct Withdrawal {
        enum class Domain { protectedContext, capture };
        Domain domain = Domain::protectedContext;
        platform::Uuid authorityEpoch;
        platform::Uuid captureEpoch;
    };

    using SecondsClock = std::function<double()>;
    using WithdrawalHandler = std::function<void(const Withdrawal&)>;

    static constexpr double kMaximumLeaseSeconds = 5.0;
    static constexpr double kReceiptSeconds = 1.0;

    // `clock` answers seconds that never run backwards (the uptime); notices
    // are delivered on `notifications`, which must outlive the authority.
    ClipboardCaptureAuthority(SecondsClock clock, platform::SerialWorkQueue& notifications);
    ClipboardCaptureAuthority(const ClipboardCaptureAuthority&) = delete;
    ClipboardCaptureAuthority& operator=(const ClipboardCaptureAuthority&) = delete;

    void setWithdrawalHandler(WithdrawalHandler handler);
    void setContext(bool protectedAllowed, bool viewAllowed, bool captureAllowed);
    void withdrawView();
    void withdrawCapture();
    void withdraw(ClipboardAuthorityFailure failure);
    void expireIfNeeded();

    ClipboardMetadataQuery query();
    bool accept(const ClipboardPrivacyMetadata& metadata, const ClipboardMetadataQuery& query);
    std::optional<ClipboardMetadataReceipt> receipt(const ClipboardMetadataQuery& query);
    // Durations are capped at 5 s; zero, negative and non-finite ones give nothing.
    std::optional<Lease> lease(Scope scope, double durationSeconds);

    bool isCurrent(const Lease& lease, bool requireMetadata);
    bool isCurrent(const ClipboardMetadataReceipt& receipt);
    // Whether the context a reading was accepted under still holds: the same
    // epochs, the reading unexpired, and the latest reading (this one or a
    // newer one) fresh. A newer reading under the same epochs withdraws nothing.
    bool holdsContextOf(const ClipboardMetadataReceipt& receipt);
    // Whether a reading answered late, past its life, was overtaken by a newer
    // one that is fresh under the same epochs: its context held all along, and
    // only its own count is too old to act on.
    bool isOvertaken(const ClipboardMetadataReceipt& receipt);
    // Whether only automatic capture was withdrawn since an unexpired reading
    // (turned off, paused, or the read permission changed): the protected
    // context it was taken under still holds, so nothing was missed.
    bool isCaptureWithdrawnSince(const ClipboardMetadataReceipt& receipt);
    bool isCurrent(const Withdrawal& withdrawal);

    ClipboardReadPermission readPermission() const;
    bool hasCurrentMetadata();
    platform::Uuid currentCaptureEpoch();
    std::optional<ClipboardAuthorityFailure> limitation();

private:
    struct Notifications;

    bool scopeFlagLocked(Scope scope) const noexcept;
    const platform::Uuid& scopeEpochLocked(Scope scope) const noexcept;
    void revokeLocked(ClipboardAuthorityFailure failure);
    Withdrawal noticeLocked(Withdrawal::Domain domain) const;
    std::optional<Withdrawal> expireLocked(double now);
    void deliver(const Withdrawal& withdrawal);

    SecondsClock clock_;
    mutable std::mutex mutex_;
    platform::Uuid authorityEpoch_ = platform::Uuid::random();
    platform::Uuid captureEpoch_ = platform::Uuid::random();
    platform::Uuid viewEpoch_ = platform::Uuid::random();
    bool protectedAllowed_ = false;
    bool viewAllowed_ = false;
    bool captureAllowed_ = false;
    std::optional<ClipboardMetadataReceipt> latest_;
    ClipboardAuthorityFailure failure_ = ClipboardAuthorityFailure::staleMetadata;
    ClipboardReadPermission permission_ = ClipboardReadPermission::unknown;
    WithdrawalHandler handler_;
    // Shared with queued delivery runs, so a run never outlives what it reads.
    std::shared_ptr<Notifications> notifications_;
};

} // namespace tessory::clipboard
