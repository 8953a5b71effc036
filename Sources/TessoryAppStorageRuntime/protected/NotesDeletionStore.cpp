/*
 * Keeps one small JSON record per target digest, pending or retained, and one qualification file
 * per account in a single private folder. A reservation writes a pending record and then parks
 * folder, lock and record in active_, so the folder stays locked between reserve and finish.
 * finish accepts only the reservation that reserve returned and compares the stored record with
 * the parked one. While a reservation is active, state reads through its folder, whereas reserve,
 * qualify and qualified refuse. The public operations hold mutex_ throughout, since they all
 * depend on active_.
 */
#include "TessoryAppStorageRuntime/protected/NotesDeletionStore.hpp"

#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Case = NotesDeletionStoreError::Case;

[[noreturn]] void fail(Case code) { throw NotesDeletionStoreError(code); }

// Records are named by 64 hexadecimal digits plus the suffix. "q" and "-" are not among those
// digits, so a qualification can't share a name with a record.
constexpr std::string_view kQualificationPrefix = "qualified-";
constexpr std::string_view kJsonSuffix = ".json";

std::string recordName(std::string_view target) { return std::string(target) + std::string(kJsonSuffix); }

std::string qualificationName(std::string_view account) {
    return std::string(kQualificationPrefix) + std::string(account) + std::string(kJsonSuffix);
}

// Digests become part of file names. Text that passes holds only digits and "a" to "f", so it can
// bring in neither a slash nor a dot.
void requireDigest(std::string_view text) {
    if (!NotesDeletionStore::isDigestText(text)) fail(Case::unavailable);
}

// Any JSON that does not decode as the record is unavailable.
template <class Decode>
auto decodeSmallJson(const platform::Bytes& bytes, Decode&& decode) -> decltype(decode(nlohmann::json())) {
    // Tested before the bytes are copied into a string and parsed.
    if (bytes.size() > NotesDeletionStore::kMaximumRecordBytes) fail(Case::unavailable);
    try {
        const auto document = platform::parseStrictJson(platform::toString(bytes),
                                                        {.maximumBytes = NotesDeletionStore::kMaximumRecordBytes});
        return decode(document);
    } catch (const platform::JsonReadError&) {
        fail(Case::unavailable);
    }
}

// The account is stored inside the file as well as in its name, which lets qualified compare the
// content with the account asked for.
struct Qualification {
    std::int64_t version = 1;
    std::string account;
    std::string defaultFolder;
    NotesDeletionPlatform notesPlatform;

    nlohmann::json toJson() const {
        return nlohmann::json{
            {"version", version},
            {"account", account},
            {"defaultFolder", defaultFolder},
            {"platform", {{"notesVersion", notesPlatform.notesVersion}, {"osMajor", notesPlatform.osMajor}}}};
    }

    // Checks only that the fields exist with the right types; version, digests and platform are
    // judged by qualified.
    static Qualification fromJson(const nlohmann::json& document) {
        auto object = platform::JsonValueReader(document).object();
        Qualification value;
        value.version = object.required("version").readInt64();
        value.account = object.required("account").readString();
        value.defaultFolder = object.required("defaultFolder").readString();
        auto platformObject = object.required("platform").object();
        value.notesPlatform.notesVersion = platformObject.required("notesVersion").readString();
        value.notesPlatform.osMajor = platformObject.required("osMajor").readInt64();
        return value;
    }
};

} // namespace

NotesDeletionStoreError::NotesDeletionStoreError(Case code)
    : CaseError(code, "notes deletion store: " + std::string(toString(code))) {}

bool NotesDeletionPlatform::valid() const noexcept {
    // The test for empty text is needed because all_of is true for an empty range. "4.11" passes,
    // "4.11b" does not.
    const bool versionValid = !notesVersion.empty() && notesVersion.size() <= 128 &&
        std::ranges::all_of(notesVersion,
                            [](char character) { return (character >= '0' && character <= '9') || character == '.'; });
    return versionValid && osMajor >= 15 && osMajor <= 99;
}

bool NotesDeletionStore::isDigestText(std::string_view text) noexcept {
    return text.size() == 64 && std::ranges::all_of(text, [](char character) {
               return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
           });
}

// finish relies on the field-by-field equality: a stored record differing only in operation or
// state no longer counts as the reserved one.
struct NotesDeletionStore::Record {
    std::int64_t version = 1;
    std::string target;
    std::string origin;
    std::string account;
    platform::Uuid operation;
    NotesDeletionState state = NotesDeletionState::pending;

    friend bool operator==(const Record&, const Record&) = default;

    nlohmann::json toJson() const {
        return nlohmann::json{{"version", version},
                              {"target", target},
                              {"origin", origin},
                              {"account", account},
                              {"operation", platform::uuidJson(operation)},
                              {"state", static_cast<std::int64_t>(state)}};
    }

    static Record fromJson(const nlohmann::json& document) {
        auto object = platform::JsonValueReader(document).object();
        Record value;
        value.version = object.required("version").readInt64();
        value.target = object.required("target").readString();
        value.origin = object.required("origin").readString();
        value.account = object.required("account").readString();
        value.operation = object.required("operation").readUuid();
        const auto stateReader = object.required("state");
        const auto raw = stateReader.readInt64();
        // The number is checked before the cast, so a record read from disk holds one of the two
        // known states.
        if (raw != static_cast<std::int64_t>(NotesDeletionState::pending) &&
            raw != static_cast<std::int64_t>(NotesDeletionState::retained)) {
            stateReader.fail(platform::JsonReadErrorCategory::invalidValue);
        }
        value.state = static_cast<NotesDeletionState>(raw);
        return value;
    }
};

// The opened parent and "NotesDeletion-v1" folder.
class NotesDeletionStore::Folder {
public:
    // The path stays beside the open handle so that the location can be verified again at any
    // later step, even long after open returned.
    Folder(std::filesystem::path path, std::unique_ptr<platform::PrivateDirectory> directory)
        : path_(std::move(path)), directory_(std::move(directory)) {}

    const platform::PrivateDirectory& directory() const noexcept { return *directory_; }
    void verifyLocation() const { directory_->verifyLocation(path_); }

private:
    std::filesystem::path path_;
    std::unique_ptr<platform::PrivateDirectory> directory_;
};

// Members are destroyed in reverse order, so the lock goes before the folder it was taken in.
struct NotesDeletionStore::Lease {
    std::unique_ptr<Folder> folder;
    platform::LockFile lock;
    Record record;
};

NotesDeletionStore::NotesDeletionStore(std::filesystem::path directory) : directoryURL_(std::move(directory)) {}

NotesDeletionStore::~NotesDeletionStore() = default;

// Returns nothing only when the folder is missing and create is false; every other obstacle
// throws. The parent must already exist, as it is opened without creation in either case.
std::unique_ptr<NotesDeletionStore::Folder> NotesDeletionStore::open(bool create) const {
    std::filesystem::path path = directoryURL_;
    // A trailing slash leaves the last component empty: "/data/x/" is turned into "/data/x" so
    // that the name can be compared.
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
    if (!path.is_absolute() || path.filename() != kFolderName) fail(Case::unavailable);
    for (const auto& component : path) {
        if (component == "..") fail(Case::unavailable);
    }
    const std::filesystem::path parentPath = path.parent_path();

    auto parent = std::make_unique<platform::PrivateDirectory>(parentPath, false);
    struct stat status {};
    // Links are not followed, so a dangling link under this name counts as present and doesn't
    // pass for a missing folder.
    if (::fstatat(parent->fd(), std::string(kFolderName).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) fail(Case::unavailable);
        if (!create) return nullptr;
    }
    auto folder = std::make_unique<platform::PrivateDirectory>(path, create);
    if (!folder->meets(platform::ownerOnlyDirectoryRequirement())) fail(Case::unavailable);
    parent->verifyLocation(parentPath);
    folder->verifyLocation(path);
    // Makes the entry of a newly created folder durable before records are written into it.
    if (create && ::fsync(parent->fd()) != 0) fail(Case::unavailable);
    return std::make_unique<Folder>(path, std::move(folder));
}

// A missing record gives nothing, but one that is damaged or fails the checks throws. That
// difference keeps reserve from treating a damaged record as a free target and writing over it.
std::optional<NotesDeletionStore::Record> NotesDeletionStore::read(std::string_view target,
                                                                   const Folder& folder) const {
    requireDigest(target);
    folder.verifyLocation();
    const auto bytes = folder.directory().read(recordName(target), true, false);
    if (!bytes) return std::nullopt;
    auto record = decodeSmallJson(*bytes, [](const nlohmann::json& document) { return Record::fromJson(document); });
    // The target inside must equal the one in the file name, so a record copied to another name is
    // refused.
    if (record.version != 1 || record.target != target || !isDigestText(record.origin) ||
        !isDigestText(record.account)) {
        fail(Case::unavailable);
    }
    return record;
}

// Canonical JSON gives the same bytes for the same record, so the result can be confirmed byte for
// byte after writing.
void NotesDeletionStore::persist(const Record& record, const Folder& folder) const {
    folder.verifyLocation();
    const auto bytes = platform::canonicalJsonBytes(record.toJson());
    // A larger record could be written but never read again, because decodeSmallJson refuses it.
    if (bytes.size() > kMaximumRecordBytes) fail(Case::unavailable);
    const auto name = recordName(record.target);
    folder.directory().write(bytes, name);
    folder.verifyLocation();
    const auto readBack = folder.directory().read(name, true, false);
    if (!readBack || *readBack != bytes) fail(Case::unavailable);
}

void NotesDeletionStore::requireCapacity(const Folder& folder) const {
    // Opening "." gives the listing its own descriptor and read position. The stream closes that
    // one at the end, and the folder's descriptor stays open for later calls.
    platform::UniqueFd listing(::openat(folder.directory().fd(), ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!listing) fail(Case::unavailable);
    DIR* stream = ::fdopendir(listing.get());
    if (stream == nullptr) fail(Case::unavailable);
    listing.release(); // the stream owns the descriptor now
    const std::unique_ptr<DIR, int (*)(DIR*)> owned(stream, ::closedir);
    // The loop makes one read more than the limit. With a limit of 4, the fifth read must find the
    // end; a fifth entry ends the loop and fails. Whatever readdir reports counts, including the
    // lock file and the dot entries.
    for (std::size_t reads = 0; reads <= kMaximumListingEntries; ++reads) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        if (::readdir(stream) == nullptr) {
            if (errno != 0) fail(Case::unavailable);
            return;
        }
    }
    fail(Case::unavailable);
}

std::optional<NotesDeletionState> NotesDeletionStore::state(std::string_view target) {
    std::lock_guard guard(mutex_);
    requireDigest(target);
    // The active reservation already holds the folder's lock, so its folder is used directly
    // instead of locking a second time.
    if (active_) {
        const auto record = read(target, *active_->folder);
        return record ? std::optional(record->state) : std::nullopt;
    }
    const auto folder = open(false);
    if (!folder) return std::nullopt;
    const platform::LockFile lock = folder->directory().lock();
    const auto record = read(target, *folder);
    return record ? std::optional(record->state) : std::nullopt;
}

NotesDeletionReservation NotesDeletionStore::reserve(std::string_view target, std::string_view origin,
                                                     std::string_view account) {
    std::lock_guard guard(mutex_);
    if (active_) fail(Case::unavailable);
    // All digests are checked before open(true), so a bad argument creates no folder.
    requireDigest(target);
    requireDigest(origin);
    requireDigest(account);

    auto folder = open(true);
    platform::LockFile lock = folder->directory().lock();
    // Any existing record blocks the target, whether pending or retained.
    if (read(target, *folder)) fail(Case::blocked);
    requireCapacity(*folder);
    Record record{1,
                  std::string(target),
                  std::string(origin),
                  std::string(account),
                  platform::Uuid::random(),
                  NotesDeletionState::pending};
    // Written before active_ is set, so a failure here leaves no reservation behind. If the file
    // did reach the disk, it goes on blocking the target.
    persist(record, *folder);

    // Copies operation and target before the record is moved into the lease below.
    NotesDeletionReservation reservation{record.operation, record.target};
    active_ = std::make_unique<Lease>(Lease{std::move(folder), std::move(lock), std::move(record)});
    return reservation;
}

void NotesDeletionStore::finish(const NotesDeletionReservation& reservation, NotesDeletionState state) {
    std::lock_guard guard(mutex_);
    // A wrong reservation is refused while active_ is still in place, so the right one can finish
    // later.
    if (!active_ || active_->record.operation != reservation.operation ||
        active_->record.target != reservation.target) {
        fail(Case::conflict);
    }
    // Whatever happens below, the reservation ends here and its lock goes with it.
    const std::unique_ptr<Lease> lease = std::move(active_);
    // From here the lease is local, and active_ is already empty if anything below throws. The
    // stored record must equal the reserved one in every field.
    const auto stored = read(lease->record.target, *lease->folder);
    if (!stored || *stored != lease->record) fail(Case::conflict);
    // For pending nothing is written, since the file already says so. Either way the record stays
    // and keeps blocking a new reservation.
    if (state == NotesDeletionState::retained) {
        Record retained = lease->record;
        retained.state = NotesDeletionState::retained;
        persist(retained, *lease->folder);
    }
}

// False means that no matching qualification is stored; a file that can't be decoded or holds
// invalid values throws instead.
bool NotesDeletionStore::qualified(std::string_view account, std::string_view defaultFolder,
                                   const NotesDeletionPlatform& notesPlatform) {
    std::lock_guard guard(mutex_);
    requireDigest(account);
    requireDigest(defaultFolder);
    if (!notesPlatform.valid() || active_) fail(Case::unavailable);

    const auto folder = open(false);
    if (!folder) return false;
    const platform::LockFile lock = folder->directory().lock();
    folder->verifyLocation();
    const auto bytes = folder->directory().read(qualificationName(account), true, false);
    if (!bytes) return false;
    const auto stored =
        decodeSmallJson(*bytes, [](const nlohmann::json& document) { return Qualification::fromJson(document); });
    if (stored.version != 1 || !isDigestText(stored.account) || !isDigestText(stored.defaultFolder) ||
        !stored.notesPlatform.valid()) {
        fail(Case::unavailable);
    }
    // A new Notes version or major system version is enough to make this false until qualify
    // stores the new platform.
    return stored.account == account && stored.defaultFolder == defaultFolder && stored.notesPlatform == notesPlatform;
}

void NotesDeletionStore::qualify(std::string_view account, std::string_view defaultFolder,
                                 const NotesDeletionPlatform& notesPlatform, std::string_view observedTarget,
                                 std::string_view observedFolder) {
    std::lock_guard guard(mutex_);
    if (active_) fail(Case::unavailable);
    requireDigest(account);
    requireDigest(defaultFolder);
    requireDigest(observedTarget);
    requireDigest(observedFolder);
    if (!notesPlatform.valid()) fail(Case::unavailable);

    const auto folder = open(true);
    const platform::LockFile lock = folder->directory().lock();
    // An existing record for the observed target is kept as it is, whatever its state. Otherwise a
    // pending one is added, with the observed folder as its origin, and reserve will then report
    // that target as blocked.
    if (!read(observedTarget, *folder)) {
        requireCapacity(*folder);
        persist(Record{1, std::string(observedTarget), std::string(observedFolder), std::string(account),
                       platform::Uuid::random(), NotesDeletionState::pending},
                *folder);
    }

    // Comes after the record, so a failure there leaves no new qualification. The name depends
    // only on the account, so qualifying it again replaces its earlier folder and platform.
    const Qualification qualification{1, std::string(account), std::string(defaultFolder), notesPlatform};
    const auto bytes = platform::canonicalJsonBytes(qualification.toJson());
    const auto name = qualificationName(account);
    folder->verifyLocation();
    folder->directory().write(bytes, name);
    const auto readBack = folder->directory().read(name, true, false);
    // Confirms the write by comparing bytes, as persist does for records.
    if (!readBack || *readBack != bytes) fail(Case::unavailable);
    folder->verifyLocation();
}

} // namespace tessory::storage
