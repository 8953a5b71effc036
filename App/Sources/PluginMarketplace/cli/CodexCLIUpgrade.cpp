// The update side of CodexCLIUpdateService: the latest published version,
// whether an installation may be upgraded, and the upgrade with its read-back.
#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"
#include "PluginMarketplace/cli/CodexCLIInstallationFiles.hpp"

#include "TessoryPlatform/base/EnvironmentVariable.hpp"
#include "TessoryPlatform/http/HttpClient.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <nlohmann/json.hpp>

#include <pwd.h>
#include <unistd.h>

namespace tessory::app {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Marked noreturn, so code after a failed check may rely on what was checked, as with the optional
// dereferenced at the end of latest().
[[noreturn]] void fail(CodexCLIFailure failure) { throw CodexCLIUpdateError(failure); }

// A missing folder counts as not writable, since access() fails for it as well.
bool writable(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

// Returns a pointer into `object`, valid only while that document lives and is not modified. An
// absent member gives null; a member holding JSON null gives a non-null pointer that the type
// checks below reject.
const nlohmann::json* memberUpgrade(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Tests the type first because get_ref throws on a value of another type. A missing member or a
// number is simply no match.
bool isTextUpgrade(const nlohmann::json* value, std::string_view expected) {
    return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

bool isBoolean(const nlohmann::json* value, bool expected) {
    return value && value->is_boolean() && value->get<bool>() == expected;
}

// Strips the listed characters from both ends only, so "arm64\n" becomes "arm64". Text made up
// entirely of them gives an empty string, and past that check find_last_not_of must find
// something.
std::string trimmed(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == text.npos) return {};
    const std::size_t last = text.find_last_not_of(characters);
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> hostOf(std::string_view url) {
    const auto components = platform::UrlComponents::parse(url);
    if (!components) return std::nullopt;
    return components->host;
}

// An unset or empty HOME falls through to the password database, and "/" is the last resort, so
// the result is never empty for lack of HOME alone.
fs::path currentUserHome() {
    if (const auto home = platform::environmentVariable("HOME"); home && !home->empty()) return *home;
    if (const passwd* entry = ::getpwuid(static_cast<uid_t>(platform::currentUserId())); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

} // namespace

// Accepts only if every field is present, of the right type and equal to what is expected; any
// doubt gives false. With 0.46.0 installed and 0.47.0 as target, a cask reporting version 0.47.0,
// outdated true and pinned false passes. If Homebrew has moved on to 0.48.0 the answer is false,
// because the upgrade command names no version and would install something other than the target.
bool homebrewCaskAllowsInstall(std::string_view output, std::string_view installedVersion,
                               const CodexCLIVersion& target) {
    nlohmann::json document;
    try {
        document = platform::parseStrictJson(output);
    } catch (const std::exception&) {
        return false;
    }
    if (!document.is_object()) return false;
    const auto* casks = memberUpgrade(document, "casks");
    if (!casks || !casks->is_array() || casks->size() != 1 || !(*casks)[0].is_object()) return false;
    const nlohmann::json& cask = (*casks)[0];
    if (!isTextUpgrade(memberUpgrade(cask, "token"), "codex") || !isTextUpgrade(memberUpgrade(cask, "tap"), "homebrew/cask")) return false;
    if (!isTextUpgrade(memberUpgrade(cask, "installed"), installedVersion)) return false;
    if (!isTextUpgrade(memberUpgrade(cask, "version"), target.description()) || !isBoolean(memberUpgrade(cask, "outdated"), true)) {
        return false;
    }
    // A missing `pinned` refuses as well: the absence of the field is not taken as "not pinned".
    const auto* pinned = memberUpgrade(cask, "pinned");
    return pinned && pinned->is_boolean() && !pinned->get<bool>();
}

// A table that cannot be listed is thrown on: an empty answer would let the
// install replace a command line that is running.
std::vector<fs::path> CodexCLIUpdateService::runningExecutablesIn(const fs::path& processTable) {
    std::vector<fs::path> executables;
    for (const pid_t pid : platform::listProcessIds(processTable)) {
        // A process whose executable cannot be read is left out and does not end the scan; only a
        // failure to list the table stops it.
        const auto executable = platform::readProcessExecutable(pid, processTable);
        if (executable) executables.push_back(executable->path);
    }
    return executables;
}

// Looks only at recorded fields and folder permissions, starting no child. canInstall() and
// upgrade() build on it, and a true result guarantees them a parsable version, a prefix and a
// manager identity, but not that `manager` itself is set, which they test separately.
bool CodexCLIUpdateService::Installation::canUpgrade() const {
    if (!version || !CodexCLIVersion::parse(*version)) return false;
    if (!prefix || !managerIdentity) return false;
    // With prefix /usr/local, npm and mise need /usr/local/lib/node_modules/@openai to be
    // writable, and Homebrew needs /usr/local/Caskroom/codex.
    const fs::path packageFolder =
        channel == Channel::homebrew ? *prefix / "Caskroom/codex" : *prefix / "lib/node_modules/@openai";
    if (channel == Channel::other) return false;
    return writable(packageFolder) && writable(*prefix / "bin");
}

CodexCLIUpdateService CodexCLIUpdateService::current(std::optional<fs::path> bundled) {
    // Static, so the clock outlives every runner built on it; copies of the service share the
    // runner through its shared pointer.
    static const platform::SystemClock clock;
    Seams seams;
    seams.runner = std::make_shared<platform::SystemProcessRunner>(clock);
    seams.http = std::make_shared<platform::HttpCurlClient>();
    seams.runningExecutables = [] { return runningExecutablesIn(platform::processTableRoot()); };
    const fs::path home = currentUserHome();
    const auto path = platform::environmentVariable("PATH");
    return CodexCLIUpdateService(home, searchDirectoriesFor(home, path ? std::optional<std::string_view>(*path) : std::nullopt),
                                 std::move(bundled), std::move(seams));
}

// Shared by the cache step and the install step, so both work against the same registry and
// settings. Pointing the user configuration at /dev/null keeps a personal .npmrc from changing the
// result, and --ignore-scripts keeps package scripts from running. A fetch gets one attempt of at
// most 30000 ms.
std::vector<std::string> CodexCLIUpdateService::fixedNpmOptions() const {
    return {"--registry=" + seams_.endpoints.npmRegistry,
            "--userconfig=/dev/null",
            "--globalconfig=/var/empty/tessory-codex-npmrc",
            "--ignore-scripts",
            "--no-audit",
            "--no-fund",
            "--no-update-notifier",
            "--fetch-retries=0",
            "--fetch-timeout=30000"};
}

CodexCLIVersion CodexCLIUpdateService::latest(Channel channel, std::stop_token stop) const {
    // `other` has no publisher record to ask, so it fails before any request is made.
    if (channel == Channel::other) fail(CodexCLIFailure::unavailable);
    platform::HttpRequest request;
    // mise installations use the npm registry too. The slash in the scoped name is written %2f so
    // that the name stays one path segment.
    request.url = channel == Channel::homebrew ? seams_.endpoints.brewLatest
                                               : seams_.endpoints.npmRegistry + "@openai%2fcodex/latest";
    request.requestTimeout = 12s;
    request.resourceTimeout = 20s;
    request.followRedirects = true;
    request.maximumBodyBytes = kInstallationRecordLimit;
    platform::HttpResponse response;
    try {
        response = seams_.http->perform(request, stop);
    } catch (const platform::HttpTransportError& error) {
        // A body over the limit is an unusable answer and becomes `unavailable`; other transport
        // errors reach the caller unchanged.
        if (error.errorCase() == platform::HttpTransportErrorKind::dataLengthExceedsMaximum) {
            fail(CodexCLIFailure::unavailable);
        }
        throw;
    }
    if (response.status != 200) fail(CodexCLIFailure::unavailable);
    // Redirects are followed, so the address that finally answered is what gets checked: it must
    // still be https and on the requested host. A redirect to another path of that host passes,
    // one to a different host does not. An empty response URL falls back to the requested one.
    const std::string finalUrl = response.url.empty() ? request.url : response.url;
    const auto finalComponents = platform::UrlComponents::parse(finalUrl);
    if (!finalComponents || finalComponents->scheme != "https" || finalComponents->host != hostOf(request.url)) {
        fail(CodexCLIFailure::unavailable);
    }
    // Repeats the size limit on the body itself, so it holds whichever client is plugged into the
    // seam.
    if (response.body.size() > kInstallationRecordLimit) fail(CodexCLIFailure::unavailable);
    const auto version = latestVersionDocument(
        std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()), channel);
    if (!version) fail(CodexCLIFailure::unavailable);
    return *version;
}

std::optional<CodexCLIVersion> latestVersionDocument(std::string_view body, CodexCLIUpdateService::Channel channel) {
    using Channel = CodexCLIUpdateService::Channel;
    if (channel == Channel::other || body.size() > kInstallationRecordLimit) return std::nullopt;
    const nlohmann::json document = platform::parseStrictJson(body);
    if (!document.is_object()) return std::nullopt;
    const auto* versionText = memberUpgrade(document, "version");
    if (!versionText || !versionText->is_string()) return std::nullopt;
    const auto version = CodexCLIVersion::parse(versionText->get_ref<const std::string&>());
    if (!version) return std::nullopt;
    // The document must also identify itself as the expected package. For Homebrew `disabled` has
    // to be present and false; a missing field rejects the document. npm and mise share the other
    // branch.
    if (channel == Channel::homebrew) {
        if (!isTextUpgrade(memberUpgrade(document, "tap"), "homebrew/cask") || !isTextUpgrade(memberUpgrade(document, "token"), "codex") ||
            !isBoolean(memberUpgrade(document, "disabled"), false)) {
            return std::nullopt;
        }
    } else if (!isTextUpgrade(memberUpgrade(document, "name"), "@openai/codex")) {
        return std::nullopt;
    }
    return version;
}

bool CodexCLIUpdateService::canInstall(const CodexCLIVersion& target, const Installation& installation,
                                       std::stop_token stop) const {
    if (!installation.canUpgrade() || !installation.prefix || !installation.manager) return false;
    // A manager that has vanished gives no identity, which cannot equal the recorded one because
    // canUpgrade() has already required that to be set.
    if (FileIdentity::of(*installation.manager) != installation.managerIdentity) return false;
    // For npm and mise the target plays no part and no child runs. Only Homebrew has to be asked,
    // since its upgrade command cannot be given a version.
    if (installation.channel == Channel::npm || installation.channel == Channel::mise) return true;
    if (installation.channel != Channel::homebrew) return false;
    std::string output;
    try {
        output = command({*installation.manager,
                          {"info", "--cask", "--json=v2", "homebrew/cask/codex"},
                          *installation.prefix / "bin",
                          std::chrono::milliseconds(20s),
                          true},
                         stop);
    } catch (const std::exception&) {
        return false;
    }
    return installation.version && homebrewCaskAllowsInstall(output, *installation.version, target);
}

// Requires `prefix` to be set, which upgrade() checks first. An error while listing processes
// passes through and so stops the upgrade before the install.
void CodexCLIUpdateService::checkNotInUse(const Installation& installation) const {
    const std::string prefix = installation.prefix->native();
    // The npm marker has no trailing slash on purpose of matching: with prefix /usr/local it
    // covers files under @openai/codex/ and also under a sibling such as @openai/codex-linux-x64/.
    // The Homebrew marker ends in a slash and covers the codex cask folder only.
    const std::string marker =
        installation.channel == Channel::homebrew ? prefix + "/Caskroom/codex/" : prefix + "/lib/node_modules/@openai/codex";
    const std::string binCodex = (*installation.prefix / "bin" / "codex").native();
    for (const fs::path& running : seams_.runningExecutables()) {
        const std::string& path = running.native();
        if (path.starts_with(marker) || path == installation.entry.native() || path == binCodex) {
            fail(CodexCLIFailure::inUse);
        }
    }
}

// Runs in a fixed order: confirm the source, fill npm's cache, confirm again, check for running
// sessions, install, read back. Everything that can refuse comes before the install, so a refusal
// leaves the installation as it was. Callers must not let two upgrades overlap.
CodexCLIUpdateService::Installation CodexCLIUpdateService::upgrade(const Installation& installation,
                                                                   const CodexCLIVersion& target,
                                                                   std::stop_token stop) const {
    // Compares every field, including the executable's inode and modification time, so a reinstall
    // of the same version also counts as a change. A second standalone installation is refused
    // too, even if this one is untouched.
    const auto confirmSource = [&] {
        const Inventory inventory = inspect(stop);
        if (inventory.independent.size() != 1 || inventory.independent.front() != installation) {
            fail(CodexCLIFailure::sourceChanged);
        }
    };
    confirmSource();
    const auto installed = installation.version ? CodexCLIVersion::parse(*installation.version) : std::nullopt;
    // The target must be strictly newer: 0.47.0 over 0.47.0 is refused just like a downgrade.
    if (!installation.prefix || !installation.manager || !installation.canUpgrade() || !installed ||
        !(*installed < target) || FileIdentity::of(*installation.manager) != installation.managerIdentity) {
        fail(CodexCLIFailure::sourceChanged);
    }
    const fs::path bin = *installation.prefix / "bin";
    const fs::path manager = *installation.manager;
    const std::string package = "@openai/codex@" + target.description();
    const bool npmFamily = installation.channel == Channel::npm || installation.channel == Channel::mise;

    if (npmFamily) {
        // Asks the Node runtime in the installation's own bin folder, because its architecture
        // decides which binary package is needed.
        const std::string architecture = trimmed(
            command({bin / "node", {"-p", "process.arch"}, bin, std::chrono::milliseconds(5s), false}, stop), " \t\r\n");
        if (architecture != "arm64" && architecture != "x64") fail(CodexCLIFailure::unavailable);
        const std::string platformPackage = package + "-" + seams_.npmPlatform + "-" + architecture;
        for (const std::string& name : {package, platformPackage}) {
            std::vector<std::string> arguments{"cache", "add", "--prefer-offline"};
            for (auto& option : fixedNpmOptions()) arguments.push_back(std::move(option));
            arguments.push_back(name);
            try {
                command({manager, std::move(arguments), bin, std::chrono::milliseconds(90s), false}, stop);
            } catch (const CodexCLIUpdateError&) {
                fail(CodexCLIFailure::downloadFailed);
            } catch (const platform::ProcessError&) {
                fail(CodexCLIFailure::downloadFailed);
            }
        }
    }

    // The downloads may take up to 90 s each, long enough for the installation to change, so the
    // first confirmation no longer counts.
    confirmSource();
    if (!canInstall(target, installation, stop)) fail(CodexCLIFailure::sourceChanged);
    // Comes last before the install to keep short the time in which a new session could start
    // unnoticed.
    checkNotInUse(installation);

    std::vector<std::string> arguments;
    if (npmFamily) {
        // --offline restricts npm to its cache, so a package missing there makes the install fail
        // instead of starting a new download.
        arguments = {"install", "--global", "--prefix=" + installation.prefix->native(), "--offline"};
        for (auto& option : fixedNpmOptions()) arguments.push_back(std::move(option));
        arguments.push_back(package);
    } else {
        arguments = {"upgrade", "--cask", "homebrew/cask/codex"};
    }
    try {
        // No time limit, because stopping a package manager part way could leave the installation
        // half replaced.
        command({manager, std::move(arguments), bin, std::nullopt, !npmFamily}, stop);
    } catch (const CodexCLIUpdateError&) {
        fail(CodexCLIFailure::installFailed);
    } catch (const platform::ProcessError&) {
        fail(CodexCLIFailure::installFailed);
    }

    // A successful exit is not taken as proof; the installation is inspected afresh and must
    // report the target version itself.
    const Inventory after = inspect(stop);
    if (after.independent.size() != 1) fail(CodexCLIFailure::readback);
    const Installation& found = after.independent.front();
    const auto foundVersion = found.version ? CodexCLIVersion::parse(*found.version) : std::nullopt;
    // Entry, prefix, manager and channel must be unchanged. The executable's path and identity are
    // not compared, since the install replaces that file. A version that is missing or does not
    // parse is unequal to the target and fails as well.
    if (found.entry != installation.entry || found.prefix != installation.prefix ||
        found.managerIdentity != installation.managerIdentity || found.channel != installation.channel ||
        foundVersion != target) {
        fail(CodexCLIFailure::readback);
    }
    return found;
}

} // namespace tessory::app
