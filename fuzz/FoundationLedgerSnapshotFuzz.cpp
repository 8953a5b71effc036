// The foundation ledger's stored payload on arbitrary bytes, read both ways:
// the written-form reader (no tree) and the strict reader with the tree's
// decoder. Whatever the first accepts, the second must read as the same
// snapshot; a snapshot is written field by field as the canonical writer
// writes its tree, and what the first reads of those bytes is itself. The
// replay check that builds no ledger refuses what the appends refuse, with
// the same error.

#include "FuzzRefusals.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/JsonTokenizer.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace tessory::foundation;

std::optional<FoundationLedgerSnapshot> readWritten(std::string_view text) {
    tessory::platform::JsonTokenizer tokens(text);
    auto snapshot = FoundationLedgerSnapshot::readWrittenForm(tokens);
    if (snapshot && !tokens.atEnd()) return std::nullopt;
    return snapshot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto written = readWritten(text);
    std::optional<FoundationLedgerSnapshot> decoded;
    tessory::fuzzing::refusalsAllowed<tessory::platform::JsonReadError, FoundationValidationError>([&] {
        decoded.emplace(decodeJson<FoundationLedgerSnapshot>(JsonValueReader(parseRecordJson(tessory::platform::asBytes(text)))));
    });
    if (written && (!decoded || !(*written == *decoded))) std::abort();
    if (decoded) {
        const auto bytes = tessory::platform::toString(canonicalPayloadBytes(*decoded));
        if (bytes != tessory::platform::toString(canonicalBytes(encodeJson(*decoded)))) std::abort();
        // A form it leaves to the tree (a negative time, say) is no fault.
        const auto again = readWritten(bytes);
        if (again && !(*again == *decoded)) std::abort();
        std::optional<FoundationValidationError> replayed;
        std::optional<FoundationValidationError> checked;
        try {
            (void)decoded->replay();
        } catch (const FoundationValidationError& error) {
            replayed = error;
        }
        try {
            decoded->checkReplay();
        } catch (const FoundationValidationError& error) {
            checked = error;
        }
        if (replayed != checked) std::abort();
    }
    return 0;
}
