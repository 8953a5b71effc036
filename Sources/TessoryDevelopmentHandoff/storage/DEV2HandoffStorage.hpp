#pragma once
// Where and how the development handoff keeps its state in the Codex home:
// the host lease ".tessory-dev2-host-lease" (the same file and lock as the
// development switcher's local host session, so the two exclude each other),
// the tree ".tessory-dev2-handoff"/<scope identifier>/("owned" |
// "shared"/<grant>) whose leaves hold "pending.json" and "lock", the pending
// document's one byte form, the refusal to act while any other handoff or
// switch left state behind, and the judgement of the caller's proof.
//
// The Codex home is the one every reader uses ($CODEX_HOME, else ".codex" in
// the user's home). Folders are 0700 and files 0600 exactly; nothing follows
// a link, nothing waits for a lock (busy at once), nothing is repaired. Lock
// order: the host lease, then the leaf lock. Errors are DesktopSwitchError or
// SharingError(invalidData). Blocking calls on the caller's thread; the
// object keeps no state beyond its paths and clock.

#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryDevelopmentHandoff/records/DEV2HostRecords.hpp"
#include "TessoryPlatform/keychain/KeychainSecretBytes.hpp"
#include "TessoryPlatform/files/FileLock.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace tessory::dev2 {

class DEV2HandoffStorage {
public:
    static constexpr const char* kTreeName = ".tessory-dev2-handoff";
    static constexpr const char* kPendingName = "pending.json";
    static constexpr const char* kSwitchJournalName = ".tessory-switch";
    static constexpr std::size_t kMaximumListedEntries = 512;

    // Requires: the clock outlives the storage.
    DEV2HandoffStorage(std::filesystem::path home, std::filesystem::path userHome, const platform::Clock& clock);

    const std::filesystem::path& home() const noexcept { return home_; }
    const std::filesystem::path& userHome() const noexcept { return userHome_; }
    const platform::Clock& clock() const noexcept { return clock_; }

    std::filesystem::path prepareDirectory(const DEV2HostScope& scope, const DEV2HostSource& source) const;
    std::filesystem::path leafURL(const DEV2HostScope& scope, const DEV2HostSource& source) const;
    std::filesystem::path leafURL(const DEV2HostScope& scope, const DEV2HostRemovalBinding& binding) const;
    std::filesystem::path ownedRemovalLeafURL(const DEV2HostScope& scope) const;

    // Opened without creating; 0700 exactly and no foreign ACL entry.
    std::unique_ptr<storage::DesktopSecureDirectory> privateDirectory(const std::filesystem::path& url) const;
    // Whether every folder from the home down to the leaf exists, each private.
    bool metadataPresence(const std::filesystem::path& leaf) const;
    // The Codex home, or nothing when there is none.
    std::unique_ptr<storage::DesktopSecureDirectory> removalRootIfPresent() const;

    platform::LockFile lockHost(const storage::DesktopSecureDirectory& root) const;
    platform::LockFile lockDirectory(const storage::DesktopSecureDirectory& leaf) const;

    // "pending.json" of 1 to 16384 bytes, 0600, not replaced while read.
    std::optional<platform::Bytes> readPending(const storage::DesktopSecureDirectory& leaf) const;
    // "auth.json" in the Codex home, private, not replaced while read.
    std::optional<platform::KeychainSecretBytes> readHostAuth(const storage::DesktopSecureDirectory& root) const;

    platform::Bytes metadata(const DEV2HostPending& pending) const;
    DEV2HostPending decodeMetadata(platform::ByteView bytes, const DEV2HostScope& scope,
                                   const DEV2HostSource& source) const;
    DEV2HostPending decodeRemovalMetadata(platform::ByteView bytes, const DEV2HostScope& scope,
                                          const DEV2HostRemovalBinding& binding) const;
    DEV2HostPending decodeOwnedRemovalMetadata(platform::ByteView bytes, const DEV2HostScope& scope) const;

    // Removes what a crash left of our own atomic writes in the leaf (the
    // caller holds its lock), then refuses any state of another handoff or of
    // the switcher: recoveryRequired, busy past 512 listed entries.
    void requireNoForeignPending(const storage::DesktopSecureDirectory& root, const std::filesystem::path& ownLeaf) const;

    void checkProof(const storage::DesktopCurrentAccessProof& proof) const;

private:
    std::filesystem::path home_;
    std::filesystem::path userHome_;
    const platform::Clock& clock_;
};

// The Codex home and the user's home of this process ($CODEX_HOME, else
// "$HOME/.codex"); unsafePath when neither can be resolved.
std::pair<std::filesystem::path, std::filesystem::path> currentCodexHome();

} // namespace tessory::dev2
