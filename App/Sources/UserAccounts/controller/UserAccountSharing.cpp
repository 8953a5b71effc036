// The gate between credential sharing and the signed-in session. Sharing acts
// for one actor on this device, under an authority that ends with the session
// generation, the sharing epoch, the signed-in user, either of its two
// deadlines or the moment none could be issued any more; every command is
// checked against it before it is sent, after the session is fetched, and
// after the answer, and the answer must belong to its actor and device.

#include "UserAccounts/controller/UserAccountController.hpp"

#include "TessorySharing/commands/SharingService.hpp"
#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <cmath>

namespace tessory::useraccounts {

using sharing::SharingCommand;
using sharing::SharingResponse;

namespace {

[[noreturn]] void refuseSharingBinding() { throw sharing::SharingError(sharing::SharingErrorCase::invalidBinding); }

void requireSharingBinding(bool holds) {
    if (!holds) refuseSharingBinding();
}

bool isCanonicalSharingUuid(const std::string& text) {
    try {
        // The parser serves as the test: text it throws on is not canonical, and the parsed value
        // is not needed.
        sharing::SharingWire::uuid(text);
        return true;
    } catch (...) {
        return false;
    }
}

// The controller as the permits hold it: weakly, so a permit outliving the
// controller finds nothing to ask and ends.
class ControllerSharingIssuer final : public sharing::SharingPermitIssuer {
public:
    explicit ControllerSharingIssuer(UserAccountController& controller) : controller_(controller) {}
    bool isCurrent(const SharingAuthority& authority) const override { return controller_.isCurrent(authority); }
    SharingResponse performSharing(const SharingCommand& command, const SharingAuthority& authority) override {
        return controller_.performSharing(command, authority);
    }

private:
    UserAccountController& controller_;
};

} // namespace

// Issues an authority from the present state, or nothing if one condition fails. isCurrentLocked
// calls it too, so a condition added here also ends authorities that were handed out earlier.
std::optional<SharingAuthority> UserAccountController::currentSharingAuthorityLocked() {
    if (!sharingClockIsConsistent()) return std::nullopt;
    if (environment_ != AccountEnvironment::dev2()) return std::nullopt;
    if (state_.phase != AccountPhase::signedIn || state_.sessionValidationRequired || state_.localLogoutUnconfirmed ||
        state_.storageFailure) {
        return std::nullopt;
    }
    if (!session_ || !session_->isValid(environment_, now())) return std::nullopt;
    if (!state_.profile() || !isCanonicalSharingUuid(state_.profile()->userID)) return std::nullopt;
    // The session's remaining life is measured on the wall clock and then laid onto the continuous
    // clock, so a later wall clock change does not stretch it. With 60 seconds left and the
    // continuous clock at 500, the deadline is 560.
    const double left = session_->idleExpiresAt.secondsSinceReferenceDate - now().secondsSinceReferenceDate;
    // A non-finite number cannot be turned into a usable deadline, so no authority is issued.
    if (!std::isfinite(left)) return std::nullopt;
    const Instant continuous = continuousNow();
    Instant deadline = continuous + std::chrono::duration_cast<Instant>(std::chrono::duration<double>(left));
    // The earlier deadline wins: a server deadline of 530 against a computed 560 gives 530.
    if (sharingServerDeadline_ && *sharingServerDeadline_ < deadline) deadline = *sharingServerDeadline_;
    // Reaching the deadline exactly already counts as expired.
    if (continuous >= deadline) return std::nullopt;
    // The authority is a snapshot. Its controller, generation and epoch values are compared with
    // the live ones later, so raising either counter ends it without tracking who holds it.
    return SharingAuthority{.actorUserID = state_.profile()->userID,
                            .deviceID = deviceID_.lowercaseString(),
                            .controllerID = sharingControllerID_,
                            .generation = generation_,
                            .authorityEpoch = sharingAuthorityEpoch_,
                            .wallDeadline = session_->idleExpiresAt,
                            .continuousDeadline = deadline};
}

bool UserAccountController::isCurrentLocked(const SharingAuthority& authority) {
    // The fields are compared with the live values first. The last term covers what the authority
    // does not carry, such as the phase, a storage failure or an unconfirmed logout, by asking
    // whether one could still be issued now.
    return sharingClockIsConsistent() && authority.controllerID == sharingControllerID_ &&
        authority.generation == generation_ && authority.authorityEpoch == sharingAuthorityEpoch_ &&
        authority.deviceID == deviceID_.lowercaseString() && state_.profile() &&
        state_.profile()->userID == authority.actorUserID && now() < authority.wallDeadline &&
        continuousNow() < authority.continuousDeadline && currentSharingAuthorityLocked().has_value();
}

std::optional<SharingAuthority> UserAccountController::currentSharingAuthority() {
    Lock lock(mutex_);
    return currentSharingAuthorityLocked();
}

bool UserAccountController::isCurrent(const SharingAuthority& authority) {
    Lock lock(mutex_);
    return isCurrentLocked(authority);
}

void UserAccountController::invalidateSharingAuthority() {
    Lock lock(mutex_);
    // Authorities already handed out carry the old epoch and fail their next check.
    ++sharingAuthorityEpoch_;
    sharingClockValidationRequired_ = true;
}

SharingAuthority UserAccountController::resolveSharingAuthority() {
    Lock lock(mutex_);
    // Declared after the lock and so destroyed before it: the state is published while the mutex
    // is still held, on a throw as well as on a return.
    struct Published {
        UserAccountController& controller;
        ~Published() { controller.publish(); }
    } published{*this};
    // Taken before the session is fetched, because the answer decides whether that fetch must go
    // through validation.
    const bool consistent = sharingClockIsConsistent();
    if (environment_ != AccountEnvironment::dev2()) throw AccountError(AccountErrorCase::invalidSession);
    // A clock that cannot be trusted is confirmed by the service first.
    if (!sessionForWrite(lock, !consistent)) throw AccountError(AccountErrorCase::invalidSession);
    // Built only after the session fetch, so it reflects the session and profile as that call left
    // them. A condition that still fails is reported as an invalid session.
    const auto authority = currentSharingAuthorityLocked();
    if (!authority) throw AccountError(AccountErrorCase::invalidSession);
    return *authority;
}

std::shared_ptr<sharing::SharingPermitIssuer> UserAccountController::sharingPermitIssuer() {
    Lock lock(mutex_);
    // Created on first request and then shared, so all permits ask the same issuer.
    if (!sharingIssuer_) sharingIssuer_ = std::make_shared<ControllerSharingIssuer>(*this);
    return sharingIssuer_;
}

SharingResponse UserAccountController::performSharing(const SharingCommand& command, const SharingAuthority& authority,
                                                      std::stop_token stop) {
    Lock lock(mutex_);
    // As in resolveSharingAuthority, this publishes before the mutex is released, however the
    // method ends.
    struct Published {
        UserAccountController& controller;
        ~Published() { controller.publish(); }
    } published{*this};
    if (stop.stop_requested()) throw platform::CancellationError();
    // A stale authority is refused before the session is fetched or anything is sent.
    requireSharingBinding(isCurrentLocked(authority));
    // Sharing is an optional ability of the account service; one that does not implement it is
    // answered with the same invalidBinding as a stale authority.
    const auto* service = dynamic_cast<const sharing::SharingService*>(service_.get());
    requireSharingBinding(service != nullptr);
    const auto session = sessionForWrite(lock, false);
    requireSharingBinding(session.has_value());
    // Fetching the session takes the lock by reference and may change the state, so the authority
    // is checked again just before the request.
    requireSharingBinding(isCurrentLocked(authority));
    const std::uint64_t g = generation_;
    try {
        const auto reply = unlocked(lock, [&](std::stop_token controllerStop) {
            // Either the caller or the controller's end stops the call.
            std::stop_source both;
            // If a stop was already requested, the callback runs during its construction, so no
            // request is missed. Both callbacks are declared after the source they use and are
            // therefore removed before it is destroyed.
            const std::stop_callback byCaller(stop, [&] { both.request_stop(); });
            const std::stop_callback byController(controllerStop, [&] { both.request_stop(); });
            return service->sharing(command, session->credential, both.get_token());
        });
        // No value means the activity could not be applied to this session and generation, and the
        // reply is then withheld.
        requireSharingBinding(applyActivity(reply.activity, *session, g).has_value());
        requireSharingBinding(isCurrentLocked(authority));
        // A stop that came during the request discards even a good reply. The throw passes through
        // the last handler below, which turns it into invalidBinding if the authority has ended
        // meanwhile.
        if (stop.stop_requested()) throw platform::CancellationError();
        validateSharingResponse(reply.value, command, authority);
        return reply.value;
    } catch (const sharing::SharingServiceFailure& failure) {
        // A service failure can carry session activity too. It is applied only within the same
        // generation, and the failure reaches the caller only while the authority is current;
        // otherwise invalidBinding takes its place.
        requireSharingBinding(generation_ == g);
        if (failure.activity()) requireSharingBinding(applyActivity(*failure.activity(), *session, g).has_value());
        requireSharingBinding(isCurrentLocked(authority));
        throw;
    } catch (const AccountError& error) {
        // A refused session is handled and rethrown without an authority check, since the handling
        // may itself end the authority and the caller would then see invalidBinding in place of
        // the real cause.
        if (error.errorCase() == AccountErrorCase::invalidSession ||
            error.errorCase() == AccountErrorCase::unauthorized) {
            handleAuthenticatedError(lock, error.errorCase(), g);
            throw;
        }
        requireSharingBinding(isCurrentLocked(authority));
        throw;
    } catch (...) {
        // Also reached by the binding errors thrown in the try block; they leave as invalidBinding
        // either way.
        requireSharingBinding(isCurrentLocked(authority));
        throw;
    }
}

// Checks a reply against the actor and device it was asked for. The reply's type selects the
// branch, and for some types the command narrows it further; a mismatch throws invalidBinding, so
// performSharing does not return the reply.
void UserAccountController::validateSharingResponse(const SharingResponse& response, const SharingCommand& command,
                                                    const SharingAuthority& authority) const {
    const std::string& actor = authority.actorUserID;
    const std::string& device = authority.deviceID;
    const auto& asked = command.value();
    // The weakest rule for a grant: the actor stands on one side of it, as owner or as recipient.
    const auto involves = [&](const sharing::SharingGrant& grant) {
        const auto& context = grant.fields().context.fields();
        return context.ownerUserID == actor || context.recipientUserID == actor;
    };
    // The strict rule: the actor is the recipient, and on this very device.
    const auto toRecipientDevice = [&](const sharing::SharingGrant& grant) {
        const auto& context = grant.fields().context.fields();
        return context.recipientUserID == actor && context.recipientDeviceID == device;
    };
    std::visit(
        [&](const auto& reply) {
            using Reply = std::decay_t<decltype(reply)>;
            if constexpr (std::is_same_v<Reply, sharing::SharingDeviceResponse>) {
                if (!reply.device) return;
                requireSharingBinding(reply.device->fields().userID == actor);
                // These two commands concern the calling device, so the ID must match as well. For
                // others, the device need only belong to the actor.
                if (std::holds_alternative<SharingCommand::Complete>(asked) ||
                    std::holds_alternative<SharingCommand::Device>(asked)) {
                    requireSharingBinding(reply.device->fields().deviceID == device);
                }
            } else if constexpr (std::is_same_v<Reply, sharing::SharingDevicesResponse>) {
                for (const auto& item : reply.devices) requireSharingBinding(item.fields().userID == actor);
            } else if constexpr (std::is_same_v<Reply, sharing::SharingPeerDevicesResponse>) {
                // A peer listing is about someone else, so one that names the actor is refused.
                requireSharingBinding(reply.peerUserID != actor);
            } else if constexpr (std::is_same_v<Reply, sharing::SharingChallengeResponse>) {
                requireSharingBinding(reply.challenge.fields().actorUserID == actor &&
                                      reply.challenge.fields().deviceID == device);
                if (reply.device) {
                    requireSharingBinding(reply.device->fields().userID == actor &&
                                          reply.device->fields().deviceID == device);
                }
            } else if constexpr (std::is_same_v<Reply, sharing::SharingGrantResponse>) {
                const auto& context = reply.grant.fields().context.fields();
                requireSharingBinding(involves(reply.grant));
                if (std::holds_alternative<SharingCommand::Reserve>(asked) ||
                    std::holds_alternative<SharingCommand::Publish>(asked)) {
                    // Reserving and publishing happen from the owner's side, so the grant must
                    // name this device as its sender.
                    requireSharingBinding(context.ownerUserID == actor && context.senderDeviceID == device);
                } else if (const auto* decide = std::get_if<SharingCommand::Decide>(&asked)) {
                    // Accepting is tied to the recipient's device named in the grant. Declining
                    // and revoking ask only for the right user, so the recipient may decline, and
                    // the owner revoke, from another device.
                    switch (decide->decision) {
                    case sharing::SharingDecision::accept: requireSharingBinding(toRecipientDevice(reply.grant)); break;
                    case sharing::SharingDecision::decline:
                        requireSharingBinding(context.recipientUserID == actor);
                        break;
                    case sharing::SharingDecision::revoke: requireSharingBinding(context.ownerUserID == actor); break;
                    }
                }
            } else if constexpr (std::is_same_v<Reply, sharing::SharingGrantsResponse>) {
                const auto* listing = std::get_if<SharingCommand::Grants>(&asked);
                for (const auto& item : reply.items) {
                    requireSharingBinding(involves(item));
                    // Without a listing command there is no direction to compare, and involvement
                    // is enough.
                    if (!listing) continue;
                    const auto& context = item.fields().context.fields();
                    // For a grant from A to B, A finds it under outgoing only; in A's incoming
                    // list it is refused, because the recipient is B.
                    if (listing->direction == sharing::SharingDirection::incoming) {
                        requireSharingBinding(context.recipientUserID == actor);
                    } else {
                        requireSharingBinding(context.ownerUserID == actor);
                    }
                }
            } else if constexpr (std::is_same_v<Reply, SharingResponse::EnvelopeCase> ||
                                 std::is_same_v<Reply, SharingResponse::AuthorizationCase>) {
                // Envelopes and authorizations are accepted only on the device the grant names,
                // not on the recipient's other devices.
                requireSharingBinding(toRecipientDevice(reply.response.grant));
            } else if constexpr (std::is_same_v<Reply, sharing::SharingOperationResponse>) {
                const auto& record = reply.operation;
                // The parts of an operation record are optional, and each one present is checked
                // by itself. The device part needs only the same user, while a challenge must
                // match user and device.
                if (record.grant) requireSharingBinding(involves(*record.grant));
                if (record.device) requireSharingBinding(record.device->fields().userID == actor);
                if (record.challenge) {
                    requireSharingBinding(record.challenge->fields().actorUserID == actor &&
                                          record.challenge->fields().deviceID == device);
                }
            }
        },
        response.value());
}

} // namespace tessory::useraccounts
