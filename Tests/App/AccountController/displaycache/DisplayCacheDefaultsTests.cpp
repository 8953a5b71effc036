// The display cache in a real user-defaults file in a private folder: what a
// restore reads and removes, what a write stores and when it leaves the stored
// bytes alone, and the shown seat's key.

#include "AccountController/displaycache/DisplayCacheDefaults.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tessory::testing {
namespace {

using app::DisplaySnapshot;
using app::ZudoRerazAccount;

// Runs the display cache against a fixture that owns a private defaults folder, two saved accounts
// and the context by which entries are judged. Tests plant and read the stored bytes straight
// through the defaults, so they see what the cache left there and not what it reports. Restoring
// answers at two levels: a record refused as a whole gives nullopt, while an accepted one gives a
// map with just the entries that passed. Persisting returns whether it wrote, and a restored map
// can be handed straight back to it.
constexpr std::string_view kKey = "codexAccountDisplayCacheV1";

// All bytes are zero but the last, so binding(1) and binding(2) differ in byte 15 alone and come
// out the same on every run.
platform::Uuid binding(std::uint8_t last) {
    platform::Uuid::Storage bytes{};
    bytes[15] = last;
    return platform::Uuid(bytes);
}

ZudoRerazAccount savedAccountDisplayCacheDefaults(const std::string& name, std::uint8_t queueBinding) {
    ZudoRerazAccount account;
    account.accountID = "acct-" + name;
    account.userID = "user-" + name;
    account.refreshToken = "rt-" + name;
    account.queueBindingID = binding(queueBinding);
    return account;
}

// Takes binding and seat from the account and uses the fixture's own namespace, so the snapshot
// fits its saved account until a test changes one of the two.
DisplaySnapshot snapshotOf(const ZudoRerazAccount& account, std::uint64_t epoch = 0) {
    DisplaySnapshot snapshot{"primary", account.queueBindingID, epoch, {}};
    snapshot.facts.id = account.seatID();
    snapshot.facts.membership = "plus";
    snapshot.facts.remainingQuota = "42%";
    snapshot.facts.quotaObservedAt = platform::SwiftDate{700};
    return snapshot;
}

// Passed to restore and persist as their check on facts; a test marks an entry for refusal by
// giving it this one membership.
bool plausibleFacts(const boundary::CodexAccountFacts& facts) { return facts.membership != "refused"; }

// Member order matters: the defaults need the folder's path, the cache needs the defaults, and the
// seat map is built from a and b. Destruction runs in reverse, so the folder goes last.
struct Fixture {
    TemporaryDirectory folder{"display-cache"};
    platform::UserDefaults defaults{folder.path(), "tessory-tests"};
    app::DisplayCacheDefaults cache{defaults, std::string(kKey)};

    std::string currentNamespace = "primary";
    ZudoRerazAccount a = savedAccountDisplayCacheDefaults("a", 1);
    ZudoRerazAccount b = savedAccountDisplayCacheDefaults("b", 2);
    app::SavedAccountsBySeat accounts{{a.seatID(), a}, {b.seatID(), b}};
    app::SeatEpochs epochs;
    std::map<std::string, app::WithheldQuotaBinding> withheld;
    std::set<platform::Uuid> erased;

    // Built anew on each call from the current members, so a test may change epochs or accounts
    // first and then ask for the context.
    app::DisplayCacheContext context() const { return {currentNamespace, accounts, epochs, withheld, erased}; }

    void store(const std::string& bytes) {
        defaults.set(kKey, platform::UserDefaultsValue::data(platform::toBytes(bytes)));
    }
    std::optional<std::string> stored() const {
        const auto data = defaults.data(kKey);
        if (!data) return std::nullopt;
        return std::string(data->begin(), data->end());
    }
};

nlohmann::json storedEntry(const DisplaySnapshot& snapshot) { return snapshot.toJson(); }

struct RefusedCase {
    const char* name;
    std::function<std::string(const Fixture&)> bytes;
};

class DisplayCacheRefusedValue : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DisplayCacheRefusedValue, RestoresNothingAndIsRemovedOnlyWhenPersisting) {
    for (const bool persist : {false, true}) {
        SCOPED_TRACE(persist ? "persisting" : "not persisting");
        // A new fixture per pass, because the persisting pass removes the value and both must
        // start from the planted bytes.
        Fixture fixture;
        const std::string bytes = GetParam().bytes(fixture);
        fixture.store(bytes);
        EXPECT_EQ(fixture.cache.restore(fixture.context(), plausibleFacts, persist), std::nullopt);
        EXPECT_EQ(fixture.stored(), persist ? std::nullopt : std::optional(bytes));
    }
}

// The dump has no whitespace and ends with the object's closing brace; the oversized case relies
// on that brace being the last byte.
std::string recordOf(std::int64_t schema, const nlohmann::json& entries) {
    return nlohmann::json{{"schema", schema}, {"entries", entries}}.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCacheRefusedValue,
    ::testing::Values(RefusedCase{"schema3",
                                  [](const Fixture& f) {
                                      return recordOf(3, nlohmann::json::array({storedEntry(snapshotOf(f.a))}));
                                  }},
                      RefusedCase{"schema0", [](const Fixture&) { return recordOf(0, nlohmann::json::array()); }},
                      RefusedCase{"entries129",
                                  [](const Fixture& f) {
                                      nlohmann::json entries = nlohmann::json::array();
                                      for (int index = 0; index < 129; ++index)
                                          entries.push_back(storedEntry(snapshotOf(f.a)));
                                      return recordOf(2, entries);
                                  }},
                      RefusedCase{"oversized",
                                  [](const Fixture& f) {
                                      std::string bytes =
                                          recordOf(2, nlohmann::json::array({storedEntry(snapshotOf(f.a))}));
                                      // Pads with spaces just before the closing brace, which
                                      // keeps the JSON valid and makes the total exactly one byte
                                      // over the limit. A 300-byte record, for instance, gets
                                      // kMaximumBytes - 299 spaces.
                                      bytes.insert(bytes.size() - 1,
                                                   app::DisplayCache::kMaximumBytes + 1 - bytes.size(), ' ');
                                      return bytes;
                                  }},
                      RefusedCase{"entryWithoutEpoch",
                                  [](const Fixture& f) {
                                      nlohmann::json entry = storedEntry(snapshotOf(f.a));
                                      // One entry without its epoch refuses the whole record, not
                                      // just that entry.
                                      entry.erase("epoch");
                                      return recordOf(2, nlohmann::json::array({entry}));
                                  }},
                      RefusedCase{"notJson", [](const Fixture&) { return std::string("{\"schema\":2,"); }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(DisplayCacheDefaults, NothingStoredRestoresNothingAndWritesNothing) {
    Fixture fixture;
    EXPECT_EQ(fixture.cache.restore(fixture.context(), plausibleFacts, true), std::nullopt);
    EXPECT_EQ(fixture.defaults.object(kKey), std::nullopt);
}

// Of three legacy entries one survives: a's facts fail the check and "gone" is not a saved
// account. For b the recorded epoch 1 gives way to the seat's current 6, the name is dropped and
// the quota is marked stale.
TEST(DisplayCacheDefaults, ALegacyRecordIsRewrittenInTheCurrentFormWithOnlyTheRestoredEntries) {
    Fixture fixture;
    fixture.epochs[fixture.b.seatID()] = 6;
    DisplaySnapshot legacyB = snapshotOf(fixture.b, 1);
    legacyB.facts.name = "Ada";
    DisplaySnapshot refused = snapshotOf(fixture.a);
    refused.facts.membership = "refused";
    DisplaySnapshot unsaved = snapshotOf(savedAccountDisplayCacheDefaults("gone", 9));
    fixture.store(
        recordOf(1, nlohmann::json::array({storedEntry(legacyB), storedEntry(refused), storedEntry(unsaved)})));

    const auto restored = *fixture.cache.restore(fixture.context(), plausibleFacts, true);
    ASSERT_EQ(restored.size(), 1u);
    const DisplaySnapshot& kept = restored.at(fixture.b.seatID());
    EXPECT_EQ(kept.epoch, 6u);
    EXPECT_EQ(kept.facts.name, std::nullopt);
    EXPECT_TRUE(kept.facts.quotaIsStale);

    // True shows that restoring left the old bytes in place: had it rewritten them itself, this
    // write would find nothing changed.
    EXPECT_TRUE(fixture.cache.persist(restored, fixture.context(), plausibleFacts));
    EXPECT_EQ(fixture.stored(), app::encodeDisplayCache({kept}));
    const auto reread = app::readStoredDisplayCache(*fixture.stored());
    ASSERT_TRUE(reread.cache);
    EXPECT_EQ(reread.cache->schema, 2);
}

TEST(DisplayCacheDefaults, AnAcceptedRecordWithNoEntryLeftRestoresAnEmptySet) {
    Fixture fixture;
    DisplaySnapshot refused = snapshotOf(fixture.a);
    refused.facts.membership = "refused";
    fixture.store(recordOf(2, nlohmann::json::array({storedEntry(refused)})));
    // Accepted, so the caller rewrites it; a refused value gives nothing.
    EXPECT_EQ(fixture.cache.restore(fixture.context(), plausibleFacts, true), app::DisplaySnapshotsBySeat{});
}

TEST(DisplayCacheDefaults, AnUnchangedCacheIsNotWrittenAgain) {
    Fixture fixture;
    const app::DisplaySnapshotsBySeat snapshots{{fixture.a.seatID(), snapshotOf(fixture.a)},
                                                {fixture.b.seatID(), snapshotOf(fixture.b)}};
    EXPECT_TRUE(fixture.cache.persist(snapshots, fixture.context(), plausibleFacts));
    const auto first = fixture.stored();
    EXPECT_FALSE(fixture.cache.persist(snapshots, fixture.context(), plausibleFacts));
    EXPECT_EQ(fixture.stored(), first);

    // Entries in seat order, the written snapshots as they are held.
    std::vector<DisplaySnapshot> ordered{snapshotOf(fixture.a), snapshotOf(fixture.b)};
    // Sorts by the real seat IDs, since the names a and b need not sort as their seats do and the
    // comparison below is byte for byte.
    std::sort(ordered.begin(), ordered.end(), [](const auto& l, const auto& r) { return l.facts.id < r.facts.id; });
    EXPECT_EQ(first, app::encodeDisplayCache(ordered));
}

TEST(DisplayCacheDefaults, AWriteThatCannotBeEncodedKeepsTheStoredValue) {
    Fixture fixture;
    fixture.store("earlier");
    DisplaySnapshot broken = snapshotOf(fixture.a);
    // The byte 0xFF cannot occur in UTF-8, so the text cannot be written as JSON. The @ also ends
    // the hex escape; a hex digit there would be read as part of it.
    broken.facts.email = "ada\xFF@example.com";
    EXPECT_FALSE(fixture.cache.persist({{fixture.a.seatID(), broken}}, fixture.context(), plausibleFacts));
    EXPECT_EQ(fixture.stored(), "earlier");
}

TEST(DisplayCacheDefaults, SnapshotsWithoutABindingAreNeverWritten) {
    Fixture fixture;
    ZudoRerazAccount unbound = fixture.a;
    unbound.queueBindingID.reset();
    // Saved account and snapshot both lack the binding, so they agree with each other and the
    // entry is dropped for the missing binding itself.
    fixture.accounts[unbound.seatID()] = unbound;
    // The write still takes place with the entry left out: an empty cache is stored, not nothing.
    EXPECT_TRUE(fixture.cache.persist({{unbound.seatID(), snapshotOf(unbound)}}, fixture.context(), plausibleFacts));
    EXPECT_EQ(fixture.stored(), app::encodeDisplayCache({}));
}

// The seat is a plain string under a key of its own, apart from the cache record; nullopt removes
// that key.
TEST(DisplayCacheDefaults, TheShownSeatFollowsItsKey) {
    Fixture fixture;
    fixture.cache.storeDisplaySeat(std::string("5e1f"));
    EXPECT_EQ(fixture.defaults.string(app::kDisplaySeatKey), "5e1f");
    fixture.cache.storeDisplaySeat(std::nullopt);
    EXPECT_EQ(fixture.defaults.object(app::kDisplaySeatKey), std::nullopt);
}

} // namespace
} // namespace tessory::testing
