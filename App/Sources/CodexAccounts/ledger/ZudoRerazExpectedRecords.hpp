#pragma once
// Reading the import ledger against the records a reader expects it to hold.
// Readers that compare the ledger with records they hold (memory, a planned
// inventory) would otherwise decode every stored record and write it again
// only to find the bytes they started from.
//
// A stored record whose data are exactly the canonical bytes of the expected
// record of its identifier is answered with that record itself (no copy):
// canonical bytes read back to a record with the same bytes, so nothing a
// comparison by canonical bytes can see differs. Every other record is read
// as load() reads it, and every check of load() (count, size, identifier,
// supported version) still applies to both kinds; the version verdict on an
// expected record may come from verdicts the reader keeps per distinct bytes.
// Pure values and free functions; a store's own thread rules apply.

#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class ZudoRerazRecordVerdicts;

// The records a reader expects the ledger to hold, by identifier, each with its
// canonical bytes written once. An identifier given twice, or a record that
// cannot be written, has no entry: nothing is ever taken as expected for it.
// Requires: the records it was made from outlive it and stay unchanged.
class ZudoRerazExpectedRecords {
public:
    struct Entry {
        const ZudoRerazPendingImport* record = nullptr;
        std::string bytes;
    };

    ZudoRerazExpectedRecords() = default;
    explicit ZudoRerazExpectedRecords(const std::vector<ZudoRerazPendingImport>& records);
    explicit ZudoRerazExpectedRecords(const std::map<platform::Uuid, ZudoRerazPendingImport>& records);

    // Adds a record with bytes the caller wrote already.
    // Requires: `bytes` are the record's canonical bytes.
    void add(const ZudoRerazPendingImport& record, std::string bytes);

    const Entry* find(const platform::Uuid& id) const;

    // Takes the verdicts on expected records from `verdicts`, which decides each
    // distinct bytes once and must outlive every use of these records.
    void decideWith(ZudoRerazRecordVerdicts& verdicts) noexcept { verdicts_ = &verdicts; }
    // Whether the entry's record is supported.
    bool supported(const Entry& entry) const;

private:
    void add(const ZudoRerazPendingImport& record);

    // An identifier without usable bytes maps to nothing.
    std::map<platform::Uuid, std::optional<Entry>> entries_;
    ZudoRerazRecordVerdicts* verdicts_ = nullptr;
};

// A record with the canonical bytes it was proven to have; both belong to
// whoever handed them out.
struct ZudoRerazRecordBytes {
    const ZudoRerazPendingImport* record = nullptr;
    const std::string* bytes = nullptr;
};

// A loaded record. Loaded as expected (the stored bytes were exactly the
// expected bytes of its identifier): `expected` is that expected entry, and
// no copy of its record is made; else `decoded` is the record as load() reads
// it. Valid while the expected records it was read against are.
struct ZudoRerazStoredRecord {
    const ZudoRerazExpectedRecords::Entry* expected = nullptr;
    std::optional<ZudoRerazPendingImport> decoded;

    bool asExpected() const noexcept { return expected != nullptr; }
    const ZudoRerazPendingImport& record() const { return expected ? *expected->record : *decoded; }
    // The record as a value of its own.
    ZudoRerazPendingImport take() && { return expected ? *expected->record : std::move(*decoded); }
};

// A store that reads stored bytes and can answer expected records without
// decoding them.
class ZudoRerazExpectingLoader {
public:
    virtual ~ZudoRerazExpectingLoader() = default;
    // What load() answers, with the same checks and failures.
    virtual std::vector<ZudoRerazStoredRecord> loadExpecting(const ZudoRerazExpectedRecords& expected) = 0;
    // What remove(record, expectingInventory, validate, cancellation) does, with
    // the inventory's bytes written already. Requires: `expected` was made
    // from exactly `expectingInventory`.
    virtual void removeExpecting(const ZudoRerazPendingImport& record,
                                 const std::vector<ZudoRerazPendingImport>& expectingInventory,
                                 const ZudoRerazExpectedRecords& expected,
                                 const ZudoRerazImportStoring::Validate& validate, std::stop_token cancellation) = 0;
};

// The store's load() against `expected`: through the store's own
// loadExpecting() when it offers one, else load() with nothing marked expected.
std::vector<ZudoRerazStoredRecord> loadExpecting(ZudoRerazImportStoring& store,
                                                 const ZudoRerazExpectedRecords& expected);

// The store's inventory removal with the inventory's bytes written already
// (`expected`, made from exactly `expectingInventory`): through the store's
// own removeExpecting() when it offers one, else its plain inventory removal.
void removeExpecting(ZudoRerazImportStoring& store, const ZudoRerazPendingImport& record,
                     const std::vector<ZudoRerazPendingImport>& expectingInventory,
                     const ZudoRerazExpectedRecords& expected, const ZudoRerazImportStoring::Validate& validate,
                     std::stop_token cancellation = {});

namespace ledger {

// ledger::sameInventory for records loaded against `expectedBytes`, which was
// made from `expected`: a record loaded as expected is not written again.
bool sameInventory(const std::vector<ZudoRerazStoredRecord>& stored,
                   const std::vector<ZudoRerazPendingImport>& expected,
                   const ZudoRerazExpectedRecords& expectedBytes) noexcept;

} // namespace ledger

} // namespace tessory::app
