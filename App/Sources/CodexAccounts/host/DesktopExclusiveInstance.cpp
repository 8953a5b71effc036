#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::app {
namespace {

constexpr const char* kLockFileName = "tessory.mac.desktop-host.lock";

// A real folder of this user that no other user can enter or write.
bool ownerOnlyFolder(const std::filesystem::path& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 &&
        platform::meetsRequirement(platform::FileIdentity::from(status), platform::ownerOnlyDirectoryRequirement());
}

} // namespace

std::filesystem::path DesktopExclusiveInstance::defaultLockFile() {
    std::optional<std::string> runtime;
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value != nullptr) runtime = value;
    return lockFileFor(runtime, platform::UserFolderEnvironment::current());
}

std::filesystem::path DesktopExclusiveInstance::lockFileFor(const std::optional<std::string>& runtimeDirectory,
                                                            const platform::UserFolderEnvironment& folders) {
    if (runtimeDirectory && !runtimeDirectory->empty() && runtimeDirectory->front() == '/' &&
        ownerOnlyFolder(*runtimeDirectory)) {
        return std::filesystem::path(*runtimeDirectory) / kLockFileName;
    }
    try {
        const auto folder = platform::prepareApplicationSupportRoot(folders) / "tessory-desktop-host";
        platform::createPrivateDirectories(folder);
        // An existing folder keeps its mode: one opened to others is not used.
        if (ownerOnlyFolder(folder)) return folder / kLockFileName;
    } catch (const std::exception&) {
    }
    // No safe place: a name that cannot be opened, so the instance reads as
    // busy rather than taking a lock others could take first.
    return {};
}

bool DesktopExclusiveInstance::isCompetingEdition(std::string_view bundleIdentifier) noexcept {
    return bundleIdentifier == "tessory.mac" || bundleIdentifier == "tessory.mac.stable" ||
        bundleIdentifier == "tessory.mac.dev2";
}

void DesktopExclusiveInstance::ensureExclusive() {
    if (competes_) {
        if (!lock_.tryHold()) throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::busy);
        return;
    }
    // Free unless a competing instance holds it; released again at once, so
    // this instance never keeps a competing one out.
    platform::ExclusiveLockFile probe(lockFile_);
    if (!probe.tryHold()) throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::busy);
}

} // namespace tessory::app
