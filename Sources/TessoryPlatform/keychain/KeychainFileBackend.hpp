#pragma once
// A keychain kept in owner-only files, for sessions without a Secret Service.
//
// Layout: one folder per user (defaultFolder: "tessory-keychain" below the
// Application Support root), mode 0700, holding one file per item, mode 0600,
// named by the SHA-256 of the (service, account) pair in hexadecimal plus
// ".item", so no service or account text can change the path. A file holds its
// service and account, which a read checks against the name. The folder's
// ".lock" file serialises writers of all processes (flock).
//
// Guarantees: every write replaces an item file atomically (readers see the
// old or the new item, never a mix), and add refuses an existing pair even
// across processes. The folder and the item files must be owned by the user
// and closed to group and others, and must not be symbolic links; otherwise
// the operation answers notAvailable (folder) or ioFailure (item) and reads
// nothing. A damaged item file answers decodeFailure when its data is asked
// for, still shows in an attribute listing when its service and account can
// be read (so one bad item does not hide the others), can be deleted, and is
// never overwritten by add.
// Does not guarantee: secrecy from the user's own processes or from root; the
// data is not encrypted (there is no key that would not sit beside it). The
// application tells the user when it uses this backend (KeychainSelection).
// Thread-safe (process lock).

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <filesystem>
#include <string>
#include <unordered_map>

namespace tessory::platform {

class KeychainFileBackend final : public Keychain {
public:
    // Items larger than this are refused on write and on read.
    static constexpr std::size_t kMaximumItemFileSize = 16u * 1024u * 1024u;

    // The folder is created (0700, with missing parents) on the first add.
    explicit KeychainFileBackend(std::filesystem::path folder);

    static std::filesystem::path defaultFolder(const std::filesystem::path& applicationSupportRoot);
    // The file name of an item: 64 lower-case hexadecimal digits and ".item".
    static std::string itemFileName(std::string_view service, std::string_view account);

    const std::filesystem::path& folder() const noexcept { return folder_; }

    KeychainStatus add(const KeychainNewItem& item) override;
    KeychainStatus update(const KeychainQuery& query, const KeychainChanges& changes) override;
    KeychainCopyResult copyMatching(const KeychainQuery& query, KeychainMatchLimit limit, bool returnData) override;
    KeychainStatus deleteMatching(const KeychainQuery& query) override;

    // The small owner-only record, kept in the folder, of which backend holds
    // this user's items (its raw text, e.g. "secretService"); nothing when
    // none was recorded. The folder's checks apply; an unreadable or unsafe
    // record is notAvailable.
    Expected<std::optional<std::string>, KeychainStatus> recordedBackend() const;
    // Records it (creating the folder), replacing the file atomically.
    KeychainStatus recordBackend(std::string_view raw);
    // Whether the folder holds any item file (an older installation that
    // recorded nothing kept its items here).
    bool holdsItems() const;

private:
    std::filesystem::path folder_;
    // The service of each item file name whose pair this backend has seen
    // (guarded by processLock()): a listing need not open another service's
    // files to learn that they are not its own.
    std::unordered_map<std::string, std::string> servicesByName_;
};

} // namespace tessory::platform
