#pragma once
// Fixtures of the clipboard history tests: a key custody with a fixed key,
// a private history folder, and direct SQLite access for tampering.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryKeyCustody.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessory::storage::testing {

#define EXPECT_CLIPBOARD_ERROR(statement, expected)                                                                    \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no error, expected " << toString(expected);                                              \
        } catch (const ::tessory::storage::ClipboardHistoryStoreError& error) {                                        \
            EXPECT_EQ(error.errorCase(), expected) << toString(error.errorCase());                                     \
        }                                                                                                              \
    } while (false)

class FixedKeyCustody final : public ClipboardHistoryKeyCustody {
public:
    explicit FixedKeyCustody(std::uint8_t seed = 1);
    PersistenceProtectionKeyContext load(bool createIfMissing) override;

    std::atomic<bool> failing{false};
    std::atomic<int> loads{0};
    std::atomic<int> creatingLoads{0};
    PersistenceProtectionKeyContext context;
};

bool yes();

// A predicate that answers true `trueAnswers` times, then false.
ClipboardHistoryStore::Predicate trueFor(int trueAnswers);

// Runs `action` whenever the named fault point is reached.
class FaultAction final : public platform::FaultHandler {
public:
    FaultAction(std::string name, std::function<void()> action) : name_(std::move(name)), action_(std::move(action)) {}
    void reached(std::string_view name) override {
        if (name == name_) action_();
    }

private:
    std::string name_;
    std::function<void()> action_;
};

struct ClipboardFixture {
    ClipboardFixture();

    std::unique_ptr<ClipboardHistoryStore> makeStore(std::int64_t budget = 1 << 26,
                                                     ClipboardHistoryStore::CommitHook hook = {});
    // A store over a freshly created database.
    std::unique_ptr<ClipboardHistoryStore> openNew(std::int64_t budget = 1 << 26);

    std::filesystem::path database() const { return folder / "history.sqlite"; }
    // Entries of the history folder, sorted.
    std::vector<std::string> folderEntries() const;
    // Runs SQL on the database through a connection of its own; fails the test on error.
    void sql(const std::string& statement) const;
    // The first column of the first row, as text.
    std::string sqlText(const std::string& statement) const;

    tessory::testing::TemporaryDirectory temporary{"clipboard-history"};
    std::filesystem::path folder;
    std::shared_ptr<FixedKeyCustody> custody = std::make_shared<FixedKeyCustody>();
};

} // namespace tessory::storage::testing
