#pragma once
// The account-queue side of a rebind: the queue settings as first loaded, as
// expected to be current, and as to be written, with the bytes stored for the
// first two and whether the write is known to have landed. Carried by the
// recovery record of a rebind, which is saved before the queue is written, so
// an interrupted rebind can be finished or recognised as done.
//
// JSON: "epoch", "original", "expected", "proposed" and "confirmed" required;
// "originalBytes" and "expectedBytes" padded Base64, left out when absent and
// read as absent when missing or null; the settings in their own coding. No
// check on decode beyond types (platform::JsonReadError).
// `validates` never throws: an undecodable or oversized stored copy, an
// unencodable proposal or a missing binding make the record invalid.
// A plain value; any thread.

#include "CodexAccounts/ledger/LedgerJson.hpp"

#include "TessoryFoundation/queue/AccountQueueSettings.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <optional>

namespace tessory::app {

struct ZudoRerazAccount;

struct ZudoRerazQueueRebind430 {
    std::uint64_t epoch = 0;
    foundation::AccountQueueSettings original;
    std::optional<platform::Bytes> originalBytes;
    foundation::AccountQueueSettings expected;
    std::optional<platform::Bytes> expectedBytes;
    foundation::AccountQueueSettings proposed;
    bool confirmed = false;

    // Whether the stored bytes are those of the settings. No bytes match only an
    // empty queue in mode prompt (version and revision not looked at).
    static bool matches(const foundation::AccountQueueSettings& settings,
                        const std::optional<platform::Bytes>& storedBytes);

    // Whether the record is consistent with the expected and proposed accounts of
    // its recovery: both stored copies match, the proposal encodes, and it is the
    // expected queue with the expected account's binding moved to the proposed
    // one (a fresh revision when anything moved, exactly `expected` otherwise).
    bool validates(const ZudoRerazAccount& expectedAccount, const ZudoRerazAccount& proposedAccount) const;

    nlohmann::json toJson() const;
    static ZudoRerazQueueRebind430 fromJson(const platform::JsonValueReader& reader);
};

} // namespace tessory::app
