#pragma once
// The model behind the Codex command-line row: the last inventory of
// installations and an update phase. It runs the update check (inventory,
// then the latest published version, then whether the application may
// install it) and the upgrade of the one standalone installation.
//
// Rules:
// - the phase is the only guard: while `checking` or `upgrading`, check() and
//   upgrade() do nothing, so at most one check or upgrade runs;
// - automatic checks run at most once per 900 s of uptime; a forced one and
//   the first one always run;
// - an upgrade is offered only from `available(version, canInstall: true)`
//   with exactly one upgradable standalone installation, and re-reads the
//   latest version first (a moved version is `sourceChanged`);
// - after a failed upgrade the inventory is read again.
// Main thread only; every blocking call of the service (inventory, version
// check, install check, upgrade, discovery) runs on a worker. Tasks hold the
// model weakly and are neither kept nor cancelled.

#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"

#include "CodexAccounts/host/DesktopApplicationResolver.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tessory::platform {
class Clock;
}

namespace tessory::app {

class CodexCLIUpdateModel : public std::enable_shared_from_this<CodexCLIUpdateModel> {
public:
    struct Phase {
        enum class Kind { available, failed, idle, checking, upgrading, updated };
        Kind kind = Kind::idle;
        // available: the latest version and whether the application can install it.
        std::optional<CodexCLIVersion> version;
        bool canInstall = false;
        // failed: the failure.
        std::optional<CodexCLIFailure> failure;

        static Phase available(CodexCLIVersion version, bool canInstall) {
            return {Kind::available, version, canInstall, std::nullopt};
        }
        static Phase failed(CodexCLIFailure failure) { return {Kind::failed, std::nullopt, false, failure}; }
        static Phase of(Kind kind) { return {kind, std::nullopt, false, std::nullopt}; }
        bool operator==(const Phase&) const = default;
    };

    // Builds the service when none was given: finds the desktop application's
    // command line (blocking, run on a worker) and calls the factory with it.
    struct Discovery {
        std::function<std::optional<std::filesystem::path>()> bundledCLI;
        std::function<CodexCLIUpdateService(std::optional<std::filesystem::path>)> makeService =
            CodexCLIUpdateService::current;
    };

    static std::shared_ptr<CodexCLIUpdateModel> create(const platform::TaskRuntime& runtime,
                                                       const platform::Clock& clock,
                                                       std::optional<CodexCLIUpdateService> service,
                                                       Discovery discovery);

    void check(bool force);
    void upgrade();

    const std::optional<CodexCLIUpdateService::Inventory>& inventory() const noexcept { return inventory_; }
    const Phase& phase() const noexcept { return phase_; }
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    CodexCLIUpdateModel(const platform::TaskRuntime& runtime, const platform::Clock& clock,
                        std::optional<CodexCLIUpdateService> service, Discovery discovery);

    void publish() const {
        if (observer_) observer_();
    }
    static platform::Task<CodexCLIUpdateService> service(std::weak_ptr<CodexCLIUpdateModel> weak);
    static platform::Task<> checkTask(std::weak_ptr<CodexCLIUpdateModel> weak);
    static platform::Task<> upgradeTask(std::weak_ptr<CodexCLIUpdateModel> weak,
                                        CodexCLIUpdateService::Installation installation, CodexCLIVersion target);

    platform::TaskRuntime runtime_;
    const platform::Clock& clock_;
    std::optional<CodexCLIUpdateService> providedService_;
    Discovery discovery_;
    std::function<void()> observer_;
    std::optional<CodexCLIUpdateService::Inventory> inventory_;
    Phase phase_;
    std::optional<std::chrono::nanoseconds> lastCheck_;
};

// Finds the desktop application's command line: the first installation
// folder that lies on a local, writable volume outside any trash folder,
// carries the publisher's pinned digests and holds a bundled command line.
std::optional<std::filesystem::path> discoverBundledCodexCLI(const DesktopApplicationResolver::SearchFolders& folders,
                                                             const DesktopInstallationPins& pins);

} // namespace tessory::app
