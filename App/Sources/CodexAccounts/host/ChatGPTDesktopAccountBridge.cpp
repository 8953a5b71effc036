#include "CodexAccounts/host/ChatGPTDesktopAccountBridge.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cstdlib>
#include <stdexcept>
#include <pwd.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tessory::app {

// What this application reads of its own environment, in one place.

namespace {

std::string lookup(const DesktopEnvironment& environment, const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

} // namespace

namespace ChatGPTDesktopEnvironmentPolicy {

const std::vector<std::string>& refusedVariables() {
    static const std::vector<std::string> variables{"OPENAI_API_KEY",
                                                    "CODEX_API_KEY",
                                                    "CODEX_ACCESS_TOKEN",
                                                    "OPENAI_ACCESS_TOKEN",
                                                    "CODEX_PROFILE",
                                                    "OPENAI_BASE_URL",
                                                    "CODEX_CHATGPT_BASE_URL",
                                                    "CODEX_APP_SERVER_WS_URL",
                                                    "CODEX_APP_SERVER_CHATGPT_BASE_URL",
                                                    "CODEX_APP_SERVER_OPENAI_BASE_URL",
                                                    "OPENAI_IDENTITY_TOKEN_FILE",
                                                    "OPENAI_IDENTITY_PROVIDER_ID",
                                                    "CODEX_AUTH_MODE",
                                                    "AWS_BEARER_TOKEN_BEDROCK",
                                                    "AWS_PROFILE"};
    return variables;
}

bool supportsCLIEnvironment(const DesktopEnvironment& environment, const std::set<std::string>& bundledCLIPaths) {
    for (const auto& name : refusedVariables()) {
        if (!lookup(environment, name.c_str()).empty()) return false;
    }
    const auto daemon = environment.find("CODEX_APP_SERVER_USE_LOCAL_DAEMON");
    if (daemon != environment.end() && daemon->second == "1") return false;
    for (const char* name : {"CODEX_CLI_PATH", "CODEX_APP_RUNTIME_CLI_PATH"}) {
        const auto value = lookup(environment, name);
        if (value.empty()) continue;
        const std::filesystem::path url(value);
        if (!url.is_absolute() || url.lexically_normal().native() != value) return false;
        std::error_code error;
        const auto resolved = std::filesystem::canonical(url, error);
        if (error || resolved.native() != value) return false;
        if (!bundledCLIPaths.contains(value)) return false;
        if (::access(value.c_str(), X_OK) != 0) return false;
    }
    return true;
}

bool supportsResourceEnvironment(const DesktopEnvironment& environment, const std::filesystem::path& appURL) {
    const auto value = lookup(environment, "CODEX_ELECTRON_RESOURCES_PATH");
    if (value.empty()) return true;
    std::error_code error;
    if (!std::filesystem::is_directory(appURL / "resources", error)) return false;
    const auto resources = (appURL / "resources").lexically_normal();
    if (value != resources.native()) return false;
    const auto resolved = std::filesystem::canonical(resources, error);
    return !error && resolved == resources;
}

DesktopEnvironment current() {
    DesktopEnvironment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

} // namespace ChatGPTDesktopEnvironmentPolicy

DesktopApplicationResolver::SearchFolders DesktopApplicationResolver::SearchFolders::fromEnvironment(
    std::optional<std::filesystem::path> configuredInstallation) {
    SearchFolders folders;
    folders.configuredInstallation = std::move(configuredInstallation);
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        folders.dataFolders.emplace_back(dataHome);
    } else {
        // The account database's home folder, as every other reader takes it.
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(static_cast<uid_t>(platform::currentUserId()), &entry, buffer.data(), buffer.size(), &found) ==
                0 &&
            found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            folders.dataFolders.push_back(std::filesystem::path(found->pw_dir) / ".local/share");
        }
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto entry = list.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') folders.dataFolders.emplace_back(std::string(entry));
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

ChatGPTDesktopAccountBridge::ChatGPTDesktopAccountBridge(ChatGPTDesktopProcessOptions options,
                                                         platform::TaskRuntime* runtime)
    : ChatGPTDesktopAccountBridge(std::make_shared<ChatGPTDesktopProcess>(options), options, runtime) {}

ChatGPTDesktopAccountBridge::ChatGPTDesktopAccountBridge(std::shared_ptr<DesktopAccountHost> host,
                                                         ChatGPTDesktopProcessOptions options,
                                                         platform::TaskRuntime* runtime)
    : options_(std::move(options)), host_(std::move(host)) {
    if (!options_.environment) options_.environment = ChatGPTDesktopEnvironmentPolicy::current;
    storage::DesktopAccountSwitcher::Configuration configuration;
    configuration.home = options_.home;
    configuration.host = host_;
    configuration.ownerIdentifier = "tessory.mac.stable";
    configuration.journalNamespace = storage::DesktopAccountJournalNamespace::legacy;
    // The same team the host writes into its descriptors: without it a
    // settlement after an update of the application never qualifies.
    configuration.hostTeamIdentifier = options_.pins.team;
    configuration.configurationUserHome = options_.home.parent_path();
    configuration.clock = options_.clock;
    switcher_ = std::make_unique<storage::DesktopAccountSwitcher>(std::move(configuration));
    host_->start(runtime);
}

ChatGPTDesktopProcess& ChatGPTDesktopAccountBridge::processHost() {
    if (host_->kind() != DesktopHostKind::desktopApplication)
        throw std::logic_error("the desktop bridge runs over the command-line host");
    return static_cast<ChatGPTDesktopProcess&>(*host_);
}

void ChatGPTDesktopAccountBridge::ensureExclusiveHostMutation() {
    // The host's own lock: the same file for every part of this process.
    host_->ensureExclusiveInstance();
}

void ChatGPTDesktopAccountBridge::checkCLIEnvironment() {
    auto environment = options_.environment();
    environment.erase("CODEX_CLI_PATH");
    environment.erase("CODEX_APP_RUNTIME_CLI_PATH");
    if (!ChatGPTDesktopEnvironmentPolicy::supportsCLIEnvironment(environment, {})) {
        throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::unsupportedConfiguration);
    }
}

platform::WallTime ChatGPTDesktopAccountBridge::now() const {
    return options_.clock ? options_.clock->wallNow() : platform::SystemClock::shared().wallNow();
}

ChatGPTAuthorizationUpdateAdmission
ChatGPTDesktopAccountBridge::authorizationUpdateAdmission(const std::string& channel) {
    ensureExclusiveHostMutation();
    auto admission = switcher_->currentAccessHandoffAdmission(channel);
    ChatGPTAuthorizationUpdateAdmission result;
    result.source = std::move(admission.source);
    result.hostInstances.reserve(admission.instances.size());
    for (auto& instance : admission.instances) {
        result.hostInstances.push_back({instance.pid, instance.launchedAt, std::move(instance.canonicalBundle)});
    }
    result.accessDescriptor = std::move(admission.descriptor);
    return result;
}

std::optional<storage::DesktopLoginCandidate> ChatGPTDesktopAccountBridge::cliLoginCandidate() {
    checkCLIEnvironment();
    return switcher_->cliLoginCandidate(now());
}

std::optional<storage::DesktopLoginCandidate> ChatGPTDesktopAccountBridge::cliDisplayLoginCandidate() {
    checkCLIEnvironment();
    return switcher_->cliDisplayLoginCandidate(now());
}

bool ChatGPTDesktopAccountBridge::authLockHeldElsewhere() { return switcher_->authLockHeldElsewhere(); }

storage::DesktopCachedLoginGrant
ChatGPTDesktopAccountBridge::grantForAllowedCLICandidate(const storage::DesktopLoginCandidate& candidate) {
    checkCLIEnvironment();
    return switcher_->grantForAllowedCLICandidate(candidate, now());
}

storage::DesktopLoginGrant
ChatGPTDesktopAccountBridge::grantForAllowedCandidate(const storage::DesktopLoginCandidate& candidate,
                                                      platform::WallTime now) {
    return switcher_->grantForAllowedCandidate(candidate, now);
}

bool ChatGPTDesktopAccountBridge::hasRecovery() {
    const bool present = switcher_->hasRecovery();
    recoveryPresenceDiagnostic_ = switcher_->recoveryPresenceDiagnostic();
    return present;
}

} // namespace tessory::app
