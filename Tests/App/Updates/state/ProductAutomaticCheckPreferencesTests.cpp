/*
 * Checks how the automatic-check switch and the time of the last request are kept in a
 * UserDefaults suite. The tests change values through the fixture's own UserDefaults object, while
 * onDisk() reads the same folder with a second one, so pending and stored values can be told
 * apart. The flag flushSucceeds decides whether a write is confirmed. Tests of failed writes turn
 * it off, expect a persistence failure, then flush for real to show that the old state is what
 * reaches the disk.
 */
#include "Updates/state/ProductAutomaticCheckPreferences.hpp"

#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::updates {
namespace {

using platform::UserDefaults;
using platform::UserDefaultsValue;
using platform::WallTime;
using Preferences = ProductAutomaticCheckPreferences;
using AutomaticCheckPreferencesCode = Preferences::Failure::Case;
using namespace std::chrono_literals;

// A fixed instant, passed in wherever a current time is needed, so expected dates do not depend on
// the clock.
const WallTime kNow{std::chrono::milliseconds(1'760'000'000'000)};

class ProductAutomaticCheckPreferencesTest : public ::testing::Test {
protected:
    // Declaration order matters: the folder must exist before defaults opens it, and defaults
    // before preferences uses it. Destruction runs in reverse, so the folder goes last.
    tessory::testing::TemporaryDirectory folder{"updates-preferences"};
    UserDefaults defaults{folder.path(), "tessory.mac.stable"};
    bool flushSucceeds = true;
    // The callback reads flushSucceeds at each call, so a test can switch it midway. While it is
    // false, && stops before synchronize(), and the callback flushes nothing.
    Preferences preferences{defaults, [this] { return flushSucceeds && defaults.synchronize(); }};

    // What a fresh reader of the suite sees on disk.
    UserDefaultsValue::Dictionary onDisk() const {
        UserDefaults reader(folder.path(), "tessory.mac.stable");
        return reader.dictionaryRepresentation();
    }
    void store(std::string_view key, UserDefaultsValue value) {
        defaults.set(key, std::move(value));
        // Flushes directly, whatever flushSucceeds says. A failed ASSERT here leaves store() only;
        // the calling test goes on.
        ASSERT_TRUE(defaults.synchronize());
    }
    static UserDefaultsValue date(WallTime time) { return UserDefaultsValue::date(platform::swiftDate(time)); }
};

TEST_F(ProductAutomaticCheckPreferencesTest, migrationStoresTheLegacyValuesOnce) {
    EXPECT_TRUE(preferences.loadOrMigrate(true, kNow - 1h));
    EXPECT_EQ(onDisk().at(std::string(Preferences::kEnabledKey)), UserDefaultsValue::boolean(true));
    EXPECT_EQ(onDisk().at(std::string(Preferences::kLastRequestKey)), date(kNow - 1h));
    // Later loads return the stored setting whatever the legacy values say.
    EXPECT_TRUE(preferences.loadOrMigrate(false, kNow));
    // The second call offered kNow, yet the date from the first migration, kNow - 1h, is still
    // there.
    EXPECT_EQ(onDisk().at(std::string(Preferences::kLastRequestKey)), date(kNow - 1h));
}

// Only the date exists beforehand, so the switch is migrated as false while the stored kNow - 3h
// wins over the later legacy kNow - 1h.
TEST_F(ProductAutomaticCheckPreferencesTest, migrationNeverReplacesAStoredLastRequest) {
    store(Preferences::kLastRequestKey, date(kNow - 3h));
    EXPECT_FALSE(preferences.loadOrMigrate(false, kNow - 1h));
    EXPECT_EQ(onDisk().at(std::string(Preferences::kLastRequestKey)), date(kNow - 3h));
}

TEST_F(ProductAutomaticCheckPreferencesTest, anUnconfirmedMigrationLeavesBothKeysAsTheyWere) {
    for (const bool hadLastRequest : {false, true}) {
        SCOPED_TRACE(hadLastRequest);
        // Both rounds share one fixture, so the keys left by the previous round must go first.
        defaults.removeObject(Preferences::kEnabledKey);
        defaults.removeObject(Preferences::kLastRequestKey);
        if (hadLastRequest) defaults.set(Preferences::kLastRequestKey, date(kNow - 2h));
        ASSERT_TRUE(defaults.synchronize());
        const auto before = onDisk();
        flushSucceeds = false;
        EXPECT_ERROR_CASE(Preferences::Failure, preferences.loadOrMigrate(true, kNow - 1h), AutomaticCheckPreferencesCode::persistence);
        EXPECT_EQ(defaults.object(Preferences::kEnabledKey), std::nullopt);
        flushSucceeds = true;
        // This flush really runs. Had the failed migration left a value pending in defaults, it
        // would be written now and differ from before.
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(onDisk(), before);
    }
}

TEST_F(ProductAutomaticCheckPreferencesTest, wrongTypesAreRefusedAndLeftInPlace) {
    // An integer 1 does not pass for a boolean true, and the legacy value true does not replace it
    // either.
    store(Preferences::kEnabledKey, UserDefaultsValue::integer(1));
    EXPECT_ERROR_CASE(Preferences::Failure, preferences.loadOrMigrate(true, std::nullopt), AutomaticCheckPreferencesCode::invalidPreference);
    EXPECT_EQ(onDisk().at(std::string(Preferences::kEnabledKey)), UserDefaultsValue::integer(1));

    store(Preferences::kLastRequestKey, UserDefaultsValue::string("yesterday"));
    EXPECT_ERROR_CASE(Preferences::Failure, preferences.normalizedLastRequest(kNow), AutomaticCheckPreferencesCode::invalidPreference);
    EXPECT_EQ(preferences.lastRequest(), std::nullopt); // never fails
    EXPECT_EQ(onDisk().at(std::string(Preferences::kLastRequestKey)), UserDefaultsValue::string("yesterday"));
}

TEST_F(ProductAutomaticCheckPreferencesTest, aLastRequestInTheFutureIsClampedToNow) {
    EXPECT_EQ(preferences.normalizedLastRequest(kNow), std::nullopt);
    store(Preferences::kLastRequestKey, date(kNow - 10min));
    // The difference is in seconds, so a past date must come back within a microsecond of what was
    // stored.
    EXPECT_NEAR(std::chrono::duration<double>(*preferences.normalizedLastRequest(kNow) - (kNow - 10min)).count(), 0,
                1e-6);
    store(Preferences::kLastRequestKey, date(kNow + 10min));
    const auto clamped = preferences.normalizedLastRequest(kNow);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(*clamped, kNow);
    // The clamped time is also written back: the stored kNow + 10min has become kNow on disk.
    EXPECT_EQ(onDisk().at(std::string(Preferences::kLastRequestKey)), date(kNow));
}

TEST_F(ProductAutomaticCheckPreferencesTest, unconfirmedWritesRollBackToThePreviousValue) {
    store(Preferences::kEnabledKey, UserDefaultsValue::boolean(true));
    store(Preferences::kLastRequestKey, date(kNow - 1h));
    const auto before = onDisk();
    flushSucceeds = false;
    EXPECT_ERROR_CASE(Preferences::Failure, preferences.setEnabled(false), AutomaticCheckPreferencesCode::persistence);
    EXPECT_ERROR_CASE(Preferences::Failure, preferences.recordRequest(kNow), AutomaticCheckPreferencesCode::persistence);
    // Read from defaults, not from disk: the rollback must already show in memory, before the next
    // flush.
    EXPECT_EQ(defaults.boolean(Preferences::kEnabledKey), true);
    EXPECT_EQ(defaults.object(Preferences::kLastRequestKey), date(kNow - 1h));
    flushSucceeds = true;
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(onDisk(), before);

    // An unconfirmed first write removes the key again.
    defaults.removeObject(Preferences::kLastRequestKey);
    // Flushes the removal, so recordRequest() starts with no earlier date to go back to.
    ASSERT_TRUE(defaults.synchronize());
    flushSucceeds = false;
    EXPECT_ERROR_CASE(Preferences::Failure, preferences.recordRequest(kNow), AutomaticCheckPreferencesCode::persistence);
    EXPECT_EQ(defaults.object(Preferences::kLastRequestKey), std::nullopt);
}

TEST_F(ProductAutomaticCheckPreferencesTest, confirmedWritesReachTheDisk) {
    preferences.setEnabled(false);
    preferences.recordRequest(kNow);
    EXPECT_EQ(onDisk().at(std::string(Preferences::kEnabledKey)), UserDefaultsValue::boolean(false));
    EXPECT_EQ(onDisk().at(std::string(Preferences::kLastRequestKey)), date(kNow));
}

} // namespace
} // namespace tessory::updates
