// Reads arbitrary bytes as a task card's JSON and renders the cards it
// accepts: the block always opens and closes as a task card, and no marker
// word survives in the texts that pass through the redactor.

#include "CollaborationCore/reports/CollaborationTaskCard.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::collaboration;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The redactor on its own, over the raw bytes as text.
    const auto redacted = CollaborationRedactor::redact(text);
    for (const auto literal : CollaborationRedactor::syntheticMarkerLiterals) {
        std::string lowered(redacted);
        for (auto& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        std::string marker(literal);
        for (auto& c : marker) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lowered.find(marker) != std::string::npos) std::abort();
    }
    try {
        const auto card = decodeTaskCard(text);
        const auto block = card.safeMarkdown();
        if (!block.starts_with("<TaskCard>\n") || !block.ends_with("\n</TaskCard>")) std::abort();
        (void)card.validationIssues();
    } catch (const CollaborationRecordError&) {
    }
    return 0;
}
