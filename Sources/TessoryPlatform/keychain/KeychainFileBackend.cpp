/*
 * Stores each keychain item as one file in a private folder, named by the SHA-256 of its service
 * and account, so a full pair leads straight to its file while a service alone needs a folder
 * scan. Every operation takes the process lock first, then opens and checks the folder; those that
 * change it also take the folder's writer lock before they look at items. Queries go through
 * collect, which reads, decodes and filters files into candidates that update, copy or delete then
 * act on. A map from file name to service, kept between calls, spares scans from reopening files
 * of other services.
 */
#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/keychain/KeychainWriterLock.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cerrno>
#include <dirent.h>
#include <unordered_map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

// Item file: the magic line, then length-prefixed fields (32-bit big-endian
// lengths): service, account, accessibility raw text ("" for none), a byte
// 0/1 for the generic bytes and, when 1, the generic bytes, and last the data.
constexpr std::string_view kMagic = "TESSORY-KEYCHAIN-ITEM-1\n";
// The suffix and the 64 digits make item names exactly 69 characters long, so the lock file and
// the backend record in the same folder are never taken for items.
constexpr std::string_view kItemSuffix = ".item";
constexpr const char* kLockName = ".lock";
constexpr const char* kBackendRecordName = "backend";
constexpr std::size_t kMaximumBackendRecordBytes = 64;
constexpr std::size_t kHexNameLength = 64;

// Only lower-case hex digits pass, because the name is later compared as text with what
// itemFileName produces.
bool isItemFileName(std::string_view name) {
    if (name.size() != kHexNameLength + kItemSuffix.size() || !name.ends_with(kItemSuffix)) return false;
    for (std::size_t index = 0; index < kHexNameLength; ++index) {
        const char c = name[index];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A temporary file that an interrupted atomic write of an item left behind.
bool isLeftoverTemporary(std::string_view name) {
    if (!name.starts_with(".")) return false;
    // For ".<69 characters>.tmp-x" the marker is at 70 and the 69 characters between are tested.
    // For a name that begins with ".tmp-" the marker is 0 and the length wraps to the maximum, so
    // the test sees "tmp-...", which fails on its first letter if not already on its size.
    const auto marker = name.find(".tmp-");
    return marker != std::string_view::npos && isItemFileName(name.substr(1, marker - 1));
}

// Fills a buffer of fixed size from front to back. It does no bounds checks: encodeItem must have
// sized the buffer for exactly the fields it writes.
class FileBackendWriter {
public:
    explicit FileBackendWriter(std::span<std::uint8_t> buffer) : buffer_(buffer) {}
    void bytes(ByteView data) {
        std::copy(data.begin(), data.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
        offset_ += data.size();
    }
    void u8(std::uint8_t value) { buffer_[offset_++] = value; }
    void field(ByteView data) {
        const auto length = static_cast<std::uint32_t>(data.size());
        // Writes the length with its highest byte first: 300 becomes 00 00 01 2C. The cast above
        // keeps only 32 bits, so encodeItem refuses longer data beforehand.
        for (int shift = 24; shift >= 0; shift -= 8) u8(static_cast<std::uint8_t>(length >> shift));
        bytes(data);
    }

private:
    std::span<std::uint8_t> buffer_;
    std::size_t offset_ = 0;
};

// Walks a file's bytes front to back and answers false instead of reading past the end. The views
// it hands out point into the buffer it was given, so that buffer must outlive them.
class Reader {
public:
    explicit Reader(ByteView buffer) : buffer_(buffer) {}
    bool u8(std::uint8_t& value) {
        if (offset_ >= buffer_.size()) return false;
        value = buffer_[offset_++];
        return true;
    }
    bool fixed(std::size_t length, ByteView& out) {
        // offset_ never exceeds the buffer size, so the subtraction cannot wrap; adding an
        // arbitrary length from the file to the offset could overflow where size_t has 32 bits.
        if (buffer_.size() - offset_ < length) return false;
        out = buffer_.subspan(offset_, length);
        offset_ += length;
        return true;
    }
    bool field(ByteView& out) {
        std::uint32_t length = 0;
        for (int index = 0; index < 4; ++index) {
            std::uint8_t byte = 0;
            if (!u8(byte)) return false;
            // The inverse of the writer's loop: 00 00 01 2C gives 300. The length comes from the
            // file, and fixed checks it against the bytes that remain.
            length = (length << 8) | byte;
        }
        return fixed(length, out);
    }
    bool atEnd() const { return offset_ == buffer_.size(); }

private:
    ByteView buffer_;
    std::size_t offset_ = 0;
};

// Computes the exact size first and then writes the fields in the order decodeItem reads them;
// nullopt means that the item is too large to store. A change to the order or the set of fields
// has to be made in the size, the writer calls and decodeItem together.
std::optional<KeychainSecretBytes> encodeItem(std::string_view service, std::string_view account,
                                              const std::optional<KeychainAccessibility>& accessibility,
                                              const std::optional<Bytes>& generic, ByteView data) {
    const std::string_view accessibilityText = accessibility ? toRaw(*accessibility) : std::string_view();
    // Each 4 is a length prefix and the 1 is the generic flag. Service "a", account "b", no
    // accessibility, no generic bytes and 3 bytes of data take 24 + 5 + 5 + 4 + 1 + 7 = 46 bytes.
    const std::size_t size = kMagic.size() + 4 + service.size() + 4 + account.size() + 4 + accessibilityText.size() +
        1 + (generic ? 4 + generic->size() : 0) + 4 + data.size();
    const auto fits = [](std::size_t length) { return length <= 0xFFFFFFFFu; };
    if (size > KeychainFileBackend::kMaximumItemFileSize || !fits(data.size())) return std::nullopt;
    auto encoded = KeychainSecretBytes::zeroed(size);
    FileBackendWriter writer(encoded.mutableBytes());
    writer.bytes(asBytes(kMagic));
    writer.field(asBytes(service));
    writer.field(asBytes(account));
    writer.field(asBytes(accessibilityText));
    // The flag keeps absent generic bytes apart from empty ones, which are written as 1 followed
    // by a zero length. Queries and updates treat the two as different.
    writer.u8(generic ? 1 : 0);
    if (generic) writer.field(*generic);
    writer.field(data);
    return encoded;
}

struct DecodedItem {
    std::string service;
    std::string account;
    // decodeItem sets this from the fields alone; the check against the file name is made in
    // collect, which replaces an item found under a wrong name.
    bool intact = false; // every field decoded and the pair belongs to the file name
    std::optional<KeychainAccessibility> accessibility;
    std::optional<Bytes> generic;
    KeychainSecretBytes data;
};

// nullopt when not even the service and account can be read.
std::optional<DecodedItem> decodeItem(ByteView file) {
    Reader reader(file);
    ByteView magic, service, account;
    if (!reader.fixed(kMagic.size(), magic) || toString(magic) != kMagic) return std::nullopt;
    if (!reader.field(service) || !reader.field(account)) return std::nullopt;
    DecodedItem item;
    item.service = toString(service);
    item.account = toString(account);

    ByteView accessibilityText, generic, data;
    std::uint8_t hasGeneric = 0;
    // From here on the pair is known, so damage returns the item with intact still false instead
    // of nullopt. The callers can then report a damaged item rather than none. A flag other than 0
    // or 1 counts as damage.
    if (!reader.field(accessibilityText) || !reader.u8(hasGeneric) || hasGeneric > 1) return item;
    if (hasGeneric == 1 && !reader.field(generic)) return item;
    // Bytes left over after the data also count as damage, so an intact item accounts for the
    // whole file.
    if (!reader.field(data) || !reader.atEnd()) return item;
    if (!accessibilityText.empty()) {
        item.accessibility = keychainAccessibilityFromRaw(toString(accessibilityText));
        // An accessibility text that names no known class leaves the item not intact, so update
        // refuses it and does not rewrite the file without that text.
        if (!item.accessibility) return item;
    }
    if (hasGeneric == 1) item.generic = Bytes(generic.begin(), generic.end());
    item.data = KeychainSecretBytes(data);
    item.intact = true;
    return item;
}

// Tests the kind of the entry and that its permissions give other users no access; the item folder
// and the item files both have to pass.
bool ownedPrivately(const FileIdentity& status, FileKind kind) {
    return meetsRequirement(status, {.kind = kind, .forbiddenPermissions = kNoForeignAccessPermissions});
}

// Opens the item folder; itemNotFound when it does not exist (and create is false).
KeychainStatus openFolder(const std::filesystem::path& folder, bool create, UniqueFd& descriptor) {
    if (create) {
        try {
            createPrivateDirectories(folder);
        } catch (const FileSystemError&) {
            return KeychainStatus::notAvailable;
        }
    }
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_DIRECTORY refuses
    // anything but a folder. Later calls work relative to this descriptor, so they stay in the
    // folder checked here even if the path is renamed.
    descriptor.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) return errno == ENOENT ? KeychainStatus::itemNotFound : KeychainStatus::notAvailable;
    struct stat status {};
    // The check is made on the open descriptor, not on the path, so it describes the very folder
    // the caller goes on to use. On failure the descriptor is closed, and the caller never holds a
    // rejected folder.
    if (::fstat(descriptor.get(), &status) != 0 || !ownedPrivately(FileIdentity::from(status), FileKind::directory)) {
        descriptor.reset();
        return KeychainStatus::notAvailable;
    }
    return KeychainStatus::success;
}

// Holds the folder's writer lock (flock) for as long as it lives.
KeychainStatus lockFolder(int folder, UniqueFd& lock) {
    // The lock file is created on first use and left in place. The caller keeps the descriptor
    // until its operation ends, since closing it releases the lock.
    lock.reset(::openat(folder, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFileMode));
    return lockKeychainWriters(lock);
}

KeychainStatus readItemFile(int folder, const std::string& name, KeychainSecretBytes& contents) {
    // The entry is looked at before anything is opened: a FIFO or a device never is.
    std::optional<OpenedFile> opened;
    try {
        opened = openRegularFileAt(folder, name);
    } catch (const std::exception&) {
        return KeychainStatus::ioFailure;
    }
    // An absent file is not an error: collect passes over it, which covers a file deleted between
    // the listing and this open.
    if (!opened) return KeychainStatus::itemNotFound;
    const UniqueFd file = std::move(opened->descriptor);
    // The status the open just took of this descriptor.
    const FileIdentity& status = opened->identity;
    if (!ownedPrivately(status, FileKind::regularFile)) return KeychainStatus::ioFailure;
    // The size is checked before the buffer is allocated, so an oversized file cannot force a
    // large allocation. It is the same limit that encodeItem keeps to.
    if (static_cast<std::uint64_t>(status.size) > KeychainFileBackend::kMaximumItemFileSize) {
        return KeychainStatus::ioFailure;
    }
    contents = KeychainSecretBytes::zeroed(static_cast<std::size_t>(status.size));
    auto buffer = contents.mutableBytes();
    std::size_t filled = 0;
    // read may deliver less than asked for, so the loop goes on until the size taken at the open
    // is reached. An interrupted call is repeated; an end of file before that size means the file
    // shrank and is a failure.
    while (filled < buffer.size()) {
        const ssize_t count = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return KeychainStatus::ioFailure;
        filled += static_cast<std::size_t>(count);
    }
    return KeychainStatus::success;
}

// The names the folder lists, "." and ".." among them; those read before a
// failing read. Read from the folder's own descriptor, rewound: a directory
// stream over a duplicate would cost three more calls and a close each time.
std::vector<std::string> listDirectory(int folder) {
    std::vector<std::string> names;
    // The read position belongs to the open descriptor and stays at the end after a listing.
    // Without the rewind, the listing in collect after the one in sweepLeftoverTemporaries would
    // come back empty.
    if (::lseek(folder, 0, SEEK_SET) != 0) return names;
    alignas(dirent64) char buffer[32768];
    while (true) {
        const ssize_t count = ::getdents64(folder, buffer, sizeof buffer);
        if (count <= 0) return names;
        for (ssize_t offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            names.emplace_back(entry->d_name);
            // Records vary in length with the name they hold, so the step is the record's own
            // length, not the size of dirent64.
            offset += entry->d_reclen;
        }
    }
}

// Must run under the folder's writer lock; otherwise it could delete the temporary file of a write
// still going on in another process. Failures are ignored, and what stays behind is tried again at
// the next add or update.
void sweepLeftoverTemporaries(int folder) {
    for (const auto& name : listDirectory(folder)) {
        if (!isLeftoverTemporary(name)) continue;
        struct stat status {};
        // The entry itself is examined, not the target of a link, and only a regular file that
        // meets the requirement is removed.
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            meetsRequirement(FileIdentity::from(status), {.kind = FileKind::regularFile, .forbiddenPermissions = 0})) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

struct Candidate {
    std::string fileName;
    DecodedItem item;
};

// The items a query names. A keyed query looks at the one file of its pair: a
// file there that cannot be decoded counts as a damaged item of that pair. A
// service query scans the folder and skips files it cannot attribute.
//
// `services` holds the service of every file name whose pair is known: a
// name is the digest of its pair, so a file under it is that pair's item or
// one that a service query skips as not belonging to its name. A service
// query therefore opens only the files of its own service and those it has
// not yet attributed, and forgets the names the folder no longer holds.
KeychainStatus collect(int folder, const KeychainQuery& query, std::vector<Candidate>& out,
                       std::unordered_map<std::string, std::string>& services) {
    std::vector<std::string> names;
    if (query.account) {
        names.push_back(KeychainFileBackend::itemFileName(query.service, *query.account));
    } else {
        // Collects the entries still backed by a listed file. The swap below makes it the new map,
        // which drops names that have left the folder.
        std::unordered_map<std::string, std::string> present;
        for (auto& name : listDirectory(folder)) {
            if (!isItemFileName(name)) continue;
            if (const auto known = services.find(name); known != services.end()) {
                // Read before the extract, which takes the entry out of the map. A file of another
                // service keeps its entry but is not opened.
                const bool ours = known->second == query.service;
                present.insert(services.extract(known));
                if (!ours) continue;
            }
            names.push_back(std::move(name));
        }
        services.swap(present);
    }
    for (auto& name : names) {
        KeychainSecretBytes contents;
        const auto status = readItemFile(folder, name, contents);
        if (status == KeychainStatus::itemNotFound) continue;
        if (status != KeychainStatus::success) {
            // With a full pair, a file that cannot be read is the answer, so the error is
            // returned. A service scan goes on, so one unreadable file does not hide the others.
            if (query.account) return status;
            continue;
        }
        auto decoded = decodeItem(contents.bytes());
        // Hashes the decoded pair again and compares it with the name. A file copied or renamed to
        // another item's name fails this and is never returned as that item.
        const bool belongsToName =
            decoded && KeychainFileBackend::itemFileName(decoded->service, decoded->account) == name;
        // Remembered even when the service is not the one asked for, so the next scan can skip the
        // file unopened.
        if (belongsToName) services.insert_or_assign(name, decoded->service);
        if (!belongsToName) {
            if (!query.account) continue;
            // The pair comes from the query and intact is false, so an update or a copy with data
            // answers decodeFailure instead of itemNotFound, while a delete can still remove the
            // file.
            decoded = DecodedItem{query.service, *query.account, false, std::nullopt, std::nullopt, {}};
        }
        // Needed for a service scan: files attributed for the first time may turn out to belong to
        // another service.
        if (decoded->service != query.service || (query.account && decoded->account != *query.account)) continue;
        // A damaged item cannot prove its generic bytes, so a query that names them never matches
        // it. A compare-and-swap on a revision then ends in itemNotFound.
        if (query.generic && (!decoded->intact || decoded->generic != query.generic)) continue;
        out.push_back({std::move(name), std::move(*decoded)});
    }
    return KeychainStatus::success;
}

// Replaces or creates the file under the given name. The caller must hold the writer lock and pass
// the name that belongs to the item's pair, or collect will later treat the file as damaged or
// skip it.
KeychainStatus writeItem(int folder, const std::string& name, const DecodedItem& item) {
    const auto encoded = encodeItem(item.service, item.account, item.accessibility, item.generic, item.data.bytes());
    if (!encoded) return KeychainStatus::invalidParameter;
    try {
        // A caller that stored an item must be able to count on it: report a
        // failed folder flush.
        writeFileAtomicallyAt(folder, name, encoded->bytes(), FolderFlush::reportFailure, {kOwnerOnlyFileMode});
    } catch (const FileSystemError&) {
        return KeychainStatus::ioFailure;
    }
    return KeychainStatus::success;
}

} // namespace

KeychainFileBackend::KeychainFileBackend(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path KeychainFileBackend::defaultFolder(const std::filesystem::path& applicationSupportRoot) {
    return applicationSupportRoot / "tessory-keychain";
}

std::string KeychainFileBackend::itemFileName(std::string_view service, std::string_view account) {
    // Neither text may hold a NUL (validated), so the separator keeps pairs apart.
    std::string key;
    key.reserve(service.size() + 1 + account.size());
    // The separator matters: without it the pairs "ab", "c" and "a", "bc" would both hash "abc"
    // and share one file.
    key.append(service).push_back('\0');
    key.append(account);
    return sha256Hex(key) + std::string(kItemSuffix);
}

KeychainStatus KeychainFileBackend::add(const KeychainNewItem& item) {
    std::lock_guard processGuard(processLock());
    if (const auto status = validate(item); status != KeychainStatus::success) return status;
    // A trial encoding whose result is dropped: an item too large to store is refused before the
    // folder is created or anything in it is touched.
    if (!encodeItem(item.service, item.account, item.accessibility, item.generic, item.data.bytes())) {
        return KeychainStatus::invalidParameter;
    }
    UniqueFd folder, lock;
    if (const auto status = openFolder(folder_, true, folder); status != KeychainStatus::success) return status;
    if (const auto status = lockFolder(folder.get(), lock); status != KeychainStatus::success) return status;
    sweepLeftoverTemporaries(folder.get());

    const auto name = itemFileName(item.service, item.account);
    struct stat existing {};
    // Only the existence of the name counts, not its content, so a damaged file or a dangling link
    // there also answers duplicateItem and is left alone. The writer lock keeps this check and the
    // write below one step among processes that take it.
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        return KeychainStatus::duplicateItem;
    }
    if (errno != ENOENT) return KeychainStatus::ioFailure;
    DecodedItem stored{item.service, item.account, true, item.accessibility, item.generic, item.data};
    const auto status = writeItem(folder.get(), name, stored);
    // Recorded only once the file is in place, so the next scan knows its service without opening
    // it.
    if (status == KeychainStatus::success) servicesByName_.insert_or_assign(name, item.service);
    return status;
}

KeychainStatus KeychainFileBackend::update(const KeychainQuery& query, const KeychainChanges& changes) {
    std::lock_guard processGuard(processLock());
    if (const auto status = validate(query); status != KeychainStatus::success) return status;
    if (const auto status = validate(changes); status != KeychainStatus::success) return status;
    UniqueFd folder, lock;
    if (const auto status = openFolder(folder_, false, folder); status != KeychainStatus::success) return status;
    if (const auto status = lockFolder(folder.get(), lock); status != KeychainStatus::success) return status;
    sweepLeftoverTemporaries(folder.get());

    std::vector<Candidate> candidates;
    if (const auto status = collect(folder.get(), query, candidates, servicesByName_); status != KeychainStatus::success) return status;
    if (candidates.empty()) return KeychainStatus::itemNotFound;
    // All candidates are checked before the first one is written, so a damaged item makes the
    // whole update fail with nothing changed.
    for (const auto& candidate : candidates) {
        if (!candidate.item.intact) return KeychainStatus::decodeFailure;
    }
    for (auto& candidate : candidates) {
        auto& item = candidate.item;
        // An intact item encodes back to the very bytes it was read from: one
        // that the changes leave as it is is not written again.
        const bool unchanged = (!changes.data || *changes.data == item.data) &&
            (!changes.accessibility || changes.accessibility == item.accessibility) &&
            (!changes.generic || changes.generic == item.generic);
        if (unchanged) continue;
        if (changes.data) item.data = *changes.data;
        if (changes.accessibility) item.accessibility = changes.accessibility;
        if (changes.generic) item.generic = changes.generic;
        // The changes cannot alter service or account, so the file name stays the digest of the
        // pair and the file is replaced in place.
        if (const auto status = writeItem(folder.get(), candidate.fileName, item); status != KeychainStatus::success) {
            return status;
        }
    }
    return KeychainStatus::success;
}

KeychainCopyResult KeychainFileBackend::copyMatching(const KeychainQuery& query, KeychainMatchLimit limit,
                                                     bool returnData) {
    std::lock_guard processGuard(processLock());
    KeychainCopyResult result;
    result.status = validate(query);
    if (result.status != KeychainStatus::success) return result;
    // No writer lock is taken for reading: items are put in place by atomic writes, and collect
    // skips a file that disappears after the listing.
    UniqueFd folder;
    result.status = openFolder(folder_, false, folder);
    if (result.status != KeychainStatus::success) return result;

    std::vector<Candidate> candidates;
    result.status = collect(folder.get(), query, candidates, servicesByName_);
    if (result.status != KeychainStatus::success) return result;
    // Cut before the damage check below, so with a limit of one only the item kept can cause
    // decodeFailure.
    if (limit == KeychainMatchLimit::one && candidates.size() > 1) candidates.resize(1);
    for (auto& candidate : candidates) {
        auto& item = candidate.item;
        // A damaged item fails the copy only when data is wanted. Without data it is returned with
        // the attributes at hand, so a caller can still learn that the pair exists. Items already
        // gathered are dropped, which keeps the list empty on failure.
        if (returnData && !item.intact) {
            result.items.clear();
            result.status = KeychainStatus::decodeFailure;
            return result;
        }
        KeychainItem copied{std::move(item.service), std::move(item.account), item.accessibility,
                            std::move(item.generic), std::nullopt};
        if (returnData) copied.data = std::move(item.data);
        result.items.push_back(std::move(copied));
    }
    if (result.items.empty()) result.status = KeychainStatus::itemNotFound;
    return result;
}

KeychainStatus KeychainFileBackend::deleteMatching(const KeychainQuery& query) {
    std::lock_guard processGuard(processLock());
    if (const auto status = validate(query); status != KeychainStatus::success) return status;
    UniqueFd folder, lock;
    if (const auto status = openFolder(folder_, false, folder); status != KeychainStatus::success) return status;
    if (const auto status = lockFolder(folder.get(), lock); status != KeychainStatus::success) return status;

    std::vector<Candidate> candidates;
    if (const auto status = collect(folder.get(), query, candidates, servicesByName_); status != KeychainStatus::success) return status;
    if (candidates.empty()) return KeychainStatus::itemNotFound;
    // Intactness is not asked for, so damaged items can be deleted too. A file already gone counts
    // as deleted. The name map is left as it is: the next service scan drops the names, and a pair
    // added again would have the same name and service.
    for (const auto& candidate : candidates) {
        if (::unlinkat(folder.get(), candidate.fileName.c_str(), 0) != 0 && errno != ENOENT) {
            return KeychainStatus::ioFailure;
        }
    }
    try {
        // Removing a name changes the folder, not the file, so the folder is flushed to make the
        // deletion last through a crash.
        syncDescriptor(folder.get(), "flush keychain folder");
    } catch (const FileSystemError&) {
        return KeychainStatus::ioFailure;
    }
    return KeychainStatus::success;
}

Expected<std::optional<std::string>, KeychainStatus> KeychainFileBackend::recordedBackend() const {
    std::lock_guard processGuard(processLock());
    UniqueFd folder;
    const auto status = openFolder(folder_, false, folder);
    // No folder and no record file both give an empty optional, meaning that nothing was recorded
    // yet; a folder or file that cannot be used gives an error instead. Callers can thus tell a
    // first start from a failure.
    if (status == KeychainStatus::itemNotFound) return std::optional<std::string>();
    if (status != KeychainStatus::success) return unexpected(status);
    try {
        BoundedReadOptions options;
        options.maximumBytes = kMaximumBackendRecordBytes;
        options.minimumBytes = 1;
        const auto contents = readRegularFileAt(folder.get(), kBackendRecordName, options);
        if (!contents) return std::optional<std::string>();
        return std::optional<std::string>(toString(contents->bytes));
    } catch (const std::exception&) {
        return unexpected(KeychainStatus::notAvailable);
    }
}

KeychainStatus KeychainFileBackend::recordBackend(std::string_view raw) {
    std::lock_guard processGuard(processLock());
    // The same bounds of 1 to 64 bytes that recordedBackend reads with, so a record written here
    // can be read back.
    if (raw.empty() || raw.size() > kMaximumBackendRecordBytes) return KeychainStatus::invalidParameter;
    UniqueFd folder, lock;
    if (const auto status = openFolder(folder_, true, folder); status != KeychainStatus::success) return status;
    if (const auto status = lockFolder(folder.get(), lock); status != KeychainStatus::success) return status;
    try {
        writeFileAtomicallyAt(folder.get(), kBackendRecordName, asBytes(raw), FolderFlush::reportFailure,
                              {kOwnerOnlyFileMode});
    } catch (const FileSystemError&) {
        return KeychainStatus::ioFailure;
    }
    return KeychainStatus::success;
}

// Judges by file names alone and opens no item, so damaged items count as well. A folder that is
// absent or fails its checks answers false.
bool KeychainFileBackend::holdsItems() const {
    std::lock_guard processGuard(processLock());
    UniqueFd folder;
    if (openFolder(folder_, false, folder) != KeychainStatus::success) return false;
    for (const auto& name : listDirectory(folder.get())) {
        if (isItemFileName(name)) return true;
    }
    return false;
}

} // namespace tessory::platform
