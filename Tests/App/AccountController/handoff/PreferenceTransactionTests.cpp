// Several user-defaults keys changed as one: after a failed flush every key
// reads back its earlier object (in this process and from the file), and the
// step fails with the switch's storage error; after a good flush the file
// holds the new objects.

#include "AccountController/handoff/PreferenceTransaction.hpp"

#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::PreferenceChange;
using platform::UserDefaults;
using platform::UserDefaultsValue;
using Values = std::map<std::string, std::optional<UserDefaultsValue>>;

struct TransactionCase {
    const char* name;
    // An entry without a value means that the key is absent, and the tests then expect it to read
    // back as absent, not as an empty string.
    Values before;
    std::vector<PreferenceChange> changes;
};

std::ostream& operator<<(std::ostream& stream, const TransactionCase& c) { return stream << c.name; }

UserDefaultsValue text(const char* value) { return UserDefaultsValue::string(value); }

// The tests take their expectations from before and changes, so a new row needs no expected
// values. Keys must be listed in before if they have a value there.
const TransactionCase kPreferenceTransactionCases[] = {
    {"removes four keys of which two are set",
     {{"seat", text("abc")}, {"binding", text("B-1")}, {"retiring", std::nullopt}, {"operation", std::nullopt}},
     {{"seat", std::nullopt}, {"binding", std::nullopt}, {"retiring", std::nullopt}, {"operation", std::nullopt}}},
    {"replaces a list and sets a key that was absent",
     {{"seats", UserDefaultsValue::stringArray({"a", "b"})}, {"shown", std::nullopt}},
     {{"seats", UserDefaultsValue::stringArray({"a"})}, {"shown", text("a")}}},
    {"changes the same key twice", {{"seat", text("first")}}, {{"seat", text("second")}, {"seat", text("third")}}},
    {"keeps a data value byte for byte",
     {{"operation", UserDefaultsValue::data(platform::Bytes{0x7b, 0x00, 0xff, 0x7d})}},
     {{"operation", std::nullopt}}},
};

class PreferenceTransaction : public ::testing::TestWithParam<TransactionCase> {
protected:
    void SetUp() override {
        // Writes only the keys that have a value; the others stay unset.
        for (const auto& [key, value] : GetParam().before)
            if (value) defaults.set(key, *value);
        // The starting values must be in the file, since the tests reopen it and compare. A
        // failure here is fatal and keeps the test body from running.
        ASSERT_TRUE(defaults.synchronize());
    }

    Values read(const UserDefaults& from) const {
        Values values;
        for (const auto& [key, value] : GetParam().before) values[key] = from.object(key);
        // Reads the changed keys as well as the starting ones, so a key that a transaction newly
        // creates cannot escape the comparison.
        for (const auto& change : GetParam().changes) values[change.key] = from.object(change.key);
        return values;
    }

    Values expectedBefore() const {
        Values values = GetParam().before;
        // try_emplace leaves a listed key alone and adds a changed but unlisted one as absent,
        // which gives the same set of keys that read collects.
        for (const auto& change : GetParam().changes) values.try_emplace(change.key, std::nullopt);
        return values;
    }

    TemporaryDirectory folder;
    UserDefaults defaults{folder.path(), "transaction"};
};

TEST_P(PreferenceTransaction, AFailedFlushPutsEveryKeyBackAndFailsWithStorage) {
    // Turned on only now, after SetUp has made its own flush.
    defaults.failFlushesForTesting(true);
    const auto before = expectedBefore();
    try {
        app::commitPreferenceChanges(defaults, GetParam().changes, [&] { return defaults.synchronize(); });
        // Reached only if the commit returned normally; without it a missing error would go
        // unnoticed.
        FAIL() << "no error";
    } catch (const storage::DesktopSwitchError& error) {
        EXPECT_EQ(error.errorCase(), storage::DesktopSwitchError::Case::storage);
    }
    EXPECT_EQ(read(defaults), before);
    // Nothing of the transaction reached the file either.
    const UserDefaults reopened(folder.path(), "transaction");
    // A second object on the same folder reads the file, so values held in memory by the first
    // cannot hide a partial write.
    EXPECT_EQ(read(reopened), before);
}

TEST_P(PreferenceTransaction, AGoodFlushKeepsTheChangesAndReturnsTheEarlierObjects) {
    const auto before = expectedBefore();
    const auto kept =
        app::commitPreferenceChanges(defaults, GetParam().changes, [&] { return defaults.synchronize(); });

    ASSERT_EQ(kept.size(), GetParam().changes.size());
    for (std::size_t index = 0; index < kept.size(); ++index) {
        EXPECT_EQ(kept[index].key, GetParam().changes[index].key);
        // With the same key changed twice, from first to second to third, both entries must name
        // first. Reporting second for the later entry would make a rollback depend on the order in
        // which entries are put back.
        EXPECT_EQ(kept[index].previous, before.at(kept[index].key)) << kept[index].key;
    }
    Values after;
    // A later change to the same key overwrites the earlier one, so the file is expected to hold
    // third. Removed keys are expected to be absent.
    for (const auto& change : GetParam().changes) after[change.key] = change.value;
    const UserDefaults reopened(folder.path(), "transaction");
    for (const auto& [key, value] : after) EXPECT_EQ(reopened.object(key), value) << key;
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferenceTransaction, ::testing::ValuesIn(kPreferenceTransactionCases));

TEST(PreferenceTransactionFlush, AMissingFlushCountsAsFailed) {
    TemporaryDirectory folder;
    UserDefaults defaults(folder.path(), "transaction");
    defaults.set("seat", text("kept"));
    // The last argument is an empty function. It is treated as a failed flush, so the removal is
    // undone and the error raised, where calling it would throw std::bad_function_call.
    EXPECT_THROW(app::commitPreferenceChanges(defaults, {{"seat", std::nullopt}}, {}), storage::DesktopSwitchError);
    EXPECT_EQ(defaults.string("seat"), "kept");
}

} // namespace
} // namespace tessory::testing
