#include "DesktopHostFixture.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "CodexAccounts/host/DesktopBundleQualification.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

namespace tessory::app::testing {

namespace {

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

} // namespace

DesktopInstallationPin DesktopHostFixture::install(const std::filesystem::path& bundle, const std::string& version) {
    std::filesystem::create_directories(bundle / "resources/codex-cli");
    writeFile(bundle / "info.json",
              R"({"identifier":"var.erizoz.avodu","packageType":"APPL","executable":"ChatGPT","version":")" + version +
                  R"(","build":"4021"})");
    writeFile(bundle / "resources/codex-cli/info.json",
              R"({"identifier":"var.erizoz.avodu.cli","executable":"ChatGPT"})");
    std::filesystem::copy_file(TESSORY_DESKTOP_FIXTURE_APPLICATION, bundle / "ChatGPT",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(TESSORY_DESKTOP_FIXTURE_APPLICATION, bundle / "resources/codex-cli/ChatGPT",
                               std::filesystem::copy_options::overwrite_existing);
    writeFile(bundle / "resources/app.asar", "asar archive of " + version);
    return {DesktopBundleQualification::fileDigest(bundle / "ChatGPT"),
            DesktopBundleQualification::fileDigest(bundle / "resources/codex-cli/ChatGPT"),
            DesktopBundleQualification::fileDigest(bundle / "resources/app.asar")};
}

DesktopHostFixture::DesktopHostFixture() : root_("tessory-desktop-host") {
    const auto root = std::filesystem::canonical(root_.path());
    data_ = root / "data";
    bundle_ = data_ / "var.erizoz.avodu";
    control_ = root / "control";
    home_ = root / "home/.codex";
    std::filesystem::create_directories(control_);
    std::filesystem::create_directories(home_);
    writeFile(home_ / "auth.json", R"({"tokens":"fixture"})");
    pins_.team = "T3SSORYFIX";
    pins_.accepted.insert(install(bundle_));
    executable_ = bundle_ / "ChatGPT";
    cli_ = bundle_ / "resources/codex-cli/ChatGPT";
}

DesktopHostFixture::~DesktopHostFixture() { stopFixtureProcesses(bundle_); }

void DesktopHostFixture::control(const std::string& name, const std::string& contents) const {
    writeFile(control_ / name, contents);
}

void DesktopHostFixture::clearControl(const std::string& name) const { std::filesystem::remove(control_ / name); }

std::string DesktopHostFixture::loginText(const std::string& account, const std::string& refreshToken,
                                          platform::WallTime now) {
    const auto expiry = storage::testing::secondsSince1970(now) + 3600;
    storage::testing::ChatGptLogin login;
    login.account = account;
    login.refreshToken = refreshToken;
    login.expiry = expiry;
    auto auth = storage::testing::chatgptAuthJson(login);
    // The handoff reads "exp" as plain decimal digits, as the issuer writes it.
    auto claims = storage::testing::chatgptClaims(account, login.user, std::nullopt);
    claims["exp"] = static_cast<std::int64_t>(expiry);
    auth["tokens"]["id_token"] = storage::testing::makeJwt(claims);
    auth["tokens"]["access_token"] = storage::testing::makeJwt(claims);
    return auth.dump(2);
}

void DesktopHostFixture::writeLogin(const std::string& account, const std::string& refreshToken,
                                    platform::WallTime now) const {
    storage::testing::writeFile(home_ / "auth.json", loginText(account, refreshToken, now));
}

std::string DesktopHostFixture::report() const {
    std::ifstream in(control_ / "report", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ChatGPTDesktopProcessOptions DesktopHostFixture::options(const platform::Clock& clock) const {
    ChatGPTDesktopProcessOptions options;
    options.home = home_;
    options.pins = pins_;
    options.search.dataFolders = {data_};
    options.clock = &clock;
    const auto control = control_;
    options.environment = [control] {
        return DesktopEnvironment{{"PATH", "/usr/bin:/bin"}, {"TESSORY_FIXTURE_CONTROL", control.native()}};
    };
    options.managedConfigurationFolder = root_.path() / "etc-codex";
    options.exclusiveInstance = std::make_shared<DesktopExclusiveInstance>(root_.path() / "host.lock");
    options.diagnostics = storage::ProductDiagnostics::create(16, 1024, clock);
    return options;
}

void stopFixtureProcesses(const std::filesystem::path& bundle) {
    const std::string prefix = bundle.native() + "/";
    for (int round = 0; round < 200; ++round) {
        bool any = false;
        for (const auto& process : platform::listProcessExecutables()) {
            if (!process.executable.path.native().starts_with(prefix)) continue;
            const auto status = platform::readProcessStatus(process.pid);
            if (!status || status->isZombie()) continue;
            any = true;
            ::kill(process.pid, SIGKILL);
        }
        if (!any) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool waitForReport(const DesktopHostFixture& fixture, const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fixture.report().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

DriveResult<std::monostate> driveVoid(platform::ManualTaskRuntime& runtime, platform::Task<void> task, double speed,
                                      std::chrono::seconds realLimit) {
    auto wrap = [](platform::Task<void> inner) -> platform::Task<std::monostate> {
        co_await std::move(inner);
        co_return std::monostate{};
    };
    return drive(runtime, wrap(std::move(task)), speed, realLimit);
}

} // namespace tessory::app::testing
