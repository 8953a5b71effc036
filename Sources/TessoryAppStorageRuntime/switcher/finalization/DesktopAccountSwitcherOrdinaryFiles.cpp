// The two files of a pending ordinary closing, "ordinary-finalization.json"
// (witness) and "ordinary-finalization.required" (marker): their guarded
// read, their private exclusive write with read-back, their two readers, and
// the directory source a witness carries.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherOrdinaryFiles(Code code) { throw DesktopSwitchError(code); }

constexpr std::string_view kWitnessName = "ordinary-finalization.json";
constexpr std::string_view kMarkerName = "ordinary-finalization.required";

bool sameTimeAccountSwitcherOrdinaryFiles(const timespec& left, const timespec& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

// Ends a diagnostics activity as unknown with a storage failure unless it was
// finished on the way.
class ActivityGuard {
public:
    explicit ActivityGuard(DiagnosticOperation operation)
        : scope_(ProductDiagnostics::shared()->scope(DiagnosticModule::accounts, operation, DiagnosticSource::system)) {}
    ~ActivityGuard() {
        if (!finished_) scope_.finish(DiagnosticOutcome::unknown, DiagnosticFailure::storage);
    }
    // A copy would carry its own finished_ flag, so two destructors could both end the same
    // activity.
    ActivityGuard(const ActivityGuard&) = delete;
    ActivityGuard& operator=(const ActivityGuard&) = delete;
    void finish(DiagnosticOutcome outcome) {
        scope_.finish(outcome, DiagnosticFailure::none);
        finished_ = true;
    }

private:
    DiagnosticScope scope_;
    bool finished_ = false;
};

} // namespace

// Without an owner identifier this yields kInertOwner, the same fallback both decodeValidated
// functions compare against. The two choices must stay alike, or a record written without an owner
// could not be read back without one.
std::string DesktopAccountSwitcher::ordinaryOwnerText() const {
    return ownerIdentifier_ ? *ownerIdentifier_ : std::string(DesktopOrdinaryFinalizationWitness::kInertOwner);
}

// The namespace name in the open root must be the open journal directory.
static void requireJournalDirectoryIdentity(const DesktopSecureDirectory& root, const DesktopSecureDirectory& directory,
                                            std::string_view namespaceName, struct stat* rootStatus,
                                            struct stat* directoryStatus) {
    struct stat held {};
    struct stat named {};
    if (::fstat(directory.fd(), &held) != 0) failAccountSwitcherOrdinaryFiles(Code::unsafePath);
    // The name is copied into a std::string because fstatat needs a terminated text and a
    // string_view does not promise one. With AT_SYMLINK_NOFOLLOW a link put in the directory's
    // place is reported as a link, so S_ISDIR below refuses it.
    if (::fstatat(root.fd(), std::string(namespaceName).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        failAccountSwitcherOrdinaryFiles(Code::unsafePath);
    }
    // An inode number is unique only within its device, so both must match before the name and the
    // held descriptor count as one directory.
    if (!S_ISDIR(named.st_mode) || named.st_dev != held.st_dev || named.st_ino != held.st_ino) failAccountSwitcherOrdinaryFiles(Code::unsafePath);
    if (rootStatus != nullptr && ::fstat(root.fd(), rootStatus) != 0) failAccountSwitcherOrdinaryFiles(Code::unsafePath);
    if (directoryStatus != nullptr) *directoryStatus = held;
}

// Returns nullopt when openRegularFileAt finds no file, and throws on a refusal. The descriptor
// opened here stays held across the read, and its status and ACL are taken before and after. A
// failed check on the file before the read is unsafePath, and a difference seen afterwards is
// conflict.
std::optional<platform::Bytes>
DesktopAccountSwitcher::readOrdinaryPrivateBytes(std::string_view name, const DesktopSecureDirectory& root,
                                                 const DesktopSecureDirectory& directory) const {
    root.verifyLocation(home_);
    directory.verifyLocation(journalURL());
    requireJournalDirectoryIdentity(root, directory, journalDirectoryName(namespace_), nullptr, nullptr);
    const auto uid = platform::currentUserId();
    DesktopConfigurationSnapshot::aclIdentity(root.fd(), true, uid);
    DesktopConfigurationSnapshot::aclIdentity(directory.fd(), true, uid);

    const std::string fileName(name);
    // Looked at before it is opened: a FIFO or a device never is.
    std::optional<platform::OpenedFile> opened;
    try {
        opened = platform::openRegularFileAt(directory.fd(), fileName);
    } catch (const std::exception&) {
        failAccountSwitcherOrdinaryFiles(Code::unsafePath);
    }
    if (!opened) return std::nullopt;
    const platform::UniqueFd file = std::move(opened->descriptor);
    struct stat first {};
    if (::fstat(file.get(), &first) != 0) failAccountSwitcherOrdinaryFiles(Code::unsafePath);
    auto requirement = platform::privateFileRequirement();
    // An empty file is refused, not treated as absent: sizes from 1 to kMaximumBytes pass.
    requirement.minimumSize = 1;
    requirement.maximumSize = static_cast<std::int64_t>(DesktopOrdinaryFinalizationWitness::kMaximumBytes);
    if (!platform::meetsRequirement(platform::FileIdentity::from(first), requirement)) failAccountSwitcherOrdinaryFiles(Code::unsafePath);
    const auto acl = DesktopConfigurationSnapshot::aclIdentity(file.get(), false, uid);
    // The bytes come through the directory by name, not through `file`, so the checks below have
    // to tie that name to the descriptor already examined.
    auto bytes = directory.read(name, true, false);
    if (!bytes) failAccountSwitcherOrdinaryFiles(Code::conflict);
    struct stat again {};
    struct stat named {};
    if (::fstat(file.get(), &again) != 0 ||
        ::fstatat(directory.fd(), fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        failAccountSwitcherOrdinaryFiles(Code::conflict);
    }
    // `again` catches a change to the open file, and `named` catches another file put under its
    // name. If a rename replaces inode 10 by inode 11 during the read, `again` still shows inode
    // 10 but `named` shows 11, and the read is refused. A rewrite of equal length passes the size
    // test but shows in the times.
    if (again.st_dev != first.st_dev || again.st_ino != first.st_ino || named.st_dev != first.st_dev ||
        named.st_ino != first.st_ino || again.st_size != first.st_size || again.st_mode != first.st_mode ||
        !sameTimeAccountSwitcherOrdinaryFiles(again.st_mtim, first.st_mtim) || !sameTimeAccountSwitcherOrdinaryFiles(again.st_ctim, first.st_ctim)) {
        failAccountSwitcherOrdinaryFiles(Code::conflict);
    }
    if (DesktopConfigurationSnapshot::aclIdentity(file.get(), false, uid) != acl) failAccountSwitcherOrdinaryFiles(Code::conflict);
    return bytes;
}

// Places the bytes under a name and then proves them by reading them back through the same guarded
// read. Returning normally means that both steps succeeded. If the read-back throws, the file just
// placed is not removed here.
void DesktopAccountSwitcher::writeOrdinaryPrivateBytes(platform::ByteView bytes, std::string_view name,
                                                       const DesktopSecureDirectory& root,
                                                       const DesktopSecureDirectory& directory) const {
    // Held in an optional so that the write's activity can end before the read-back's begins. A
    // throw in between destroys the guard unfinished, which reports the write as unknown.
    std::optional<ActivityGuard> activity(std::in_place, DiagnosticOperation::writeArtifact);
    // A name the start-up sweep recognises as this write's own leftover.
    platform::DurableWriteSteps steps;
    steps.placement = platform::DurableWriteSteps::Placement::neverReplace;
    steps.temporaryName = ".tessory-ordinary-" + platform::Uuid::random().uuidString();
    // Checks the locations again once the temporary file exists, before it gets its final name.
    // The ACL text is dropped, so that call matters only for what it may throw. The captured
    // references stay valid because `steps` does not outlive this function.
    steps.afterCreate = [&](int file, const std::string&) {
        platform::faultPoint("switcher.ordinary.temporaryCreated");
        DesktopConfigurationSnapshot::aclIdentity(file, false, platform::currentUserId());
        root.verifyLocation(home_);
        directory.verifyLocation(journalURL());
    };
    steps.beforeRename = [](int, const std::string&) { platform::faultPoint("switcher.ordinary.beforeRename"); };
    steps.afterRename = [] { platform::faultPoint("switcher.ordinary.beforeDirectoryFlush"); };
    try {
        platform::writeFileDurablyAt(directory.fd(), name, bytes, platform::FolderFlush::reportFailure, steps);
    } catch (const platform::FileSystemError&) {
        failAccountSwitcherOrdinaryFiles(Code::storage);
    } catch (const platform::FileCheckError&) {
        failAccountSwitcherOrdinaryFiles(Code::storage);
    }
    // Only partial, because the stored bytes have not been compared yet; the read-back below
    // reports success on its own.
    activity->finish(DiagnosticOutcome::partial);
    activity.reset();

    ActivityGuard readback(DiagnosticOperation::artifactReadback);
    const auto stored = readOrdinaryPrivateBytes(name, root, directory);
    // This form of std::equal takes both ends, so a stored file that is merely a prefix of
    // `bytes`, or longer than it, is a conflict too.
    if (!stored || !std::equal(stored->begin(), stored->end(), bytes.begin(), bytes.end())) failAccountSwitcherOrdinaryFiles(Code::conflict);
    readback.finish(DiagnosticOutcome::succeeded);
}

void DesktopAccountSwitcher::sweepPrivateWriteLeftovers(const DesktopSecureDirectory& directory) const {
    // The storage:: qualifier is needed: the bare name would find this member function first, and
    // the call would recurse without end.
    storage::sweepPrivateWriteLeftovers(directory);
}

std::optional<DesktopAccountSwitcher::MarkerReading>
DesktopAccountSwitcher::readOrdinaryRequired(const DesktopSecureDirectory& root,
                                             const DesktopSecureDirectory& directory) const {
    auto bytes = readOrdinaryPrivateBytes(kMarkerName, root, directory);
    if (!bytes) return std::nullopt;
    // Decoded before the bytes are moved into the result on the next line; the caller gets both
    // the parsed marker and the exact bytes it came from.
    auto marker = OrdinaryFinalizationRequired::decodeValidated(*bytes, ownerIdentifier_);
    return MarkerReading{std::move(marker), std::move(*bytes)};
}

// Neither file gives nullopt, and a marker without a witness is recoveryRequired. A witness
// without a marker is returned on its own validation alone, while with both present the marker
// must also agree with the witness.
std::optional<DesktopAccountSwitcher::WitnessReading>
DesktopAccountSwitcher::readOrdinaryWitness(const DesktopSecureDirectory& root,
                                            const DesktopSecureDirectory& directory) const {
    const auto marker = readOrdinaryRequired(root, directory);
    auto bytes = readOrdinaryPrivateBytes(kWitnessName, root, directory);
    if (!bytes) {
        if (marker) failAccountSwitcherOrdinaryFiles(Code::recoveryRequired);
        return std::nullopt;
    }
    auto witness = DesktopOrdinaryFinalizationWitness::decodeValidated(*bytes, ownerIdentifier_);
    if (marker) {
        const auto& required = marker->first;
        // The digest covers the witness file byte for byte, but says nothing about the marker's
        // own copies of the journal digest and pool fields, so those are compared separately.
        if (required.witnessDigest != platform::sha256Hex(*bytes) ||
            required.journalDigest != witness.source.journalDigest) {
            failAccountSwitcherOrdinaryFiles(Code::conflict);
        }
        const auto& pool = witness.pool;
        // A witness without a pool turns all four values into nullopt, so it matches only a marker
        // that carries none of them. With a pool, the marker must carry the account, user and
        // nonce, while a missing binding must be missing on both sides.
        const auto poolAccount = pool ? std::optional<std::string>(pool->accountID) : std::nullopt;
        const auto poolUser = pool ? std::optional<std::string>(pool->userID) : std::nullopt;
        const auto poolBinding = pool ? pool->bindingID : std::nullopt;
        const auto poolNonce = pool ? std::optional<platform::Uuid>(pool->nonce) : std::nullopt;
        if (required.accountID != poolAccount || required.userID != poolUser || required.bindingID != poolBinding ||
            required.nonce != poolNonce) {
            failAccountSwitcherOrdinaryFiles(Code::conflict);
        }
    }
    return WitnessReading{std::move(witness), std::move(*bytes)};
}

// Both statuses come from the call that matches the directory's name to its descriptor, so the
// recorded device and inode belong to the directory just checked.
DesktopOrdinaryFinalizationWitness::Source DesktopAccountSwitcher::ordinaryDirectorySource(
    const DesktopSecureDirectory& root, const DesktopSecureDirectory& directory,
    const DesktopConfigurationSnapshot& config, const std::optional<std::string>& authDigest,
    const std::string& journalDigest, const std::string& outcome) const {
    root.verifyLocation(home_);
    directory.verifyLocation(journalURL());
    struct stat rootStatus {};
    struct stat directoryStatus {};
    requireJournalDirectoryIdentity(root, directory, journalDirectoryName(namespace_), &rootStatus, &directoryStatus);
    const auto uid = platform::currentUserId();
    DesktopOrdinaryFinalizationWitness::Source source;
    // Linux's full widths: dev_t and ino_t are 64-bit, never narrowed.
    source.rootDevice = static_cast<std::uint64_t>(rootStatus.st_dev);
    source.rootInode = static_cast<std::uint64_t>(rootStatus.st_ino);
    // File type and permission bits fit in 16 bits on Linux: a directory with mode 0700 is octal
    // 040700, or 16832. The witness reader takes the field back as the same width.
    source.rootMode = static_cast<std::uint16_t>(rootStatus.st_mode);
    source.directoryDevice = static_cast<std::uint64_t>(directoryStatus.st_dev);
    source.directoryInode = static_cast<std::uint64_t>(directoryStatus.st_ino);
    source.directoryMode = static_cast<std::uint16_t>(directoryStatus.st_mode);
    // The ACL text is stored as its digest, which is the form the witness reader demands of
    // rootACL and directoryACL.
    source.rootACL = platform::sha256Hex(DesktopConfigurationSnapshot::aclIdentity(root.fd(), true, uid));
    source.directoryACL = platform::sha256Hex(DesktopConfigurationSnapshot::aclIdentity(directory.fd(), true, uid));
    source.configurationGeneration = config.generation();
    source.authDigest = authDigest;
    source.journalDigest = journalDigest;
    // Copied unchecked; a witness is readable later only if this is "restored" or "completed".
    source.outcome = outcome;
    return source;
}

} // namespace tessory::storage
