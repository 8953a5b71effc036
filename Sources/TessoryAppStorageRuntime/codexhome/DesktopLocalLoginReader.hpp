#pragma once
// Reads, without changing anything, the login that the Codex command line and
// the desktop application share in the Codex home ("auth.json" with
// "config.toml"), and hands it out only when it can prove that both were read
// in one consistent moment: the Codex home and its files are private to the
// user, no account switch is pending in the switch namespaces, no writer
// changed the credential file, its lock, the configuration or the namespaces
// while the read ran, and the host admitted the read before and after it.
// A read that cannot prove this fails; it never returns a guess.
//
// The Codex home is the one the platform's resolver names ($CODEX_HOME, else
// ".codex" in the home folder). Locks are taken shared and without waiting,
// in this order: the development channel's host lease
// ".tessory-dev2-host-lease" (when it exists), then "auth.lock"; an exclusive
// holder of either makes the read fail with busy at once. Every read is
// repeated (configuration twice plus a validation, credential file twice,
// namespace map twice) and any difference is conflict. Nothing is written,
// created or cached between reads.
//
// Errors: DesktopSwitchError (busy, invalidGrant, expiredGrant,
// unsupportedConfiguration, unsafePath, storage, conflict, recoveryRequired)
// and the errors of the host, the caller's gate and the configuration
// snapshot, unchanged. No message holds a token; DesktopLocalLoginAccess
// prints "<local-login-access>". A reader serves one thread at a time; its
// busy flag refuses a read entered while one runs (for example from inside
// the host's preflight).

#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginCandidate.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchHost.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/files/CodexHome.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace tessory::platform {
struct FileIdentity;
}

namespace tessory::storage {

class DesktopSecureDirectory;

struct DesktopLocalLoginAccess {
    DesktopLoginGrant grant;
    // "last_refresh" of the credential file; absent when it has none.
    std::optional<platform::WallTime> sourceLastRefreshAt;

    bool operator==(const DesktopLocalLoginAccess&) const = default;
    std::string description() const { return "<local-login-access>"; }
};

std::ostream& operator<<(std::ostream& stream, const DesktopLocalLoginAccess& access);

class DesktopLocalLoginReading {
public:
    virtual ~DesktopLocalLoginReading() = default;
    // The login on disk, or nothing when there is none.
    virtual std::optional<DesktopLoginCandidate> localLoginCandidate() = 0;
    // The login, when `candidate` is still exactly the current one; conflict otherwise.
    virtual DesktopLocalLoginAccess accessForAllowedCandidate(const DesktopLoginCandidate& candidate) = 0;
};

class DesktopLocalLoginReader final : public DesktopLocalLoginReading {
public:
    static constexpr std::size_t kMaximumAuthBytes = 1'048'576;
    static constexpr std::int64_t kNamespaceEntryBudget = 512;

    // The ten-number fingerprint of one object: device, inode, owner, mode,
    // links, size, modification and status-change times (seconds, nanoseconds).
    using Identity = std::array<std::int64_t, 10>;
    // Keys "legacy", "legacy/lock", "dev2/<binding>/shared/<id>/lock", ...
    using RecoveryMetadata = std::map<std::string, Identity>;

    struct Snapshot {
        DesktopLoginCandidate candidate;
        DesktopLocalLoginAccess access;
        bool requiresDisplayOnly = false;
    };

    // Requires: the clock outlives the reader.
    DesktopLocalLoginReader(std::shared_ptr<DesktopSwitchHost> host, platform::CodexHomeLocation location,
                            const platform::Clock& clock = platform::SystemClock::shared());

    std::optional<DesktopLoginCandidate> localLoginCandidate() override;
    DesktopLocalLoginAccess accessForAllowedCandidate(const DesktopLoginCandidate& candidate) override;

    // One consistent read; nothing when there is no Codex home or no login.
    std::optional<Snapshot> snapshot();

    // Walks the switch namespaces (".tessory-switch", ".tessory-dev2-local-switch"
    // with nativeCLI, ".tessory-dev2-handoff") within 512 entries and
    // fingerprints every directory and file; recoveryRequired for anything an
    // idle namespace does not hold.
    RecoveryMetadata recoveryMetadata(const DesktopSecureDirectory& root) const;

    // A prefix ("handoff-", "original-", "retained-", "owned-"), an upper-case
    // UUID and an allowed suffix of that prefix.
    static bool isLegacyDisplayMetadataName(std::string_view name);

    const std::filesystem::path& userHome() const noexcept { return userHome_; }
    const std::filesystem::path& home() const noexcept { return home_; }

    // Serves the command line's capture (the local journal namespace is walked
    // and the credential file is read as the command line's login).
    bool nativeCLI = false;
    // Display-only observation is allowed.
    bool displayObservation = false;
    // The caller's gate, run at four points of each read.
    std::function<void()> validateCapture;

private:
    class ObservationLease;

    std::unique_ptr<DesktopSecureDirectory> rootIfPresent() const;
    std::optional<platform::Bytes> readAuth(const DesktopSecureDirectory& root) const;
    std::optional<DesktopLocalLoginAccess> decodeLogin(const platform::Bytes& bytes) const;
    void runGate() const;

    // A regular file of the current user, one link, bits exactly 0600 (group
    // write judged by the rule), an ACL granting nobody else access: its
    // status; unsafePath otherwise.
    static platform::FileIdentity privateFile(int descriptor,
                                              platform::GroupWriteRule groupWrite = platform::GroupWriteRule::refused);
    static Identity identity(const platform::FileIdentity& status) noexcept;

    std::shared_ptr<DesktopSwitchHost> host_;
    std::filesystem::path userHome_;
    std::filesystem::path home_;
    bool homeFromEnvironment_ = false;
    const platform::Clock& clock_;
    bool busy_ = false;
};

} // namespace tessory::storage
