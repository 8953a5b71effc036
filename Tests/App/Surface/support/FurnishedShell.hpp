#pragma once
// The real shell over what a user's machine gives it, for the checks and
// pictures of every page: three saved accounts behind the account pool (their
// quotas unavailable), the desktop application running, the daily news as
// the application makes them, a clipboard history with saved texts, a session
// bus of its own with no media player on it, the official plugin found on the
// machine and not installed, and the running build's version and channel.
// Without them the pages draw their empty states (one line, "Checking…").
// `Options` furnishes it otherwise for the states the pages show only then
// (more accounts than a page, the desktop application not running, the own
// account signed in, the weather of a city).

#include "App/AccountController/support/HarnessController.hpp"
#include "App/NewsDigest/controller/DailyNewsFixture.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "App/Surface/support/SavedClipboardHistory.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "PluginMarketplace/catalog/OfficialPluginCatalog.hpp"
#include "Surface/music/MprisMusicProvider.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::app::testing {

struct FurnishedShellOptions {
    int savedAccounts = 3;
    bool desktopRunning = true;
    // Whatever else the panel is given (the own account, the weather).
    std::function<void(PanelModel::Actions&)> furnish;
    // What the account controller is built over besides the harness (a queue
    // store that refuses its reads).
    tessory::testing::HarnessControllerOptions controller;
};

class FurnishedShell {
public:
    using Options = FurnishedShellOptions;

    FurnishedShell() = default;
    FurnishedShell(const FurnishedShell&) = delete;
    FurnishedShell& operator=(const FurnishedShell&) = delete;
    ~FurnishedShell() {
        harness.reset();
        if (!connection_.isEmpty()) QDBusConnection::disconnectFromBus(connection_);
    }

    // Makes the collaborators and the shell on a screen of that size and
    // launches it; empty when it stands, else what failed. `connection` names
    // the test's connection to its own bus (one per shell alive at a time).
    std::string start(QSize screen, const QString& connection, const Options& options = {}) {
        accounts.seedAccounts(tessory::testing::savedAccounts(options.savedAccounts));
        accounts.transport->answerAlways(
            tessory::testing::TransportCall::usage,
            tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
        accounts.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
        // The desktop application runs: the compact strip has its facts to detail.
        accounts.desktop->script.isRunning.returns(options.desktopRunning);
        if (!clipboardHistory.save({"https://example.com/releases/0.1.0", "周五下午三点在二号会议室评审天气卡片",
                                    "git commit -m \"Keep the weather card's refresh in view\"",
                                    "Delivery to 12 Harbour Road, Flat 3"})) {
            return "the clipboard history did not save its texts";
        }
        if (const auto started = musicBus_.start(busFolder_.path()); !started) return started.message();
        connection_ = connection;
        const auto bus = QDBusConnection::connectToBus(QString::fromStdString(musicBus_.address()), connection_);
        harness = std::make_unique<ShellViewHarness>(
            nullptr, UpdatesModel::Dependencies{},
            [this, made = options.controller](PreviewRuntimeDependencies& runtime) {
                runtime.makeZudoReraz = [this, made] {
                    controller = tessory::testing::makeHarnessController(accounts, made);
                    return controller;
                };
                runtime.makeWorkspaceDailyNews = [this] { return news_.news; };
            },
            screen,
            [this, bus, furnish = options.furnish](PanelModel::Actions& actions) {
                actions.clipboard = clipboardHistory.dependencies();
                // The running build's version and channel, as the application reads them.
                actions.settings.bundle =
                    product::mainProductBundle(boundary::TessoryIdentityDescriptor::stable().bundleIdentifier);
                actions.nativeModules.music = WorkspaceMusicController::create(
                    std::make_shared<MprisMusicProvider>(bus, WorkspaceNativeCapabilities::platformDefault()),
                    accounts.runtime.runtime);
                // The official plugin found on the machine, not installed: its
                // card has its status and its actions to show.
                actions.plugins.makeCatalog = [this] {
                    OfficialPluginCatalog::Collaborators collaborators;
                    collaborators.resolveHost = [] { return std::optional<std::filesystem::path>("/opt/codex"); };
                    collaborators.inspect = [](std::filesystem::path, CalvessaMarketplace::Action) {
                        return notInstalled();
                    };
                    collaborators.latestRelease = [] { return noRelease(); };
                    collaborators.openDetails = [](std::filesystem::path, std::string,
                                                   std::optional<DesktopBundleQualification::Generation>) {
                        return nothing();
                    };
                    return OfficialPluginCatalog::create(accounts.runtime.runtime, accounts.runtime.clock,
                                                         std::move(collaborators));
                };
                if (furnish) furnish(actions);
            });
        if (!harness->ready()) return "the views did not load:\n" + harness->errors().toStdString();
        clipboardHistory.attach(harness->panelModel().clipboard());
        harness->launch();
        accounts.drain();
        return {};
    }

    // Lets time pass for the shell and everything behind it.
    void advance(std::chrono::milliseconds duration) {
        harness->advance(duration);
        accounts.drain();
        clipboardHistory.settle();
    }

    // Lets the panel's motions run out and deletes the items a view let go
    // (a closed card's buttons, their tips), as a running event loop does
    // between frames.
    void settle() {
        advance(std::chrono::seconds(2));
        harness->render();
        advance(std::chrono::seconds(2));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Ends the shell, holding that its views reported no error.
    void finish() {
        if (harness) {
            EXPECT_TRUE(harness->errors().isEmpty()) << harness->errors().toStdString();
        }
        harness.reset();
    }

    tessory::testing::ControllerHarness accounts;
    // The account controller the shell made.
    std::shared_ptr<app::ZudoRerazAccountController> controller;
    SavedClipboardHistory clipboardHistory;
    std::unique_ptr<ShellViewHarness> harness;

private:
    static platform::Task<CalvessaMarketplace::Observation> notInstalled() {
        co_return CalvessaMarketplace::Observation{CalvessaMarketplace::State{CalvessaMarketplace::State::Case::ready, {}},
                                                   "codex://plugins/x", std::nullopt,
                                                   DesktopBundleQualification::Generation{{"", {}}}};
    }
    static platform::Task<std::optional<std::string>> noRelease() { co_return std::nullopt; }
    static platform::Task<void> nothing() { co_return; }

    tessory::testing::DailyNewsFixture news_;
    tessory::testing::TemporaryDirectory busFolder_{"tessory-shell-bus"};
    tessory::testing::application::PrivateSessionBus musicBus_;
    QString connection_;
};

} // namespace tessory::app::testing
