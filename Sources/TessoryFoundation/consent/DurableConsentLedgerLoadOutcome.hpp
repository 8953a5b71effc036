#pragma once
// What loading the consent-ledger record found: a ledger that replayed, or a
// record that needs recovery, migration from the first version, or a newer
// program. A damaged, old or new record is an outcome, never an error.

#include "TessoryFoundation/records/DurableReadOutcome.hpp"
#include "TessoryFoundation/consent/DurableStorageConsentLedger.hpp"

#include <variant>

namespace tessory::foundation {

struct DurableConsentLedgerLoadOutcome {
    struct Loaded {
        DurableStorageConsentLedger ledger;
        std::uint64_t revision;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    // The states a load reports instead of failing are those of every record.
    using RecoveryRequired = DurableReadOutcome<DurableStorageConsentLedgerSnapshot>::RecoveryRequired;
    using MigrationRequired = DurableReadOutcome<DurableStorageConsentLedgerSnapshot>::MigrationRequired;
    using FutureUnsupported = DurableReadOutcome<DurableStorageConsentLedgerSnapshot>::FutureUnsupported;

    std::variant<Loaded, RecoveryRequired, MigrationRequired, FutureUnsupported> value;

    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const DurableConsentLedgerLoadOutcome&, const DurableConsentLedgerLoadOutcome&) = default;
};

} // namespace tessory::foundation
