/*
 * Trades an accepted grant for a permit in one round trip to the issuer, then re-checks that
 * permit at each use. Both entry points check grant and authority locally, read the clocks before
 * sending, and take the answer only if it repeats the same grant and operation ID. The permit
 * keeps the answer's grant, the authority, a weak link to the issuer and a deadline built from the
 * service's window and the local clock readings. A failed binding check finishes that deadline
 * before it throws.
 */
#include "TessorySharing/permits/SharingPermits.hpp"

#include "TessorySharing/crypto/SharingCrypto.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

namespace tessory::sharing {
namespace {

[[noreturn]] void unbound() { throw SharingError(SharingErrorCase::invalidBinding); }

// An issuer that is gone counts as not current. The locked pointer keeps a live one in being until
// isCurrent has returned.
bool issuerFindsCurrent(const std::weak_ptr<SharingPermitIssuer>& issuer, const SharingAuthority& authority) {
    const auto held = issuer.lock();
    return held && held->isCurrent(authority);
}

// Time is read through the issuer, so an override of now() governs the deadlines too. With the
// issuer gone the default clocks serve instead, because it is the currency check, not the clock,
// that reports the loss.
SharingClockStamp stampOf(const std::weak_ptr<SharingPermitIssuer>& issuer) {
    const auto held = issuer.lock();
    return held ? held->now() : SharingClockStamp::now();
}

bool addressedTo(const SharingContext& context, const SharingAuthority& authority) {
    return context.fields().recipientUserID == authority.actorUserID &&
        context.fields().recipientDeviceID == authority.deviceID;
}

// Runs before a command is built, so a grant that is not accepted, is meant for another recipient
// or carries an outdated epoch costs no request. The random UUID becomes the operation ID: two
// requests for the same grant get different ones, which lets the caller tell its own answer from
// another's. The envelope hash must be present because it is dereferenced for the input.
SharingSensitiveInput sensitiveSharingInput(const SharingPermitIssuer& issuer, const SharingGrant& grant,
                                            const SharingAuthority& authority) {
    grant.validate();
    const auto& fields = grant.fields();
    if (!issuer.isCurrent(authority) || fields.state != SharingGrantState::accepted ||
        !addressedTo(fields.context, authority) || fields.currentGrantEpoch != fields.context.fields().grantEpoch ||
        !fields.envelopeHash) {
        unbound();
    }
    return SharingSensitiveInput(fields.context.fields().grantID, platform::Uuid::random().lowercaseString(),
                                 fields.lifecycleRevision, fields.currentGrantEpoch, *fields.envelopeHash);
}

} // namespace

// The issuer parameter is already moved from when the deadline is built, so stampOf must read the
// member issuer_. That works only while issuer_ is declared before deadline_ in the class.
SharingActionPermit::SharingActionPermit(SharingGrant grant, SharingAuthorizationAction action, std::string operationID,
                                         std::weak_ptr<SharingPermitIssuer> issuer, SharingAuthority authority,
                                         const SharingActionAuthority& window, std::chrono::nanoseconds requestSentAt,
                                         SharingClockStamp started)
    : grant_(std::move(grant)), action_(action), operationID_(std::move(operationID)), issuer_(std::move(issuer)),
      authority_(std::move(authority)),
      deadline_(window.checkedAt, window.notAfter, requestSentAt, started, stampOf(issuer_)) {}

void SharingActionPermit::validate(const SharingGrant& grant, SharingAuthorizationAction action) {
    const auto& fields = grant_.fields();
    const bool bound = issuerFindsCurrent(issuer_, authority_) && grant_ == grant && action_ == action &&
        fields.state == SharingGrantState::accepted && fields.currentGrantEpoch == fields.context.fields().grantEpoch &&
        addressedTo(fields.context, authority_);
    // A mismatch ends the permit even if the caller merely passed the wrong grant or action: a
    // permit for one action, checked once for another, cannot be used for the first afterwards.
    if (!bound) {
        deadline_.finish();
        unbound();
    }
    // The deadline comes last, so a permit that is both mismatched and out of time reports
    // invalidBinding.
    deadline_.validate(stampOf(issuer_));
}

SharingActionPermit authorizeSharingAction(const std::shared_ptr<SharingPermitIssuer>& issuer,
                                           const SharingGrant& grant, SharingAuthorizationAction action,
                                           const SharingAuthority& authority) {
    const auto input = sensitiveSharingInput(*issuer, grant, authority);
    // Read before the command goes out, so the round trip lies between this stamp and the one the
    // permit's constructor takes.
    const auto started = issuer->now();
    const auto response = issuer->performSharing(SharingCommand::Authorize{input, action}, authority);
    // Null when the service answered with another kind of response, which is refused like a wrong
    // grant, operation or action.
    const auto* answer = std::get_if<SharingResponse::AuthorizationCase>(&response.value());
    if (answer == nullptr || !(answer->response.grant == grant) ||
        answer->response.authorization.operationID != input.operationID ||
        answer->response.authorization.action != action) {
        unbound();
    }
    SharingActionPermit permit(answer->response.grant, action, answer->response.authorization.operationID, issuer,
                               authority, answer->response.authorization, answer->requestSentAt, started);
    // The authority may have stopped being current while the request was under way, so the new
    // permit must pass its own check before it is handed out.
    permit.validate(answer->response.grant, action);
    return permit;
}

SharingEnvelopePermit::SharingEnvelopePermit(const SharingEnvelopeResponse& response,
                                             std::weak_ptr<SharingPermitIssuer> issuer, SharingAuthority authority,
                                             std::chrono::nanoseconds requestSentAt, SharingClockStamp started)
    : grant_(response.grant), operationID_(response.delivery.operationID), envelope_(response.envelope),
      senderSigningPublicKey_(response.senderSigningPublicKey), issuer_(std::move(issuer)),
      authority_(std::move(authority)),
      deadline_(response.delivery.checkedAt, response.delivery.notAfter, requestSentAt, started, stampOf(issuer_)) {
    // Validating in the constructor means that no envelope permit comes into being around a
    // mismatched envelope or a lapsed deadline.
    validate();
}

void SharingEnvelopePermit::validate() {
    const auto& fields = grant_.fields();
    bool bound = issuerFindsCurrent(issuer_, authority_) && fields.state == SharingGrantState::accepted &&
        fields.context == envelope_.fields().context;
    if (bound) {
        // The digest is recomputed from the envelope as delivered, which ties its content to the
        // hash in the grant. An absent hash compares unequal and so fails the binding.
        const auto transcript = envelope_.signatureTranscript();
        bound = fields.envelopeHash == SharingWire::digest(transcript) &&
            fields.context.fields().grantEpoch == fields.currentGrantEpoch && addressedTo(fields.context, authority_);
    }
    if (!bound) {
        deadline_.finish();
        unbound();
    }
    deadline_.validate(stampOf(issuer_));
}

ProtectedSharingPayload SharingEnvelopePermit::open(const SharingDeviceKeys& recipientKeys,
                                                    const SharingDevice& registeredDevice) {
    validate();
    // The device entry is compared only after this test and before opened_ is set, so a wrong
    // entry or wrong keys throw without using up the single opening.
    if (opened_) unbound();
    const auto& device = registeredDevice.fields();
    const auto& context = grant_.fields().context.fields();
    if (device.state != "active" || device.userID != context.recipientUserID ||
        device.deviceID != context.recipientDeviceID || device.keyID != context.recipientKeyID ||
        device.keyEpoch != context.recipientKeyEpoch || device.signingPublicKey != recipientKeys.signingPublicKey() ||
        device.agreementPublicKey != recipientKeys.agreementPublicKey() || !grant_.fields().envelopeHash) {
        unbound();
    }
    // Counted before a byte is decrypted: a failed decryption does not give a second try.
    opened_ = true;
    auto payload = SharingCrypto::open(envelope_, grant_.fields().context, *grant_.fields().envelopeHash,
                                       senderSigningPublicKey_, recipientKeys, stampOf(issuer_).wall);
    // Checked again because the authority or the deadline may have lapsed during decryption. If
    // so, this throws and the payload does not reach the caller.
    validate();
    return payload;
}

SharingEnvelopePermit loadSharingEnvelope(const std::shared_ptr<SharingPermitIssuer>& issuer, const SharingGrant& grant,
                                          const SharingAuthority& authority) {
    const auto input = sensitiveSharingInput(*issuer, grant, authority);
    const auto started = issuer->now();
    const auto response = issuer->performSharing(SharingCommand::Envelope{input}, authority);
    const auto* answer = std::get_if<SharingResponse::EnvelopeCase>(&response.value());
    // Only the grant and operation ID are compared here; the permit's constructor checks the
    // envelope itself against the grant.
    if (answer == nullptr || !(answer->response.grant == grant) ||
        answer->response.delivery.operationID != input.operationID) {
        unbound();
    }
    return SharingEnvelopePermit(answer->response, issuer, authority, answer->requestSentAt, started);
}

} // namespace tessory::sharing
