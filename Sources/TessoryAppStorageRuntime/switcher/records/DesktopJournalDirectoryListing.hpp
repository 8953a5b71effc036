#pragma once
// The shallow listing of the switcher's journal directory that forgetting and
// the recovery-artefact guard walk: every name, dot names included, sorted.
// More than `maximumNames` raises the caller's error case; a failing listing
// passes the platform's FileSystemError on. Private to the switcher's sources.

#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include <string>
#include <vector>

namespace tessory::storage {

inline std::vector<std::string> listJournalDirectory(const DesktopSecureDirectory& directory, std::size_t maximumNames,
                                                     DesktopSwitchError::Case tooMany) {
    try {
        return platform::listDirectoryNames(directory.fd(), maximumNames);
    } catch (const platform::FileCheckError& error) {
        if (error.errorCase() == platform::FileCheckError::Case::tooManyEntries) throw DesktopSwitchError(tooMany);
        throw;
    }
}

} // namespace tessory::storage
