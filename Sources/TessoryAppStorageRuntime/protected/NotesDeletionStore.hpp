#pragma once
// The records of Apple Notes deletions, kept in the private folder
// "NotesDeletion-v1": one small JSON record per note (its "target") that is
// about to be or was deleted, and one qualification per Notes account.
//
// Guarantees: a target with a record is never reserved again, across
// crashes and restarts (records are never removed); `qualified` answers
// true only for exactly the folder, Notes version and macOS major version of
// the last qualification. Every identifier handled is a digest text (64
// lower-case hexadecimal digits); the store never sees Notes identifiers or
// text. Every file is written whole (private temporary file, rename, folder
// flush), read back and compared. All file work goes through the folder's
// descriptor; the folder and its parent are re-verified around each step.
//
// Locking: each operation holds the folder's exclusive, non-blocking lock
// for its own length, and a reservation holds it from `reserve` to `finish`;
// a lock held elsewhere fails at once with platform::PrivateDirectoryError(busy).
// Thread-safety: one mutex serialises the operations of a store; none waits
// inside. Errors: NotesDeletionStoreError, and platform::PrivateDirectoryError from the
// folder primitive (busy, unsafePath, storage, conflict) unchanged.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/text/Uuid.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::storage {

enum class NotesDeletionStoreErrorCase {
    unavailable, // bad argument, a lease where none may be, unsafe or damaged folder or file, full folder
    blocked, // the target already has a record: it must not be deleted again
    conflict, // finish does not match the reservation, or the record changed on disk
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::NotesDeletionStoreErrorCase> {
    static constexpr std::array<std::pair<storage::NotesDeletionStoreErrorCase, std::string_view>, 3> entries{{
        {storage::NotesDeletionStoreErrorCase::unavailable, "unavailable"},
        {storage::NotesDeletionStoreErrorCase::blocked, "blocked"},
        {storage::NotesDeletionStoreErrorCase::conflict, "conflict"},
    }};
};

namespace tessory::storage {

class NotesDeletionStoreError : public platform::CaseError<NotesDeletionStoreErrorCase, std::runtime_error> {
public:
    explicit NotesDeletionStoreError(Case code);
};

inline std::string_view toString(NotesDeletionStoreError::Case code) noexcept { return platform::toRaw(code); }

// Stored as its integer raw value.
enum class NotesDeletionState : std::int64_t { pending = 1, retained = 2 };

struct NotesDeletionReservation {
    platform::Uuid operation;
    std::string target;

    friend bool operator==(const NotesDeletionReservation&, const NotesDeletionReservation&) = default;
};

struct NotesDeletionPlatform {
    std::string notesVersion;
    std::int64_t osMajor = 0;

    // A Notes version of 1 to 128 bytes of digits and points, and a macOS
    // major version from 15 to 99.
    bool valid() const noexcept;

    friend bool operator==(const NotesDeletionPlatform&, const NotesDeletionPlatform&) = default;
};

// What the Notes provider uses of the store.
class NotesDeletionBlocking {
public:
    virtual ~NotesDeletionBlocking() = default;
    virtual std::optional<NotesDeletionState> state(std::string_view target) = 0;
    virtual NotesDeletionReservation reserve(std::string_view target, std::string_view origin,
                                             std::string_view account) = 0;
    virtual void finish(const NotesDeletionReservation& reservation, NotesDeletionState state) = 0;
    virtual bool qualified(std::string_view account, std::string_view defaultFolder,
                           const NotesDeletionPlatform& platform) = 0;
    virtual void qualify(std::string_view account, std::string_view defaultFolder,
                         const NotesDeletionPlatform& platform, std::string_view observedTarget,
                         std::string_view observedFolder) = 0;
};

class NotesDeletionStore final : public NotesDeletionBlocking {
public:
    static constexpr std::string_view kFolderName = "NotesDeletion-v1";
    static constexpr std::size_t kMaximumRecordBytes = 1'024;
    // Entries a listing may hold ("." and ".." included) when a record is added.
    static constexpr std::size_t kMaximumListingEntries = 4'092;

    // Stores the location; touches no file.
    explicit NotesDeletionStore(std::filesystem::path directory);
    ~NotesDeletionStore() override;

    NotesDeletionStore(const NotesDeletionStore&) = delete;
    NotesDeletionStore& operator=(const NotesDeletionStore&) = delete;

    // The target's recorded state; nothing when it has no record or the
    // folder does not exist (which is never created here).
    std::optional<NotesDeletionState> state(std::string_view target) override;
    // Writes a pending record and keeps the folder's lock until finish.
    NotesDeletionReservation reserve(std::string_view target, std::string_view origin,
                                     std::string_view account) override;
    // Ends the reservation; retained rewrites the record, pending leaves it.
    void finish(const NotesDeletionReservation& reservation, NotesDeletionState state) override;
    bool qualified(std::string_view account, std::string_view defaultFolder,
                   const NotesDeletionPlatform& platform) override;
    void qualify(std::string_view account, std::string_view defaultFolder, const NotesDeletionPlatform& platform,
                 std::string_view observedTarget, std::string_view observedFolder) override;

    // Whether the text is a digest: exactly 64 of "0"-"9" and "a"-"f".
    static bool isDigestText(std::string_view text) noexcept;

private:
    struct Record;
    struct Lease;
    class Folder;

    std::unique_ptr<Folder> open(bool create) const;
    std::optional<Record> read(std::string_view target, const Folder& folder) const;
    void persist(const Record& record, const Folder& folder) const;
    void requireCapacity(const Folder& folder) const;

    std::filesystem::path directoryURL_;
    std::mutex mutex_;
    std::unique_ptr<Lease> active_;
};

} // namespace tessory::storage
