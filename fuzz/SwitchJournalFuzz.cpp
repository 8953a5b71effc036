// Reads arbitrary bytes as the switcher's "journal.json", both as the
// ordinary switch journal and as the held-source replacement journal. Neither
// reader may crash or throw anything but DesktopSwitchError; a journal that
// reads must write back to bytes that read as the same journal.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class NoHost final : public tessory::storage::DesktopSwitchHost {
public:
    void preflight() override {}
    bool isRunning() const override { return false; }
    tessory::platform::Task<void> quitNormally() override { co_return; }
    tessory::platform::Task<void> launch() override { co_return; }
};

tessory::storage::DesktopAccountSwitcher& switcher() {
    static tessory::storage::DesktopAccountSwitcher instance([] {
        tessory::storage::DesktopAccountSwitcher::Configuration configuration;
        configuration.home = "/nonexistent/.codex";
        configuration.host = std::make_shared<NoHost>();
        configuration.ownerIdentifier = "tessory.mac.stable";
        configuration.configurationUserHome = "/nonexistent";
        return configuration;
    }());
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::storage;
    const tessory::platform::ByteView bytes(data, size);
    if (const auto journal = DesktopAccountSwitcher::Journal::decode(bytes)) {
        if (!(DesktopAccountSwitcher::Journal::decode(journal->encode()) == journal)) std::abort();
    }
    try {
        const auto replacement = switcher().replacement(bytes, false);
        if (!(switcher().replacement(replacement.encode(), false) == replacement)) std::abort();
    } catch (const DesktopSwitchError& error) {
        if (error.errorCase() != DesktopSwitchError::Case::storage &&
            error.errorCase() != DesktopSwitchError::Case::conflict) {
            std::abort();
        }
    }
    return 0;
}
