#pragma once
// A Codex home in a private temporary folder with a switcher over it, a fake
// host and a manual runtime; logins with tokens valid for an hour.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessory::storage::testing {

inline const platform::WallTime kSwitchNow{std::chrono::seconds(1'754'500'000)};

struct SwitcherFixture {
    explicit SwitcherFixture(std::optional<std::string> owner = std::string("tessory.mac.stable"));

    // A fresh switcher over the same home and host (a new process, say).
    std::unique_ptr<DesktopAccountSwitcher> makeSwitcher() const;

    std::filesystem::path auth() const { return sandbox.codex / "auth.json"; }
    std::filesystem::path journalDirectory() const { return sandbox.codex / ".tessory-switch"; }
    std::filesystem::path journal() const { return journalDirectory() / "journal.json"; }

    // The login's "auth.json" as the command line writes it.
    std::string authText(const std::string& account, const std::string& refreshToken = "rt_1") const;
    DesktopLoginGrant grant(const std::string& account, const std::string& refreshToken = "rt_target") const;
    void writeAuth(const std::string& account, const std::string& refreshToken = "rt_1") const;
    std::optional<std::string> read(const std::filesystem::path& path) const;

    platform::Task<void> switchTo(const DesktopLoginGrant& target,
                                  DesktopAccountSwitcher::PrepareGrant prepare = nullptr);

    CodexHomeSandbox sandbox;
    platform::ManualTaskRuntime runtime;
    std::shared_ptr<FakeDesktopHost> host = std::make_shared<FakeDesktopHost>();
    std::optional<std::string> owner;
    std::unique_ptr<DesktopAccountSwitcher> switcher;
};

} // namespace tessory::storage::testing
