/*
 * Decides whether a consent request or receipt may join the recorded lists and works out the
 * consent in force from them. A request has to be registered first, since a receipt is checked
 * against the held request it names. Both writers make all their checks before their only
 * push_back, so a refused call changes nothing. The consent itself is not stored; it is worked out
 * from the receipts on each query.
 */
#include "TessoryFoundation/consent/StorageConsentLedger.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

using Error = StorageBootstrapError;
using State = StorageConsentState;

bool isDecision(State state) { return state == State::granted || state == State::denied; }
bool isEnding(State state) { return state == State::revoked || state == State::expired; }

} // namespace

// The request ID is looked up before the key, and a hit on either must equal the whole request. A
// repeat with another expiry has the same ID but differs, so it throws conflictingRequest instead
// of replacing the held one.
StorageConsentLedgerResult StorageConsentLedger::registerRequest(const StorageConsentRequest& request) {
    auto found = std::find_if(requests_.begin(), requests_.end(),
                              [&](const auto& held) { return held.requestID() == request.requestID(); });
    if (found == requests_.end()) {
        found = std::find_if(requests_.begin(), requests_.end(),
                             [&](const auto& held) { return held.idempotencyKey() == request.idempotencyKey(); });
    }
    if (found != requests_.end()) {
        if (*found == request) return StorageConsentLedgerResult::duplicate;
        throw Error(Error::Case::conflictingRequest);
    }
    requests_.push_back(request);
    return StorageConsentLedgerResult::appended;
}

StorageConsentLedgerResult StorageConsentLedger::record(const StorageConsentReceipt& receipt) {
    const auto request = std::find_if(requests_.begin(), requests_.end(),
                                      [&](const auto& held) { return held.requestID() == receipt.requestID(); });
    if (request == requests_.end() || request->rootReference().id() != receipt.rootReferenceID()) {
        throw Error(Error::Case::unknownRequest);
    }
    if (receipt.decidedAt() < request->issuedAt()) throw Error(Error::Case::invalidConsentTransition);
    if (receipt.state() == State::expired && (!request->expiresAt() || receipt.decidedAt() < *request->expiresAt())) {
        throw Error(Error::Case::invalidConsentTransition);
    }
    // This comes before the history checks so that a replay is recognised: after granted at 10 and
    // revoked at 20, the same granted receipt gives duplicate, whereas the date check below would
    // throw. A second revoked receipt with a new ID shares the derived key and is a conflict.
    const auto same = std::find_if(receipts_.begin(), receipts_.end(), [&](const auto& held) {
        return held.receiptID() == receipt.receiptID() || held.idempotencyKey() == receipt.idempotencyKey();
    });
    if (same != receipts_.end()) {
        if (*same == receipt) return StorageConsentLedgerResult::duplicate;
        throw Error(Error::Case::conflictingReceipt);
    }

    bool decided = false;
    bool granted = false;
    bool ended = false;
    for (const auto& held : receipts_) {
        if (held.requestID() != receipt.requestID()) continue;
        // Receipts of one request must not go back in time; an equal date is accepted.
        if (held.decidedAt() > receipt.decidedAt()) throw Error(Error::Case::invalidConsentTransition);
        decided = decided || isDecision(held.state());
        granted = granted || held.state() == State::granted;
        ended = ended || isEnding(held.state());
    }
    if (receipt.state() == State::requested) throw Error(Error::Case::invalidConsentTransition);
    if (isDecision(receipt.state()) && decided) throw Error(Error::Case::conflictingReceipt);
    // An ending needs a grant that has not ended yet: denied then revoked fails, and so does
    // revoked then expired.
    if (isEnding(receipt.state()) && !(granted && !ended)) throw Error(Error::Case::invalidConsentTransition);
    receipts_.push_back(receipt);
    return StorageConsentLedgerResult::appended;
}

std::optional<StorageConsentState> StorageConsentLedger::state(const DomainID<ConsentRequestDomain>& requestID,
                                                               FoundationDate at) const {
    const auto request = std::find_if(requests_.begin(), requests_.end(),
                                      [&](const auto& held) { return held.requestID() == requestID; });
    if (request == requests_.end()) return std::nullopt;
    std::vector<State> states;
    for (const auto& held : receipts_) {
        if (held.requestID() == requestID) states.push_back(held.state());
    }
    const auto any = [&](State state) { return std::find(states.begin(), states.end(), state) != states.end(); };
    // The grant stays in the list after it has ended, so the endings must be looked for first.
    if (any(State::revoked)) return State::revoked;
    if (any(State::expired)) return State::expired;
    // The expiry instant itself counts: with expiry 100 a grant holds at 99 and is expired at 100,
    // even without an expired receipt. An unanswered request stays requested and a denial stays
    // denied.
    if (request->expiresAt() && at >= *request->expiresAt()) {
        if (states.empty()) return State::requested;
        if (any(State::granted)) return State::expired;
    }
    if (any(State::denied)) return State::denied;
    if (any(State::granted)) return State::granted;
    return State::requested;
}

} // namespace tessory::foundation
