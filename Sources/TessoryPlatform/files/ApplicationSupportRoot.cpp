/*
 * Works out the user's data and configuration folders from environment values passed in, and
 * creates or judges a folder on request. Both root functions go through xdgFolder and then
 * withoutTrailingSeparator, so they share one fallback rule and one path form. Creating is left to
 * createPrivateDirectories, whose failures are turned into this module's error type, while
 * unusableFolder reports a problem as a value.
 */
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/EnvironmentVariable.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

bool isUsableAbsolutePath(const std::optional<std::string>& value) {
    return value && !value->empty() && value->front() == '/';
}

std::filesystem::path xdgFolder(const std::optional<std::string>& xdgValue, const std::optional<std::string>& home,
                                const char* fallbackBelowHome) {
    // A relative or empty value is skipped, not reported, and home is looked at only then.
    // Normalizing can leave a trailing slash: "/data//x/." becomes "/data/x/", which
    // withoutTrailingSeparator then cuts to "/data/x".
    if (isUsableAbsolutePath(xdgValue)) return std::filesystem::path(*xdgValue).lexically_normal();
    if (!isUsableAbsolutePath(home)) {
        throw ApplicationSupportError(ApplicationSupportError::Case::homeUnavailable,
                                      "the home folder is not set to an absolute path");
    }
    return (std::filesystem::path(*home) / fallbackBelowHome).lexically_normal();
}

std::filesystem::path withoutTrailingSeparator(std::filesystem::path path) {
    // "/a/b/" names the folder b; lstat of "b/" would follow a link at b.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

} // namespace

UserFolderEnvironment UserFolderEnvironment::current() {
    return {environmentVariable("HOME"), environmentVariable("XDG_DATA_HOME"), environmentVariable("XDG_CONFIG_HOME")};
}

ApplicationSupportError::ApplicationSupportError(Case errorCase, const std::string& message, int errorNumber)
    : CaseError(errorCase, message), errorNumber_(errorNumber) {}

std::filesystem::path applicationSupportRoot(const UserFolderEnvironment& environment) {
    return withoutTrailingSeparator(xdgFolder(environment.xdgDataHome, environment.home, ".local/share"));
}

std::optional<FolderProblem> unusableFolder(const std::filesystem::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        // ENOTDIR means a parent component is not a folder, so this one cannot exist either. Other
        // failures, such as an ancestor that may not be searched, count as permission.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return FolderProblem::permission;
    }
    // lstat does not follow links, so a link to a folder ends here too.
    if (!S_ISDIR(status.st_mode)) return FolderProblem::notAFolder;
    // Ownership is tested before access: another user's folder with mode 0777 is reported as
    // otherOwner, not as usable.
    if (status.st_uid != currentUserId()) return FolderProblem::otherOwner;
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) return FolderProblem::permission;
    return std::nullopt;
}

std::filesystem::path userConfigurationRoot(const UserFolderEnvironment& environment) {
    return withoutTrailingSeparator(xdgFolder(environment.xdgConfigHome, environment.home, ".config"));
}

std::filesystem::path prepareApplicationSupportRoot(const UserFolderEnvironment& environment) {
    const auto root = applicationSupportRoot(environment);
    try {
        createPrivateDirectories(root);
    } catch (const FileSystemError& error) {
        // The errno value travels along, so callers can still tell the causes apart.
        // homeUnavailable is thrown before the try block and passes unchanged.
        throw ApplicationSupportError(ApplicationSupportError::Case::rootUnusable,
                                      "the Application Support root cannot be used: " + error.operation(),
                                      error.errorNumber());
    }
    return root;
}

} // namespace tessory::platform
