/*
 * Reaches a folder by a checked walk of its absolute path, keeps the descriptor, and does reads,
 * durable writes, removals and locking relative to it. openFolder performs the walk and yields a
 * Location, which the constructors move into the object; verifyLocation later compares a path with
 * that held state. Type, owner and mode are judged from a status, the ACL through aclIdentityOf,
 * whose returned string also serves to notice a change between two moments. Failures of the file
 * helpers are translated here into PrivateDirectoryError cases.
 */
#include "TessoryPlatform/files/PrivateDirectory.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/FileAcl.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

using PrivateDirectoryCode = PrivateDirectoryError::Case;

// Being noreturn, it can end a catch block or a failed check, and the code after it may rely on
// the checked value.
[[noreturn]] void failPrivateDirectory(PrivateDirectoryCode code) { throw PrivateDirectoryError(code); }

// `status` is one the caller took of this descriptor: the ACL read needs only its type.
std::string aclIdentityOf(int descriptor, const AclPolicy& policy, const FileIdentity& status) {
    // An ACL that cannot be read ends the same way as one that grants too much: unsafePath, never
    // a pass.
    try {
        return checkedAclIdentity(descriptor, policy, status);
    } catch (const FileCheckError&) {
        failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    } catch (const FileSystemError&) {
        failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    }
}

// Has to agree with the leaf options in openFolder. locationUnchanged and checkedDirectoryAcl
// judge the held folder by this, so a stricter rule here would make a folder that opened well fail
// its own later checks.
FileRequirement folderRequirement(GroupWriteRule groupWrite) {
    return {.kind = FileKind::directory, .forbiddenPermissions = kNoForeignWritePermissions, .groupWrite = groupWrite};
}

// Nothing when a component is missing.
std::optional<PrivateDirectory::Location> openFolder(const std::filesystem::path& path, bool createLeaf,
                                                     GroupWriteRule groupWrite) {
    const std::string text = path.native();
    // The empty test comes first because front() of an empty string is undefined.
    if (text.empty() || text.front() != '/') failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    // A path such as /srv/../data yields ".." as a component of its own and is refused before
    // anything is opened or created.
    for (const auto& component : path) {
        if (component == "..") failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    }

    DirectoryWalkOptions options;
    options.creation = createLeaf ? DirectoryWalkOptions::Creation::leafOnly : DirectoryWalkOptions::Creation::none;
    options.creationMode = kOwnerOnlyDirectoryMode;
    // Folders above the leaf, such as / and /home, commonly belong to root, so only the leaf is
    // tied to the current user.
    options.ancestorOwner = OwnerRule::anyone;
    options.leafOwner = OwnerRule::currentUser;
    options.leafForbiddenPermissions = kNoForeignWritePermissions;
    options.leafGroupWrite = groupWrite;

    std::optional<DirectoryChain> chain;
    // The FileSystemError handler tells its cases apart by the operation text. If the walk worded
    // that text differently, a refused component would be reported as storage instead of
    // unsafePath.
    try {
        chain = openDirectoryChain(text, options);
    } catch (const FileCheckError&) {
        failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    } catch (const FileSystemError& error) {
        // A component that cannot be opened is refused like a link; creating,
        // flushing and opening "/" itself are storage failures.
        if (error.operation() == "open directory component") failPrivateDirectory(PrivateDirectoryCode::unsafePath);
        failPrivateDirectory(PrivateDirectoryCode::storage);
    }
    // Absence stays distinct from refusal here: openIfPresent turns it into a null pointer,
    // openRequiredFolder into unsafePath.
    if (!chain) return std::nullopt;
    PrivateDirectory::Location location;
    location.path = text;
    // The identities are copied before takeDescriptor, which consumes the chain. Their order, leaf
    // last, is what back() below and the index in locationUnchanged depend on.
    for (const auto& binding : chain->bindings()) location.components.push_back(binding.identity);
    location.descriptor = std::move(*chain).takeDescriptor();
    aclIdentityOf(location.descriptor.get(), foreignWriteAclPolicy(), location.components.back());
    return location;
}

// Serves the public constructor and verifyLocation, for which a missing component is an error
// rather than an answer.
PrivateDirectory::Location openRequiredFolder(const std::filesystem::path& path, bool createLeaf,
                                              GroupWriteRule groupWrite) {
    auto location = openFolder(path, createLeaf, groupWrite);
    if (!location) failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    return std::move(*location);
}

// The same directory, owner, group and mode: what the walk's checks of a
// component depend on.
bool sameComponent(const FileIdentity& now, const FileIdentity& then) noexcept {
    // Times and sizes take no part: a new entry in an ancestor changes that folder's times without
    // affecting what the walk accepted.
    return now.sameObjectOwnerAndMode(then) && now.gid == then.gid;
}

// For the *at calls an absolute name ignores the directory descriptor, and a name with a slash can
// lead out of the folder. So read, write and remove pass their name through here before using it.
void requireName(std::string_view name) {
    if (!isEntryName(name)) failPrivateDirectory(PrivateDirectoryCode::unsafePath);
}

std::optional<FileIdentity> statusOf(int descriptor) {
    struct stat status {};
    // A failed status becomes an empty result, which the callers treat as a failed proof and not
    // as a missing object.
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return FileIdentity::from(status);
}

std::optional<FileIdentity> statusOfEntry(int directory, const std::string& name) {
    struct stat status {};
    // Without the flag, a link put in the file's place would report its target and could pass for
    // the file itself.
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FileIdentity::from(status);
}

// What a guarded read compares before and after: the same object with the
// same size, mode and times, and still one link.
bool unchangedFile(const FileIdentity& before, const FileIdentity& after) {
    // The change time catches what size and modification time miss: a file rewritten with as many
    // bytes and its modification time set back still gets a new change time. Only the later link
    // count is tested, because read already required a single link of the earlier status.
    return before.sameObject(after) && before.size == after.size && before.mode == after.mode &&
        before.modifiedSeconds == after.modifiedSeconds && before.modifiedNanoseconds == after.modifiedNanoseconds &&
        before.changedSeconds == after.changedSeconds && before.changedNanoseconds == after.changedNanoseconds &&
        after.links == 1;
}

} // namespace

PrivateDirectoryError::PrivateDirectoryError(Case errorCase)
    : CaseError(errorCase, "private folder: " + std::string(toString(errorCase))) {}

std::string_view toString(PrivateDirectoryErrorCase code) noexcept { return toRaw(code); }

// Everything that can fail happens while the argument is built; the constructor delegated to only
// moves the result into place.
PrivateDirectory::PrivateDirectory(const std::filesystem::path& path, bool createLeaf, GroupWriteRule groupWrite)
    : PrivateDirectory(openRequiredFolder(path, createLeaf, groupWrite), groupWrite) {}

PrivateDirectory::PrivateDirectory(Location location, GroupWriteRule groupWrite) noexcept
    : fd_(std::move(location.descriptor)), groupWrite_(groupWrite), location_(std::move(location.path)),
      components_(std::move(location.components)) {}

std::unique_ptr<PrivateDirectory> PrivateDirectory::openIfPresent(const std::filesystem::path& path,
                                                                  GroupWriteRule groupWrite) {
    auto location = openFolder(path, false, groupWrite);
    if (!location) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PrivateDirectory>(new PrivateDirectory(std::move(*location), groupWrite));
}

void PrivateDirectory::verifyLocation(const std::filesystem::path& path) const {
    // The paths are compared as text, so /srv//data does not match a stored /srv/data and takes
    // the full walk, which may still accept it.
    if (path.native() == location_ && locationUnchanged()) return;
    const Location fresh = openRequiredFolder(path, false, groupWrite_);
    const auto held = statusOf(fd_.get());
    const auto opened = statusOf(fresh.descriptor.get());
    // The fresh walk proves only that the path leads to an acceptable folder. This comparison
    // rejects another one, for instance a new folder created under the name after the held one was
    // moved away.
    if (!held || !opened || !held->sameObject(*opened)) failPrivateDirectory(PrivateDirectoryCode::unsafePath);
}

// A walk of the opening path would take the same steps while every prefix
// still names, without a link, the directory it named at opening, with the
// owner, group and mode the walk accepted. The leaf is judged again (whether
// a group is its owner's private one is looked up, not stored in the folder)
// and its ACL read, as the walk does. One status per component instead of an
// open, two statuses and a close; any difference takes the full walk, which
// gives its own error.
bool PrivateDirectory::locationUnchanged() const {
    // For /srv/data the loop compares /srv with components_[0] and /srv/data with components_[1],
    // so index must end at 2, the number of recorded identities.
    std::string prefix;
    prefix.reserve(location_.size());
    std::size_t index = 0;
    std::optional<FileIdentity> leaf;
    for (const auto& name : pathComponents(location_)) {
        if (index >= components_.size()) return false;
        prefix.push_back('/');
        prefix.append(name);
        struct stat status {};
        // The flag covers only the last name in prefix. The names before it were matched against
        // their recorded directories by earlier turns of the loop.
        if (::fstatat(AT_FDCWD, prefix.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
        leaf = FileIdentity::from(status);
        if (!sameComponent(*leaf, components_[index])) return false;
        ++index;
    }
    // A path without any named component leaves leaf empty and so goes to the full walk.
    if (!leaf || index != components_.size()) return false;
    if (!meetsRequirement(*leaf, folderRequirement(groupWrite_))) return false;
    // The leaf is the held folder (same object and mode).
    aclIdentityOf(fd_.get(), foreignWriteAclPolicy(), *leaf);
    // Reached only when the ACL passed; a refused ACL leaves by an unsafePath exception, not by
    // returning false.
    return true;
}

// Judges the folder as it is now, not as it was at opening, and does not look at the ACL. A failed
// fstat counts as not meeting the requirement.
bool PrivateDirectory::meets(const FileRequirement& requirement) const noexcept {
    struct stat status {};
    return ::fstat(fd_.get(), &status) == 0 && meetsRequirement(FileIdentity::from(status), requirement);
}

// Takes a new status each time, since the mode or owner may have changed after opening. write
// calls it twice and compares the two strings.
std::string PrivateDirectory::checkedDirectoryAcl() const {
    const auto status = statusOf(fd_.get());
    if (!status || !meetsRequirement(*status, folderRequirement(groupWrite_))) failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    return aclIdentityOf(fd_.get(), foreignWriteAclPolicy(), *status);
}

std::string PrivateDirectory::checkedPrivateFileAcl(int fileDescriptor, const std::string& name) const {
    const auto opened = statusOf(fileDescriptor);
    const auto named = statusOfEntry(fd_.get(), name);
    // The requirement is judged on the descriptor, then the entry is tied to it. If the name was
    // given to another file meanwhile, the two are different objects and the call fails, however
    // private each may be.
    if (!opened || !named || !meetsRequirement(*opened, privateFileRequirement()) || !named->sameObject(*opened)) {
        failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    }
    return aclIdentityOf(fileDescriptor, foreignAccessAclPolicy(), *opened);
}

std::optional<Bytes> PrivateDirectory::read(std::string_view name, bool requirePrivate,
                                            bool rejectForeignReadACL) const {
    requireName(name);
    const std::string entry(name);
    // The entry is looked at before anything is opened: a FIFO or a device never is.
    std::optional<OpenedFile> opened;
    // A missing name comes back as an empty optional; whatever else stops the open, a permission
    // error included, becomes unsafePath.
    try {
        opened = openRegularFileAt(fd_.get(), entry);
    } catch (const std::exception&) {
        failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    }
    if (!opened) return std::nullopt;
    const UniqueFd file = std::move(opened->descriptor);

    // The status the open took of this descriptor, just now.
    const FileIdentity before = opened->identity;
    // The size is judged before any byte is read. The read below gets the same limit again,
    // because the file can still grow after this status.
    if (!meetsRequirement(before,
                          {.forbiddenPermissions = requirePrivate ? kNoForeignAccessPermissions : 0u,
                           .singleLink = true,
                           .maximumSize = static_cast<std::int64_t>(kMaximumFileBytes)})) {
        failPrivateDirectory(PrivateDirectoryCode::unsafePath);
    }
    // Also the marker for the second half: left empty when neither flag asks for the proof, it
    // makes the function return straight after reading.
    std::optional<std::string> aclBefore;
    if (requirePrivate || rejectForeignReadACL) aclBefore = aclIdentityOf(file.get(), foreignAccessAclPolicy(), before);

    std::optional<Bytes> bytes;
    try {
        bytes = readDescriptorWithin(file.get(), kMaximumFileBytes, 8192, before.size);
    } catch (const FileSystemError&) {
        failPrivateDirectory(PrivateDirectoryCode::storage);
    }
    if (!bytes) failPrivateDirectory(PrivateDirectoryCode::storage);
    if (!aclBefore) return bytes;
    faultPoint("secureDirectory.reproveRead");

    // The descriptor reveals a change made in place; the entry reveals that the name was removed
    // or now belongs to another file.
    const auto after = statusOf(file.get());
    const auto named = statusOfEntry(fd_.get(), entry);
    if (!after || !named || !unchangedFile(before, *after) || !named->sameObject(*after)) failPrivateDirectory(PrivateDirectoryCode::conflict);
    // An ACL that has become unacceptable throws unsafePath inside the call; conflict is for one
    // that is still acceptable but different.
    if (aclIdentityOf(file.get(), foreignAccessAclPolicy(), *after) != *aclBefore) failPrivateDirectory(PrivateDirectoryCode::conflict);
    // With a recorded size of 100 and only 90 bytes read, the result is a conflict, not a
    // shortened file.
    if (static_cast<std::int64_t>(bytes->size()) != before.size) failPrivateDirectory(PrivateDirectoryCode::conflict);
    return bytes;
}

void PrivateDirectory::write(ByteView bytes, std::string_view name) const {
    requireName(name);
    const std::string directoryBefore = checkedDirectoryAcl();
    // Lives outside the steps because both callbacks share it by reference: afterCreate fills it,
    // beforeRename compares with it.
    std::string fileBefore;
    DurableWriteSteps steps{
        .mode = kOwnerOnlyFileMode,
        .temporaryName = ".tessory-" + Uuid::random().uuidString(),
        // The destination is never opened or judged; the rename replaces the entry.
        .refuseNonRegularTarget = false,
        .afterCreate = [&](int file,
                           const std::string& temporary) { fileBefore = checkedPrivateFileAcl(file, temporary); },
        .beforeRename =
            [&](int file, const std::string& temporary) {
                // Repeats the whole proof, since the temporary file could be altered or replaced
                // while the bytes were being written.
                if (checkedPrivateFileAcl(file, temporary) != fileBefore) failPrivateDirectory(PrivateDirectoryCode::conflict);
                if (checkedDirectoryAcl() != directoryBefore) failPrivateDirectory(PrivateDirectoryCode::conflict);
                faultPoint("secureDirectory.rename");
            },
    };
    // A PrivateDirectoryError thrown by a callback matches neither handler and keeps its own case.
    // Storage does not prove that the old file is still there: a failed folder flush comes after
    // the rename.
    try {
        // A failed folder flush is reported: callers count a write as done
        // only when it is durable.
        writeFileDurablyAt(fd_.get(), name, bytes, FolderFlush::reportFailure, steps);
    } catch (const FileSystemError&) {
        failPrivateDirectory(PrivateDirectoryCode::storage);
    } catch (const FileCheckError&) {
        failPrivateDirectory(PrivateDirectoryCode::storage);
    }
}

void PrivateDirectory::flush() const {
    try {
        syncDescriptor(fd_.get(), "flush directory");
    } catch (const FileSystemError&) {
        failPrivateDirectory(PrivateDirectoryCode::storage);
    }
}

void PrivateDirectory::remove(std::string_view name) const {
    requireName(name);
    const std::string entry(name);
    // ENOENT goes on to the flush, so a call can be repeated: if the first one unlinked the name
    // but its flush failed, the second finds nothing and still flushes. With flags 0 a subfolder
    // is not removed and gives storage.
    if (::unlinkat(fd_.get(), entry.c_str(), 0) != 0 && errno != ENOENT) failPrivateDirectory(PrivateDirectoryCode::storage);
    flush();
}

LockFile PrivateDirectory::lock() const {
    LockFileOptions options;
    options.kind = FileLockKind::exclusive;
    options.createIfMissing = true;
    options.creationMode = kOwnerOnlyFileMode;
    // creationMode applies to a new file only; with no forbidden bits, an existing lock file of
    // mode 0644 is accepted too.
    options.forbiddenPermissions = 0;
    try {
        auto attempt = LockFile::tryAcquireAt(fd_.get(), "lock", options);
        // This busy error is thrown inside the try block but matches neither handler, so it
        // reaches the caller unchanged.
        if (!attempt) failPrivateDirectory(PrivateDirectoryCode::busy);
        return std::move(*attempt);
    } catch (const FileCheckError& error) {
        if (error.errorCase() == FileCheckError::Case::symbolicLink) failPrivateDirectory(PrivateDirectoryCode::unsafePath);
        failPrivateDirectory(PrivateDirectoryCode::busy);
    } catch (const FileSystemError& error) {
        // Recognised by its text, which has to stay equal to the operation LockFile reports;
        // otherwise a failed open would come out as busy.
        if (error.operation() == "open lock file") failPrivateDirectory(PrivateDirectoryCode::unsafePath);
        failPrivateDirectory(PrivateDirectoryCode::busy);
    }
}

} // namespace tessory::platform
