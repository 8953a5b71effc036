// The primitives of the native closure: a bounded listing of the journal
// directory, a file read that yields bytes with a file identity, a directory
// identity, and two screens for JSON records. All work through held
// descriptors, never follow a link, and refuse at the first doubt.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopNativeMetadataKeys.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileAcl.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherNativeIdentity(Code code) { throw DesktopSwitchError(code); }

std::uint32_t currentUser() { return platform::currentUserId(); }

bool sameTime(const timespec& left, const timespec& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

constexpr std::string_view kNoAcl = "no-acl";

// Most files have no list: their ACL digest is this one text's.
const std::string& noAclDigest() {
    static const std::string digest = platform::sha256Hex(kNoAcl);
    return digest;
}

// One decimal field of an identity text and its ":" separator.
template <typename Number>
void appendField(std::string& text, Number value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
    text += ':';
}

// What one read of a closure file saw besides its bytes.
struct ClosureFileRead {
    struct stat status {}; // taken before the read
    std::optional<std::string> acl; // the ACL identity text, when it was read
};

enum class ClosureReading {
    // Owner, link, type, permission and size rules, the ACL, the read, and
    // the name stat-ed again, showing the same unchanged file.
    complete,
    // The same without the ACL: a later reading of a file whose complete
    // reading took it. That reading's status, change time included, must be
    // this one's, and an ACL change sets the change time, so the ACL is the
    // one that reading took.
    again,
};

// Opens `name` without following a link and reads it whole into `bytes`.
ClosureFileRead readClosureFile(const std::string& name, const DesktopSecureDirectory& directory, std::uint32_t user,
                                ClosureReading reading, platform::Bytes& bytes) {
    // Looked at before it is opened: a FIFO or a device never is.
    std::optional<platform::OpenedFile> opened;
    try {
        opened = platform::openRegularFileAt(directory.fd(), name);
    } catch (const std::exception&) {
        failAccountSwitcherNativeIdentity(Code::unsafePath);
    }
    if (!opened) failAccountSwitcherNativeIdentity(Code::unsafePath);
    const platform::UniqueFd file = std::move(opened->descriptor);
    ClosureFileRead read;
    const struct stat& first = read.status;
    if (::fstat(file.get(), &read.status) != 0) failAccountSwitcherNativeIdentity(Code::unsafePath);
    // `user` is the current user's id, read once by the callers for every file.
    auto closureFile = platform::privateFileRequirement();
    closureFile.maximumSize = static_cast<std::int64_t>(OrdinaryNativeClosure::kMaximumFileBytes);
    closureFile.knownCurrentUserId = user;
    if (!platform::meetsRequirement(platform::FileIdentity::from(first), closureFile)) failAccountSwitcherNativeIdentity(Code::unsafePath);
    if (reading == ClosureReading::complete) {
        // A regular file without a stored list has the identity "no-acl"; one
        // probe tells, so the list is read only where there is one.
        read.acl = platform::certainlyLacksAccessAcl(file.get())
            ? std::string(kNoAcl)
            : DesktopConfigurationSnapshot::aclIdentity(file.get(), false, user);
    }
    try {
        platform::readWholeRegularFile(file.get(), static_cast<std::size_t>(first.st_size), bytes);
    } catch (const platform::FileCheckError& error) {
        // It grew or shrank while read; growing past the bound is a file that
        // yields too many bytes.
        const bool grewPastBound = error.errorCase() == platform::FileCheckError::Case::changed &&
            first.st_size == static_cast<off_t>(OrdinaryNativeClosure::kMaximumFileBytes);
        failAccountSwitcherNativeIdentity(grewPastBound ? Code::storage : Code::conflict);
    } catch (const platform::FileSystemError&) {
        failAccountSwitcherNativeIdentity(Code::storage);
    }
    // The name's status after the read, when it is still the open file, is the
    // open file's status after the read.
    struct stat named {};
    if (::fstatat(directory.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) failAccountSwitcherNativeIdentity(Code::conflict);
    const bool unchanged = named.st_dev == first.st_dev && named.st_ino == first.st_ino &&
        named.st_uid == first.st_uid && named.st_nlink == 1 && named.st_mode == first.st_mode &&
        named.st_size == first.st_size && sameTime(named.st_mtim, first.st_mtim) &&
        sameTime(named.st_ctim, first.st_ctim);
    // An ACL change sets the change time, so the unchanged change time covers
    // the ACL too; it is not read a second time.
    if (!unchanged) failAccountSwitcherNativeIdentity(Code::conflict);
    return read;
}

// The identity's fields before the ACL digest, each with its ":".
std::string statusPart(const struct stat& status) {
    std::string text;
    text.reserve(256);
    appendField(text, static_cast<std::uint64_t>(status.st_dev));
    appendField(text, static_cast<std::uint64_t>(status.st_ino));
    appendField(text, status.st_uid);
    appendField(text, static_cast<std::uint16_t>(status.st_mode));
    appendField(text, static_cast<std::int64_t>(status.st_size));
    appendField(text, status.st_mtim.tv_sec);
    appendField(text, status.st_mtim.tv_nsec);
    appendField(text, status.st_ctim.tv_sec);
    appendField(text, status.st_ctim.tv_nsec);
    return text;
}

std::string aclDigest(const ClosureFileRead& read) {
    return *read.acl == kNoAcl ? noAclDigest() : platform::sha256Hex(*read.acl);
}

std::string join(std::initializer_list<std::string> fields) {
    std::string text;
    for (const auto& field : fields) {
        if (!text.empty()) text += ':';
        text += field;
    }
    return text;
}

} // namespace

std::string DesktopAccountSwitcher::nativeDirectoryIdentity(const DesktopSecureDirectory& directory,
                                                            bool privateMode) const {
    struct stat status {};
    if (::fstat(directory.fd(), &status) != 0) failAccountSwitcherNativeIdentity(Code::unsafePath);
    // Nobody else may write it; a private one grants others nothing at all.
    const auto requirement =
        privateMode ? platform::ownerOnlyDirectoryRequirement() : platform::privateDirectoryRequirement();
    if (!platform::meetsRequirement(platform::FileIdentity::from(status), requirement)) failAccountSwitcherNativeIdentity(Code::unsafePath);
    const auto acl = DesktopConfigurationSnapshot::aclIdentity(directory.fd(), true, currentUser());
    // The device number keeps Linux's full width.
    return join({std::to_string(static_cast<std::uint64_t>(status.st_dev)),
                 std::to_string(static_cast<std::uint64_t>(status.st_ino)), std::to_string(status.st_uid),
                 std::to_string(static_cast<std::uint16_t>(status.st_mode)), platform::sha256Hex(acl)});
}

std::vector<std::string> DesktopAccountSwitcher::nativeClosureNames(const DesktopSecureDirectory& directory) const {
    platform::UniqueFd listing(::openat(directory.fd(), ".", O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!listing) failAccountSwitcherNativeIdentity(Code::unsafePath);
    struct stat held {};
    struct stat opened {};
    if (::fstat(directory.fd(), &held) != 0 || ::fstat(listing.get(), &opened) != 0 || held.st_dev != opened.st_dev ||
        held.st_ino != opened.st_ino) {
        failAccountSwitcherNativeIdentity(Code::unsafePath);
    }
    DIR* stream = ::fdopendir(listing.get());
    if (stream == nullptr) failAccountSwitcherNativeIdentity(Code::storage);
    listing.release();
    struct StreamCloser {
        DIR* stream;
        ~StreamCloser() { ::closedir(stream); }
    } closer{stream};

    std::vector<std::string> names;
    names.reserve(256);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        const std::size_t length = ::strnlen(entry->d_name, 1024);
        const std::string_view name(entry->d_name, length);
        if (name == "." || name == "..") continue;
        if (length == 0 || length > OrdinaryNativeClosure::kMaximumNameBytes) failAccountSwitcherNativeIdentity(Code::conflict);
        if (!platform::isValidUtf8(name) || name.find('/') != std::string_view::npos) failAccountSwitcherNativeIdentity(Code::conflict);
        // A name twice is refused below, once they are sorted.
        if (names.size() == OrdinaryNativeClosure::kMaximumNames) failAccountSwitcherNativeIdentity(Code::conflict);
        names.emplace_back(name);
    }
    if (errno != 0) failAccountSwitcherNativeIdentity(Code::storage);
    struct stat after {};
    if (::fstat(directory.fd(), &after) != 0 || after.st_dev != held.st_dev || after.st_ino != held.st_ino) {
        failAccountSwitcherNativeIdentity(Code::unsafePath);
    }
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) failAccountSwitcherNativeIdentity(Code::conflict);
    return names;
}

DesktopAccountSwitcher::NativeClosureFile
DesktopAccountSwitcher::nativeClosureFile(const std::string& name, const DesktopSecureDirectory& directory) const {
    NativeClosureFile file;
    const auto read = readClosureFile(name, directory, currentUser(), ClosureReading::complete, file.bytes);
    file.digest = platform::sha256Hex(file.bytes);
    file.identity = statusPart(read.status) + aclDigest(read) + ':' + file.digest;
    return file;
}

DesktopAccountSwitcher::FirstClosureRead
DesktopAccountSwitcher::firstNativeClosureRead(const std::string& name, const DesktopSecureDirectory& directory,
                                               std::uint32_t user) {
    FirstClosureRead file;
    const auto read = readClosureFile(name, directory, user, ClosureReading::complete, file.bytes);
    file.digest = platform::sha256Hex(file.bytes);
    file.identity = statusPart(read.status);
    file.statusLength = file.identity.size();
    file.identity += aclDigest(read);
    file.identity += ':';
    file.identity += file.digest;
    return file;
}

std::string DesktopAccountSwitcher::rereadNativeClosureFile(const std::string& name,
                                                            const DesktopSecureDirectory& directory, std::uint32_t user,
                                                            const FirstClosureRead& first, platform::Bytes& scratch) {
    const auto read = readClosureFile(name, directory, user, ClosureReading::again, scratch);
    const std::string status = statusPart(read.status);
    if (status.size() != first.statusLength || first.identity.compare(0, status.size(), status) != 0 ||
        scratch != first.bytes) {
        failAccountSwitcherNativeIdentity(Code::conflict);
    }
    return first.identity;
}

nlohmann::json DesktopAccountSwitcher::nativeMetadata(platform::ByteView bytes, const std::set<std::string>& allowed,
                                                      const std::set<std::string>& required) {
    if (bytes.size() > OrdinaryNativeClosure::kMaximumRecordBytes) failAccountSwitcherNativeIdentity(Code::conflict);
    const std::string text = platform::toString(bytes);
    if (!platform::isValidUtf8(text)) failAccountSwitcherNativeIdentity(Code::conflict);
    nlohmann::json object;
    try {
        object = foundation::CredentialJSONDocument::decode(
            text, static_cast<std::int64_t>(OrdinaryNativeClosure::kMaximumRecordBytes), false);
    } catch (const std::exception&) {
        failAccountSwitcherNativeIdentity(Code::conflict);
    }
    return screenedNativeMetadataKeys(std::move(object), allowed, required);
}

nlohmann::json screenedNativeMetadataKeys(nlohmann::json object, const std::set<std::string>& allowed,
                                          const std::set<std::string>& required) {
    if (!object.is_object()) failAccountSwitcherNativeIdentity(Code::conflict);
    for (const auto& [key, value] : object.items()) {
        if (!allowed.contains(key)) failAccountSwitcherNativeIdentity(Code::conflict);
    }
    for (const auto& key : required) {
        if (!object.contains(key)) failAccountSwitcherNativeIdentity(Code::conflict);
    }
    return object;
}

void DesktopAccountSwitcher::nativeOperation(const nlohmann::json* value) {
    if (value == nullptr || !value->is_object() || value->size() != 4) failAccountSwitcherNativeIdentity(Code::conflict);
    for (const char* key : {"id", "targetBindingID"}) {
        const auto found = value->find(key);
        if (found == value->end() || !found->is_string() ||
            !platform::Uuid::parseCanonical(found->get_ref<const std::string&>())) {
            failAccountSwitcherNativeIdentity(Code::conflict);
        }
    }
    for (const char* key : {"accountID", "userID"}) {
        const auto found = value->find(key);
        if (found == value->end() || !found->is_string()) failAccountSwitcherNativeIdentity(Code::conflict);
        const auto& text = found->get_ref<const std::string&>();
        if (text.empty() || text.size() > DesktopOrdinaryPoolWitness::kMaximumIdentifierBytes) failAccountSwitcherNativeIdentity(Code::conflict);
    }
}

} // namespace tessory::storage
