// The account queue's value, its stored form and the compare-and-swap
// repository: what is refused, the exact bytes written, and that a save names
// the bytes it replaces.

#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessory::foundation {
namespace {

using platform::Bytes;
using platform::Uuid;
using Case = AccountQueueSettingsPersistenceError::Case;

std::string account(char digit) { return std::string(64, digit); }
Uuid binding(int n) {
    return *Uuid::parse("00000000-0000-4000-8000-0000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n));
}
Bytes bytesOfSettingsRepository(std::string_view text) { return platform::toBytes(text); }

template <class Body>
void expectPersistenceError(Case expected, Body&& body) {
    try {
        body();
        ADD_FAILURE() << "no error, expected " << toString(expected);
    } catch (const AccountQueueSettingsPersistenceError& error) {
        EXPECT_EQ(error.errorCase(), expected);
    }
}

// A storage in memory whose read-back can be falsified.
class MemoryStorage final : public AccountQueueSettingsDataStorage {
public:
    std::optional<Bytes> read() override {
        ++reads;
        if (readBackOverride && commits > 0) return readBackOverride;
        return stored;
    }
    void commit(const Bytes& data, const std::optional<Bytes>& expecting) override {
        ++commits;
        if (stored != expecting) throw AccountQueueSettingsPersistenceError(Case::changedExternally);
        stored = data;
    }

    std::optional<Bytes> stored;
    std::optional<Bytes> readBackOverride;
    int reads = 0;
    int commits = 0;
};

TEST(AccountQueueSettingsTests, ConstructorKeepsTheFirstOccurrenceAndDropsEmptyAccounts) {
    const AccountQueueSettings settings(
        {{account('a'), binding(1)}, {"", binding(2)}, {account('b'), binding(3)}, {account('a'), binding(4)}},
        AccountQueueMode::automatic);
    const std::vector<AccountQueueMember> expected{{account('a'), binding(1)}, {account('b'), binding(3)}};
    EXPECT_EQ(settings.members, expected);
    EXPECT_EQ(settings.version(), 1);
    EXPECT_EQ(settings.mode, AccountQueueMode::automatic);
}

TEST(AccountQueueSettingsTests, EveryConstructionDrawsAFreshRevision) {
    const AccountQueueSettings first({}, AccountQueueMode::prompt);
    const AccountQueueSettings second({}, AccountQueueMode::prompt);
    EXPECT_NE(first.revision, second.revision);
    EXPECT_NE(first, second);
}

TEST(AccountQueueSettingsTests, EncodesSortedCompactAndRoundTripsWithItsRevision) {
    AccountQueueSettings settings({{account('c'), binding(7)}}, AccountQueueMode::prompt);
    settings.revision = *Uuid::parse("a1b2c3d4-0000-4000-8000-00000000000f");
    const auto bytes = AccountQueueSettingsRepository::encode(settings);
    EXPECT_EQ(platform::toString(bytes),
              R"({"members":[{"accountID":")" + account('c') +
                  R"(","bindingID":"00000000-0000-4000-8000-000000000007"}],"mode":"prompt",)"
                  R"("revision":"A1B2C3D4-0000-4000-8000-00000000000F","version":1})");
    EXPECT_EQ(AccountQueueSettingsRepository::encode(settings), bytes);
    EXPECT_EQ(AccountQueueSettingsRepository::decode(bytes), settings);
}

std::string document(const std::string& members, const std::string& extra = {}, int version = 1,
                     const std::string& mode = "prompt") {
    return R"({"members":[)" + members + R"(],"mode":")" + mode +
        R"(","revision":"A1B2C3D4-0000-4000-8000-00000000000F","version":)" + std::to_string(version) + extra + "}";
}

std::string member(const std::string& accountID, int bindingNumber = 1) {
    return R"({"accountID":")" + accountID + R"(","bindingID":")" + binding(bindingNumber).uuidString() + R"("})";
}

std::string members(std::size_t count) {
    std::string list;
    for (std::size_t index = 0; index < count; ++index) {
        char hex[65];
        std::snprintf(hex, sizeof hex, "%064zx", index);
        if (index > 0) list += ",";
        list += member(hex);
    }
    return list;
}

TEST(AccountQueueSettingsRepositoryTests, RefusesDocumentsThatAreNotStoredSettings) {
    struct Refusal {
        const char* name;
        std::string text;
    };
    const Refusal refusals[] = {
        {"a fifth key", document(member(account('a')), R"(,"extra":1)")},
        {"no revision", R"({"members":[],"mode":"prompt","version":1})"},
        {"a top-level array", "[]"},
        {"members not an array",
         R"({"members":{},"mode":"prompt","revision":"A1B2C3D4-0000-4000-8000-00000000000F","version":1})"},
        {"a member that is not an object", document("1")},
        {"a member with a third key",
         document(R"({"accountID":")" + account('a') +
                  R"(","bindingID":"00000000-0000-4000-8000-000000000001","x":0})")},
        {"129 members", document(members(129))},
        {"an upper-case account", document(member(std::string(64, 'A')))},
        {"a 63-digit account", document(member(std::string(63, 'a')))},
        {"65,537 bytes",
         document(member(account('a'))) + std::string(65'537 - document(member(account('a'))).size(), ' ')},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        expectPersistenceError(Case::invalidData,
                               [&] { AccountQueueSettingsRepository::decode(bytesOfSettingsRepository(refusal.text)); });
    }
    EXPECT_EQ(AccountQueueSettingsRepository::decode(bytesOfSettingsRepository(document(members(128)))).members.size(), 128u);
}

TEST(AccountQueueSettingsRepositoryTests, DecoderErrorsPassThroughUnchanged) {
    EXPECT_THROW(AccountQueueSettingsRepository::decode(bytesOfSettingsRepository("{not json")), platform::JsonReadError);
    // Mode in another letter case is the reader's error, not the corrupted-settings one.
    try {
        AccountQueueSettingsRepository::decode(bytesOfSettingsRepository(document("", "", 1, "Automatic")));
        ADD_FAILURE();
    } catch (const AccountQueueSettingsDataCorruptedError&) {
        ADD_FAILURE() << "the mode is the reader's own error";
    } catch (const platform::JsonReadError& error) {
        EXPECT_EQ(error.errorCase(), platform::JsonReadErrorCategory::invalidValue);
    }
    for (const auto& text : {document("", "", 2, "Broken"),
                             document(member(account('a')) + "," + member(account('a'), 2)), document(member(""))}) {
        try {
            AccountQueueSettingsRepository::decode(bytesOfSettingsRepository(text));
            ADD_FAILURE();
        } catch (const AccountQueueSettingsDataCorruptedError& error) {
            EXPECT_STREQ(error.what(), "Invalid account queue settings");
            EXPECT_EQ(error.errorCase(), platform::JsonReadErrorCategory::dataCorrupted);
            EXPECT_EQ(error.description(), "Invalid account queue settings");
            EXPECT_EQ(error.path(), "");
        }
    }
}

TEST(AccountQueueSettingsRepositoryTests, EncodeRefusesWhatItCouldNotReadBack) {
    AccountQueueSettings settings({}, AccountQueueMode::prompt);
    settings.members = {{"ABC", binding(1)}};
    expectPersistenceError(Case::invalidData, [&] { AccountQueueSettingsRepository::encode(settings); });
    settings.members.clear();
    for (std::size_t index = 0; index < 129; ++index) {
        char hex[65];
        std::snprintf(hex, sizeof hex, "%064zx", index);
        settings.members.emplace_back(hex, binding(1));
    }
    expectPersistenceError(Case::invalidData, [&] { AccountQueueSettingsRepository::encode(settings); });
    settings.members = {{account('a'), binding(1)}, {account('a'), binding(2)}};
    EXPECT_THROW(AccountQueueSettingsRepository::encode(settings), AccountQueueSettingsDataCorruptedError);
}

TEST(AccountQueueSettingsRepositoryTests, LoadOfAnEmptyStorageGivesAFreshPromptQueue) {
    auto storage = std::make_shared<MemoryStorage>();
    const AccountQueueSettingsRepository repository(storage);
    const auto first = repository.load();
    const auto second = repository.load();
    EXPECT_TRUE(first.settings.members.empty());
    EXPECT_EQ(first.settings.mode, AccountQueueMode::prompt);
    EXPECT_FALSE(first.storedData);
    EXPECT_NE(first.settings.revision, second.settings.revision);
}

TEST(AccountQueueSettingsRepositoryTests, SaveNamesTheBytesItReplaces) {
    auto storage = std::make_shared<MemoryStorage>();
    const AccountQueueSettingsRepository repository(storage);
    const auto empty = repository.load();
    const AccountQueueSettings queue({{account('a'), binding(1)}}, AccountQueueMode::automatic);
    const auto saved = repository.save(queue, empty);
    EXPECT_EQ(saved.storedData, storage->stored);
    EXPECT_EQ(saved.settings, queue);

    const auto loaded = repository.load();
    EXPECT_EQ(loaded, saved);
    // A second save against the empty snapshot: the default commit refuses before writing.
    const int commitsBefore = storage->commits;
    expectPersistenceError(Case::changedExternally, [&] { repository.save(queue, empty); });
    EXPECT_EQ(storage->commits, commitsBefore);
    // Against the latest snapshot it works.
    EXPECT_NO_THROW(repository.save(AccountQueueSettings({}, AccountQueueMode::prompt), loaded));
}

TEST(AccountQueueSettingsRepositoryTests, ReadBackOfOtherBytesIsNotConfirmed) {
    auto storage = std::make_shared<MemoryStorage>();
    storage->readBackOverride = bytesOfSettingsRepository(document(""));
    const AccountQueueSettingsRepository repository(storage);
    expectPersistenceError(Case::writeNotConfirmed, [&] {
        repository.save(AccountQueueSettings({}, AccountQueueMode::prompt), repository.load());
    });
}

TEST(AccountQueueSettingsRepositoryTests, UnavailableStorageFailsEveryCall) {
    const AccountQueueSettingsRepository repository(std::make_shared<UnavailableAccountQueueSettingsStorage>());
    expectPersistenceError(Case::unavailable, [&] { repository.load(); });
    UnavailableAccountQueueSettingsStorage storage;
    expectPersistenceError(Case::unavailable, [&] { storage.commit({}, std::nullopt); });
    expectPersistenceError(Case::unavailable, [&] { storage.commitAndRead({}, std::nullopt); });
}

TEST(AccountQueueLocalSettingsEditorTests, BindingMigrationKeepsPositionOrChangesNothing) {
    const AccountQueueSettings settings({{account('a'), binding(1)}, {account('b'), binding(2)}},
                                        AccountQueueMode::automatic);
    EXPECT_EQ(
        AccountQueueLocalSettingsEditor::migratingVerifiedBinding(account('a'), std::nullopt, binding(9), settings),
        settings);
    EXPECT_EQ(AccountQueueLocalSettingsEditor::migratingVerifiedBinding(account('a'), binding(1), binding(1), settings),
              settings);
    EXPECT_EQ(AccountQueueLocalSettingsEditor::migratingVerifiedBinding(account('a'), binding(2), binding(9), settings),
              settings);

    const auto migrated =
        AccountQueueLocalSettingsEditor::migratingVerifiedBinding(account('a'), binding(1), binding(9), settings);
    const std::vector<AccountQueueMember> expected{{account('a'), binding(9)}, {account('b'), binding(2)}};
    EXPECT_EQ(migrated.members, expected);
    EXPECT_EQ(migrated.mode, AccountQueueMode::automatic);
    EXPECT_NE(migrated.revision, settings.revision);
}

TEST(AccountQueueLocalSettingsEditorTests, RemovingTakesEveryMemberOfTheAccount) {
    AccountQueueSettings settings({{account('a'), binding(1)}, {account('b'), binding(2)}}, AccountQueueMode::prompt);
    EXPECT_EQ(AccountQueueLocalSettingsEditor::removing(account('c'), settings), settings);
    settings.members.emplace_back(account('a'), binding(3)); // assigned around the uniqueness rule
    const auto removed = AccountQueueLocalSettingsEditor::removing(account('a'), settings);
    const std::vector<AccountQueueMember> expected{{account('b'), binding(2)}};
    EXPECT_EQ(removed.members, expected);
    EXPECT_NE(removed.revision, settings.revision);
}

} // namespace
} // namespace tessory::foundation
