#pragma once
// Path checks that the record store and the writer-lease coordinator share:
// a storage root may not be reached through a symbolic link, except the
// system's own "/var" and "/tmp" aliases of private/var and private/tmp.
// Internal to the foundation module; each caller maps the result onto its own
// error type. Thread-safe; no state.

#include <filesystem>

namespace tessory::foundation::rootpath {

enum class LinkCheck { ok, symbolicLink, ioFailure };

struct LinkCheckResult {
    LinkCheck outcome = LinkCheck::ok;
    int errorNumber = 0; // for ioFailure
};

// Dot segments removed, no trailing slash, links not resolved.
std::filesystem::path standardized(const std::filesystem::path& path);

// Walks "/", then one component at a time, with lstat. Stops at the first
// component that does not exist; refuses a link that is not a system alias.
LinkCheckResult rejectSymbolicLinksInExistingPath(const std::filesystem::path& path);

// A missing entry passes; a link fails; lstat failures other than ENOENT pass.
bool isSymbolicLink(const std::filesystem::path& path);

// "/var" or "/tmp" whose link content is exactly "private/var" or "private/tmp".
bool isKnownSystemAlias(const std::filesystem::path& path);

} // namespace tessory::foundation::rootpath
