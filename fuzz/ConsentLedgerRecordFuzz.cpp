// The consent ledger's stored payloads on arbitrary bytes: the version 1
// snapshot with its events, the first-version snapshot and the transform
// between them. Beyond not crashing and refusing only with the ledger's own
// errors: a snapshot that replays encodes to a snapshot that replays to the
// same ledger, and the transform gives the same ledger twice.

#include "FuzzRefusals.hpp"

#include "TessoryFoundation/consent/DurableConsentV0ToV1Migrator.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessory::foundation;

const auto refusalsAllowed = [](auto&& body) {
    tessory::fuzzing::refusalsAllowed<tessory::platform::JsonReadError, tessory::platform::CanonicalJsonError,
                                      FoundationValidationError, StorageBootstrapError, DurableConsentLedgerError,
                                      ConsentMigrationError>(body);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tessory::platform::ByteView bytes(data, size);
    refusalsAllowed([&] {
        const auto tree = parseRecordJson(bytes);
        const auto snapshot = decodeJson<DurableStorageConsentLedgerSnapshot>(JsonValueReader(tree));
        const auto ledger = snapshot.replay();
        const auto written = DurableStorageConsentLedgerSnapshot::validating(ledger);
        const auto reread = decodeJson<DurableStorageConsentLedgerSnapshot>(
            JsonValueReader(parseRecordJson(canonicalBytes(encodeJson(written)))));
        if (reread.replay() != ledger) std::abort();
    });
    refusalsAllowed([&] {
        const auto tree = parseRecordJson(bytes);
        const auto snapshot = decodeJson<DurableConsentLedgerV0Snapshot>(JsonValueReader(tree));
        const auto ledger = DurableConsentV0ToV1Migrator::transform(snapshot);
        if (DurableConsentV0ToV1Migrator::transform(snapshot) != ledger) std::abort();
        if (DurableStorageConsentLedgerSnapshot::validating(ledger).replay() != ledger) std::abort();
    });
    return 0;
}
