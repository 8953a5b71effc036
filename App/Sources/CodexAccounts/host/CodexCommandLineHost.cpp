/*
 * Lets a login switch proceed where the Codex command line is the reader of the home, by checking
 * conditions instead of controlling a process. A preflight takes the exclusive instance, then
 * refuses if a desktop application or a running session is found. The descriptor is a snapshot of
 * the home and installations that later steps compare as text, so a change between two steps shows
 * up as a conflict. Failures leave as DesktopSwitchError, and the two functions at the end choose
 * and build the host.
 */
#include "CodexAccounts/host/CodexCommandLineHost.hpp"

#include "CodexAccounts/host/CodexCommandLineSessions.hpp"
#include "CodexAccounts/host/DesktopApplicationResolver.hpp"
#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tessory::app {

namespace {

using Code = storage::DesktopSwitchError::Case;

[[noreturn]] void failCodexCommandLineHost(Code code) { throw storage::DesktopSwitchError(code); }

} // namespace

// Fills the gaps in the options once, so the other methods can call the session lookup and the
// exclusive instance without a null check. Whatever the caller supplied is kept.
CodexCommandLineHost::CodexCommandLineHost(ChatGPTDesktopProcessOptions options) : options_(std::move(options)) {
    if (options_.clock == nullptr) options_.clock = &platform::SystemClock::shared();
    if (!options_.commandLineSessions) {
        options_.commandLineSessions = [](const std::filesystem::path& home) {
            return CodexCommandLineSessions::running(home);
        };
    }
    if (!options_.exclusiveInstance) {
        options_.exclusiveInstance =
            std::make_shared<DesktopExclusiveInstance>(DesktopExclusiveInstance::defaultLockFile());
    }
}

std::vector<std::filesystem::path> CodexCommandLineHost::desktopInstallations() const {
    return DesktopApplicationResolver::canonicalURLs(DesktopApplicationResolver::installedCandidates(options_.search));
}

void CodexCommandLineHost::ensureExclusiveInstance() { options_.exclusiveInstance->ensureExclusive(); }

void CodexCommandLineHost::preflightCLIObservation() { ensureExclusiveInstance(); }

void CodexCommandLineHost::preflight() {
    ensureExclusiveInstance();
    // The application was installed since this host was chosen: it may read
    // the login too, and only its own host can quit it.
    if (options_.search.configuredInstallation || !desktopInstallations().empty()) failCodexCommandLineHost(Code::unsupportedConfiguration);
    // The default lookup also reports sessions whose home could not be determined, so an
    // unreadable process blocks the switch too.
    if (!options_.commandLineSessions(options_.home).empty()) failCodexCommandLineHost(Code::commandLineRunning);
}

platform::Task<void> CodexCommandLineHost::quitNormally() {
    // Nothing of this host runs that a switch may stop.
    co_return;
}

platform::Task<void> CodexCommandLineHost::launch() {
    // The user starts the command line; a switch starts nothing.
    co_return;
}

std::string CodexCommandLineHost::currentAccessDescriptor() {
    struct stat status {};
    // stat follows symbolic links, so the device and inode below belong to the folder a link
    // points to. Retargeting the link changes the descriptor although the path stays the same.
    if (::stat(options_.home.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) failCodexCommandLineHost(Code::unsafePath);
    std::string installations;
    // Two folders /a and /b become "/a\n/b"; none gives an empty string.
    for (const auto& folder : desktopInstallations()) {
        if (!installations.empty()) installations += '\n';
        installations += folder.native();
    }
    nlohmann::json members = nlohmann::json::object();
    members["authentication"] = "official-cli-file";
    members["desktopInstallations"] = installations;
    members["home"] = options_.home.native();
    // Written as decimal text, since a JSON reader that uses doubles would round integers above
    // 2^53.
    members["homeDevice"] = std::to_string(static_cast<std::uint64_t>(status.st_dev));
    members["homeInode"] = std::to_string(static_cast<std::uint64_t>(status.st_ino));
    members["host"] = "codex-command-line";
    members["policy"] = "shared-cli-file-v1";
    platform::CanonicalJsonOptions json;
    json.escapeSlashes = true;
    return platform::canonicalJson(members, json);
}

std::string CodexCommandLineHost::revalidateCurrentAccessDescriptor() {
    preflight();
    return currentAccessDescriptor();
}

platform::Task<void> CodexCommandLineHost::quitCurrentAccessHost(std::vector<storage::DesktopAccessHostInstance> expected,
                                                                 Checkpoint checkpoint) {
    // This host reports no instances, so a caller expecting one holds a state that does not belong
    // to it.
    if (!expected.empty()) failCodexCommandLineHost(Code::conflict);
    checkpoint();
    co_return;
}

platform::Task<std::optional<storage::DesktopAccessHostInstance>>
CodexCommandLineHost::launchCurrentAccessHost(std::string descriptor, Checkpoint checkpoint) {
    checkpoint();
    // Compared after the checkpoint, so the descriptor reflects the home as it is once the
    // checkpoint has returned.
    if (descriptor != currentAccessDescriptor()) failCodexCommandLineHost(Code::conflict);
    co_return std::nullopt;
}

std::string CodexCommandLineHost::beginReadQualification() {
    readQualification_ = platform::Uuid::random().uuidString();
    return *readQualification_;
}

// An empty optional equals no string, so ending a scope twice does nothing.
void CodexCommandLineHost::endReadQualification(const std::string& scope) {
    // A later qualification replaced this one: it stays.
    if (readQualification_ == scope) readQualification_.reset();
}

platform::Task<void> CodexCommandLineHost::prepareAccessQualification() {
    // Qualifying this host is its preflight: the home is there and no session
    // would keep the old login.
    preflight();
    // The text is dropped; the call is made because it throws unsafePath when the home is not a
    // folder.
    currentAccessDescriptor();
    co_return;
}

platform::Task<void> CodexCommandLineHost::openOrReconcile() {
    failCodexCommandLineHost(Code::hostMissing);
    // Never reached, but it makes this function a coroutine, so the error goes through the task's
    // promise.
    co_return;
}

DesktopHostKind desktopHostKindFor(const DesktopApplicationResolver::SearchFolders& search) {
    // Same condition as the preflight's refusal, so an installation added after this choice makes
    // the command-line host refuse.
    if (search.configuredInstallation || !DesktopApplicationResolver::installedCandidates(search).empty())
        return DesktopHostKind::desktopApplication;
    return DesktopHostKind::commandLine;
}

std::shared_ptr<DesktopAccountHost> makeDesktopAccountHost(ChatGPTDesktopProcessOptions options, DesktopHostKind kind) {
    if (kind == DesktopHostKind::commandLine) return std::make_shared<CodexCommandLineHost>(std::move(options));
    return std::make_shared<ChatGPTDesktopProcess>(std::move(options));
}

} // namespace tessory::app
