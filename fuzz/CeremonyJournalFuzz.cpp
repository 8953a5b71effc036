// The account-binding ceremony journal as the seat's record store holds it,
// on arbitrary bytes. Beyond not crashing: every refusal is a JSON read
// error (the journal's own rules are folded into it), no accepted journal
// can say it executes, and it writes back to bytes that read as the same.

#include "CollaborationBinding/ceremony/ChatGPTAccountBindingCeremonyRecords.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <cstdint>
#include <cstdlib>

using namespace tessory::binding;
using namespace tessory::foundation;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto tree = parseRecordJson(tessory::platform::ByteView(data, size));
        const auto journal = decodeJson<ChatGPTAccountBindingCeremonyJournal>(JsonValueReader(tree));
        const auto& descriptor = journal.descriptor();
        if (!(descriptor.preparedAt < descriptor.validUntil) || !descriptor.destinationAccountReadRequired ||
            journal.updatedAt() < descriptor.preparedAt || descriptor.validUntil < journal.updatedAt()) {
            std::abort();
        }
        const auto again = parseRecordJson(canonicalBytes(encodeJson(journal)));
        if (decodeJson<ChatGPTAccountBindingCeremonyJournal>(JsonValueReader(again)) != journal) std::abort();
    } catch (const tessory::platform::JsonReadError&) {
    }
    return 0;
}
