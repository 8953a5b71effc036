#pragma once
// The service's confirmation, for one operation, that a grant shared with this
// device is still accepted and meant for this user and device, held as a
// permit that re-checks it at every use:
// - an action permit authorises one action (bind, load, verify access, use as
//   host) until its deadline;
// - an envelope permit holds the delivered envelope, which it opens once.
// Both are issued by the account controller through SharingPermitIssuer and
// hold it weakly: a permit whose controller is gone, or whose authority the
// controller no longer finds current, fails its next check and ends for good.
// Prints as "<sharing-action-permit>" / "<sharing-envelope-permit>".
//
// Not thread-safe: the controller's thread uses them, one call at a time.

#include "TessorySharing/commands/SharingCommand.hpp"
#include "TessorySharing/commands/SharingResponse.hpp"
#include "TessorySharing/deadline/SharingRequestDeadline.hpp"
#include "TessorySharing/keys/SharingDeviceKeys.hpp"
#include "TessorySharing/payload/ProtectedSharingPayload.hpp"

#include "TessorySharingWire/records/SharingDevice.hpp"
#include "TessorySharingWire/records/SharingEnvelope.hpp"
#include "TessorySharingWire/records/SharingGrant.hpp"

#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tessory::sharing {

using useraccounts::SharingAuthority;

// What the account controller offers the permits.
class SharingPermitIssuer {
public:
    virtual ~SharingPermitIssuer() = default;
    // Whether the authority is still the controller's current one.
    virtual bool isCurrent(const SharingAuthority& authority) const = 0;
    // Sends the command with the signed-in session; passes on its failures.
    virtual SharingResponse performSharing(const SharingCommand& command, const SharingAuthority& authority) = 0;
    // Both clocks, one right after the other.
    virtual SharingClockStamp now() const { return SharingClockStamp::now(); }
};

class SharingActionPermit {
public:
    const SharingGrant& grant() const noexcept { return grant_; }
    SharingAuthorizationAction action() const noexcept { return action_; }
    const std::string& operationID() const noexcept { return operationID_; }

    // invalidBinding (and the permit ends) unless the controller, the grant,
    // the action and the recipient still match; then expired unless the deadline is live.
    void validate(const SharingGrant& grant, SharingAuthorizationAction action);
    void finish() noexcept { deadline_.finish(); }

    static constexpr std::string_view description() noexcept { return "<sharing-action-permit>"; }

private:
    friend SharingActionPermit authorizeSharingAction(const std::shared_ptr<SharingPermitIssuer>&, const SharingGrant&,
                                                      SharingAuthorizationAction, const SharingAuthority&);
    SharingActionPermit(SharingGrant grant, SharingAuthorizationAction action, std::string operationID,
                        std::weak_ptr<SharingPermitIssuer> issuer, SharingAuthority authority,
                        const SharingActionAuthority& window, std::chrono::nanoseconds requestSentAt,
                        SharingClockStamp started);

    SharingGrant grant_;
    SharingAuthorizationAction action_;
    std::string operationID_;
    std::weak_ptr<SharingPermitIssuer> issuer_;
    SharingAuthority authority_;
    SharingRequestDeadline deadline_;
};

class SharingEnvelopePermit {
public:
    const SharingGrant& grant() const noexcept { return grant_; }
    const std::string& operationID() const noexcept { return operationID_; }

    void validate();
    // Opens the envelope once with the device's keys and its directory entry.
    ProtectedSharingPayload open(const SharingDeviceKeys& recipientKeys, const SharingDevice& registeredDevice);
    void finish() noexcept { deadline_.finish(); }

    static constexpr std::string_view description() noexcept { return "<sharing-envelope-permit>"; }

private:
    friend SharingEnvelopePermit loadSharingEnvelope(const std::shared_ptr<SharingPermitIssuer>&, const SharingGrant&,
                                                     const SharingAuthority&);
    SharingEnvelopePermit(const SharingEnvelopeResponse& response, std::weak_ptr<SharingPermitIssuer> issuer,
                          SharingAuthority authority, std::chrono::nanoseconds requestSentAt,
                          SharingClockStamp started);

    SharingGrant grant_;
    std::string operationID_;
    SharingEnvelope envelope_;
    std::string senderSigningPublicKey_;
    std::weak_ptr<SharingPermitIssuer> issuer_;
    SharingAuthority authority_;
    SharingRequestDeadline deadline_;
    bool opened_ = false;
};

// The controller's two entry points. Both send their command through the
// issuer and pass its failures on; every mismatch of the answer is invalidBinding.
SharingActionPermit authorizeSharingAction(const std::shared_ptr<SharingPermitIssuer>& issuer,
                                           const SharingGrant& grant, SharingAuthorizationAction action,
                                           const SharingAuthority& authority);
SharingEnvelopePermit loadSharingEnvelope(const std::shared_ptr<SharingPermitIssuer>& issuer, const SharingGrant& grant,
                                          const SharingAuthority& authority);

} // namespace tessory::sharing
