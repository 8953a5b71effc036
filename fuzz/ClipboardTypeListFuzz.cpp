// Reads arbitrary bytes as the list of types a clipboard offers, one a line,
// and checks the capture decision against its rule, worked out here from the
// policy's own sets: any concealed or transient marker refuses as sensitive,
// whatever else is offered; copied files refuse as unsupported; otherwise
// plain text or a URL is accepted and anything else refused as unsupported.

#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::foundation;
    using Case = ClipboardCaptureRejection::Case;
    std::set<std::string, std::less<>> types;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        types.emplace(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    const auto offered = [&](const auto& names) {
        return std::any_of(names.begin(), names.end(), [&](const auto& name) { return types.contains(name); });
    };
    std::optional<Case> expected;
    if (offered(ClipboardCapturePolicy::excludedTypes())) {
        expected = Case::sensitive;
    } else if (offered(ClipboardCapturePolicy::fileTypes()) ||
               !(offered(ClipboardCapturePolicy::kPlainTextTypes) || types.contains(ClipboardCapturePolicy::kURLType))) {
        expected = Case::unsupported;
    }
    std::optional<Case> decided;
    try {
        ClipboardCapturePolicy::validateTypes(types);
    } catch (const ClipboardCaptureRejection& rejection) {
        decided = rejection.errorCase();
    }
    if (decided != expected) std::abort();
    return 0;
}
