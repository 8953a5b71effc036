#pragma once
// The rule book of consent: an append-only pair of lists that accepts a
// request or a receipt only when it fits what is recorded, tells a repetition
// from a conflict, and answers the consent of a request at a time. A plain
// value; a throwing call leaves it unchanged.

#include "TessoryFoundation/consent/StorageConsentRequest.hpp"

#include <optional>
#include <vector>

namespace tessory::foundation {

enum class StorageConsentLedgerResult { appended, duplicate };

class StorageConsentLedger {
public:
    StorageConsentLedger() = default;
    // Takes the lists as they are.
    StorageConsentLedger(std::vector<StorageConsentRequest> requests, std::vector<StorageConsentReceipt> receipts)
        : requests_(std::move(requests)), receipts_(std::move(receipts)) {}

    const std::vector<StorageConsentRequest>& requests() const noexcept { return requests_; }
    const std::vector<StorageConsentReceipt>& receipts() const noexcept { return receipts_; }

    // Throw StorageBootstrapError.
    StorageConsentLedgerResult registerRequest(const StorageConsentRequest& request);
    StorageConsentLedgerResult record(const StorageConsentReceipt& receipt);

    // The consent of a request at a time; nullopt for an unknown request.
    std::optional<StorageConsentState> state(const DomainID<ConsentRequestDomain>& requestID, FoundationDate at) const;

    friend bool operator==(const StorageConsentLedger&, const StorageConsentLedger&) = default;

private:
    std::vector<StorageConsentRequest> requests_;
    std::vector<StorageConsentReceipt> receipts_;
};

} // namespace tessory::foundation
