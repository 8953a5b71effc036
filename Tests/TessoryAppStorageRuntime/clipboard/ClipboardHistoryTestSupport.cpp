/*
 * Gives the tests a history folder with a known key and a way to reach the database behind the
 * store's back. The fixture hands its folder and its shared custody to each store it makes, so
 * several stores in one test see the same files, key and load counters. The folder is only named,
 * not created, which lets a test watch the store make it. Direct SQL runs on short-lived
 * connections of its own.
 */
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryTestSupport.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace tessory::storage::testing {

namespace {

// Fixed bytes that differ by seed, wrapped to 8 bits: seed 1 gives 31 to 62.
platform::Bytes seededKey(std::uint8_t seed) {
    platform::Bytes key(32);
    for (std::size_t index = 0; index < key.size(); ++index) key[index] = static_cast<std::uint8_t>(seed * 31 + index);
    return key;
}

struct Connection {
    explicit Connection(const std::filesystem::path& path) {
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails, and the destructor does not
            // run after a throwing constructor.
            sqlite3_close(database);
            throw std::runtime_error("fixture open failed");
        }
    }
    ~Connection() { sqlite3_close(database); }
    sqlite3* database = nullptr;
};

} // namespace

FixedKeyCustody::FixedKeyCustody(std::uint8_t seed)
    : context(PersistenceProtectionKeyReference("clipboard.history-master.v1"), seededKey(seed)) {}

PersistenceProtectionKeyContext FixedKeyCustody::load(bool createIfMissing) {
    // Counted before the failure check, so refused loads count too.
    ++loads;
    if (createIfMissing) ++creatingLoads;
    if (failing) throw std::runtime_error("keychain refused");
    return context;
}

bool yes() { return true; }

ClipboardHistoryStore::Predicate trueFor(int trueAnswers) {
    // Copies of the predicate share this counter, so copying does not renew the answers.
    auto remaining = std::make_shared<int>(trueAnswers);
    return [remaining] { return (*remaining)-- > 0; };
}

ClipboardFixture::ClipboardFixture() : folder(temporary.path() / "history") {}

std::unique_ptr<ClipboardHistoryStore> ClipboardFixture::makeStore(std::int64_t budget,
                                                                   ClipboardHistoryStore::CommitHook hook) {
    return std::make_unique<ClipboardHistoryStore>(folder, custody, budget, std::move(hook));
}

std::unique_ptr<ClipboardHistoryStore> ClipboardFixture::openNew(std::int64_t budget) {
    auto store = makeStore(budget);
    store->open(true, yes, yes);
    return store;
}

std::vector<std::string> ClipboardFixture::folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory order is unspecified; tests compare whole lists.
    std::ranges::sort(names);
    return names;
}

void ClipboardFixture::sql(const std::string& statement) const {
    Connection connection(database());
    char* message = nullptr;
    const int result = sqlite3_exec(connection.database, statement.c_str(), nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    if (result != SQLITE_OK) throw std::runtime_error("fixture SQL failed: " + text);
}

std::string ClipboardFixture::sqlText(const std::string& statement) const {
    Connection connection(database());
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection.database, statement.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
        throw std::runtime_error("fixture prepare failed");
    }
    std::string text;
    if (sqlite3_step(prepared) == SQLITE_ROW) {
        // A zero-length blob comes back as a null pointer, and no row at all also yields an empty
        // string.
        const auto* value = static_cast<const char*>(sqlite3_column_blob(prepared, 0));
        text.assign(value ? value : "", static_cast<std::size_t>(sqlite3_column_bytes(prepared, 0)));
    }
    sqlite3_finalize(prepared);
    return text;
}

} // namespace tessory::storage::testing
