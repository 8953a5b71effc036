// Scans arbitrary bytes as the Codex command line's "config.toml" with the
// structural scan and the line check. Both must end on every input, and refuse
// only with DesktopSwitchError(unsupportedConfiguration); no key path the
// structural scan reads may pass its 256-segment bound.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessory::storage::DesktopSwitchError;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto expectRefusal = [](const DesktopSwitchError& error) {
        if (error.errorCase() != DesktopSwitchError::Case::unsupportedConfiguration) std::abort();
    };
    try {
        tessory::storage::DesktopAccountSwitcher::checkConfiguration(tessory::platform::Bytes(data, data + size));
    } catch (const DesktopSwitchError& error) {
        expectRefusal(error);
    }
    if (!tessory::platform::isValidUtf8(text)) return 0;
    try {
        tessory::storage::DesktopCLIConfigurationPolicy scanner(text);
        scanner.setKeyObserverForTesting([](const std::vector<std::string>& path) {
            if (path.size() > tessory::storage::DesktopCLIConfigurationPolicy::kMaximumSegments) std::abort();
        });
        scanner.validate();
    } catch (const DesktopSwitchError& error) {
        expectRefusal(error);
    }
    return 0;
}
