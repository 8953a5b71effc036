// The primitives of the native closure: a bounded listing of the journal
// directory, a file read that yields bytes with a file identity, a directory
// identity, and two screens for JSON records. All work through held
// descriptors, never follow a link, and refuse at the first doubt.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopNativeMetadataKeys.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileAcl.hpp"
#include "TessoryPlatform/files/UniqueFd.hpp"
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

using Code = DesktopSwitchError::Code;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

std::uint32_t currentUser() { return static_cast<std::uint32_t>(::geteuid()); }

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
    if (::fstat(directory.fd(), &status) != 0) fail(Code::unsafePath);
    if (status.st_uid != currentUser() || !S_ISDIR(status.st_mode) || (status.st_mode & 022) != 0) {
        fail(Code::unsafePath);
    }
    if (privateMode && (status.st_mode & 055) != 0) fail(Code::unsafePath);
    const auto acl = DesktopConfigurationSnapshot::aclIdentity(directory.fd(), true, currentUser());
    // The device number keeps Linux's full width.
    return join({std::to_string(static_cast<std::uint64_t>(status.st_dev)),
                 std::to_string(static_cast<std::uint64_t>(status.st_ino)), std::to_string(status.st_uid),
                 std::to_string(static_cast<std::uint16_t>(status.st_mode)), platform::sha256Hex(acl)});
}

std::vector<std::string> DesktopAccountSwitcher::nativeClosureNames(const DesktopSecureDirectory& directory) const {
    platform::UniqueFd listing(::openat(directory.fd(), ".", O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!listing) fail(Code::unsafePath);
    struct stat held {};
    struct stat opened {};
    if (::fstat(directory.fd(), &held) != 0 || ::fstat(listing.get(), &opened) != 0 || held.st_dev != opened.st_dev ||
        held.st_ino != opened.st_ino) {
        fail(Code::unsafePath);
    }
    DIR* stream = ::fdopendir(listing.get());
    if (stream == nullptr) fail(Code::storage);
    listing.release();
    struct StreamCloser {
        DIR* stream;
        ~StreamCloser() { ::closedir(stream); }
    } closer{stream};

    std::set<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        const std::size_t length = ::strnlen(entry->d_name, 1024);
        const std::string_view name(entry->d_name, length);
        if (name == "." || name == "..") continue;
        if (length == 0 || length > OrdinaryNativeClosure::kMaximumNameBytes) fail(Code::conflict);
        if (!platform::isValidUtf8(name) || name.find('/') != std::string_view::npos) fail(Code::conflict);
        if (!names.emplace(name).second) fail(Code::conflict);
        if (names.size() > OrdinaryNativeClosure::kMaximumNames) fail(Code::conflict);
    }
    if (errno != 0) fail(Code::storage);
    struct stat after {};
    if (::fstat(directory.fd(), &after) != 0 || after.st_dev != held.st_dev || after.st_ino != held.st_ino) {
        fail(Code::unsafePath);
    }
    return {names.begin(), names.end()};
}

DesktopAccountSwitcher::NativeClosureFile
DesktopAccountSwitcher::nativeClosureFile(const std::string& name, const DesktopSecureDirectory& directory) const {
    return nativeClosureFile(name, directory, currentUser());
}

DesktopAccountSwitcher::NativeClosureFile
DesktopAccountSwitcher::nativeClosureFile(const std::string& name, const DesktopSecureDirectory& directory,
                                          std::uint32_t user, const EarlierClosureRead* earlier) {
    platform::UniqueFd file(::openat(directory.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) fail(Code::unsafePath);
    struct stat first {};
    if (::fstat(file.get(), &first) != 0) fail(Code::unsafePath);
    if (first.st_uid != user || first.st_nlink != 1 || !S_ISREG(first.st_mode) || (first.st_mode & 077) != 0 ||
        first.st_size > static_cast<off_t>(OrdinaryNativeClosure::kMaximumFileBytes)) {
        fail(Code::unsafePath);
    }
    // A regular file without a stored list has the identity "no-acl"; one
    // probe tells, so the list is read only where there is one.
    const std::string acl = platform::certainlyLacksAccessAcl(file.get())
        ? std::string(kNoAcl)
        : DesktopConfigurationSnapshot::aclIdentity(file.get(), false, user);
    // Chunks go straight into a buffer of the size the status gave; a read
    // past that size still runs to the end of the file.
    constexpr std::size_t kChunk = 8192;
    platform::Bytes bytes(static_cast<std::size_t>(first.st_size));
    std::uint8_t beyond[kChunk];
    std::size_t filled = 0;
    for (;;) {
        const bool inside = filled < bytes.size();
        const auto count = inside ? ::read(file.get(), bytes.data() + filled, std::min(kChunk, bytes.size() - filled))
                                  : ::read(file.get(), beyond, kChunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(Code::storage);
        }
        if (count == 0) break;
        if (!inside) bytes.insert(bytes.end(), beyond, beyond + count);
        filled += static_cast<std::size_t>(count);
        if (filled > OrdinaryNativeClosure::kMaximumFileBytes) fail(Code::storage);
    }
    bytes.resize(filled);
    struct stat again {};
    struct stat named {};
    if (::fstat(file.get(), &again) != 0 || ::fstatat(directory.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(Code::conflict);
    }
    const bool unchanged = again.st_dev == first.st_dev && again.st_ino == first.st_ino &&
        named.st_dev == first.st_dev && named.st_ino == first.st_ino && again.st_uid == first.st_uid &&
        again.st_nlink == 1 && again.st_mode == first.st_mode && again.st_size == first.st_size &&
        sameTime(again.st_mtim, first.st_mtim) && sameTime(again.st_ctim, first.st_ctim) &&
        static_cast<off_t>(bytes.size()) == first.st_size;
    // An ACL change sets the change time, so the unchanged change time covers
    // the ACL too; it is not read a second time.
    if (!unchanged) fail(Code::conflict);
    auto digest = earlier != nullptr && earlier->bytes == bytes ? earlier->digest : platform::sha256Hex(bytes);
    std::string identity;
    identity.reserve(256);
    appendField(identity, static_cast<std::uint64_t>(first.st_dev));
    appendField(identity, static_cast<std::uint64_t>(first.st_ino));
    appendField(identity, first.st_uid);
    appendField(identity, static_cast<std::uint16_t>(first.st_mode));
    appendField(identity, static_cast<std::int64_t>(first.st_size));
    appendField(identity, first.st_mtim.tv_sec);
    appendField(identity, first.st_mtim.tv_nsec);
    appendField(identity, first.st_ctim.tv_sec);
    appendField(identity, first.st_ctim.tv_nsec);
    identity += acl == kNoAcl ? noAclDigest() : platform::sha256Hex(acl);
    identity += ':';
    identity += digest;
    return {std::move(bytes), std::move(digest), std::move(identity)};
}

nlohmann::json DesktopAccountSwitcher::nativeMetadata(platform::ByteView bytes, const std::set<std::string>& allowed,
                                                      const std::set<std::string>& required) {
    if (bytes.size() > OrdinaryNativeClosure::kMaximumRecordBytes) fail(Code::conflict);
    const std::string text = platform::toString(bytes);
    if (!platform::isValidUtf8(text)) fail(Code::conflict);
    nlohmann::json object;
    try {
        object = foundation::CredentialJSONDocument::decode(
            text, static_cast<std::int64_t>(OrdinaryNativeClosure::kMaximumRecordBytes), false);
    } catch (const std::exception&) {
        fail(Code::conflict);
    }
    return screenedNativeMetadataKeys(std::move(object), allowed, required);
}

nlohmann::json screenedNativeMetadataKeys(nlohmann::json object, const std::set<std::string>& allowed,
                                          const std::set<std::string>& required) {
    if (!object.is_object()) fail(Code::conflict);
    for (const auto& [key, value] : object.items()) {
        if (!allowed.contains(key)) fail(Code::conflict);
    }
    for (const auto& key : required) {
        if (!object.contains(key)) fail(Code::conflict);
    }
    return object;
}

void DesktopAccountSwitcher::nativeOperation(const nlohmann::json* value) {
    if (value == nullptr || !value->is_object() || value->size() != 4) fail(Code::conflict);
    for (const char* key : {"id", "targetBindingID"}) {
        const auto found = value->find(key);
        if (found == value->end() || !found->is_string() ||
            !platform::Uuid::parseCanonical(found->get_ref<const std::string&>())) {
            fail(Code::conflict);
        }
    }
    for (const char* key : {"accountID", "userID"}) {
        const auto found = value->find(key);
        if (found == value->end() || !found->is_string()) fail(Code::conflict);
        const auto& text = found->get_ref<const std::string&>();
        if (text.empty() || text.size() > DesktopOrdinaryPoolWitness::kMaximumIdentifierBytes) fail(Code::conflict);
    }
}

} // namespace tessory::storage
