// Which cached entries are restored, which snapshots still belong to their
// accounts and are written back, the identity-only facts, and the check of an
// accepted command-line display catalog: each over small tables of accounts.

#include "AccountController/displaycache/DisplayCacheDecisions.hpp"

#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessory::testing {
namespace {

using app::DisplayCache;
using app::DisplaySnapshot;
using app::ZudoRerazAccount;

// Equal numbers give equal bindings and different numbers different ones, which lets a row say
// "rebound" just by choosing another digit.
platform::Uuid bindingDisplayCacheDecisions(std::uint8_t last) {
    // The braces zero all the bytes. Without them the ones not set below would be indeterminate,
    // and two bindings made from the same number might differ.
    platform::Uuid::Storage bytes{};
    bytes[15] = last;
    return platform::Uuid(bytes);
}

// Each text carries its own prefix plus the name, so no two fields or accounts share a value and a
// mix-up shows in a comparison. Passing nullopt makes an account without a binding.
ZudoRerazAccount savedAccountDisplayCacheDecisions(const std::string& name, std::optional<platform::Uuid> queueBinding) {
    ZudoRerazAccount account;
    account.accountID = "acct-" + name;
    account.userID = "user-" + name;
    account.accessToken = "at-" + name;
    account.refreshToken = "rt-" + name;
    account.idToken = "it-" + name;
    account.queueBindingID = queueBinding;
    return account;
}

// Facts the test's plausibility rule accepts unless their plan is "refused".
boundary::CodexAccountFacts cachedFacts(const std::string& seat) {
    boundary::CodexAccountFacts facts;
    facts.id = seat;
    facts.name = "Ada";
    facts.email = "ada@example.com";
    // The profile time, 600, differs from the quota time, 700, so a test can tell which of the two
    // was kept or dropped.
    facts.profileObservedAt = platform::SwiftDate{600};
    facts.membership = "plus";
    facts.remainingQuota = "42%";
    facts.quotaObservedAt = platform::SwiftDate{700};
    return facts;
}

// Passed to the decisions as their plausibility rule, so these tests depend on one field instead
// of the real bounds. Setting the plan to "refused" is the way to make facts fail.
bool plausible(const boundary::CodexAccountFacts& facts) { return facts.membership != "refused"; }

// The controller's values the decisions read: two saved accounts "a" and "b"
// (b at epoch 4), in namespace "primary".
struct Controller {
    std::string currentNamespace = "primary";
    // a and b must be declared before accounts and accountEpochs: members are initialised in
    // declaration order, and both maps read their seat ids.
    ZudoRerazAccount a = savedAccountDisplayCacheDecisions("a", bindingDisplayCacheDecisions(1));
    ZudoRerazAccount b = savedAccountDisplayCacheDecisions("b", bindingDisplayCacheDecisions(2));
    // The map holds copies. Changing or erasing an entry leaves a and b as they were, so tests can
    // still use controller.a.seatID() as the key afterwards, but a change to the saved account has
    // to be made here and not on a or b.
    app::SavedAccountsBySeat accounts{{a.seatID(), a}, {b.seatID(), b}};
    // Seat a has no epoch on purpose; the decisions treat an absent epoch as 0.
    app::SeatEpochs accountEpochs{{b.seatID(), 4}};
    // Keyed by seat. The value names the namespace, binding and epoch for which the quota is
    // withheld, and the restore cases vary these one at a time.
    std::map<std::string, app::WithheldQuotaBinding> withheld;
    std::set<platform::Uuid> erased;

    // Tests call this anew for each decision, after their changes to the controller, so the
    // decision sees the current values.
    app::DisplayCacheContext context() const { return {currentNamespace, accounts, accountEpochs, withheld, erased}; }
};

// The default epoch 77 equals neither a's current 0 nor b's 4. Restoring ignores the stored epoch,
// so the default does for those tests, while tests of matching and writing must pass the current
// epoch to get a snapshot that belongs.
DisplaySnapshot entryFor(const ZudoRerazAccount& account, std::uint64_t epoch = 77) {
    return {"primary", account.queueBindingID, epoch, cachedFacts(account.seatID())};
}

// One row of the restore table: a single departure from an entry that would be restored, and
// whether it still is.
struct RestoreCase {
    const char* name;
    // Changes the stored entry for seat a, or the controller.
    std::function<void(DisplaySnapshot&, Controller&)> arrange;
    bool restored;
};

class DisplayCacheRestoreEntry : public ::testing::TestWithParam<RestoreCase> {};

// The entry and controller start in agreement, then arrange alters one or both before the context
// is built. The stored record uses schema 2, so the identity handling of older records plays no
// part here.
TEST_P(DisplayCacheRestoreEntry, KeepsOnlyEntriesThatStillBelong) {
    Controller controller;
    DisplaySnapshot entry = entryFor(controller.a);
    GetParam().arrange(entry, controller);
    const auto restored = app::restoredDisplaySnapshots({2, {entry}}, controller.context(), plausible);
    EXPECT_EQ(restored.contains(controller.a.seatID()), GetParam().restored);
}

// The four withheld-quota rows belong together. A withholding drops the entry only when namespace,
// binding and current epoch all agree; each of the three rows expecting true differs in exactly
// one of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCacheRestoreEntry,
    ::testing::Values(
        RestoreCase{"belongs", [](auto&, auto&) {}, true},
        RestoreCase{"noBinding",
                    [](auto& entry, auto& controller) {
                        // Both sides lose their binding, so they still agree with each other. The
                        // entry is dropped all the same, because restoring demands a binding;
                        // matchingDisplaySnapshot, by contrast, accepts two absent ones.
                        entry.bindingID.reset();
                        controller.accounts[controller.a.seatID()].queueBindingID.reset();
                    },
                    false},
        RestoreCase{"otherNamespace", [](auto& entry, auto&) { entry.namespace_ = "second"; }, false},
        RestoreCase{"seatNotSaved", [](auto&, auto& controller) { controller.accounts.erase(controller.a.seatID()); },
                    false},
        RestoreCase{"accountRebound", [](auto& entry, auto&) { entry.bindingID = bindingDisplayCacheDecisions(9); }, false},
        RestoreCase{"accountLostItsBinding",
                    [](auto&, auto& controller) { controller.accounts[controller.a.seatID()].queueBindingID.reset(); },
                    false},
        RestoreCase{"factsImplausible", [](auto& entry, auto&) { entry.facts.membership = "refused"; }, false},
        RestoreCase{"quotaWithheldNow",
                    [](auto&, auto& controller) {
                        // The 0 is seat a's current epoch, not the 77 stored in the entry, so this
                        // withholding applies.
                        controller.withheld[controller.a.seatID()] = {"primary", bindingDisplayCacheDecisions(1), 0};
                    },
                    false},
        RestoreCase{"quotaWithheldAtAnotherEpoch",
                    [](auto&, auto& controller) {
                        // 77 equals the epoch stored in the entry but not the current 0, and the
                        // entry is restored. This shows that withholding is compared with the
                        // controller's epoch.
                        controller.withheld[controller.a.seatID()] = {"primary", bindingDisplayCacheDecisions(1), 77};
                    },
                    true},
        RestoreCase{"quotaWithheldForAnotherBinding",
                    [](auto&, auto& controller) {
                        controller.withheld[controller.a.seatID()] = {"primary", bindingDisplayCacheDecisions(3), 0};
                    },
                    true},
        RestoreCase{"quotaWithheldInAnotherNamespace",
                    [](auto&, auto& controller) {
                        controller.withheld[controller.a.seatID()] = {"second", bindingDisplayCacheDecisions(1), 0};
                    },
                    true}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// The entry for b was stored at epoch 1 while the controller is at 4. The restored snapshot
// carries 4, so it counts as current afterwards, and its quota is flagged stale because it comes
// from the cache.
TEST(DisplayCacheRestore, TakesTheCurrentEpochAndMarksTheQuotaStale) {
    Controller controller;
    const auto restored =
        app::restoredDisplaySnapshots({2, {entryFor(controller.b, 1)}}, controller.context(), plausible);
    const DisplaySnapshot& snapshot = restored.at(controller.b.seatID());
    EXPECT_EQ(snapshot.epoch, 4u);
    EXPECT_EQ(snapshot.namespace_, "primary");
    EXPECT_EQ(snapshot.bindingID, bindingDisplayCacheDecisions(2));
    // Comparing the whole facts with only the flag changed proves that a schema 2 restore leaves
    // name, email, plan, quota and times alone.
    boundary::CodexAccountFacts expected = cachedFacts(controller.b.seatID());
    expected.quotaIsStale = true;
    EXPECT_EQ(snapshot.facts, expected);
}

// With two entries for one seat, the first decides. Refused then good restores nothing, since the
// refused entry has already claimed the seat; good then refused keeps the good one.
TEST(DisplayCacheRestore, TheFirstEntryOfASeatClaimsItEvenWhenDropped) {
    Controller controller;
    DisplaySnapshot refused = entryFor(controller.a);
    refused.facts.membership = "refused";
    DisplaySnapshot good = entryFor(controller.a);
    // Differs from the default "42%", so the final check can tell which entry the kept facts came
    // from.
    good.facts.remainingQuota = "10%";

    EXPECT_TRUE(app::restoredDisplaySnapshots({2, {refused, good}}, controller.context(), plausible).empty());
    const auto kept = app::restoredDisplaySnapshots({2, {good, refused}}, controller.context(), plausible);
    EXPECT_EQ(kept.at(controller.a.seatID()).facts.remainingQuota, "10%");
}

// A record of schema 1 is restored without name, email and profile observation time, while plan,
// quota and quota time survive.
TEST(DisplayCacheRestore, LegacyEntriesLoseTheirIdentityAndKeepTheirQuota) {
    Controller controller;
    std::vector<boundary::CodexAccountFacts> judged;
    // Accepts everything and keeps a copy of what it was given, so the test can see the facts as
    // they were at the moment of judging and not just the final result.
    const auto recordingCheck = [&](const boundary::CodexAccountFacts& facts) {
        judged.push_back(facts);
        return true;
    };
    const auto restored =
        app::restoredDisplaySnapshots({1, {entryFor(controller.a)}}, controller.context(), recordingCheck);
    const auto& facts = restored.at(controller.a.seatID()).facts;
    EXPECT_EQ(facts.name, std::nullopt);
    EXPECT_EQ(facts.email, std::nullopt);
    EXPECT_EQ(facts.profileObservedAt, std::nullopt);
    EXPECT_EQ(facts.remainingQuota, "42%");
    EXPECT_EQ(facts.quotaObservedAt, platform::SwiftDate{700});
    EXPECT_EQ(facts.membership, "plus");
    // The plausibility rule judges the facts without the untrusted identity.
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_EQ(judged[0].name, std::nullopt);
}

// Starts from a snapshot that matches, then breaks binding, epoch and namespace in turn.
TEST(DisplayCacheMatching, ASnapshotBelongsWhileNamespaceBindingAndEpochHold) {
    Controller controller;
    // The epoch is given as 4 because the default 77 would not match b.
    app::DisplaySnapshotsBySeat snapshots{{controller.b.seatID(), entryFor(controller.b, 4)}};
    EXPECT_TRUE(app::matchingDisplaySnapshot(snapshots, controller.b, controller.context()));

    // Only the copy passed as the account is rebound; the saved accounts stay unchanged. The
    // binding compared is thus the one of the account handed in.
    ZudoRerazAccount rebound = controller.b;
    rebound.queueBindingID = bindingDisplayCacheDecisions(8);
    EXPECT_FALSE(app::matchingDisplaySnapshot(snapshots, rebound, controller.context()));

    // The controller moves on to 5 while the snapshot stays at 4, so the snapshot no longer
    // belongs.
    controller.accountEpochs[controller.b.seatID()] = 5;
    EXPECT_FALSE(app::matchingDisplaySnapshot(snapshots, controller.b, controller.context()));

    // Puts the epoch back first, so that the namespace is the only difference in the next check.
    controller.accountEpochs[controller.b.seatID()] = 4;
    controller.currentNamespace = "second";
    EXPECT_FALSE(app::matchingDisplaySnapshot(snapshots, controller.b, controller.context()));

    EXPECT_FALSE(app::matchingDisplaySnapshot({}, controller.b, controller.context()));
}

// Account "c" is not among the saved accounts and has no epoch entry. The snapshot matches anyway:
// nullopt equals nullopt, and the absent epoch counts as the snapshot's 0. Matching alone
// therefore does not prove that a seat is saved or bound; writing checks both.
TEST(DisplayCacheMatching, TwoAbsentBindingsAreEqualAndAMissingEpochIsZero) {
    Controller controller;
    ZudoRerazAccount unbound = savedAccountDisplayCacheDecisions("c", std::nullopt);
    DisplaySnapshot snapshot{"primary", std::nullopt, 0, cachedFacts(unbound.seatID())};
    EXPECT_TRUE(app::matchingDisplaySnapshot({{unbound.seatID(), snapshot}}, unbound, controller.context()));
}

// Each snapshot of the first map has one reason to be left out, so an empty result needs all three
// checks: b is at epoch 3 instead of 4, "gone" is not saved, and a is implausible.
TEST(DisplayCacheWrite, WritesOnlyBoundCurrentPlausibleSnapshotsOfSavedSeats) {
    Controller controller;
    const ZudoRerazAccount unsaved = savedAccountDisplayCacheDecisions("gone", bindingDisplayCacheDecisions(5));
    DisplaySnapshot stale = entryFor(controller.b, 3);
    // Epoch 0 is current for a, which leaves the refused plan as the only reason to skip it.
    DisplaySnapshot implausible = entryFor(controller.a, 0);
    implausible.facts.membership = "refused";
    const app::DisplaySnapshotsBySeat snapshots{
        {controller.b.seatID(), stale}, {unsaved.seatID(), entryFor(unsaved, 0)}, {controller.a.seatID(), implausible}};
    EXPECT_TRUE(app::displayCacheEntriesToWrite(snapshots, controller.context(), plausible).empty());

    // A snapshot without a binding is never written, even when it is current.
    controller.accounts[controller.a.seatID()].queueBindingID.reset();
    DisplaySnapshot unbound = entryFor(controller.a, 0);
    // controller.a still holds binding 1, since only the copy in accounts was cleared above.
    // Without this reset the snapshot would be skipped for a differing binding instead of for
    // having none.
    unbound.bindingID.reset();
    EXPECT_TRUE(
        app::displayCacheEntriesToWrite({{controller.a.seatID(), unbound}}, controller.context(), plausible).empty());
}

// Of 130 snapshots that all qualify, the first 128 in the map's order are written and the last two
// are left out.
TEST(DisplayCacheWrite, KeepsTheFirst128SeatsInSeatOrder) {
    Controller controller;
    // Dropping the epochs as well puts every seat at epoch 0, the value given to the snapshots
    // below.
    controller.accounts.clear();
    controller.accountEpochs.clear();
    app::DisplaySnapshotsBySeat snapshots;
    for (int index = 0; index < 130; ++index) {
        // All accounts share binding 1, which is harmless here because bindings are compared seat
        // by seat.
        const ZudoRerazAccount account = savedAccountDisplayCacheDecisions(std::to_string(index), bindingDisplayCacheDecisions(1));
        controller.accounts[account.seatID()] = account;
        snapshots[account.seatID()] = entryFor(account, 0);
    }
    const auto entries = app::displayCacheEntriesToWrite(snapshots, controller.context(), plausible);
    ASSERT_EQ(entries.size(), DisplayCache::kMaximumEntries);
    // Walks the snapshots in key order beside the written entries. That order need not follow the
    // loop index, so the expectation is read from the map and not from the numbers 0 to 127.
    auto expected = snapshots.begin();
    for (const DisplaySnapshot& entry : entries) EXPECT_EQ(entry, (expected++)->second);
}

// Follows a schema 1 record through the whole path: read, restore, choose what to write, encode,
// and read again. The unsaved seat disappears, a and b remain, and the result is in schema 2.
TEST(DisplayCacheRoundTrip, ARestoredCacheIsRewrittenAsSchema2WithOnlyWhatWasRestored) {
    Controller controller;
    DisplaySnapshot foreign = entryFor(savedAccountDisplayCacheDecisions("gone", bindingDisplayCacheDecisions(5)));
    // Kept in a named string because the reader is handed a view of it. The entries are stored in
    // the order gone, b, a, so the sorted order checked later cannot simply come from the input.
    const std::string stored = platform::canonicalJson(
        app::DisplayCache{1, {foreign, entryFor(controller.b), entryFor(controller.a)}}.toJson());
    const auto reading = app::readStoredDisplayCache(std::string_view(stored));
    // Must stop the test on failure, since the cache is dereferenced right after.
    ASSERT_EQ(reading.kind, app::StoredDisplayCache::Kind::accepted);
    const auto restored = app::restoredDisplaySnapshots(*reading.cache, controller.context(), plausible);
    const auto bytes =
        app::encodeDisplayCache(app::displayCacheEntriesToWrite(restored, controller.context(), plausible));
    // Encoding can give no bytes, so this has to hold before they are dereferenced below.
    ASSERT_TRUE(bytes);

    const auto rewritten = app::readStoredDisplayCache(std::string_view(*bytes));
    ASSERT_EQ(rewritten.kind, app::StoredDisplayCache::Kind::accepted);
    EXPECT_EQ(rewritten.cache->schema, 2);
    ASSERT_EQ(rewritten.cache->entries.size(), 2u);
    // Entries come out by ascending seat id, whatever order the stored record had.
    EXPECT_LT(rewritten.cache->entries[0].facts.id, rewritten.cache->entries[1].facts.id);
    for (const DisplaySnapshot& entry : rewritten.cache->entries) {
        // Full equality covers the epoch too: both seats were stored at 77 and are written with
        // their current epochs, 0 for a and 4 for b.
        EXPECT_EQ(entry, restored.at(entry.facts.id));
        EXPECT_EQ(entry.facts.name, std::nullopt);
        EXPECT_TRUE(entry.facts.quotaIsStale);
    }
    // Restoring the rewritten record changes nothing: its bytes are stable.
    const auto again = app::restoredDisplaySnapshots(*rewritten.cache, controller.context(), plausible);
    // The second pass finds nothing left to change: the identity is already gone, the epochs are
    // current and the quota is already marked stale. Equal bytes below mean that repeated loading
    // and saving does not keep altering the record.
    EXPECT_EQ(again, restored);
    EXPECT_EQ(app::encodeDisplayCache(app::displayCacheEntriesToWrite(again, controller.context(), plausible)), bytes);
}

// The facts come from the account alone, so email, quota and observation times stay empty and
// nothing is marked stale.
TEST(DisplayCacheIdentityFacts, ShowsThePlanAndTheNameOnlyOfAMatchingIdentityToken) {
    const TestLogin login;
    ZudoRerazAccount account = login.account();
    account.plan = "pro";
    const auto facts = app::identityFacts(account);
    EXPECT_EQ(facts.id, account.seatID());
    EXPECT_EQ(facts.name, login.name);
    EXPECT_EQ(facts.membership, "pro");
    EXPECT_EQ(facts.email, std::nullopt);
    EXPECT_EQ(facts.remainingQuota, std::nullopt);
    EXPECT_EQ(facts.quotaObservedAt, std::nullopt);
    EXPECT_FALSE(facts.quotaIsStale);

    ZudoRerazAccount otherWorkspace = account;
    // Only the account id changes, so the identity token no longer agrees with the account. The
    // name, which depends on that agreement, is withheld; the plan is the account's own field and
    // is still shown, and the id follows the changed account.
    otherWorkspace.accountID = "acct-other";
    const auto unmatched = app::identityFacts(otherWorkspace);
    EXPECT_EQ(unmatched.name, std::nullopt);
    EXPECT_EQ(unmatched.membership, "pro");
    EXPECT_EQ(unmatched.id, otherWorkspace.seatID());
}

struct CatalogCase {
    const char* name;
    // Receives, in order, the controller, the catalog, the catalog's epochs and the matched seat.
    // Rows change one side after both were equal.
    std::function<void(Controller&, app::SavedAccountsBySeat&, app::SeatEpochs&, std::optional<std::string>&)> arrange;
    bool matches;
};

class DisplayCatalog : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(DisplayCatalog, AgreesOnlyWithTheSavedAccounts) {
    Controller controller;
    // Copied before arrange runs, so later changes to the controller do not reach the catalog and
    // the two can drift apart.
    app::SavedAccountsBySeat catalog = controller.accounts;
    app::SeatEpochs epochs = controller.accountEpochs;
    // Left empty, the whole catalog is compared; a seat id narrows the comparison to that seat.
    std::optional<std::string> matched;
    GetParam().arrange(controller, catalog, epochs, matched);
    EXPECT_EQ(app::displayCatalogMatches(catalog, epochs, matched, controller.context()), GetParam().matches);
}

// Agreement between both sides is not enough when a binding has been erased: the "bindingErased"
// row changes neither accounts nor epochs and still expects no match.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCatalog,
    ::testing::Values(
        CatalogCase{"same", [](auto&, auto&, auto&, auto&) {}, true},
        CatalogCase{"bothEmpty",
                    [](auto& controller, auto& catalog, auto& epochs, auto&) {
                        // The controller's own epochs still list b at 4 while the catalog's are
                        // cleared. The match holds, so an epoch for a seat that is in neither set
                        // of accounts does not count.
                        controller.accounts.clear();
                        catalog.clear();
                        epochs.clear();
                    },
                    true},
        CatalogCase{"oneMoreSaved",
                    [](auto& controller, auto&, auto&, auto&) {
                        // Every account in the catalog still agrees with its saved one; the extra
                        // saved account alone breaks the match, so the sets of seats must be
                        // equal.
                        const auto extra = savedAccountDisplayCacheDecisions("c", bindingDisplayCacheDecisions(3));
                        controller.accounts[extra.seatID()] = extra;
                    },
                    false},
        CatalogCase{"epochRaised",
                    [](auto& controller, auto&, auto&, auto&) { controller.accountEpochs[controller.b.seatID()] = 5; },
                    false},
        CatalogCase{"absentEpochIsZero",
                    [](auto& controller, auto&, auto& epochs, auto&) { epochs[controller.a.seatID()] = 0; }, true},
        CatalogCase{"bindingErased",
                    [](auto& controller, auto&, auto&, auto&) { controller.erased.insert(bindingDisplayCacheDecisions(1)); }, false},
        CatalogCase{"tokenRotated",
                    [](auto& controller, auto& catalog, auto&, auto&) {
                        catalog[controller.a.seatID()].refreshToken = "rt-new";
                    },
                    false},
        CatalogCase{"ownerChanged",
                    [](auto& controller, auto& catalog, auto&, auto&) {
                        catalog[controller.a.seatID()].loginOwnerID = "owner";
                    },
                    false},
        CatalogCase{"provenanceChanged",
                    [](auto& controller, auto& catalog, auto&, auto&) {
                        catalog[controller.a.seatID()].oauthProvenance = storage::DesktopOAuthProvenance{"i", "c"};
                    },
                    false},
        CatalogCase{"displayFieldsIgnored",
                    [](auto& controller, auto& catalog, auto&, auto&) {
                        // Name, plan and refresh time may differ without breaking the match,
                        // unlike the tokens, login owner and provenance in the rows above.
                        catalog[controller.a.seatID()].name = "Other";
                        catalog[controller.a.seatID()].plan = "team";
                        catalog[controller.a.seatID()].refreshAt = platform::SwiftDate{5};
                    },
                    true},
        CatalogCase{"matchedSeatOnlyTested",
                    [](auto& controller, auto& catalog, auto&, auto& matched) {
                        // With seat a as the matched seat, neither b's changed token nor the extra
                        // account c matters, though either would fail a comparison of the whole
                        // catalog.
                        matched = controller.a.seatID();
                        catalog[controller.b.seatID()].accessToken = "changed";
                        const auto extra = savedAccountDisplayCacheDecisions("c", bindingDisplayCacheDecisions(3));
                        controller.accounts[extra.seatID()] = extra;
                    },
                    true},
        CatalogCase{"matchedSeatMissingFromCatalog",
                    [](auto& controller, auto& catalog, auto&, auto& matched) {
                        // The matched seat has to be on both sides. Here the catalog lacks it; in
                        // the next row the saved accounts do.
                        matched = controller.a.seatID();
                        catalog.erase(controller.a.seatID());
                    },
                    false},
        CatalogCase{"matchedSeatNoLongerSaved",
                    [](auto& controller, auto&, auto&, auto& matched) {
                        matched = controller.a.seatID();
                        controller.accounts.erase(controller.a.seatID());
                    },
                    false}),
    [](const ::testing::TestParamInfo<CatalogCase>& info) { return std::string(info.param.name); });

// One row for a membership observation, which belongs under the same conditions as a snapshot and
// also requires that its binding has not been erased.
struct ObservationCase {
    const char* name;
    // Changes the observation stored for seat b, or the controller.
    std::function<void(app::MembershipObservation&, Controller&)> arrange;
    bool found;
};

class MembershipObservationMatch : public ::testing::TestWithParam<ObservationCase> {};

TEST_P(MembershipObservationMatch, GivesTheObservationOnlyWhileItBelongs) {
    Controller controller;
    // Agrees with seat b on all counts: namespace "primary", binding 2 and epoch 4.
    app::MembershipObservation observation{"primary", bindingDisplayCacheDecisions(2), 4, "pro", platform::WallTime{}};
    GetParam().arrange(observation, controller);
    // Built after arrange, so it holds the changed observation.
    const std::map<std::string, app::MembershipObservation> observations{{controller.b.seatID(), observation}};
    const auto found = app::matchingMembershipObservation(observations, controller.accounts.at(controller.b.seatID()),
                                                          controller.context());
    // A find must return the observation as arranged, with plan and time intact; otherwise the
    // result must be empty.
    EXPECT_EQ(found, GetParam().found ? std::optional(observation) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MembershipObservationMatch,
    ::testing::Values(
        ObservationCase{"belongs", [](auto&, auto&) {}, true},
        ObservationCase{"otherNamespace", [](auto& observation, auto&) { observation.namespace_ = "second"; }, false},
        ObservationCase{"otherBinding", [](auto& observation, auto&) { observation.bindingID = bindingDisplayCacheDecisions(7); }, false},
        ObservationCase{"earlierEpoch", [](auto& observation, auto&) { observation.epoch = 3; }, false},
        ObservationCase{"bindingErased", [](auto&, auto& controller) { controller.erased.insert(bindingDisplayCacheDecisions(2)); }, false},
        ObservationCase{"bothUnboundAtEpochZero",
                        [](auto& observation, auto& controller) {
                            // All four steps are needed for a match: both bindings absent, the
                            // observation at epoch 0, and b's epoch 4 cleared so that it counts as
                            // 0. Leaving out the last would compare 0 with 4.
                            observation.bindingID.reset();
                            observation.epoch = 0;
                            controller.accounts[controller.b.seatID()].queueBindingID.reset();
                            controller.accountEpochs.clear();
                        },
                        true}),
    [](const ::testing::TestParamInfo<ObservationCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::testing
