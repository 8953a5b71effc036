#pragma once
// The switcher's file-level steps, one by one: the private files of an
// ordinary closing, the closure of retained handoff files, and the strict
// readers and compare-and-write of the current-access records. The
// switcher's operations run them under their locks and guards; this lends
// them to the crash, power-loss and corruption tests and the benchmarks that
// drive a single step. Nothing here adds a check or a lock.
//
// Requires: the journal lock is held as the operation would hold it; the
// switcher outlives this object. Same threads as the switcher.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::storage {

class DesktopAccountSwitcherFileSteps {
public:
    using WitnessReading = DesktopAccountSwitcher::WitnessReading;
    using MarkerReading = DesktopAccountSwitcher::MarkerReading;
    using NativeClosureFile = DesktopAccountSwitcher::NativeClosureFile;
    using FirstClosureRead = DesktopAccountSwitcher::FirstClosureRead;
    using ClosureChanges = DesktopAccountSwitcher::ClosureChanges;

    explicit DesktopAccountSwitcherFileSteps(DesktopAccountSwitcher& switcher) noexcept : switcher_(switcher) {}

    // ---- the private files of an ordinary closing ----
    std::string ordinaryOwnerText() const { return switcher_.ordinaryOwnerText(); }
    std::optional<platform::Bytes> readOrdinaryPrivateBytes(std::string_view name, const DesktopSecureDirectory& root,
                                                            const DesktopSecureDirectory& directory) const {
        return switcher_.readOrdinaryPrivateBytes(name, root, directory);
    }
    void writeOrdinaryPrivateBytes(platform::ByteView bytes, std::string_view name, const DesktopSecureDirectory& root,
                                   const DesktopSecureDirectory& directory) const {
        switcher_.writeOrdinaryPrivateBytes(bytes, name, root, directory);
    }
    std::optional<MarkerReading> readOrdinaryRequired(const DesktopSecureDirectory& root,
                                                      const DesktopSecureDirectory& directory) const {
        return switcher_.readOrdinaryRequired(root, directory);
    }
    std::optional<WitnessReading> readOrdinaryWitness(const DesktopSecureDirectory& root,
                                                      const DesktopSecureDirectory& directory) const {
        return switcher_.readOrdinaryWitness(root, directory);
    }
    DesktopOrdinaryFinalizationWitness::Source
    ordinaryDirectorySource(const DesktopSecureDirectory& root, const DesktopSecureDirectory& directory,
                            const DesktopConfigurationSnapshot& config, const std::optional<std::string>& authDigest,
                            const std::string& journalDigest, const std::string& outcome) const {
        return switcher_.ordinaryDirectorySource(root, directory, config, authDigest, journalDigest, outcome);
    }

    // ---- the login file ----
    void writeHostAuthorization(platform::ByteView bytes, const DesktopSecureDirectory& root,
                                const std::optional<std::string>& expectedDigest) const {
        switcher_.writeHostAuthorization(bytes, root, expectedDigest, {});
    }

    // ---- the closure of retained handoff files ----
    NativeClosureFile nativeClosureFile(const std::string& name, const DesktopSecureDirectory& directory) const {
        return switcher_.nativeClosureFile(name, directory);
    }
    static FirstClosureRead firstNativeClosureRead(const std::string& name, const DesktopSecureDirectory& directory,
                                                   std::uint32_t user) {
        return DesktopAccountSwitcher::firstNativeClosureRead(name, directory, user);
    }
    static std::string rereadNativeClosureFile(const std::string& name, const DesktopSecureDirectory& directory,
                                               std::uint32_t user, const FirstClosureRead& first,
                                               platform::Bytes& scratch) {
        return DesktopAccountSwitcher::rereadNativeClosureFile(name, directory, user, first, scratch);
    }
    std::optional<OrdinaryNativeClosure>
    ordinaryNativeClosure(const std::vector<DesktopReplacementOperation>& operations, const DesktopSecureDirectory& root,
                          const DesktopSecureDirectory& directory, const std::optional<std::string>& cleanupJournalDigest,
                          const std::optional<std::string>& cleanupBackupDigest, const std::stop_token& stop = {}) const {
        return switcher_.ordinaryNativeClosure(operations, root, directory, cleanupJournalDigest, cleanupBackupDigest,
                                               stop);
    }
    void revalidateOrdinaryNativeClosure(std::optional<OrdinaryNativeClosure>& closure,
                                         const DesktopSecureDirectory& root, const DesktopSecureDirectory& directory,
                                         const ClosureChanges& changes, const std::stop_token& stop = {}) const {
        switcher_.revalidateOrdinaryNativeClosure(closure, root, directory, changes, stop);
    }

    // ---- the current-access records ----
    CurrentAccessJournal accessJournal(platform::ByteView bytes, bool requireOwner) const {
        return switcher_.accessJournal(bytes, requireOwner);
    }
    CurrentAccessArtifactManifest accessManifest(platform::ByteView bytes, bool requireOwner) const {
        return switcher_.accessManifest(bytes, requireOwner);
    }
    void writeAccessArtifact(platform::ByteView data, std::string_view name,
                             const std::optional<platform::Bytes>& expected, const DesktopSecureDirectory& directory,
                             DesktopCurrentAccessFailure::Phase phase, const std::function<void()>& validate) const {
        switcher_.writeAccessArtifact(data, name, expected, directory, phase, validate);
    }
    std::map<std::string, std::string> accessDependencies(const std::optional<platform::Bytes>& journal,
                                                          const DesktopSecureDirectory& directory) const {
        return switcher_.accessDependencies(journal, directory);
    }
    std::vector<DesktopLoginGrant> transferDependencyGrants(const std::optional<platform::Bytes>& journal,
                                                            const std::map<std::string, std::string>& dependencies,
                                                            const DesktopSecureDirectory& directory) const {
        return switcher_.transferDependencyGrants(journal, dependencies, directory);
    }
    void resetAccessFailure() const noexcept { switcher_.resetAccessFailure(); }
    // The replacements a forgetting revoked in this process.
    const std::set<platform::Uuid>& revokedReplacementIDs() const noexcept { return switcher_.revokedReplacementIDs(); }

private:
    DesktopAccountSwitcher& switcher_;
};

} // namespace tessory::storage
