#pragma once
// The quick note of the workspace's notes module: a draft text and, per save
// attempt into Apple Notes, a receipt (pending or confirmed), kept in
// root/"QuickNotes-v1"/"draft.json" so that both survive a quit or a crash.
//
// Guarantees: every load and save holds the folder's exclusive, non-blocking
// lock ("QuickNotes-v1"/"lock"; held elsewhere: platform::PrivateDirectoryError(busy) at
// once); a save replaces only the state the caller read (compare under the
// lock, then replace), writes through a private temporary file and an atomic
// rename, and confirms the write by reading it back. After a failed save the
// file holds the old or the new state, never a mixture. The folder is owner
// only (0700), reached without following links, and marked as excluded from
// backups; root's parent is never created.
// Linux stand-in: backup exclusion is the extended attribute
// "user.xdg.robots.backup" = "false" (freedesktop's shared file metadata);
// a file system that keeps no user attributes has nothing to mark.
// The store is a value and keeps no state in memory; calls are synchronous.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::storage {

enum class QuickNoteStoreErrorCase {
    fileReadUnknown, // a folder lookup failed other than by absence
    fileReadNoPermission, // "QuickNotes-v1" is not private
    fileWriteUnknown, // no folder to write, marking or flushing failed, stale state, read-back differs
    fileWriteOutOfSpace, // the state's JSON is over 1 MiB
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::QuickNoteStoreErrorCase> {
    static constexpr std::array<std::pair<storage::QuickNoteStoreErrorCase, std::string_view>, 4> entries{{
        {storage::QuickNoteStoreErrorCase::fileReadUnknown, "fileReadUnknown"},
        {storage::QuickNoteStoreErrorCase::fileReadNoPermission, "fileReadNoPermission"},
        {storage::QuickNoteStoreErrorCase::fileWriteUnknown, "fileWriteUnknown"},
        {storage::QuickNoteStoreErrorCase::fileWriteOutOfSpace, "fileWriteOutOfSpace"},
    }};
};

namespace tessory::storage {

// The file errors the store reports itself, named as the platform's file
// error codes they stand for.
class QuickNoteStoreError : public platform::CaseError<QuickNoteStoreErrorCase, std::runtime_error> {
public:
    explicit QuickNoteStoreError(Case code);
};

inline std::string_view toString(QuickNoteStoreError::Case code) noexcept { return platform::toRaw(code); }

class QuickNoteStore {
public:
    static constexpr std::string_view kFolderName = "QuickNotes-v1";
    static constexpr std::size_t kMaximumTextBytes = 262'144;
    static constexpr std::size_t kMaximumStateBytes = 1'048'576;

    enum class Receipt { pending, confirmed };

    struct State {
        std::string text;
        std::map<std::string, Receipt> receipts;

        // Whether the state can be stored: a text of at most 256 KiB of UTF-8
        // and JSON of at most 1 MiB (false when it cannot be encoded).
        bool fitsStorage() const;

        // Texts and keys compare as canonically equivalent text.
        friend bool operator==(const State& left, const State& right);
    };

    explicit QuickNoteStore(std::filesystem::path root);

    const std::filesystem::path& root() const noexcept { return root_; }
    const std::string& filename() const noexcept { return filename_; }

    // The stored state; the empty state when nothing was stored. Creates
    // nothing. A damaged file fails with the JSON reader's error.
    State load() const;
    // Replaces `expected` by `state`: nothing is written when the stored
    // state is not `expected` (fileWriteUnknown) or already equals `state`.
    void save(const State& state, const State& expected) const;

    // The JSON the store writes for a state (sorted keys, no white space).
    static platform::Bytes encode(const State& state);
    // Throws platform::JsonReadError.
    static State decode(platform::ByteView bytes);

private:
    std::unique_ptr<platform::PrivateDirectory> open(bool create) const;
    State read(const platform::PrivateDirectory& folder) const;

    std::filesystem::path root_;
    std::string filename_ = "draft.json";
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::QuickNoteStore::Receipt> {
    static constexpr std::array<std::pair<storage::QuickNoteStore::Receipt, std::string_view>, 2> entries{{
        {storage::QuickNoteStore::Receipt::pending, "pending"},
        {storage::QuickNoteStore::Receipt::confirmed, "confirmed"},
    }};
};

} // namespace tessory::platform
