#pragma once
// What the Codex home's "config.toml" looked like at one moment: its bytes (or
// their absence) and a provenance list naming every file-system object the
// bytes depend on. The switcher records the snapshot's generation in its
// journals and validates the snapshot against a fresh capture before each
// later effect; any difference is conflict.
//
// Three shapes are admitted: no "config.toml"; a regular file directly in the
// Codex home ("direct", owned by the user, one link, at most 1 MiB); a
// symbolic link whose text, resolved one directory at a time from the home
// folder, leads to a private regular file inside the home folder ("link").
// A link leading outside the home folder, or anything on another device than
// the home folder, is an external location and is refused with
// DesktopExternalConfigurationError(unsupportedLocation). Every object is
// opened relative to a verified parent descriptor without following links,
// fingerprinted, read, and fingerprinted again; a capture reads twice.
//
// The ACL identity of an object is "no-acl" or the Base64 of the text form of
// its extended ACL. Linux stand-in: the list is the POSIX ACL read through
// libacl (platform FileAcl): an entry of another user or of a group that
// grants write (on files also read) is refused with unsafePath; POSIX ACLs
// have no deny entries and no permissions beyond read, write and execute, so
// those macOS refusals cannot arise. A directory's default list is part of
// its identity.
//
// Errors: DesktopSwitchError (unsafePath, storage, conflict) and
// DesktopExternalConfigurationError(unsupportedLocation). No state survives a
// failure. Snapshots are immutable values; reading runs on the caller's thread.

#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationAuthority.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopAclIdentity.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessory::storage {

class DesktopSecureDirectory;

class DesktopConfigurationSnapshot {
public:
    static constexpr std::size_t kMaximumAclTextBytes = kDesktopAclTextLimit;
    static constexpr std::size_t kMaximumConfigurationBytes = 1'048'576;
    static constexpr std::size_t kMaximumLinkBytes = 4'095;

    std::optional<platform::Bytes> bytes;
    std::vector<std::string> provenance;
    // Always empty in snapshots made here.
    std::optional<DesktopExternalConfigurationLeaseIdentity> externalLeaseIdentity;
    std::optional<DesktopExternalConfigurationLease> capturedExternalLease;

    // Verifies that `root` is still at `loginRoot`, reads once (running
    // afterRead after the content was read, or before the provenance of an
    // absent file is formed), verifies again, reads a second time and returns
    // the first reading; two different readings are conflict. The provider
    // and the captured lease are accepted and passed through only.
    static DesktopConfigurationSnapshot
    capture(const DesktopSecureDirectory& root, const std::filesystem::path& loginRoot,
            const std::filesystem::path& userHome, const std::function<void()>& afterRead = {},
            DesktopExternalConfigurationProviding* externalConfigurationProvider = nullptr,
            const std::optional<DesktopExternalConfigurationLease>& capturedExternalLease = std::nullopt);

    // Captures afresh (without callback) and requires the result to equal
    // this snapshot: conflict otherwise. An external-configuration error on
    // the way becomes conflict; other errors pass unchanged.
    void validate(const DesktopSecureDirectory& root, const std::filesystem::path& loginRoot,
                  const std::filesystem::path& userHome,
                  DesktopExternalConfigurationProviding* externalConfigurationProvider = nullptr) const;
    void validateForOrdinaryUnlink(const DesktopSecureDirectory& root, const std::filesystem::path& loginRoot,
                                   const std::filesystem::path& userHome) const;
    // Calls the captured lease's check when there is one; its
    // external-configuration error becomes conflict.
    void validateCapturedLeaseForOrdinaryUnlink() const;

    // SHA-256 (lower-case hexadecimal) of the provenance entries and the
    // content digest ("absent" without bytes), joined with NUL.
    std::string generation() const;

    // Bytes, provenance and lease identity; the captured lease takes no part.
    friend bool operator==(const DesktopConfigurationSnapshot& left, const DesktopConfigurationSnapshot& right);

    struct FileReading {
        platform::Bytes bytes;
        // The object identity of the file, ":", then its ACL identity (with
        // privateTarget) or "ordinary-admission".
        std::string identity;
    };
    // Reads an open regular file of the current user with one link (and, with
    // privateTarget, no group or other permission bit) within 1 MiB, runs
    // afterRead, and proves that the descriptor and `name` in `parent` are
    // still the same unchanged object with the same ACL.
    static FileReading readFile(int descriptor, int parent, const std::string& name, bool privateTarget,
                                const std::function<void()>& afterRead);
    // unsafePath unless a regular file of the current user with one link and
    // at most 1 MiB, and (privateTarget) without group or other bits.
    static void checkFileMetadata(const platform::FileIdentity& status, bool privateTarget);
    // The folders of the Codex home's chain: the current user's, nobody else
    // may write (group write by the owner's private group is the owner's).
    static platform::FileRequirement codexHomeFolderRequirement();

    // The access list's identity (see DesktopAclIdentity.hpp), kept here for the
    // readings that compare it beside the snapshot's other checks.
    static std::string aclIdentity(int descriptor, bool isDirectory, std::uint32_t ownerUID) {
        return desktopAclIdentity(descriptor, isDirectory, ownerUID);
    }
    static std::string aclIdentity(int descriptor, bool isDirectory, std::uint32_t ownerUID,
                                   const platform::FileIdentity& status) {
        return desktopAclIdentity(descriptor, isDirectory, ownerUID, status);
    }

private:
    // One reading with `home` opened at `userHome`.
    static DesktopConfigurationSnapshot read(const DesktopSecureDirectory& root, const DesktopSecureDirectory& home,
                                             const std::filesystem::path& loginRoot,
                                             const std::filesystem::path& userHome,
                                             const std::function<void()>& afterRead);
    // Two readings that must agree; the home is opened for the first and
    // proven still in place for the second.
    static std::pair<DesktopConfigurationSnapshot, DesktopConfigurationSnapshot>
    readTwice(const DesktopSecureDirectory& root, const std::filesystem::path& loginRoot,
              const std::filesystem::path& userHome, const std::function<void()>& afterRead);
    void validateReadings(const DesktopSecureDirectory& root, const std::filesystem::path& loginRoot,
                          const std::filesystem::path& userHome) const;
};

} // namespace tessory::storage
