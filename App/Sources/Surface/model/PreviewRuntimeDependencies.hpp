#pragma once
// What the panel model is built with beyond its preferences: the factory of
// the account controller and the clipboard-only mode. The application passes
// the production factory; a model built without one has no account controller
// and its account-pool plug-in stays installed but disabled.

#include "Surface/base/DataFolderCondition.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include "TessoryPlatform/runtime/Scheduler.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <string_view>
#include <utility>

namespace tessory::boundary {
class CompactTextMeasure;
}

namespace tessory::app {

class ZudoRerazAccountController;
class WorkspaceDailyNews;

enum class CodexAccountPoolPluginInstallState { notInstalled, installedDisabled, enabled };

struct PreviewRuntimeDependencies {
    // Builds the account controller during the model's construction.
    std::function<std::shared_ptr<ZudoRerazAccountController>()> makeZudoReraz;
    // Clipboard-only mode: the account controller is not wired to the model
    // and the account-pool plug-in starts installed but disabled.
    bool isolatedClipboard = false;
    // Measures a fact's text in the 11-point system font (semibold or
    // medium); none: texts count as 0 points wide.
    std::function<double(const std::string& text, bool semibold)> measureFactText;
    // Measures the compact strip's texts (the user's name and status, the
    // playing title) for its width budget; none: they count as 0 points wide.
    std::shared_ptr<const boundary::CompactTextMeasure> compactTextMeasure;
    // The compact strip's one-shot refresh runs on it, and its clock is the
    // displayed time's; none: the strip is not refreshed by itself.
    platform::Scheduler* scheduler = nullptr;
    // Where the panel's own tasks run (the account-recovery review); none:
    // they do not start.
    const platform::TaskRuntime* tasks = nullptr;
    // Account switches hand the login over to the Codex command line alone
    // (no desktop application is installed): the facts say so.
    bool commandLineHost = false;
    // The Codex command line's login file, whose form the accounts' status
    // line tells apart from its absence; none: it counts as absent.
    std::optional<std::filesystem::path> codexLoginFile;
    // The data folder the saved accounts are kept in, when it cannot be
    // used: the accounts card names it, with why. Empty: never.
    DataFolderCheck unusableDataFolder;
    // Builds the daily news controller the first time the model needs it;
    // none: the digest is unavailable.
    std::function<std::shared_ptr<WorkspaceDailyNews>()> makeWorkspaceDailyNews;
};

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::CodexAccountPoolPluginInstallState> {
    static constexpr std::array<std::pair<app::CodexAccountPoolPluginInstallState, std::string_view>, 3> entries{{
        {app::CodexAccountPoolPluginInstallState::notInstalled, "notInstalled"},
        {app::CodexAccountPoolPluginInstallState::installedDisabled, "installedDisabled"},
        {app::CodexAccountPoolPluginInstallState::enabled, "enabled"},
    }};
};

} // namespace tessory::platform
