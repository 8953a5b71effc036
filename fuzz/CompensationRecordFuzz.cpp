// The compensation records as stored: the outbox snapshot and the claim
// snapshot on arbitrary bytes. Beyond not crashing: an outbox snapshot is
// accepted only when its events replay to its entries, and whatever is
// accepted writes back to bytes that read as the same value.

#include "FuzzRefusals.hpp"

#include "TessoryFoundation/compensation/CompensationClaimStore.hpp"
#include "TessoryFoundation/compensation/DurableCompensationOutbox.hpp"
#include "TessoryFoundation/consent/DurableConsentMigrationReceipt.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessory::foundation;

const auto refusalsAllowed = [](auto&& body) {
    tessory::fuzzing::refusalsAllowed<tessory::platform::JsonReadError, FoundationValidationError,
                                      CompensationOutboxError, CompensationRunnerError, CompensationClaimStoreError,
                                      ConsentMigrationError>(body);
};

template <class T>
T reread(const T& value) {
    const auto tree = parseRecordJson(canonicalBytes(encodeJson(value)));
    return decodeJson<T>(JsonValueReader(tree));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tessory::platform::ByteView bytes(data, size);
    refusalsAllowed([&] {
        const auto tree = parseRecordJson(bytes);
        const auto snapshot = decodeJson<DurableCompensationOutboxSnapshot>(JsonValueReader(tree));
        const auto outbox = DurableCompensationOutbox::replaying(snapshot);
        if (DurableCompensationOutbox::replaying(reread(snapshot)) != outbox) std::abort();
        // The stored form sorts entries; the outbox keeps their given order.
        const auto sorted = DurableCompensationOutboxSnapshot::validating(outbox);
        if (DurableCompensationOutboxSnapshot::validating(DurableCompensationOutbox::replaying(sorted)) != sorted) {
            std::abort();
        }
    });
    refusalsAllowed([&] {
        const auto tree = parseRecordJson(bytes);
        const auto snapshot = decodeJson<CompensationClaimSnapshot>(JsonValueReader(tree));
        if (reread(snapshot) != snapshot) std::abort();
        const auto journal = CompensationClaimJournal::replaying(snapshot);
        CompensationClaimStoreValidator::validate(journal.snapshot(),
                                                  {snapshot.rootReferenceID(), DomainID<RecordDomain>("claims")});
    });
    return 0;
}
