#pragma once
// User defaults: one suite of typed preference values, kept in a file.
//
// Layout: $XDG_CONFIG_HOME/tessory/<suite>.defaults.json (default
// ~/.config/tessory), with "<suite>.defaults.lock" beside it. The file is a JSON
// object {"format":"tessory.user-defaults.v1","values":{...}} in which every
// value is tagged with its type: {"string":"…"}, {"integer":7}, {"double":0.5},
// {"boolean":true}, {"data":"<padded Base64>"}, {"date":<seconds since
// 2001-01-01>}, {"array":[…]}, {"dictionary":{…}}. So types survive a round
// trip exactly. Suite names are 1 to 200 of [A-Za-z0-9._-], not starting with
// ".", so a name can never leave the folder.
//
// Guarantees:
// - Every read sees what any process wrote last: a read checks the file's
//   identity (device, inode, size, change times; the last file read is held
//   open so its inode cannot be reused) and re-reads it when it changed.
// - A write (set, removeObject) takes the suite's flock lock, re-reads the
//   file, applies the change and replaces the file atomically, owner-only
//   (0600, folder 0700). Changes of other processes to other keys are kept.
// - A write that cannot reach the disk stays in memory, pending: reads of this
//   object see it, and each later write or synchronize() tries again.
//   synchronize() answers whether nothing is left pending.
// - A file that cannot be parsed reads as what can still be read of it (the
//   whole, decodable values before the first break, so a file cut short keeps
//   what came before the cut); the next write, or setAsideDamagedFile(), moves
//   it aside as "<suite>.defaults.json.corrupt-<n>" (first free n) before
//   writing a fresh file with those values, so nothing is lost. A file that cannot be read at all (not a
//   regular file, a symbolic link, an I/O error, larger than 8 MiB, no
//   permission to read it, or a folder that cannot be entered) also reads
//   as empty but is never replaced: writes stay pending and synchronize()
//   answers false; unreadableFile() says which and why.
// Does not guarantee: an order between writes of different processes to the
// same key (the last writer wins).
// Thread-safe: one mutex serialises the object's reads and writes. Writes
// block on the disk (fsync).

#include "TessoryPlatform/defaults/DamagedSettingsFile.hpp"
#include "TessoryPlatform/defaults/UnreadableSettingsFile.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace tessory::platform {

enum class UserDefaultsErrorCase { invalidSuiteName, invalidKey, invalidValue };

class UserDefaultsError : public CaseError<UserDefaultsErrorCase, std::invalid_argument> {
public:
    explicit UserDefaultsError(Case errorCase);
};

class UserDefaults {
public:
    static constexpr std::size_t kMaximumFileSize = 8u * 1024u * 1024u;
    // Arrays and dictionaries nest at most this deep.
    static constexpr std::size_t kMaximumNesting = 20;

    enum class FileState { absent, valid, corrupt, unreadable };
    // Why a file or its folder cannot be read at all.
    using UnreadableReason = UnreadableSettingsReason;
    using UnreadableFile = UnreadableSettingsFile;

    // The suite in $XDG_CONFIG_HOME/tessory. Throws UserDefaultsError for a bad
    // suite name, ApplicationSupportError when no configuration folder is known.
    UserDefaults(std::string suiteName, const UserFolderEnvironment& environment);
    // The suite in the given folder.
    UserDefaults(const std::filesystem::path& folder, std::string suiteName);

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    static std::filesystem::path defaultFolder(const UserFolderEnvironment& environment);
    static bool isValidSuiteName(std::string_view suiteName) noexcept;

    const std::string& suiteName() const noexcept { return suiteName_; }
    std::filesystem::path filePath() const { return folder_ / fileName_; }

    std::optional<UserDefaultsValue> object(std::string_view key) const;
    // Typed reads: the value only when it is stored with exactly that type.
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<Bytes> data(std::string_view key) const;
    std::optional<SwiftDate> date(std::string_view key) const;
    std::optional<UserDefaultsValue::Array> array(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
    std::optional<UserDefaultsValue::Dictionary> dictionary(std::string_view key) const;
    UserDefaultsValue::Dictionary dictionaryRepresentation() const;

    // Throws UserDefaultsError for a key or text that is not valid UTF-8, a
    // non-finite double or date, or nesting beyond kMaximumNesting.
    void set(std::string_view key, UserDefaultsValue value);
    void removeObject(std::string_view key);
    // Writes what is pending; true when nothing is left pending.
    bool synchronize();

    // How the file looked at the last read (for diagnostics).
    FileState fileState() const;
    // Which file or folder could not be read at the last read, and why; none
    // unless fileState() is unreadable.
    std::optional<UnreadableFile> unreadableFile() const;

    using DamagedFileRecovery = DamagedSettingsFile;
    // When the file cannot be parsed: moves it aside and writes what could be
    // read of it (and anything pending) as the fresh file. Nothing when the
    // file is sound, absent or cannot be read at all, or the write failed.
    std::optional<DamagedFileRecovery> setAsideDamagedFile();

    // While on, every write to disk fails as on a full disk (test fixtures).
    void failFlushesForTesting(bool fail);

private:
    struct FileIdentity {
        bool present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedSeconds = 0;
        long modifiedNanoseconds = 0;
        long long changedSeconds = 0;
        long changedNanoseconds = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };

    void refreshLocked() const;
    bool flushLocked(std::optional<DamagedFileRecovery>* recovery = nullptr);
    std::optional<UserDefaultsValue> lookupLocked(std::string_view key) const;

    std::filesystem::path folder_;
    std::string suiteName_;
    std::string fileName_;
    std::string filePath_; // folder_ / fileName_
    std::string lockName_;

    mutable std::mutex mutex_;
    std::map<std::string, std::optional<UserDefaultsValue>, std::less<>> pending_;
    mutable bool cacheValid_ = false;
    mutable FileIdentity cachedIdentity_;
    mutable UniqueFd cachedFile_; // keeps the inode of the cached file from being reused
    mutable UserDefaultsValue::Dictionary cachedValues_;
    mutable FileState cachedState_ = FileState::absent;
    mutable std::optional<UnreadableFile> cachedUnreadable_;
    bool failFlushes_ = false;
};

} // namespace tessory::platform
