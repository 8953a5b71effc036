// The strict decoders of the compatibility manifest and the observation on
// arbitrary bytes. Beyond not crashing: only the documented refusals escape; a
// manifest that decodes is the canonical one and reads back equal from its
// own JSON; an observation that decodes is well-formed pending evidence and
// reads back equal.

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityManifest.hpp"
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityObservation.hpp"
#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "FuzzRefusals.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace tessory;
using namespace tessory::codexintegration;

template <class Body>
void refused(Body&& body) {
    fuzzing::refusalsAllowed<platform::JsonReadError, CodexDataCorruptedError, foundation::FoundationValidationError>(
        body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json tree;
    try {
        tree = platform::parseStrictJson(text);
    } catch (const platform::JsonReadError&) {
        return 0;
    }
    const platform::JsonValueReader reader(tree);
    refused([&] {
        const auto manifest = CodexCompatibilityManifest::fromJson(reader);
        if (!manifest.isValid() || !manifest.canonicalBinding()) std::abort();
        const auto again = manifest.toJson();
        if (CodexCompatibilityManifest::fromJson(platform::JsonValueReader(again)) != manifest) std::abort();
    });
    refused([&] {
        const auto observation = CodexCompatibilityObservation::fromJson(reader);
        if (!observation.isValidPendingEvidence()) std::abort();
        if (observation.trustOrigin() != CodexCompatibilityObservation::TrustOrigin::pendingWire) std::abort();
        const auto again = observation.toJson();
        if (CodexCompatibilityObservation::fromJson(platform::JsonValueReader(again)) != observation) std::abort();
    });
    return 0;
}
