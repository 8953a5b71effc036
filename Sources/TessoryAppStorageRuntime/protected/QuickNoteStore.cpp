#include "TessoryAppStorageRuntime/protected/QuickNoteStore.hpp"

#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using QuickNoteStoreCase = QuickNoteStoreError::Case;

[[noreturn]] void failQuickNoteStore(QuickNoteStoreCase code) { throw QuickNoteStoreError(code); }

constexpr char kBackupAttribute[] = "user.xdg.robots.backup";
constexpr std::string_view kExcludedFromBackup = "false";

bool sameText(const std::string& left, const std::string& right) {
    return left == right || platform::canonicallyEquivalent(left, right);
}

// Whether `name` exists in the folder (not following links); a lookup that
// fails other than by absence is fileReadUnknown.
bool entryExists(int folder, std::string_view name) {
    struct stat status {};
    if (::fstatat(folder, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno != ENOENT) failQuickNoteStore(QuickNoteStoreCase::fileReadUnknown);
    return false;
}

// Marks the folder as excluded from backups and reads the mark back.
bool markExcludedFromBackup(int folder) {
    if (::fsetxattr(folder, kBackupAttribute, kExcludedFromBackup.data(), kExcludedFromBackup.size(), 0) != 0) {
        return errno == ENOTSUP;
    }
    char value[16] = {};
    const ssize_t length = ::fgetxattr(folder, kBackupAttribute, value, sizeof value);
    return length >= 0 && std::string_view(value, static_cast<std::size_t>(length)) == kExcludedFromBackup;
}

} // namespace

QuickNoteStoreError::QuickNoteStoreError(QuickNoteStoreCase code)
    : CaseError(code, "quick note store: " + std::string(toString(code))) {}

bool operator==(const QuickNoteStore::State& left, const QuickNoteStore::State& right) {
    if (!sameText(left.text, right.text) || left.receipts.size() != right.receipts.size()) return false;
    for (const auto& leftEntry : left.receipts) {
        const auto& key = leftEntry.first;
        auto match = right.receipts.find(key);
        if (match == right.receipts.end()) {
            match = std::find_if(right.receipts.begin(), right.receipts.end(),
                                 [&](const auto& entry) { return sameText(entry.first, key); });
        }
        if (match == right.receipts.end() || match->second != leftEntry.second) return false;
    }
    return true;
}

bool QuickNoteStore::State::fitsStorage() const {
    if (text.size() > kMaximumTextBytes) return false;
    try {
        return encode(*this).size() <= kMaximumStateBytes;
    } catch (const platform::CanonicalJsonError&) {
        return false;
    }
}

QuickNoteStore::QuickNoteStore(std::filesystem::path root) : root_(std::move(root)) {}

platform::Bytes QuickNoteStore::encode(const State& state) {
    nlohmann::json receipts = nlohmann::json::object();
    for (const auto& [key, receipt] : state.receipts) receipts[key] = std::string(platform::toRaw(receipt));
    return platform::canonicalJsonBytes(nlohmann::json{{"text", state.text}, {"receipts", std::move(receipts)}});
}

QuickNoteStore::State QuickNoteStore::decode(platform::ByteView bytes) {
    const auto document = platform::parseStrictJson(platform::toString(bytes), {.maximumBytes = kMaximumStateBytes});
    auto object = platform::JsonValueReader(document).object();
    State state;
    state.text = object.required("text").readString();
    object.required("receipts").object().forEachMember([&](const std::string& key, platform::JsonValueReader value) {
        const auto receipt = platform::fromRaw<Receipt>(value.stringRef());
        if (!receipt) value.fail(platform::JsonReadErrorCategory::invalidValue);
        state.receipts.emplace(key, *receipt);
    });
    return state;
}

std::unique_ptr<platform::PrivateDirectory> QuickNoteStore::open(bool create) const {
    std::filesystem::path root = root_;
    if (!root.has_filename() && root.has_parent_path()) root = root.parent_path();
    const std::filesystem::path parentPath = root.parent_path();
    const std::filesystem::path notesPath = root / std::string(kFolderName);

    const platform::PrivateDirectory parent(parentPath, false);
    if (!entryExists(parent.fd(), root.filename().native()) && !create) return nullptr;
    const platform::PrivateDirectory rootFolder(root, create);
    if (!entryExists(rootFolder.fd(), kFolderName) && !create) return nullptr;
    auto notes = std::make_unique<platform::PrivateDirectory>(notesPath, create);

    if (!notes->meets(platform::ownerOnlyDirectoryRequirement())) failQuickNoteStore(QuickNoteStoreCase::fileReadNoPermission);
    rootFolder.verifyLocation(root);
    notes->verifyLocation(notesPath);
    if (create) {
        if (!markExcludedFromBackup(notes->fd()) || ::fsync(rootFolder.fd()) != 0 || ::fsync(parent.fd()) != 0) {
            failQuickNoteStore(QuickNoteStoreCase::fileWriteUnknown);
        }
        notes->verifyLocation(notesPath);
    }
    return notes;
}

QuickNoteStore::State QuickNoteStore::read(const platform::PrivateDirectory& folder) const {
    const auto bytes = folder.read(filename_, true, false);
    if (!bytes) return State{};
    return decode(*bytes);
}

QuickNoteStore::State QuickNoteStore::load() const {
    const auto folder = open(false);
    if (!folder) return State{};
    const platform::LockFile lock = folder->lock();
    return read(*folder);
}

void QuickNoteStore::save(const State& state, const State& expected) const {
    const auto folder = open(true);
    if (!folder) failQuickNoteStore(QuickNoteStoreCase::fileWriteUnknown);
    const platform::LockFile lock = folder->lock();
    const std::filesystem::path notesPath = root_ / std::string(kFolderName);
    folder->verifyLocation(notesPath);

    const State current = read(*folder);
    if (!(current == expected)) failQuickNoteStore(QuickNoteStoreCase::fileWriteUnknown);
    if (current == state) return;

    const auto bytes = encode(state);
    if (bytes.size() > kMaximumStateBytes) failQuickNoteStore(QuickNoteStoreCase::fileWriteOutOfSpace);
    folder->write(bytes, filename_);

    folder->verifyLocation(notesPath);
    if (!(read(*folder) == state)) failQuickNoteStore(QuickNoteStoreCase::fileWriteUnknown);
}

} // namespace tessory::storage
