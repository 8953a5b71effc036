#pragma once
// The guard under which the development channel's switcher of the `dev2Local`
// namespace may work on a Codex home at all.
//
// A session holds, for its whole life and without waiting for any of them,
// three advisory locks in this order: the host lease ".tessory-dev2-host-lease"
// (exclusive; the local login reader takes it shared), "lock" in the ordinary
// journal directory ".tessory-switch", and "lock" in the local journal
// directory ".tessory-dev2-local-switch" (lent to the switcher as its journal
// lock). It raises a fence in the ordinary directory under the name of that
// namespace's finalization marker, "ordinary-finalization.required", so an
// ordinary switcher sees pending work there even after this process died, and
// keeps an arm, ".tessory-dev2-local-switch/coordination-arm.json", saying
// which fence was raised, whether effects may have happened and whether the
// operation ended. Every validation proves again from the disk that the lock
// files, the three directories, the fence and the arm are exactly the ones
// held, that the ordinary directory holds only its lock and the fence, and
// that the handoff tree ".tessory-dev2-handoff" holds only private
// directories and lock files. The creator's two checks run first at every
// start and validation. The credential-file lock "auth.lock" is taken by the
// switcher only inside these three.
//
// The static file operations (identity, lockHost, names, onlyAllowed,
// rejectForeignTree, readDescriptor, readExact, createExclusive) fingerprint
// every file by its identity before and after use and never follow a link;
// they keep nothing between calls. Records are at most 16,384 bytes, listings
// at most 1,024 names, the handoff tree at most five levels.
//
// Errors: DesktopSwitchError busy, unsafePath, storage, conflict,
// recoveryRequired; a JSON error of the arm passes unchanged. A failed start
// holds nothing and leaves files on disk as written; a failed validation
// changes nothing. One owner uses a session from one thread at a time.

#include "TessoryAppStorageRuntime/vocabulary/DesktopJournalLockToken.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopAccountJournalNamespace.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopRecoveryPresenceDiagnostic.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/codexhome/LocalHostRecords.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/FileLock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

class DesktopLocalHostCoordinator;

class DesktopLocalHostSession : public std::enable_shared_from_this<DesktopLocalHostSession> {
public:
    using Check = std::function<void()>;

    static constexpr const char* kHostLeaseName = ".tessory-dev2-host-lease";
    static constexpr const char* kLegacyDirectoryName = ".tessory-switch";
    static constexpr const char* kLocalDirectoryName = ".tessory-dev2-local-switch";
    static constexpr const char* kHandoffDirectoryName = ".tessory-dev2-handoff";
    static constexpr const char* kFenceName = "ordinary-finalization.required";
    static constexpr const char* kArmName = "coordination-arm.json";
    static constexpr std::size_t kMaximumListedNames = 1024;
    static constexpr int kMaximumHandoffDepth = 4;

    // Raises a new fence and arm (an operation identifier given, not
    // recovering, nothing on disk), or adopts the ones on disk (see the
    // coordinator); anything else is recoveryRequired.
    static std::shared_ptr<DesktopLocalHostSession> start(const std::filesystem::path& home,
                                                          std::optional<platform::Uuid> operationID, bool recovering,
                                                          Check checkLifetime, Check qualifyWriters);

    ~DesktopLocalHostSession();
    DesktopLocalHostSession(const DesktopLocalHostSession&) = delete;
    DesktopLocalHostSession& operator=(const DesktopLocalHostSession&) = delete;

    void validate();
    // Validates and, the first time, records in the arm on disk that effects
    // may now happen (before the first effect starts).
    void willMutate();
    // The session's local journal lock, lent to the switcher for `directory`
    // (which must be the session's local journal directory: conflict else).
    DesktopJournalLockToken borrowedLock(const DesktopSecureDirectory& directory);
    // recoveryRequired unless `operationID` is the fence's and the arm is not terminal.
    void validateBusinessOperation(const platform::Uuid& operationID);
    // Ends the operation on disk: arm terminal, fence removed, arm removed.
    // recoveryRequired while the switcher still has recovery (nativePending)
    // or after a failed operation that may have had effects.
    void finish(bool nativePending, bool succeeded);

    // The checks a switcher's installLocalSession makes: the `dev2Local`
    // namespace, no session installed yet, the same Codex home and its local
    // journal directory (conflict otherwise), then validate().
    void validateInstallation(DesktopAccountJournalNamespace journalNamespace,
                              const std::filesystem::path& switcherHome, bool sessionAlreadyInstalled);

    const std::filesystem::path& home() const noexcept { return home_; }
    const std::filesystem::path& legacyURL() const noexcept { return legacyURL_; }
    const std::filesystem::path& localURL() const noexcept { return localURL_; }
    bool isActive() const noexcept { return active_; }
    bool missingMarkerTerminal() const noexcept { return missingMarkerTerminal_; }
    const std::optional<LocalHostArm>& arm() const noexcept { return arm_; }

    // Closes the local, legacy and host locks in this order and clears active.
    void release() noexcept;

    // Whether unfinished material of another channel may exist in the Codex
    // home; fills the observation.
    static bool foreignPendingMayExist(const std::filesystem::path& home,
                                       DesktopRecoveryPresenceDiagnostic& observation);

    // ---- guarded file access ----
    // Identity of a private regular file by name; conflict when the name no
    // longer leads to the file opened.
    static LocalHostFileIdentity identity(std::string_view name, const DesktopSecureDirectory& directory);
    // Opens or creates (0600) the host lease and locks it exclusively; busy when held.
    static platform::LockFile lockHost(const DesktopSecureDirectory& root);
    // The entry names, sorted; at most 1,024 (recoveryRequired beyond).
    static std::vector<std::string> names(const DesktopSecureDirectory& directory, const std::filesystem::path& at);
    // Every entry must be an allowed name and a private regular file.
    static void onlyAllowed(const DesktopSecureDirectory& directory, const std::set<std::string>& allowed,
                            const std::filesystem::path& at);
    // An absent tree passes; else only private directories (five levels) and "lock" files.
    static void rejectForeignTree(const std::filesystem::path& url, int depth);
    static platform::Bytes readDescriptor(int descriptor);
    static platform::Bytes readExact(std::string_view name, const DesktopSecureDirectory& directory,
                                     const LocalHostFileIdentity& expected);
    // Written under a temporary name of its own, then moved into place without
    // replacing anything: the name never holds a partial record.
    static LocalHostFileIdentity createExclusive(platform::ByteView bytes, std::string_view name,
                                                 const DesktopSecureDirectory& directory);
    // Removes the temporary files that creates of `name` killed before their
    // move left in the directory: only names createExclusive makes, only
    // private regular files. Requires: the caller holds the locks under which
    // every create of `name` runs, so no live create owns one.
    static void sweepExclusiveCreateLeftovers(std::string_view name, const DesktopSecureDirectory& directory,
                                              const std::filesystem::path& at);

private:
    friend class DesktopLocalHostCoordinator;

    DesktopLocalHostSession(std::filesystem::path home, Check checkLifetime, Check qualifyWriters);

    void begin(std::optional<platform::Uuid> operationID, bool recovering);
    void runChecks() const;
    void requireLockIdentities() const;
    void requireDirectoryIdentities() const;
    void persistArm();
    void validateTerminalCleanupOnly();
    const DesktopSecureDirectory& local() const { return *local_; }

    std::filesystem::path home_;
    std::filesystem::path legacyURL_;
    std::filesystem::path localURL_;
    std::unique_ptr<DesktopSecureDirectory> root_;
    std::unique_ptr<DesktopSecureDirectory> legacy_;
    std::unique_ptr<DesktopSecureDirectory> local_;
    std::optional<platform::LockFile> hostLock_;
    std::optional<platform::LockFile> legacyLock_;
    std::optional<platform::LockFile> localLock_;
    bool active_ = true;
    std::optional<LocalHostArm> arm_;
    bool missingMarkerTerminal_ = false;
    std::optional<LocalHostFileIdentity> hostLockIdentity_;
    std::optional<LocalHostFileIdentity> legacyLockIdentity_;
    std::optional<LocalHostFileIdentity> localLockIdentity_;
    Check checkLifetime_;
    Check qualifyWriters_;
};

} // namespace tessory::storage
