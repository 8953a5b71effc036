/*
 * Passes directory work on to the platform's PrivateDirectory handle and turns that handle's
 * errors into DesktopSwitchError. A write can also be recorded as a diagnostics activity, whose
 * outcome follows from whether the write returned or threw. The sweep stands apart: it works on
 * the bare descriptor and clears temporary files by name and file status, skipping whatever it
 * cannot examine.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

// The Codex home that the command line made under umask 002 is 0775; the
// owner's private group writing it is the owner alone.
constexpr auto kFolderGroupWrite = platform::GroupWriteRule::ownersPrivateGroupHarmless;

// The handle's errors are this contract's, case for case.
template <typename Step>
decltype(auto) mapped(Step&& step) {
    // Only PrivateDirectoryError is translated; other exceptions leave unchanged.
    try {
        return step();
    } catch (const platform::PrivateDirectoryError& error) {
        switch (error.errorCase()) {
        case platform::PrivateDirectoryError::Case::unsafePath: throw DesktopSwitchError(Code::unsafePath);
        case platform::PrivateDirectoryError::Case::storage: throw DesktopSwitchError(Code::storage);
        case platform::PrivateDirectoryError::Case::conflict: throw DesktopSwitchError(Code::conflict);
        case platform::PrivateDirectoryError::Case::busy: throw DesktopSwitchError(Code::busy);
        }
        // Reached only if the error holds a value outside the four cases. It keeps the function
        // from ending without a result.
        throw DesktopSwitchError(Code::unsafePath);
    }
}

// Ends the write's diagnostics activity exactly once: "partial" on success,
// "unknown" with a storage failure otherwise.
class WriteActivity {
public:
    // Without an operation no scope is made, and both finish calls below are skipped.
    explicit WriteActivity(std::optional<DiagnosticOperation> operation) {
        if (operation) {
            scope_.emplace(
                ProductDiagnostics::shared()->scope(DiagnosticModule::accounts, *operation, DiagnosticSource::system));
        }
    }
    // Runs after succeeded() as well, so the scope then gets a second finish; the recorded success
    // rests on the first one standing.
    ~WriteActivity() {
        if (scope_) scope_->finish(DiagnosticOutcome::unknown, DiagnosticFailure::storage);
    }
    // A copy would end the same activity a second time.
    WriteActivity(const WriteActivity&) = delete;
    WriteActivity& operator=(const WriteActivity&) = delete;

    void succeeded() {
        if (scope_) scope_->finish(DiagnosticOutcome::partial, DiagnosticFailure::none);
    }

private:
    std::optional<DiagnosticScope> scope_;
};

} // namespace

DesktopSecureDirectory::DesktopSecureDirectory(const std::filesystem::path& path, bool createLeaf)
    : directory_(mapped([&] { return platform::PrivateDirectory(path, createLeaf, kFolderGroupWrite); })) {}

std::unique_ptr<DesktopSecureDirectory> DesktopSecureDirectory::openIfPresent(const std::filesystem::path& path) {
    auto directory = mapped([&] { return platform::PrivateDirectory::openIfPresent(path, kFolderGroupWrite); });
    if (!directory) return nullptr;
    // Uses new directly because the constructor that takes an open handle is private and out of
    // reach for std::make_unique.
    return std::unique_ptr<DesktopSecureDirectory>(new DesktopSecureDirectory(std::move(*directory)));
}

void DesktopSecureDirectory::verifyLocation(const std::filesystem::path& path) const {
    mapped([&] { directory_.verifyLocation(path); });
}

std::optional<platform::Bytes> DesktopSecureDirectory::read(std::string_view name, bool requirePrivate,
                                                            bool rejectForeignReadACL) const {
    return mapped([&] { return directory_.read(name, requirePrivate, rejectForeignReadACL); });
}

void DesktopSecureDirectory::write(platform::ByteView bytes, std::string_view name,
                                   std::optional<DiagnosticOperation> diagnosticOperation) const {
    // Checked before the activity begins, so a refused name throws without leaving a diagnostics
    // entry.
    if (!platform::isEntryName(name)) throw DesktopSwitchError(Code::unsafePath);
    WriteActivity activity(diagnosticOperation);
    mapped([&] { directory_.write(bytes, name); });
    // Reached only when the write returned. If it threw, unwinding destroys the activity, which
    // then reports the storage failure.
    activity.succeeded();
}

void DesktopSecureDirectory::remove(std::string_view name) const {
    mapped([&] { directory_.remove(name); });
}

platform::LockFile DesktopSecureDirectory::lock() const {
    return mapped([&] { return directory_.lock(); });
}

void sweepPrivateWriteLeftovers(const DesktopSecureDirectory& directory) {
    std::vector<std::string> names;
    try {
        // If the listing fails or exceeds the limit of 8192 names, nothing is swept at all.
        names = platform::listDirectoryNames(directory.fd(), 8192);
    } catch (const std::exception&) {
        return; // the operation's own listing reports it
    }
    for (const auto& name : names) {
        std::string_view identifier;
        // The longer prefix must be tested first, because these names also start with ".tessory-".
        // Cut at 9 instead of 18, the identifier would be "ordinary-" plus the UUID, 45
        // characters, and the leftover would stay for good.
        if (name.starts_with(".tessory-ordinary-")) {
            identifier = std::string_view(name).substr(18);
        } else if (name.starts_with(".tessory-")) {
            identifier = std::string_view(name).substr(9);
        } else {
            continue;
        }
        // Keeps other names with this prefix out of the sweep: ".tessory-switch" leaves "switch",
        // 6 characters, and is skipped.
        if (identifier.size() != 36 || !platform::Uuid::parseCanonical(identifier)) continue;
        struct stat status {};
        // Does not follow links, so a symbolic link is judged as itself and is left in place.
        if (::fstatat(directory.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!platform::meetsRequirement(platform::FileIdentity::from(status), platform::privateFileRequirement())) {
            continue;
        }
        // The unlink result is ignored, so one name that cannot be removed does not stop the rest.
        // The directory is not flushed either: a leftover that comes back after a crash still
        // matches at the next sweep.
        platform::faultPoint("switcher.sweep.leftover");
        ::unlinkat(directory.fd(), name.c_str(), 0);
    }
}

} // namespace tessory::storage
