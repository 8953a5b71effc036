/*
 * Reduces lists of installed and running folders to one qualified installation, or throws.
 * resolve() canonicalises both lists and passes candidates to qualifyCandidate(), which checks the
 * location, has qualify() compare file digests with the pins, and reads the folder's description
 * through application(). Generations taken around these steps must agree, so that the returned
 * identity describes one state of the folder. Failures travel as exceptions: for installed
 * candidates the last is kept and reported only if none qualifies.
 */
#include "CodexAccounts/host/DesktopApplicationResolver.hpp"

#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/FileBelowRoot.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>
#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>

namespace tessory::app::DesktopApplicationResolver {

namespace {

using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;
using Discovery = DesktopApplicationDiscoveryError;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

constexpr std::size_t kInfoLimit = 1024 * 1024;
constexpr std::size_t kCandidateLimit = 64;

std::filesystem::path canonicalOrEmpty(const std::filesystem::path& path) {
    return platform::resolvedPath(path).value_or(std::filesystem::path());
}

// Reads the info.json in a folder below the root, named one path component per entry, and
// translates the reader's errors into the switch's own; JSON that is not an object counts as no
// host.
nlohmann::json readInfo(const std::filesystem::path& root, const std::vector<std::string>& folders) {
    std::string bytes;
    try {
        bytes = platform::readFileBelowRoot(root, folders, "info.json", kInfoLimit);
    } catch (const platform::FileBelowRootError& error) {
        switch (error.errorCase()) {
        case platform::FileBelowRootError::Case::unsafePath: fail(Code::unsafePath);
        case platform::FileBelowRootError::Case::storage: fail(Code::storage);
        case platform::FileBelowRootError::Case::conflict: fail(Code::conflict);
        }
        throw;
    }
    auto info = platform::parseStrictJson(bytes);
    if (!info.is_object()) fail(Code::hostMissing);
    return info;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string executableName(const nlohmann::json& info) {
    const auto name = stringMember(info, "executable");
    // The name is joined to a folder, so it must be one plain component: "app" passes, while
    // "bin/app", ".." and a name with a NUL byte are refused.
    if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
        name->find('\0') != std::string::npos) {
        fail(Code::unsafePath);
    }
    return *name;
}

bool isContained(const std::filesystem::path& root, const std::filesystem::path& path) {
    // The slash keeps siblings apart: with root "/opt/app", "/opt/app-old/x" does not match.
    // Testing the resolved form too refuses a link that leads out, and a path that does not exist
    // resolves to empty and fails.
    const std::string prefix = root.native() + "/";
    const auto standard = platform::standardPath(path).native();
    const auto resolved = canonicalOrEmpty(path).native();
    return standard.starts_with(prefix) && resolved.starts_with(prefix);
}

} // namespace

Application application(const std::filesystem::path& bundle) {
    const auto root = canonicalOrEmpty(bundle);
    if (root.empty()) fail(Code::hostMissing);
    validateLocation(root);
    const auto info = readInfo(root, {});
    if (stringMember(info, "identifier") != std::string(kIdentifier) || stringMember(info, "packageType") != "APPL") {
        fail(Code::hostMissing);
    }
    const auto version = stringMember(info, "version");
    const auto build = stringMember(info, "build");
    if (!version || !build) fail(Code::hostMissing);
    Application result;
    result.bundleURL = root;
    result.executableURL = platform::standardPath(root / executableName(info));
    result.resourcesURL = platform::standardPath(root / "resources");
    result.version = *version;
    result.build = *build;
    if (!isContained(root, result.executableURL) || !isContained(root, result.resourcesURL) ||
        !platform::isExecutableFile(result.executableURL)) {
        fail(Code::unsafePath);
    }
    try {
        const auto cliInfo = readInfo(root, {"resources", "codex-cli"});
        if (stringMember(cliInfo, "identifier") == std::string(kCLIIdentifier)) {
            const auto cli = platform::standardPath(result.resourcesURL / "codex-cli" / executableName(cliInfo));
            if (isContained(root, cli) && platform::isExecutableFile(cli)) result.bundledCLIURL = cli;
        }
    } catch (const platform::CancellationError&) {
        // Cancellation must not be taken for an absent command line.
        throw;
    } catch (...) {
        // A missing or unqualified command line only leaves it absent.
    }
    const auto asar = result.resourcesURL / "app.asar";
    if (isContained(root, asar) && platform::isRegularFileNoFollow(asar)) {
        result.asarURL = asar;
    }
    return result;
}

bool supportsLocation(std::optional<bool> isLocal, std::optional<bool> isReadOnly, const std::filesystem::path& path) {
    // An absent property is refused too: only a volume known to be local and known to be writable
    // passes.
    if (isLocal != true || isReadOnly != false) return false;
    for (const auto& component : path) {
        std::string lower = component.native();
        // Folds ASCII letters only, independent of the locale: "T" (84) becomes "t" (116), so
        // ".Trash-1000" is refused by the ".trash-" prefix.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (lower == ".trash" || lower == ".trashes" || lower.starts_with(".trash-")) return false;
    }
    // The freedesktop trash of the home folder: ~/.local/share/Trash.
    const auto text = path.native();
    // This test keeps case and needs something below Trash; the whole path is searched, since the
    // match spans several components.
    if (text.find("/.local/share/Trash/") != std::string::npos) return false;
    return true;
}

void validateLocation(const std::filesystem::path& bundle) {
    const auto volume = platform::volumeProperties(bundle);
    if (!supportsLocation(volume.isLocal, volume.isReadOnly, bundle)) {
        throw Discovery(Discovery::Case::unsupportedInstallationLocation);
    }
}

std::vector<std::filesystem::path> canonicalURLs(const std::vector<std::filesystem::path>& urls,
                                                 const PathResolver& resolve) {
    std::vector<std::filesystem::path> result;
    for (const auto& url : urls) {
        auto canonical = resolve ? resolve(url).value_or(std::filesystem::path()) : canonicalOrEmpty(url);
        if (!canonical.empty()) result.push_back(std::move(canonical));
    }
    // unique() drops only neighbours, hence the sort; two links to one folder then count as one
    // candidate, not as an ambiguity.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

DesktopBundleQualification::Generation qualify(const std::filesystem::path& bundle,
                                               const DesktopInstallationPins& pins) {
    // Taken before any file is read, so that a change during the digests shows in the comparison
    // at the end.
    auto first = DesktopBundleQualification::generation(bundle);
    const auto application = DesktopApplicationResolver::application(bundle);
    // Optional for application(), both parts are required here, because the pins cover three
    // files.
    if (!application.bundledCLIURL || !application.asarURL) fail(Code::unsupportedConfiguration);
    DesktopBundleQualification::validatePins({DesktopBundleQualification::fileDigest(application.executableURL),
                                              DesktopBundleQualification::fileDigest(*application.bundledCLIURL),
                                              DesktopBundleQualification::fileDigest(*application.asarURL)},
                                             pins);
    if (DesktopBundleQualification::generation(bundle) != first) fail(Code::conflict);
    return first;
}

namespace {

Identity qualifyCandidate(const std::filesystem::path& candidate, const DesktopInstallationPins& pins) {
    validateLocation(candidate);
    auto generation = qualify(candidate, pins);
    // qualify() returns only the generation, so the description is read again and a further
    // generation check ties it to the files that matched the pins.
    auto app = application(candidate);
    if (app.bundleURL != candidate) fail(Code::unsafePath);
    if (DesktopBundleQualification::generation(candidate) != generation) fail(Code::conflict);
    return {std::move(app), std::move(generation)};
}

// An exception_ptr cannot be inspected directly, so it is rethrown and sorted by type; errors of
// other types answer false.
bool isUnsupportedConfiguration(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DesktopSwitchError& switchError) {
        return switchError.errorCase() == Code::unsupportedConfiguration;
    } catch (...) {
        return false;
    }
}

} // namespace

Identity resolve(const std::vector<std::filesystem::path>& installedInput,
                 const std::vector<std::filesystem::path>& runningInput, const DesktopInstallationPins& pins,
                 std::stop_token stop) {
    const auto installed = canonicalURLs(installedInput);
    const auto running = canonicalURLs(runningInput);
    // Sixty-five distinct installed folders or two running ones end the search before any
    // candidate is qualified. The installed limit applies even when a copy is running.
    if (installed.size() > kCandidateLimit || running.size() > 1) {
        throw Discovery(Discovery::Case::ambiguousInstallation);
    }
    // A running copy is the only candidate: if it fails, no installed one is tried in its place.
    // An unsupported configuration, such as a missing bundled part, is reported as an untrusted
    // installation; other errors pass unchanged.
    if (running.size() == 1) {
        try {
            return qualifyCandidate(running.front(), pins);
        } catch (...) {
            if (isUnsupportedConfiguration(std::current_exception())) {
                throw Discovery(Discovery::Case::untrustedInstallation);
            }
            throw;
        }
    }
    std::vector<Identity> qualified;
    std::exception_ptr latestFailure;
    for (const auto& candidate : installed) {
        if (stop.stop_requested()) throw platform::CancellationError();
        try {
            qualified.push_back(qualifyCandidate(candidate, pins));
        } catch (const platform::CancellationError&) {
            throw;
        } catch (...) {
            // One broken folder does not block the others. With two failures and one success the
            // success is returned; with failures alone, the last in path order is reported.
            latestFailure = std::current_exception();
        }
    }
    if (qualified.size() == 1) return std::move(qualified.front());
    if (qualified.size() > 1) throw Discovery(Discovery::Case::ambiguousInstallation);
    if (!latestFailure) fail(Code::hostMissing);
    if (isUnsupportedConfiguration(latestFailure)) throw Discovery(Discovery::Case::untrustedInstallation);
    std::rethrow_exception(latestFailure);
}

std::vector<std::filesystem::path> installedCandidates(const SearchFolders& folders) {
    std::vector<std::filesystem::path> candidates;
    // The setting is added without an existence check; canonicalURLs() later drops it if missing,
    // and joins it with a data folder that leads to the same place.
    if (folders.configuredInstallation) candidates.push_back(*folders.configuredInstallation);
    for (const auto& folder : folders.dataFolders) {
        const auto candidate = folder / std::string(kIdentifier);
        if (platform::isDirectoryPath(candidate)) candidates.push_back(candidate);
    }
    return candidates;
}

bool isPotentialWorker(const std::string& path, const std::set<std::string>& bundledCLIPaths) {
    if (path.empty() || path.front() != '/') return false;
    // Every process of the user is asked: the byte comparisons come first,
    // the standard form is checked only for a path that matched.
    const auto matches = [&](const std::string& cli) {
        // A cli of "/a/cli/codex" has its last slash at index 6, so the first 7 bytes, "/a/cli/",
        // are compared: "/a/cli/bin/x" matches, "/a/cli2/x" does not.
        if (path == cli) return true;
        const auto slash = cli.rfind('/');
        return slash != std::string::npos && path.size() > slash &&
            std::string_view(path).substr(0, slash + 1) == std::string_view(cli).substr(0, slash + 1);
    };
    if (std::none_of(bundledCLIPaths.begin(), bundledCLIPaths.end(), matches)) return false;
    // Refuses a path such as "/a/cli/../x", which matches by bytes but leads out of the folder.
    return platform::standardPath(path).native() == path;
}

} // namespace tessory::app::DesktopApplicationResolver
