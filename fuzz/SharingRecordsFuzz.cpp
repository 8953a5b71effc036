// Fuzzes the sharing wire records through the body decoder: it must never
// crash and refuse only with invalidData; a record it accepts encodes to a
// body that decodes to the same record, which also passes its own validate().

#include "TessorySharingWire/records/SharingChallenge.hpp"
#include "TessorySharingWire/records/SharingDevice.hpp"
#include "TessorySharingWire/records/SharingEnvelope.hpp"
#include "TessorySharingWire/records/SharingGrant.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using tessory::sharing::SharingError;
using tessory::sharing::SharingErrorCase;
namespace Wire = tessory::sharing::SharingWire;

void check(bool condition) {
    if (!condition) std::abort();
}

template <class Record>
void exercise(tessory::platform::ByteView body) {
    try {
        const auto record = Wire::decodeBody<Record>(body, Wire::kMaximumBodyBytes);
        record.validate();
        const auto encoded = tessory::platform::canonicalJsonBytes(record.toJson());
        check(Wire::decodeBody<Record>(encoded, Wire::kMaximumBodyBytes) == record);
    } catch (const SharingError& error) {
        check(error.errorCase() == SharingErrorCase::invalidData);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tessory::platform::ByteView body(data, size);
    exercise<tessory::sharing::SharingContext>(body);
    exercise<tessory::sharing::SharingDevice>(body);
    exercise<tessory::sharing::SharingChallenge>(body);
    exercise<tessory::sharing::SharingEnvelope>(body);
    exercise<tessory::sharing::SharingGrant>(body);
    return 0;
}
