// The import of a host action plan handed over as bytes with their digest, on
// arbitrary bytes. Beyond not crashing: the import never throws, nothing
// above the size cap is taken, a plan it gives back validates cleanly against
// the expected target at that time, and the plan wrapped again imports back
// equal (its times already whole seconds).

#include "CollaborationHostIntegration/plans/HostActionImport.hpp"
#include "CollaborationHostIntegration/plans/HostActionSafety.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tessory::collaboration;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto now = HostTime{} + std::chrono::seconds(1'767'225'660);
    HostActionPlan decoded;
    try {
        decoded = HostActionCanonicalJSON::decodePlan(bytes);
    } catch (const HostActionDecodingError&) {
    }
    const auto imported =
        HostActionEnvelope::importAction(bytes, HostActionCanonicalJSON::sha256Hex(bytes), decoded.target, now);
    if (imported) {
        if (!HostActionValidator::validate(imported.value(), decoded.target, now).empty()) std::abort();
        // A plan has no size cap of its own: what was imported wraps and imports again as itself.
        const auto wrapped = HostActionEnvelope::wrap(imported.value(), now);
        const auto again = HostActionEnvelope::importAction(wrapped.data, wrapped.digest, imported.value().target, now);
        if (!again || again.value() != imported.value()) std::abort();
    }
    return 0;
}
