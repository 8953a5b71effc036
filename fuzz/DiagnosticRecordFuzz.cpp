// Store members of the diagnostics log on arbitrary bytes, read as the scan
// reads them: decoded as a segment and as a session record. Beyond not
// crashing: a decoded record re-encodes to bytes that decode to the same
// record; a valid segment's summary is consistent with its events; and the
// coverage of what was read never fails.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsCoverage.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecords.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

using namespace tessory;
using namespace tessory::storage::diagnostics;

namespace {

template <class Record>
std::optional<Record> decode(platform::ByteView bytes, Record (*decoder)(const platform::JsonValueReader&)) {
    try {
        const auto document = storage::parseDiagnosticRecord(bytes);
        return decoder(platform::JsonValueReader(document));
    } catch (const platform::JsonReadError&) {
        return std::nullopt;
    }
}

template <class Record>
void expectRoundTrip(const Record& record, Record (*decoder)(const platform::JsonValueReader&)) {
    const auto bytes = storage::encodeDiagnosticRecord(toJson(record));
    const auto again = decode(bytes, decoder);
    if (!again || !(*again == record)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ByteView bytes(data, size);
    Scan scan;
    if (const auto segment = decode(bytes, &decodeSegment)) {
        expectRoundTrip(*segment, &decodeSegment);
        if (segment->valid()) {
            const auto summary = Summary::of(*segment, segment->ordinal.value_or(1));
            if (summary.events != static_cast<std::int64_t>(segment->events.size()) ||
                summary.firstSequence > summary.lastSequence || summary.firstUTC > summary.lastUTC ||
                summary.ranges.empty()) {
                std::abort();
            }
            scan.items.push_back(Item{"segment", Pin{}, summary, std::nullopt});
        }
    }
    if (const auto record = decode(bytes, &decodeSessionRecord)) {
        expectRoundTrip(*record, &decodeSessionRecord);
        scan.sessions[record->session] = *record;
    }
    const auto covered = coverage(scan, platform::Uuid());
    (void)covered.hasGaps();
    return 0;
}
