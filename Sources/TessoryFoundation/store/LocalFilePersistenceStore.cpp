#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/consent/StorageRootPathChecks.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/text/Uuid.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::foundation {

namespace {

using LocalFilePersistenceStoreError = DurableStoreError;
using LocalFilePersistenceStoreCase = DurableStoreError::Case;

[[noreturn]] void failLocalFilePersistenceStore(LocalFilePersistenceStoreCase errorCase) { throw LocalFilePersistenceStoreError(errorCase); }
[[noreturn]] void failIoLocalFilePersistenceStore(int errorNumber) { throw LocalFilePersistenceStoreError::ioFailure(errorNumber); }

constexpr std::string_view kRecordSuffix = ".json";
constexpr std::string_view kBackupSuffix = ".backup.json";
// An identifier ending in ".backup" would name another record's backup file.
constexpr std::string_view kBackupStem = ".backup";

} // namespace

LocalFilePersistenceStore::LocalFilePersistenceStore(
    const std::filesystem::path& rootURL,
    std::optional<DomainID<StorageRootReferenceDomain>> coordinationRootReferenceID,
    std::optional<DurableStoreFaultPoint> faultPoint)
    : rootURL_([&] {
          if (!rootURL.is_absolute()) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::invalidRoot);
          return rootpath::standardized(rootURL);
      }()),
      recordsURL_(rootURL_ / "records"), coordinationRootReferenceID_(std::move(coordinationRootReferenceID)),
      faultPoint_(faultPoint) {}

// ---- authorization ----

void LocalFilePersistenceStore::validateWriteAuthorization(const StoreWriteAuthorization& authorization,
                                                           FileLockStoreCoordinator& coordinator,
                                                           FoundationDate at) const {
    if (!coordinationRootReferenceID_ || *coordinationRootReferenceID_ != authorization.rootReferenceID()) {
        throw StoreCoordinationError(StoreCoordinationError::Case::wrongRoot);
    }
    if (coordinator.rootReferenceID() != *coordinationRootReferenceID_ || rootURL_ != coordinator.rootURL()) {
        throw StoreCoordinationError(StoreCoordinationError::Case::wrongRoot);
    }
    coordinator.validate(authorization, at);
}

// ---- paths and directories ----

namespace {

// Runs a step of the descriptor walk or the bounded read, mapping the
// platform's refusals onto the store's errors.
template <class Step>
decltype(auto) mappingPlatformErrors(Step&& step) {
    try {
        return step();
    } catch (const platform::FileCheckError& error) {
        switch (error.errorCase()) {
        case platform::FileCheckError::Case::symbolicLink: failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::symbolicLinkRejected);
        case platform::FileCheckError::Case::notDirectory: failIoLocalFilePersistenceStore(ENOTDIR);
        case platform::FileCheckError::Case::notRegularFile: failIoLocalFilePersistenceStore(EINVAL);
        case platform::FileCheckError::Case::invalidPath:
        case platform::FileCheckError::Case::invalidName: failIoLocalFilePersistenceStore(ENAMETOOLONG);
        default: failIoLocalFilePersistenceStore(EIO);
        }
    } catch (const platform::FileSystemError& error) {
        failIoLocalFilePersistenceStore(error.errorNumber());
    }
}

} // namespace

void LocalFilePersistenceStore::rejectSymbolicLink(int recordsDirectory, const std::string& name) const {
    if (rootpath::isSymbolicLinkAt(recordsDirectory, name)) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::symbolicLinkRejected);
}

platform::UniqueFd LocalFilePersistenceStore::prepareRoot() const {
    // Each folder is narrowed to the owner again when its mode, as the walk
    // saw it, is wider; an fchmod of an unchanged mode would still change the
    // folder's status, a write of its inode on every save.
    const auto narrow = [](const rootpath::OpenedDirectory& directory) {
        if (directory.identity.permissions() != 0700 && ::fchmod(directory.descriptor.get(), 0700) != 0)
            failIoLocalFilePersistenceStore(errno);
    };
    return mappingPlatformErrors([&] {
        // The root's parent must exist: only the root itself is ever created.
        auto root = rootpath::openDirectoryWithIdentity(rootURL_, true);
        if (!root) failIoLocalFilePersistenceStore(ENOENT);
        narrow(*root);
        auto records = rootpath::openChildDirectoryWithIdentity(root->descriptor.get(), "records", true);
        if (!records) failIoLocalFilePersistenceStore(ENOENT);
        narrow(*records);
        return std::move(records->descriptor);
    });
}

LocalFilePersistenceStore::RecordPaths
LocalFilePersistenceStore::recordPaths(int recordsDirectory, const DomainID<RecordDomain>& recordID) const {
    const auto& id = recordID.rawValue();
    if (id.size() >= kBackupStem.size() &&
        id.compare(id.size() - kBackupStem.size(), kBackupStem.size(), kBackupStem) == 0) {
        failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::pathEscapesRoot);
    }
    RecordPaths paths{id + std::string(kRecordSuffix), id + std::string(kBackupSuffix)};
    // Identifiers hold no "/" and never start with ".", so both names stay in
    // the records directory; checked anyway, as every path of the store is.
    for (const auto* name : {&paths.primaryName, &paths.backupName}) {
        if (name->find('/') != std::string::npos || name->front() == '.') failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::pathEscapesRoot);
    }
    rejectSymbolicLink(recordsDirectory, paths.primaryName);
    rejectSymbolicLink(recordsDirectory, paths.backupName);
    return paths;
}

bool LocalFilePersistenceStore::entryExists(int recordsDirectory, const std::string& name) const {
    struct stat status {};
    return ::fstatat(recordsDirectory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

LocalFilePersistenceStore::RecordFile LocalFilePersistenceStore::readRecordFile(int recordsDirectory,
                                                                                const std::string& name) const {
    auto file = readRecordFileIfPresent(recordsDirectory, name);
    if (!file) failIoLocalFilePersistenceStore(ENOENT);
    return std::move(*file);
}

std::optional<LocalFilePersistenceStore::RecordFile>
LocalFilePersistenceStore::readRecordFileIfPresent(int recordsDirectory, const std::string& name) const {
    return mappingPlatformErrors([&]() -> std::optional<RecordFile> {
        RecordFile result;
        // The name's status, taken once: a link is refused, and a missing
        // name is no file.
        auto opened = platform::openRegularFileAt(recordsDirectory, name);
        if (!opened) return std::nullopt;
        platform::BoundedReadOptions options;
        options.maximumBytes = kMaximumRecordBytes;
        options.owner = platform::OwnerRule::anyone;
        options.forbiddenPermissions = 0;
        options.requireSingleLink = false;
        try {
            // Through the descriptor only: a writer renaming a new revision into
            // place meanwhile does not disturb this read of the old one.
            auto contents = platform::readRegularFileIntoBuffer(opened->descriptor.get(), options);
            result.bytes = std::move(contents.bytes);
            result.identity = contents.identity;
            result.descriptor = std::move(opened->descriptor);
        } catch (const platform::FileCheckError& error) {
            if (error.errorCase() != platform::FileCheckError::Case::sizeOutOfRange) throw;
            result.oversized = true;
        }
        return result;
    });
}

RawPersistenceHeader LocalFilePersistenceStore::safeHeader(const RecordFile& file,
                                                           const DomainID<RecordDomain>& expectedID) const {
    if (file.oversized) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::recoveryRequired);
    std::optional<RawPersistenceHeader> header;
    try {
        header.emplace(RawPersistenceHeader::decode(file.bytes));
    } catch (...) {
        failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::recoveryRequired);
    }
    if (header->recordID != expectedID) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::pathEscapesRoot);
    return std::move(*header);
}

// ---- writes ----

void LocalFilePersistenceStore::reachFaultPoint(std::string_view name) const {
    platform::faultPoint(name);
    if (!faultPoint_ || durableStoreFaultPointName(*faultPoint_) != name) return;
    switch (*faultPoint_) {
    case DurableStoreFaultPoint::noSpaceBeforeTemporaryWrite: failIoLocalFilePersistenceStore(ENOSPC);
    case DurableStoreFaultPoint::permissionDeniedBeforeTemporaryWrite: failIoLocalFilePersistenceStore(EACCES);
    case DurableStoreFaultPoint::beforeBackupCommit:
    case DurableStoreFaultPoint::beforePrimaryCommit:
    case DurableStoreFaultPoint::interruptedAfterTemporarySync: failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::simulatedFailure);
    }
}

void LocalFilePersistenceStore::atomicWrite(int recordsDirectory, platform::ByteView bytes,
                                            const std::string& targetName, platform::FileIdentity* flushed) const {
    reachFaultPoint(DurableStoreFaultPointNames::beforeTemporaryWrite);
    platform::DurableWriteSteps steps{
        .mode = 0600,
        .temporaryName = ".tmp-" + platform::Uuid::random().uuidString(),
        // A link or other object at the record name was refused before; the
        // rename replaces the entry itself.
        .refuseNonRegularTarget = false,
        .beforeRename =
            [&](int file, const std::string&) {
                if (flushed != nullptr) {
                    struct stat status {};
                    *flushed = ::fstat(file, &status) == 0 ? platform::FileIdentity::from(status) : platform::FileIdentity{};
                }
                reachFaultPoint(DurableStoreFaultPointNames::afterTemporarySync);
            },
        .afterRename =
            [&] {
                // Taken again under its name, as the rename changed it: only
                // that very file, unchanged since, counts as flushed later.
                if (flushed != nullptr) {
                    struct stat status {};
                    const bool named = ::fstatat(recordsDirectory, targetName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                       platform::FileIdentity::from(status).sameObject(*flushed);
                    *flushed = named ? platform::FileIdentity::from(status) : platform::FileIdentity{};
                }
                platform::faultPoint(DurableStoreFaultPointNames::afterRename);
            },
    };
    mappingPlatformErrors([&] {
        // A failed folder flush is ignored: the renamed record is what every
        // reader already sees, and the save's contract is the record's bytes,
        // not that the rename survives a system crash at once.
        platform::writeFileDurablyAt(recordsDirectory, targetName, bytes, platform::FolderFlush::ignoreFailure, steps);
    });
}

void LocalFilePersistenceStore::backUpPrimary(int recordsDirectory, const RecordFile& primary,
                                              const RecordPaths& paths, bool flushed) const {
    if (!linkBackup(recordsDirectory, primary, paths, flushed))
        atomicWrite(recordsDirectory, primary.bytes, paths.backupName);
}

// The old primary becomes the backup by a second name, with no copy of its
// bytes. That is as safe as the copy because no record file is ever written
// in place: once the new primary is renamed over the old name, the old file
// is reached only as the backup, and nothing writes it again. Only the file
// this save read and checked is linked, and only an owner-only file with no
// other name (one another name could write). Anything else, or a folder
// that takes no links, gets the copy. The steps mirror a durable write:
// flush the file (unless this store flushed it when it wrote it), link it
// under a temporary name, rename that over the backup; a failure removes the
// temporary name. The folder is not flushed
// here: the primary's write flushes the same folder once its rename is done,
// and the journal keeps the two renames in their order, so one flush makes
// both names durable and a crash before it leaves the old primary (with the
// old or the new backup) or the new one, each whole.
bool LocalFilePersistenceStore::linkBackup(int recordsDirectory, const RecordFile& primary,
                                           const RecordPaths& paths, bool flushed) const {
    const auto& read = primary.identity;
    if (!primary.descriptor || !read.isRegularFile() || read.links != 1 || read.permissions() != 0600 ||
        read.uid != platform::currentUserId()) {
        return false;
    }
    reachFaultPoint(DurableStoreFaultPointNames::beforeTemporaryWrite);
    // The bytes must be on the disk before a second name makes them the
    // backup; the name itself is made durable with the folder. Flushed before
    // the link, whose change of the link count would make even a file this
    // store wrote and flushed wait for the journal here.
    // A file this store wrote was flushed before its rename; flushing it
    // again still costs the disk a cache flush.
    if (!flushed) {
        platform::faultPoint(DurableStoreFaultPointNames::backupFlush);
        if (::fdatasync(primary.descriptor.get()) != 0) failIoLocalFilePersistenceStore(errno);
    }
    const auto temporary = ".tmp-" + platform::Uuid::random().uuidString();
    platform::faultPoint(DurableStoreFaultPointNames::backupLink);
    if (::linkat(recordsDirectory, paths.primaryName.c_str(), recordsDirectory, temporary.c_str(), 0) != 0)
        return false;
    try {
        // The name may have been given another file since the read.
        struct stat linked {};
        if (::fstatat(recordsDirectory, temporary.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
            !platform::FileIdentity::from(linked).sameObject(read)) {
            ::unlinkat(recordsDirectory, temporary.c_str(), 0);
            return false;
        }
        reachFaultPoint(DurableStoreFaultPointNames::afterTemporarySync);
        platform::faultPoint(DurableStoreFaultPointNames::backupRename);
        if (::renameat(recordsDirectory, temporary.c_str(), recordsDirectory, paths.backupName.c_str()) != 0)
            failIoLocalFilePersistenceStore(errno);
    } catch (...) {
        ::unlinkat(recordsDirectory, temporary.c_str(), 0);
        throw;
    }
    platform::faultPoint(DurableStoreFaultPointNames::afterRename);
    return true;
}

void LocalFilePersistenceStore::saveEncodedPayload(
    const EnvelopeHeaderFields& header, std::string payloadText, std::optional<std::uint64_t> expectedRevision,
    std::type_index payloadType, const std::function<bool(platform::ByteView, std::uint64_t)>& primaryIsSound,
    bool payloadWholeChecked) {
    const auto& recordID = header.recordID;
    const std::uint64_t newRevision = header.revision;
    std::lock_guard lock(mutex_);
    const auto directory = prepareRoot();
    const auto paths = recordPaths(directory.get(), recordID);

    std::optional<RecordFile> existing = readRecordFileIfPresent(directory.get(), paths.primaryName);
    std::uint64_t currentRevision = 0;
    bool existingKnownSound = false;
    bool existingFlushed = false;
    if (existing) {
        // The bytes this store last wrote or checked: their revision is
        // known, and so is their soundness, without parsing them again.
        if (!existing->oversized) {
            if (const auto* known = knownSound(recordID, existing->bytes, payloadType)) {
                currentRevision = known->revision;
                existingKnownSound = true;
                existingFlushed = known->flushedFile && *known->flushedFile == existing->identity;
            }
        }
        if (!existingKnownSound) currentRevision = safeHeader(*existing, recordID).revision;
        if (!expectedRevision || *expectedRevision != currentRevision) {
            throw LocalFilePersistenceStoreError::revisionConflict(expectedRevision, currentRevision);
        }
        if (currentRevision == std::numeric_limits<std::uint64_t>::max()) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::invalidRevisionTransition);
    } else if (expectedRevision) {
        throw LocalFilePersistenceStoreError::revisionConflict(expectedRevision, std::nullopt);
    }
    if (newRevision != currentRevision + 1) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::invalidRevisionTransition);

    // The envelope is made in the payload's text, which the file then holds.
    std::size_t payloadOffset = 0;
    try {
        FoundationPersistenceCodec::wrapEnvelopeAround(header, payloadText, payloadOffset);
    } catch (...) {
        failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::encodingFailure);
    }
    const auto encoded = platform::asBytes(payloadText);

    if (existing) {
        // A save never replaces a record that it could not itself load.
        if (!existingKnownSound && !primaryIsSound(existing->bytes, currentRevision))
            failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::recoveryRequired);
        reachFaultPoint(DurableStoreFaultPointNames::beforeBackupCommit);
        backUpPrimary(directory.get(), *existing, paths, existingFlushed);
    }
    reachFaultPoint(DurableStoreFaultPointNames::beforePrimaryCommit);
    // Forgotten first: should the write fail after its rename, the file is
    // checked again rather than taken for the old one.
    soundPrimaries_.erase(recordID.rawValue());
    platform::FileIdentity written;
    atomicWrite(directory.get(), encoded, paths.primaryName, &written);
    // The text written is what a later read of the file must find.
    rememberSound(recordID,
                  SoundPrimary{std::move(payloadText), newRevision, payloadType, payloadWholeChecked,
                               written.inode != 0 ? std::optional(written) : std::nullopt});
}

LocalFilePersistenceStore::SoundPrimary LocalFilePersistenceStore::SoundPrimary::ofFile(platform::ByteView bytes,
                                                                                        std::uint64_t revision,
                                                                                        std::type_index payloadType) {
    return SoundPrimary{std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), revision, payloadType};
}

bool LocalFilePersistenceStore::SoundPrimary::holds(platform::ByteView bytes) const {
    return bytes.size() == this->bytes.size() && std::memcmp(bytes.data(), this->bytes.data(), bytes.size()) == 0;
}

const LocalFilePersistenceStore::SoundPrimary*
LocalFilePersistenceStore::knownSound(const DomainID<RecordDomain>& recordID, platform::ByteView bytes,
                                      std::type_index payloadType) const {
    const auto found = soundPrimaries_.find(recordID.rawValue());
    if (found == soundPrimaries_.end() || found->second.payloadType != payloadType || !found->second.holds(bytes))
        return nullptr;
    return &found->second;
}

void LocalFilePersistenceStore::rememberSound(const DomainID<RecordDomain>& recordID, SoundPrimary primary) {
    soundPrimaries_.insert_or_assign(recordID.rawValue(), std::move(primary));
}

void LocalFilePersistenceStore::recoverEncoded(const DomainID<RecordDomain>& recordID,
                                               const std::function<void(platform::ByteView)>& decodeAndCheck,
                                               const std::function<void()>& afterCheck) {
    std::lock_guard lock(mutex_);
    const auto directory = prepareRoot();
    const auto paths = recordPaths(directory.get(), recordID);
    if (!entryExists(directory.get(), paths.backupName)) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::backupUnavailable);
    rejectSymbolicLink(directory.get(), paths.backupName);
    const auto backup = readRecordFile(directory.get(), paths.backupName);
    if (backup.oversized) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::backupInvalid);
    try {
        decodeAndCheck(backup.bytes);
    } catch (...) {
        failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::backupInvalid);
    }
    afterCheck();
    atomicWrite(directory.get(), backup.bytes, paths.primaryName);
}

void LocalFilePersistenceStore::commitMigrationEncoded(const DomainID<RecordDomain>& recordID,
                                                       std::uint64_t targetRevision,
                                                       const PersistenceMigrationReceipt& receipt,
                                                       const std::function<platform::Bytes()>& encode) {
    std::lock_guard lock(mutex_);
    const auto directory = prepareRoot();
    const auto paths = recordPaths(directory.get(), recordID);
    if (!entryExists(directory.get(), paths.primaryName)) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::notFound);
    rejectSymbolicLink(directory.get(), paths.primaryName);
    const auto current = readRecordFile(directory.get(), paths.primaryName);

    const auto decision = current.oversized ? PersistenceLoadDecision::recoveryRequired()
                                            : FoundationPersistenceCodec::assess(current.bytes);
    if (decision.kind != PersistenceLoadDecision::Kind::requiresMigration) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::invalidRevisionTransition);
    const auto revision = safeHeader(current, recordID).revision;
    if (revision == std::numeric_limits<std::uint64_t>::max() || targetRevision != revision + 1 ||
        receipt.sourceRevision != revision) {
        failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::invalidRevisionTransition);
    }
    if (receipt.recordID != recordID || receipt.sourceFormat != decision.format ||
        receipt.sourceSchemaMajor != decision.schemaMajor || receipt.targetRevision != targetRevision) {
        failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::recoveryRequired);
    }
    if (platform::sha256Hex(current.bytes) != receipt.sourceDigest) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::recoveryRequired);

    platform::Bytes encoded;
    try {
        encoded = encode();
    } catch (...) {
        failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::encodingFailure);
    }
    reachFaultPoint(DurableStoreFaultPointNames::beforeBackupCommit);
    atomicWrite(directory.get(), current.bytes, paths.backupName);
    reachFaultPoint(DurableStoreFaultPointNames::beforePrimaryCommit);
    atomicWrite(directory.get(), encoded, paths.primaryName);
}

// ---- loads ----

LocalFilePersistenceStore::ClassifiedPrimary
LocalFilePersistenceStore::readClassifiedPrimary(const DomainID<RecordDomain>& recordID, int recordsDirectory) const {
    auto paths = recordPaths(recordsDirectory, recordID);
    if (!entryExists(recordsDirectory, paths.primaryName)) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::notFound);
    rejectSymbolicLink(recordsDirectory, paths.primaryName);
    auto file = readRecordFile(recordsDirectory, paths.primaryName);
    const auto decision =
        file.oversized ? PersistenceLoadDecision::recoveryRequired() : FoundationPersistenceCodec::assess(file.bytes);
    return {std::move(file), decision, std::move(paths)};
}

LocalFilePersistenceStore::ParsedPrimary
LocalFilePersistenceStore::readParsedPrimary(const DomainID<RecordDomain>& recordID, int recordsDirectory) const {
    auto paths = recordPaths(recordsDirectory, recordID);
    if (!entryExists(recordsDirectory, paths.primaryName)) failLocalFilePersistenceStore(LocalFilePersistenceStoreCase::notFound);
    rejectSymbolicLink(recordsDirectory, paths.primaryName);
    ParsedPrimary primary{readRecordFile(recordsDirectory, paths.primaryName), PersistenceLoadDecision::recoveryRequired(),
                          std::move(paths), std::nullopt};
    if (primary.file.oversized) return primary;
    try {
        primary.tree.emplace(parseRecordJson(primary.file.bytes));
    } catch (...) {
        return primary;
    }
    primary.decision = FoundationPersistenceCodec::assessParsed(*primary.tree);
    return primary;
}

PersistenceDiagnostic LocalFilePersistenceStore::corruptPrimaryDiagnostic(const DomainID<RecordDomain>& recordID,
                                                                          const RecordFile& file) const {
    std::optional<std::string> digest;
    if (!file.oversized) digest = platform::sha256Hex(file.bytes);
    return {PersistenceDiagnostic::Code::corruptPrimary, recordID, std::nullopt, std::nullopt, std::move(digest)};
}

bool LocalFilePersistenceStore::backupExists(const DomainID<RecordDomain>& recordID) {
    std::lock_guard lock(mutex_);
    const auto directory = prepareRoot();
    const auto paths = recordPaths(directory.get(), recordID);
    return entryExists(directory.get(), paths.backupName);
}

} // namespace tessory::foundation
