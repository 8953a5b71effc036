// The import ledger's stored records on arbitrary bytes: pending imports of
// every generation (with their updates, recoveries, sources and queue rebinds)
// and deletion intents. Beyond not crashing: an accepted record writes back to
// canonical bytes that read as the same bytes again, and every check of a
// decoded record answers without throwing.

#include "FuzzRefusals.hpp"

#include "CodexAccounts/ledger/ZudoRerazCachedFailurePolicy.hpp"
#include "CodexAccounts/ledger/ZudoRerazDeletionIntent.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace tessory::app;

constexpr std::size_t kMaximumBytes = 3'145'728;

const auto refusalsAllowed = [](auto&& body) {
    tessory::fuzzing::refusalsAllowed<tessory::platform::JsonReadError, ZudoRerazError>(body);
};

void exercise(const ZudoRerazPendingImport& record) {
    (void)record.supportedVersion();
    (void)record.leasedGroups();
    (void)ZudoRerazCachedFailurePolicy::key(record, "tessory.mac.stable", "primary");
    (void)ZudoRerazCachedFailurePolicy::isReferenced(record, {record});
    if (record.recovery430) {
        (void)record.recovery430->hasValidSource();
        (void)record.recovery430->isUndispatchedTerminal(record);
        (void)record.recovery430->protectsTessoryRefresh();
    }
    if (record.authorizationUpdate) (void)record.authorizationUpdate->validates(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    refusalsAllowed([&] {
        const auto record = ZudoRerazPendingImport::decode(text, kMaximumBytes);
        exercise(record);
        const auto bytes = record.canonicalBytes();
        if (ZudoRerazPendingImport::decode(bytes, bytes.size() + 1).canonicalBytes() != bytes) std::abort();
    });
    refusalsAllowed([&] {
        const auto document = ledger::parseDocument(text, ZudoRerazDeletionIntent::kMaximumRecords * 1024);
        const auto intent = ZudoRerazDeletionIntent::fromJson(tessory::platform::JsonValueReader(document));
        (void)intent.valid();
        (void)intent.seatID();
        const auto again = ledger::parseDocument(intent.canonicalBytes(), intent.canonicalBytes().size() + 1);
        if (ZudoRerazDeletionIntent::fromJson(tessory::platform::JsonValueReader(again)) != intent) std::abort();
    });
    return 0;
}
