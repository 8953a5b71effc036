#pragma once
// What the Codex command-line row shows, decided here so the view only binds:
// the title, the compact title, the status text of each phase, the channel
// labels of the details and which trailing control the phase asks for.
// Every text is one of two fixed strings, Simplified Chinese or English.
// Pure functions; any thread.

#include "PluginMarketplace/cli/CodexCLIUpdateModel.hpp"

#include <optional>
#include <string>

namespace tessory::app::CodexCLIUpdateRowText {

// Narrower than this many points the row is compact.
inline constexpr double kCompactWidth = 168;

std::string title(const std::optional<CodexCLIUpdateService::Inventory>& inventory, bool english);
std::string compactTitle(const std::optional<CodexCLIUpdateService::Inventory>& inventory, bool english);
// Empty for `idle`.
std::string status(const CodexCLIUpdateModel::Phase& phase, bool english);
std::string channelLabel(CodexCLIUpdateService::Channel channel, bool english);
// "npm 0.46.0", "Homebrew cask Unknown version", ...
std::string installationLine(const CodexCLIUpdateService::Installation& installation, bool english);
std::string bundledLine(const CodexCLIUpdateService::Installation& installation, bool english);

enum class TrailingControl {
    none,
    upgradeButton, // available, installable
    guideButton, // available, not installable: opens the details
    progress, // checking
    progressWithText, // upgrading (the text only when not compact)
    failureButton,
    updatedButton,
};
TrailingControl trailingControl(const CodexCLIUpdateModel::Phase& phase);
// The upgrade button's tooltip: "Update to " and the version.
std::string upgradeTooltip(const CodexCLIUpdateModel::Phase& phase, bool english);

} // namespace tessory::app::CodexCLIUpdateRowText
