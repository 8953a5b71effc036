#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopCLIObservationGrant.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopDescriptorRead.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using platform::FileIdentity;

constexpr const char* kAuthName = "auth.json";
constexpr const char* kHostLeaseName = ".tessory-dev2-host-lease";
// A Codex home made under umask 002 is group-writable by the owner's private
// group, which is the owner alone.
constexpr auto kAuthGroupWrite = platform::GroupWriteRule::ownersPrivateGroupHarmless;

[[noreturn]] void failDesktopLocalLoginReader(Code code) { throw DesktopSwitchError(code); }

std::string digest(platform::ByteView bytes) { return platform::sha256Hex(bytes); }

// Absolute, with no empty, "." or ".." component.
bool isNormalAbsolute(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.front() != '/' || (text.size() > 1 && text.back() == '/')) return false;
    for (const auto& component : path.relative_path()) {
        if (component.empty() || component == "." || component == "..") return false;
    }
    return true;
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const DesktopLocalLoginAccess& access) {
    return stream << access.description();
}

// The reader's shared hold on the development channel's host lease, so that a
// local host session (which holds it exclusively) and this read never overlap.
class DesktopLocalLoginReader::ObservationLease {
public:
    explicit ObservationLease(const DesktopSecureDirectory& root) : root_(root) {
        platform::LockFileOptions options;
        options.kind = platform::FileLockKind::shared;
        options.createIfMissing = false;
        options.forbiddenPermissions = platform::kNoForeignAccessPermissions;
        try {
            auto attempt = platform::LockFile::tryAcquireAt(root.fd(), kHostLeaseName, options);
            if (!attempt) {
                if (attempt.error() == platform::LockFileRefusal::absent) return;
                failDesktopLocalLoginReader(Code::busy);
            }
            lock_.emplace(std::move(*attempt));
        } catch (const platform::FileCheckError& error) {
            failDesktopLocalLoginReader(error.errorCase() == platform::FileCheckError::Case::changed ? Code::conflict : Code::unsafePath);
        } catch (const platform::FileSystemError& error) {
            failDesktopLocalLoginReader(error.operation() == "lock file" ? Code::busy : Code::unsafePath);
        }
        privateFile(lock_->descriptor());
    }

    void revalidate() const {
        struct stat named {};
        const bool exists = ::fstatat(root_.fd(), kHostLeaseName, &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (!lock_) {
            if (exists || errno != ENOENT) failDesktopLocalLoginReader(Code::conflict);
            return;
        }
        struct stat held {};
        if (!exists || ::fstat(lock_->descriptor(), &held) != 0) failDesktopLocalLoginReader(Code::conflict);
        const FileIdentity locked = lock_->identity();
        if (static_cast<std::uint64_t>(held.st_dev) != locked.device ||
            static_cast<std::uint64_t>(held.st_ino) != locked.inode ||
            static_cast<std::uint64_t>(named.st_dev) != locked.device ||
            static_cast<std::uint64_t>(named.st_ino) != locked.inode ||
            !platform::meetsRequirement(FileIdentity::from(named),
                                        {.forbiddenPermissions = platform::kNoForeignAccessPermissions,
                                         .exactPermissions = 0600,
                                         .singleLink = true})) {
            failDesktopLocalLoginReader(Code::conflict);
        }
        DesktopConfigurationSnapshot::aclIdentity(lock_->descriptor(), false, platform::currentUserId());
    }

private:
    const DesktopSecureDirectory& root_;
    std::optional<platform::LockFile> lock_;
};

DesktopLocalLoginReader::DesktopLocalLoginReader(std::shared_ptr<DesktopSwitchHost> host,
                                                 platform::CodexHomeLocation location, const platform::Clock& clock)
    : host_(std::move(host)), userHome_(std::move(location.userHome)), home_(std::move(location.codexHome)),
      homeFromEnvironment_(location.fromEnvironment), clock_(clock) {}

FileIdentity DesktopLocalLoginReader::privateFile(int descriptor, platform::GroupWriteRule groupWrite) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 ||
        !platform::meetsRequirement(FileIdentity::from(status),
                                    {.forbiddenPermissions = platform::kNoForeignAccessPermissions,
                                     .exactPermissions = 0600,
                                     .groupWrite = groupWrite,
                                     .singleLink = true})) {
        failDesktopLocalLoginReader(Code::unsafePath);
    }
    DesktopConfigurationSnapshot::aclIdentity(descriptor, false, platform::currentUserId());
    return FileIdentity::from(status);
}

DesktopLocalLoginReader::Identity DesktopLocalLoginReader::identity(const FileIdentity& status) noexcept {
    return {static_cast<std::int64_t>(status.device),
            static_cast<std::int64_t>(status.inode),
            static_cast<std::int64_t>(status.uid),
            static_cast<std::int64_t>(status.mode),
            static_cast<std::int64_t>(status.links),
            status.size,
            status.modifiedSeconds,
            status.modifiedNanoseconds,
            status.changedSeconds,
            status.changedNanoseconds};
}

void DesktopLocalLoginReader::runGate() const {
    if (validateCapture) validateCapture();
}

std::unique_ptr<DesktopSecureDirectory> DesktopLocalLoginReader::rootIfPresent() const {
    // The Codex home comes from the one resolver: ".codex" in the home folder,
    // or wherever $CODEX_HOME put it.
    if (!isNormalAbsolute(home_) || !isNormalAbsolute(userHome_)) failDesktopLocalLoginReader(Code::unsafePath);
    if (!homeFromEnvironment_ && (home_.filename() != ".codex" || home_.parent_path() != userHome_)) {
        failDesktopLocalLoginReader(Code::unsafePath);
    }
    const DesktopSecureDirectory homeFolder(userHome_, false);
    DesktopConfigurationSnapshot::aclIdentity(homeFolder.fd(), true, platform::currentUserId());
    auto root = DesktopSecureDirectory::openIfPresent(home_);
    if (!root) {
        homeFolder.verifyLocation(userHome_);
        return nullptr;
    }
    DesktopConfigurationSnapshot::aclIdentity(root->fd(), false, platform::currentUserId());
    homeFolder.verifyLocation(userHome_);
    return root;
}

std::optional<platform::Bytes> DesktopLocalLoginReader::readAuth(const DesktopSecureDirectory& root) const {
    // The entry is looked at before anything is opened: a FIFO or a device never is.
    std::optional<platform::OpenedFile> opened;
    try {
        opened = platform::openRegularFileAt(root.fd(), kAuthName);
    } catch (const std::exception&) {
        failDesktopLocalLoginReader(Code::unsafePath);
    }
    if (!opened) return std::nullopt;
    const platform::UniqueFd file = std::move(opened->descriptor);
    const FileIdentity before = privateFile(file.get(), kAuthGroupWrite);
    if (before.size > static_cast<std::int64_t>(kMaximumAuthBytes)) failDesktopLocalLoginReader(Code::unsafePath);
    std::optional<platform::Bytes> bytes;
    try {
        bytes = readDescriptorWithin(file.get(), kMaximumAuthBytes, 8192);
    } catch (const platform::FileSystemError&) {
        failDesktopLocalLoginReader(Code::storage);
    }
    if (!bytes) failDesktopLocalLoginReader(Code::unsafePath);
    const FileIdentity after = privateFile(file.get(), kAuthGroupWrite);
    struct stat named {};
    if (::fstatat(root.fd(), kAuthName, &named, AT_SYMLINK_NOFOLLOW) != 0) failDesktopLocalLoginReader(Code::conflict);
    if (identity(before) != identity(after) || identity(FileIdentity::from(named)) != identity(before) ||
        after.size != static_cast<std::int64_t>(bytes->size())) {
        failDesktopLocalLoginReader(Code::conflict);
    }
    return bytes;
}

std::optional<DesktopLocalLoginAccess> DesktopLocalLoginReader::decodeLogin(const platform::Bytes& bytes) const {
    // The text and the tree hold the tokens: both are wiped when this ends.
    nlohmann::json document;
    platform::SecretWipe wipe;
    wipe.add(document);
    try {
        platform::StrictJsonOptions options;
        options.maximumBytes = kMaximumAuthBytes;
        const platform::SecretString text(bytes.begin(), bytes.end());
        document = platform::parseStrictJson(std::string_view(text.data(), text.size()), options);
    } catch (const std::exception&) {
        failDesktopLocalLoginReader(Code::unsupportedConfiguration);
    }
    if (!document.is_object()) failDesktopLocalLoginReader(Code::unsupportedConfiguration);
    // A login by API key is not read.
    if (const auto key = document.find("OPENAI_API_KEY"); key != document.end() && !key->is_null()) {
        failDesktopLocalLoginReader(Code::unsupportedConfiguration);
    }

    const platform::WallTime now = clock_.wallNow();
    DesktopLoginGrant grant;
    if (nativeCLI) {
        grant = DesktopCLIObservationGrant::decode(bytes, now, displayObservation);
    } else {
        grant = DesktopLoginGrant::decodeAuth(bytes, true, false);
        // Checked as a write would check it, without writing the tokens out again.
        grant.validate(now, true, true, false);
    }

    std::optional<platform::WallTime> refreshed;
    if (const auto lastRefresh = document.find("last_refresh"); lastRefresh != document.end()) {
        if (!lastRefresh->is_string()) failDesktopLocalLoginReader(Code::invalidGrant);
        platform::Iso8601ParseOptions options;
        options.fraction = platform::Iso8601ParseOptions::FractionRule::optional;
        options.allowOffset = true;
        const auto parsed = platform::parseIso8601(lastRefresh->get<std::string>(), options);
        if (!parsed) failDesktopLocalLoginReader(Code::invalidGrant);
        refreshed = std::chrono::time_point_cast<platform::WallTime::duration>(*parsed);
    }
    return DesktopLocalLoginAccess{std::move(grant), refreshed};
}

std::optional<DesktopLocalLoginReader::Snapshot> DesktopLocalLoginReader::snapshot() {
    runGate();
    if (busy_) failDesktopLocalLoginReader(Code::busy);
    busy_ = true;
    struct BusyReset {
        bool& busy;
        ~BusyReset() { busy = false; }
    } resetBusy{busy_};

    host_->preflight();
    const auto root = rootIfPresent();
    if (!root) return std::nullopt;
    const ObservationLease lease(*root);
    DesktopCodexAuthFileLock authLock(*root, DesktopCodexAuthFileLock::Access::read);

    const RecoveryMetadata firstMap = recoveryMetadata(*root);
    const DesktopConfigurationSnapshot configuration = DesktopConfigurationSnapshot::capture(*root, home_, userHome_);
    DesktopCLIConfigurationPolicy::checkLines(configuration.bytes);
    if (configuration.bytes) {
        const std::string text = platform::toString(*configuration.bytes);
        if (!platform::isValidUtf8(text)) failDesktopLocalLoginReader(Code::unsupportedConfiguration);
        DesktopCLIConfigurationPolicy(text).validate();
    }
    runGate();

    // Both reads hold the tokens; declared before their guard, so it wipes them before they go.
    auto firstAuth = readAuth(*root);
    std::optional<platform::Bytes> secondAuth;
    platform::SecretWipe wipeReads;
    wipeReads.add(firstAuth);
    wipeReads.add(secondAuth);
    std::optional<DesktopLocalLoginAccess> access;
    if (firstAuth) access = decodeLogin(*firstAuth);

    host_->preflight();
    root->verifyLocation(home_);
    DesktopConfigurationSnapshot::aclIdentity(root->fd(), false, platform::currentUserId());
    configuration.validate(*root, home_, userHome_);
    lease.revalidate();
    authLock.revalidate();
    runGate();

    secondAuth = readAuth(*root);
    if (firstAuth != secondAuth) failDesktopLocalLoginReader(Code::conflict);
    if (recoveryMetadata(*root) != firstMap) failDesktopLocalLoginReader(Code::conflict);
    if (!access) {
        authLock.revalidate();
        return std::nullopt;
    }
    runGate();
    authLock.revalidate();

    std::string joined = digest(*firstAuth);
    joined.push_back('\0');
    joined += configuration.generation();
    bool requiresDisplayOnly = false;
    if (displayObservation) {
        for (const auto& [key, value] : firstMap) {
            if (key.starts_with("legacy/") && key != "legacy/lock") requiresDisplayOnly = true;
        }
        if (requiresDisplayOnly) {
            nlohmann::json map = nlohmann::json::object();
            for (const auto& [key, value] : firstMap) map[key] = value;
            joined.push_back('\0');
            joined += digest(platform::asBytes(platform::canonicalJson(map)));
        }
    }
    DesktopLoginCandidate candidate{access->grant.accountID, access->grant.userID, digest(platform::asBytes(joined))};
    return Snapshot{std::move(candidate), std::move(*access), requiresDisplayOnly};
}

std::optional<DesktopLoginCandidate> DesktopLocalLoginReader::localLoginCandidate() {
    auto read = snapshot();
    if (!read) return std::nullopt;
    return std::move(read->candidate);
}

DesktopLocalLoginAccess DesktopLocalLoginReader::accessForAllowedCandidate(const DesktopLoginCandidate& candidate) {
    auto read = snapshot();
    if (!read || !(read->candidate == candidate)) failDesktopLocalLoginReader(Code::conflict);
    return std::move(read->access);
}

} // namespace tessory::storage
