// Evidence envelopes and health snapshots decoded from arbitrary JSON text.
// Properties: decoding fails only with the documented error types; whatever
// decodes passed its own check, so every evidence text in it is a safe value,
// the plan is the preview-only one, and it encodes and decodes back to itself.

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthSnapshot.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceEnvelope.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace tessory::foundation;

template <class T>
void checkRoundTrip(const nlohmann::json& tree) {
    std::optional<T> decoded;
    try {
        decoded = decodeJson<T>(JsonValueReader(tree));
    } catch (const tessory::platform::JsonReadError&) {
        return;
    } catch (const FoundationValidationError&) {
        return;
    } catch (const FoundationOperationalHealthError&) {
        return;
    } catch (const SupportSafeEvidenceError&) {
        return;
    }
    const auto reread = tessory::platform::parseStrictJson(canonicalText(encodeJson(*decoded)));
    if (!(decodeJson<T>(JsonValueReader(reread)) == *decoded)) std::abort();
}

void checkEvidenceIsSafe(const nlohmann::json& tree) {
    try {
        const auto envelope = decodeJson<SupportSafeEvidenceEnvelope>(JsonValueReader(tree));
        if (envelope.evidenceExport().plan().willExecute()) std::abort();
        for (const auto& line : envelope.evidenceExport().safeLines()) {
            if (SupportSafeEvidenceValue::validating(line.rawValue()) != line) std::abort();
        }
    } catch (const std::exception&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::json tree;
    try {
        tree = tessory::platform::parseStrictJson(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tessory::platform::JsonReadError&) {
        return 0;
    }
    checkRoundTrip<SupportSafeEvidenceEnvelope>(tree);
    checkRoundTrip<FoundationOperationalHealthSnapshot>(tree);
    checkEvidenceIsSafe(tree);
    return 0;
}
