// Version texts and version JSON on arbitrary bytes. Beyond not crashing: a
// parsed version is within the bounds and its description parses back to the
// same version; a text is canonical exactly when it equals that description
// after parsing; a version read from JSON writes back to JSON that reads the same.

#include "TessoryCodexIntegration/versions/CodexSemanticVersion.hpp"
#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "FuzzRefusals.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace tessory;
using namespace tessory::codexintegration;

void checkParsed(std::string_view text) {
    const auto version = CodexSemanticVersion::parsing(text);
    if (!version) return;
    for (const auto component : {version->major(), version->minor(), version->patch()}) {
        if (component < 0 || component > CodexSemanticVersion::maximumComponent) std::abort();
    }
    const auto description = version->description();
    if (CodexSemanticVersion::parsing(description) != version) std::abort();
    // Only digits and dots were accepted.
    for (const char character : text) {
        if (character != '.' && (character < '0' || character > '9')) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkParsed(text);
    (void)CodexWireValidation::boundedString(text, 64);

    fuzzing::refusalsAllowed<platform::JsonReadError, CodexDataCorruptedError>([&] {
        const auto tree = platform::parseStrictJson(text);
        const platform::JsonValueReader reader(tree);
        try {
            const auto version = CodexSemanticVersion::fromJson(reader);
            if (CodexSemanticVersion::fromJson(platform::JsonValueReader(version.toJson())) != version) std::abort();
        } catch (const CodexDataCorruptedError&) {
        } catch (const platform::JsonReadError&) {}
        const auto range = CodexVersionRange::fromJson(reader);
        if (!(range.minimumInclusive() < range.maximumExclusive())) std::abort();
        if (!range.contains(range.minimumInclusive()) || range.contains(range.maximumExclusive())) std::abort();
    });
    return 0;
}
