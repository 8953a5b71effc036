/*
 * Opens, creates, closes and sets aside the clipboard history's SQLite database, and gives the
 * rest of the store its transactions, read snapshots and small statement helpers. An open passes
 * the caller's gate, the folder and file checks and the key custody before SQLite touches the
 * file; a new database is built under a temporary name, closed, renamed into place and then opened
 * again as an existing one. The connection, key, store ID and search index state live in members
 * that resetConnection drops together. The public entry points here take the mutex, and the
 * helpers below them work under it. Failures leave as ClipboardHistoryStoreError codes, and
 * rollbackOrPoison gives up the connection when a transaction cannot be undone.
 */
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndexFile.hpp"

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStatement.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreRecords.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <sqlite3.h>

#include <array>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = ClipboardHistoryStoreError::Case;
using Predicate = ClipboardHistoryStore::Predicate;

[[noreturn]] void fail(Code code) { throw ClipboardHistoryStoreError(code); }

// SQLite finds these files by adding the suffix to the database's name, so they are checked with
// it on opening and renamed with it when it is set aside.
constexpr std::array<std::string_view, 3> kSideFileSuffixes{"-journal", "-wal", "-shm"};
constexpr std::array<std::uint8_t, 16> kSqliteMagic{'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                    'o', 'r', 'm', 'a', 't', ' ', '3', 0};
// Without SQLITE_OPEN_CREATE, SQLite refuses a missing file instead of making one; openTarget
// creates new files itself so that it controls their mode and identity.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;

int defaultSqliteOpen(const char* path, sqlite3** connection, int flags) {
    return sqlite3_open_v2(path, connection, flags, nullptr);
}

// Appends to the last name without a separator: "a.sqlite" and "-wal" give "a.sqlite-wal", where
// operator/ would have made a child path.
std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += std::string(suffix);
    return result;
}

// The rules of a database file: a regular file of the current user with one
// link, nothing for group or others, and the owner's write bit.
bool passesFileRules(const struct stat& status) noexcept {
    auto requirement = platform::privateFileRequirement();
    requirement.requiredPermissions = S_IWUSR;
    return platform::meetsRequirement(platform::FileIdentity::from(status), requirement);
}

// lstat judges a link itself rather than what it points to. A missing file gives false, so this is
// no test for absence.
bool fileRulesHold(const std::filesystem::path& path) noexcept {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && passesFileRules(status);
}

} // namespace

// What a failed open must clean up: the temporary database of this attempt.
struct ClipboardHistoryStore::OpenAttempt {
    // Set before the temporary file is created, so it alone does not prove that a file of this
    // attempt exists.
    bool creating = false;
    std::filesystem::path temporaryPath;
    // Device and inode of the file this attempt made. While it is empty, cleanup deletes nothing,
    // because the path could name something else.
    std::optional<std::pair<dev_t, ino_t>> temporaryIdentity;
    // Set when SQLite gave no usable connection; cleanup then leaves a journal at the temporary
    // name alone.
    bool connectionOpenFailed = false;
};

// Only stores its arguments: nothing on disk is touched until open. A negative budget counts as 0.
ClipboardHistoryStore::ClipboardHistoryStore(std::filesystem::path directory,
                                             std::shared_ptr<ClipboardHistoryKeyCustody> custody,
                                             std::int64_t budgetBytes, CommitHook beforeCommit)
    : directory_(std::move(directory)), custody_(std::move(custody)), budget_(budgetBytes < 0 ? 0 : budgetBytes),
      beforeCommit_(std::move(beforeCommit)), sqliteOpen_(defaultSqliteOpen) {}

// Leaves the commit hook empty, and an empty sqliteOpen falls back to the default one.
ClipboardHistoryStore::ClipboardHistoryStore(std::filesystem::path directory,
                                             std::shared_ptr<ClipboardHistoryKeyCustody> custody,
                                             std::int64_t budgetBytes, SqliteOpen sqliteOpen)
    : directory_(std::move(directory)), custody_(std::move(custody)), budget_(budgetBytes < 0 ? 0 : budgetBytes),
      sqliteOpen_(sqliteOpen ? std::move(sqliteOpen) : SqliteOpen(defaultSqliteOpen)) {}

ClipboardHistoryStore::~ClipboardHistoryStore() { close(); }

// --- Opening and closing -------------------------------------------------

void ClipboardHistoryStore::open(bool allowCreate, const Predicate& admission, const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    openLocked(allowCreate, admission, permitted);
}

// The index must be released first: resetConnection discards the index, the key and the store ID.
void ClipboardHistoryStore::close() noexcept {
    std::lock_guard lock(mutex_);
    // A complete index is kept sealed for the next start.
    releaseIndexLocked();
    resetConnection(false);
}

// Leaves the store closed and returns the database's new path. The index in memory is dropped
// unsaved and its copy on disk removed, since both describe the database that is being moved away.
std::filesystem::path ClipboardHistoryStore::setAsideDatabase() {
    std::lock_guard lock(mutex_);
    resetConnection(false);
    removeClipboardSearchIndex(directory_);
    const platform::UniqueFd folder(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) fail(Code::unavailable);
    const std::string name(kDatabaseName);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = std::string("history.damaged-") + stamp;
    // A taken name moves on to the next: base.sqlite, then base-1.sqlite, up to base-99.sqlite,
    // after which the call fails. Any error other than EEXIST ends it at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto aside = base + (attempt == 0 ? std::string() : "-" + std::to_string(attempt)) + ".sqlite";
        try {
            platform::renameNoReplace(folder.get(), name, folder.get(), aside);
        } catch (const platform::FileSystemError& failure) {
            if (failure.errorNumber() == EEXIST) continue;
            fail(Code::unavailable);
        }
        // Its journal belongs to it, not to the new database.
        for (const auto suffix : kSideFileSuffixes) {
            // A side file may simply not exist, and the database has already moved by now, so a
            // failed rename here is passed over and the next suffix is tried.
            try {
                platform::renameNoReplace(folder.get(), name + std::string(suffix), folder.get(),
                                          aside + std::string(suffix));
            } catch (const platform::FileSystemError&) {
            }
        }
        ::fsync(folder.get());
        return directory_ / aside;
    }
    fail(Code::unavailable);
}

bool ClipboardHistoryStore::isOpen() const {
    std::lock_guard lock(mutex_);
    return database_ != nullptr && key_.has_value();
}

// Forgets the connection and all that was derived from it; harmless when none is open. With
// closeVersion2 the plain close is skipped and SQLite may defer the closing. Either way database_
// ends null, which is what lets openLocked start afresh.
void ClipboardHistoryStore::resetConnection(bool closeVersion2) noexcept {
    if (database_ != nullptr) {
        // A connection that cannot close now (a statement still open) is
        // closed when its last statement is finalized.
        if (closeVersion2 || sqlite3_close(database_) != SQLITE_OK) sqlite3_close_v2(database_);
    }
    database_ = nullptr;
    key_.reset();
    storeID_.reset();
    index_.reset();
    indexLoader_.reset();
    loaderFavorites_.clear();
    loaderErased_.clear();
    indexCursor_.reset();
    indexComplete_ = false;
    // Another connection has data versions of its own.
    savedIndexChanges_ = {};
    savedIndexProbed_ = false;
    savedIndexCurrent_ = false;
}

// Takes no lock, unlike isOpen, and demands both the connection and the key.
void ClipboardHistoryStore::requireOpen() const {
    if (database_ == nullptr || !key_) fail(Code::unavailable);
}

// Runs with mutex_ held and is entered a second time from openTarget after a creation, so it must
// not lock. With a connection already open it only asks the gate again.
void ClipboardHistoryStore::openLocked(bool allowCreate, const Predicate& admission, const Predicate& permitted) {
    admissionGate(admission, permitted);
    if (database_ != nullptr) return;

    const std::filesystem::path path = directory_ / std::string(kDatabaseName);
    std::error_code ignored;
    const bool exists = std::filesystem::exists(path, ignored);
    if (!exists && !allowCreate) fail(Code::unavailable);

    prepareDirectory(allowCreate);
    // This also catches a dangling link: exists follows it and reports nothing there, while lstat
    // finds the link and the rules refuse it.
    validateFile(path, !exists);
    if (exists) validateSchemaHeader(path);
    // Checked even when the database is missing, because SQLite would take a leftover journal at
    // this name as belonging to the file.
    for (const auto suffix : kSideFileSuffixes) validateFile(withSuffix(path, suffix), true);

    admissionGate(admission, permitted);
    std::optional<PersistenceProtectionKeyContext> key;
    try {
        // A new key may be made only when there is no database: rows already sealed under the old
        // key would not open with another.
        key.emplace(custody_->load(allowCreate && !exists));
    } catch (...) {
        fail(Code::keyUnavailable);
    }
    // Loading the key can take time, so leave to go on is asked for again before anything is
    // opened or created.
    admissionGate(admission, permitted);

    OpenAttempt attempt;
    try {
        openTarget(exists, path, std::move(*key), attempt, admission, permitted);
    } catch (...) {
        // Runs before the error is passed on, so a failed open leaves no half-set connection or
        // key behind.
        cleanUpFailedOpen(attempt);
        throw;
    }
}

void ClipboardHistoryStore::openTarget(bool exists, const std::filesystem::path& path,
                                       PersistenceProtectionKeyContext key, OpenAttempt& attempt,
                                       const Predicate& admission, const Predicate& permitted) {
    std::filesystem::path target = path;
    if (!exists) {
        attempt.creating = true;
        attempt.temporaryPath = directory_ / ("initializing-" + platform::Uuid::random().uuidString() + ".sqlite");
        // O_EXCL ensures that the file is this attempt's own. SQLite accepts the empty file as a
        // new database, so it can be opened without the create flag.
        platform::UniqueFd created(
            ::open(attempt.temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!created) fail(Code::unsafePath);
        struct stat status {};
        // Taken from the descriptor, not the path, so the identity is that of the file just
        // created.
        if (::fstat(created.get(), &status) == 0) {
            attempt.temporaryIdentity.emplace(status.st_dev, status.st_ino);
            // The umask must not narrow the owner's rights: the file check needs write.
            (void)::fchmod(created.get(), 0600);
        }
        target = attempt.temporaryPath;
        platform::faultPoint("clipboardHistory.create.temporaryCreated");
    }

    sqlite3* connection = nullptr;
    const int opened = sqliteOpen_(target.c_str(), &connection, kOpenFlags);
    if (opened != SQLITE_OK || connection == nullptr) {
        // SQLite can hand back a connection even when opening failed, and that one has to be
        // closed too.
        if (connection != nullptr) sqlite3_close(connection);
        attempt.connectionOpenFailed = true;
        fail(Code::unavailable);
    }
    // From here on the connection belongs to the store, and cleanUpFailedOpen closes it if a later
    // step throws.
    database_ = connection;
    key_.emplace(std::move(key));
    // SQLite falls back to a read-only connection when it may not write the file, and still
    // reports success.
    if (sqlite3_db_readonly(database_, "main") != 0) fail(Code::unavailable);
    sqlite3_busy_timeout(database_, kBusyTimeoutMilliseconds);

    const std::int64_t userVersion = scalar("PRAGMA user_version");
    const std::int64_t applicationID = scalar("PRAGMA application_id");
    // An existing database is identified and authenticated before the settings are applied, since
    // setting the journal mode can write to the file. A new one must still hold 0 in both fields.
    if (exists) {
        if (userVersion != kUserVersion || applicationID != kApplicationID) fail(Code::incompatibleSchema);
        admissionGate(admission, permitted);
        authenticate();
    } else if (userVersion != 0 || applicationID != 0) {
        fail(Code::incompatibleSchema);
    }

    applyConnectionSettings();

    if (!exists) {
        transaction(admission, permitted, [this] { createSchema(); });
        platform::faultPoint("clipboardHistory.create.schemaCommitted");
    }

    // The path is checked again now that SQLite has worked on it, and the record is authenticated
    // once more under the final settings.
    validateFile(target, false);
    admissionGate(admission, permitted);
    authenticate();
    admissionGate(admission, permitted);
    if (exists) return;

    // The plain close succeeds only with no statement left open. The connection must be gone
    // before the rename, because it would go on using a journal named after the temporary file.
    if (sqlite3_close(database_) != SQLITE_OK) fail(Code::unavailable);
    // openLocked returns early while database_ is set, so without this the finished database would
    // never be opened under its real name.
    database_ = nullptr;
    key_.reset();
    storeID_.reset();

    // SQLite wrote the new database itself under its temporary name: it is
    // moved into place (never over an existing store) and the folder flushed
    // with the platform's primitives rather than a byte write.
    platform::faultPoint("clipboardHistory.create.beforeRename");
    const platform::UniqueFd folder(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) fail(Code::unsafePath);
    try {
        // If another store has appeared at the final name meanwhile, this fails and the temporary
        // file is removed by the cleanup.
        platform::renameNoReplace(folder.get(), attempt.temporaryPath.filename().string(), folder.get(),
                                  path.filename().string());
    } catch (const platform::FileSystemError&) {
        fail(Code::unavailable);
    }
    platform::faultPoint("clipboardHistory.create.renamed");
    try {
        platform::syncDescriptor(folder.get(), "flush clipboard history folder");
    } catch (const platform::FileSystemError&) {
        fail(Code::unavailable);
    }

    // The file exists now, so this call takes the existing branch and goes no deeper. It repeats
    // every check and loads the key afresh, as the first one was moved into key_ and cleared.
    openLocked(false, admission, permitted);
    admissionGate(admission, permitted);
}

// Deletes the temporary file only if device and inode still match the one created. After a
// successful rename nothing is left at that path, so a failure in the second open does not remove
// the finished database.
void ClipboardHistoryStore::cleanUpFailedOpen(const OpenAttempt& attempt) noexcept {
    resetConnection(true);
    if (!attempt.creating || !attempt.temporaryIdentity) return;

    struct stat status {};
    if (::lstat(attempt.temporaryPath.c_str(), &status) == 0 && status.st_dev == attempt.temporaryIdentity->first &&
        status.st_ino == attempt.temporaryIdentity->second &&
        platform::meetsRequirement(platform::FileIdentity::from(status), platform::privateFileRequirement())) {
        (void)::unlink(attempt.temporaryPath.c_str());
    }
    if (attempt.connectionOpenFailed) return;
    const auto journal = withSuffix(attempt.temporaryPath, "-journal");
    if (fileRulesHold(journal)) (void)::unlink(journal.c_str());
}

void ClipboardHistoryStore::applyConnectionSettings() {
    execute("PRAGMA trusted_schema=OFF");
    execute("PRAGMA temp_store=MEMORY");
    if (textScalar("PRAGMA journal_mode=DELETE") != "delete") fail(Code::unavailable);
    execute("PRAGMA synchronous=EXTRA");
    execute("PRAGMA secure_delete=ON");
    // Read back because SQLite can ignore a setting without an error. EXTRA reads as 3, and
    // secure_delete as 1 when fully on.
    if (scalar("PRAGMA synchronous") != 3 || scalar("PRAGMA secure_delete") != 1) fail(Code::unavailable);
    // 16 MiB: room for the sealed pages of some ten thousand items, so that the search
    // run on every keystroke reads them from memory rather than from the file
    // again. The pages hold only sealed bodies; a change by another connection
    // empties the cache at the next transaction.
    execute("PRAGMA cache_size=-16384");
}

// Runs inside openTarget's transaction, so the tables, the authentication record and both
// identifying numbers are committed together or not at all. The CHECK limits metadata to a single
// row.
void ClipboardHistoryStore::createSchema() {
    execute("CREATE TABLE metadata (id INTEGER PRIMARY KEY CHECK(id=1), body BLOB NOT NULL)");
    execute("CREATE TABLE items (id TEXT PRIMARY KEY NOT NULL, body BLOB NOT NULL)");
    writeAuthentication();
    // The identifier is a constant of ours, not input: nothing outside reaches this text.
    const std::string applicationID = "PRAGMA application_id=" + std::to_string(kApplicationID);
    execute(applicationID.c_str());
    // This number, kUserVersion and the bytes compared in validateSchemaHeader have to change
    // together, or a database just created is refused when it is opened again.
    execute("PRAGMA user_version=1");
}

// --- Folder and file checks ---------------------------------------------

std::filesystem::path ClipboardHistoryStore::prepareDirectory(bool allowCreate) const {
    if (!directory_.is_absolute()) fail(Code::unsafePath);
    // A ".." is refused rather than resolved, so the walk over the parents below sees the same
    // folders the system will use.
    for (const auto& component : directory_) {
        if (component == "." || component == "..") fail(Code::unsafePath);
    }
    std::filesystem::path folder = directory_;
    // A trailing slash leaves an empty file name: "/a/b/" becomes "/a/b" here, so that the checks
    // name the folder itself.
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();

    // For "/a/b" this looks at "/a/b" and then "/a". What exists must be a real directory, so a
    // link anywhere on the way is refused; a part that does not exist yet is accepted.
    for (std::filesystem::path current = folder; current != current.root_path(); current = current.parent_path()) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) fail(Code::unsafePath);
        } else if (errno != ENOENT) {
            fail(Code::unsafePath);
        }
    }

    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) fail(Code::unsafePath);
        if (!allowCreate) fail(Code::unavailable);
        platform::createPrivateDirectories(folder);
        if (::lstat(folder.c_str(), &status) != 0) fail(Code::unsafePath);
    }
    // Stricter than the walk above: the store's own folder may grant nothing to group or others,
    // while its parents need only be directories.
    if (!platform::meetsRequirement(
            platform::FileIdentity::from(status),
            {.kind = platform::FileKind::directory, .forbiddenPermissions = platform::kNoForeignAccessPermissions})) {
        fail(Code::unsafePath);
    }
    return folder;
}

// Only ENOENT counts as missing. Any other lstat error, such as a denied search in a parent, is
// refused even when allowMissing is set.
void ClipboardHistoryStore::validateFile(const std::filesystem::path& path, bool allowMissing) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (allowMissing && errno == ENOENT) return;
        fail(Code::unsafePath);
    }
    if (!passesFileRules(status)) fail(Code::unsafePath);
}

// Reads SQLite's 100-byte header directly, so a foreign or older file is turned away before the
// key is loaded or SQLite opens it.
void ClipboardHistoryStore::validateSchemaHeader(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging should the path have turned into a pipe since it was
    // checked.
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) fail(Code::unsafePath);
    std::array<std::uint8_t, 100> header{};
    std::size_t filled = 0;
    // Gathers short reads until the header is full. A 40-byte file stops at filled = 40 and is
    // reported as incompatible.
    while (filled < header.size()) {
        const ssize_t count =
            ::pread(file.get(), header.data() + filled, header.size() - filled, static_cast<off_t>(filled));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled < header.size()) fail(Code::incompatibleSchema);
    const bool magic = std::equal(kSqliteMagic.begin(), kSqliteMagic.end(), header.begin());
    // The header stores the user version big-endian in bytes 60 to 63, so 0, 0, 0, 1 reads as 1.
    // Bytes 68 to 71 hold the application ID the same way.
    const bool version = header[60] == 0 && header[61] == 0 && header[62] == 0 && header[63] == 1;
    const bool application = header[68] == 'Q' && header[69] == 'V' && header[70] == 'C' && header[71] == 'L';
    if (!magic || !version || !application) fail(Code::incompatibleSchema);
}

// Called inside a transaction, so the identity it confirms is that of the very state the body goes
// on to read or change.
void ClipboardHistoryStore::validateLiveIdentity() {
    if (scalar("PRAGMA user_version") != kUserVersion || scalar("PRAGMA application_id") != kApplicationID) {
        fail(Code::incompatibleSchema);
    }
    (void)authentication();
}

// --- Transactions -------------------------------------------------------

void ClipboardHistoryStore::admissionGate(const Predicate& admission, const Predicate& permitted) {
    // permitted is asked on both sides of admission, so permission withdrawn while admission was
    // running is still noticed.
    if (!permitted() || !admission() || !permitted()) fail(Code::expired);
}

void ClipboardHistoryStore::transaction(const Predicate& admission, const Predicate& permitted,
                                        const std::function<void()>& body) {
    admissionGate(admission, permitted);
    if (database_ == nullptr) fail(Code::unavailable);
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not
    // halfway through the body. Waiting for it can last up to the busy timeout, hence the second
    // gate after it.
    execute("BEGIN IMMEDIATE");
    try {
        admissionGate(admission, permitted);
        // While the schema is being created both identifying numbers are still 0 and would be
        // refused, so the check waits until a store ID is held.
        if (storeID_) validateLiveIdentity();
        body();
        if (beforeCommit_) beforeCommit_();
        platform::faultPoint("clipboardHistory.transaction.beforeCommit");
        execute("COMMIT");
    } catch (const ClipboardHistoryStoreError& failure) {
        // Said as a full disk, so the user knows what to free.
        const bool full = failure.errorCase() == Code::unavailable && database_ != nullptr &&
            clipboardHistoryDiskFull(sqlite3_errcode(database_), sqlite3_system_errno(database_));
        rollbackOrPoison();
        if (full) fail(Code::diskFull);
        throw;
    } catch (...) {
        rollbackOrPoison();
        throw;
    }
}

void ClipboardHistoryStore::readSnapshot(const Predicate& admission, const Predicate& permitted,
                                         const std::function<void()>& body) {
    admissionGate(admission, permitted);
    if (database_ == nullptr) fail(Code::unavailable);
    // A plain BEGIN takes no lock yet: the snapshot starts with the first read, made by
    // validateLiveIdentity, and the body shares it.
    execute("BEGIN");
    try {
        admissionGate(admission, permitted);
        validateLiveIdentity();
        body();
        // Asked again after the body, so a result read while permission lapsed ends in an error
        // and not with the caller.
        admissionGate(admission, permitted);
        execute("COMMIT");
    } catch (...) {
        rollbackOrPoison();
        throw;
    }
}

// A transaction that cannot be undone costs the store its connection, and the error thrown here
// then replaces the one the caller was handling.
void ClipboardHistoryStore::rollbackOrPoison() {
    if (database_ == nullptr) fail(Code::unavailable);
    // Nonzero means that no transaction is open: SQLite ends one by itself on some errors, a full
    // disk among them, and a further ROLLBACK would fail.
    if (sqlite3_get_autocommit(database_) != 0) return;
    if (sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_get_autocommit(database_) != 0) {
        return;
    }
    resetConnection(true);
    fail(Code::unavailable);
}

void ClipboardHistoryStore::execute(const char* sql) {
    if (database_ == nullptr || sqlite3_exec(database_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(Code::unavailable);
    }
}

// --- Statements ---------------------------------------------------------

std::int64_t ClipboardHistoryStore::scalar(const char* sql) {
    // Reads the first column of the first row; no row at all is a failure. SQLite turns NULL into
    // 0 here, unlike textScalar, which refuses it.
    ClipboardHistoryStatement statement(database_, sql);
    if (statement.step() != SQLITE_ROW) fail(Code::unavailable);
    return sqlite3_column_int64(statement.get(), 0);
}

std::string ClipboardHistoryStore::textScalar(const char* sql) {
    ClipboardHistoryStatement statement(database_, sql);
    if (statement.step() != SQLITE_ROW) fail(Code::unavailable);
    const unsigned char* text = sqlite3_column_text(statement.get(), 0);
    if (text == nullptr) fail(Code::unavailable);
    // Copied into the string before the statement is finalized, which frees the text.
    return reinterpret_cast<const char*>(text);
}

void ClipboardHistoryStore::bind(platform::ByteView bytes, sqlite3_stmt* statement, int index) {
    // The size is checked before it is narrowed to int. SQLITE_TRANSIENT makes SQLite keep its own
    // copy, so the caller's bytes need not outlive the call.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
        fail(Code::unavailable);
    }
}

void ClipboardHistoryStore::bind(const std::string& text, sqlite3_stmt* statement, int index) {
    if (sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(Code::unavailable);
    }
}

// Columns count from 0, whereas the parameters given to bind count from 1. An empty or NULL body
// is an integrity failure, as is one above kMaximumBodyBytes. The bytes are copied because
// SQLite's pointer does not survive the next step.
platform::Bytes ClipboardHistoryStore::blob(sqlite3_stmt* statement, int column) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    if (data == nullptr || length < 1 || static_cast<std::size_t>(length) > kMaximumBodyBytes) {
        fail(Code::integrity);
    }
    return platform::Bytes(data, data + length);
}

} // namespace tessory::storage
