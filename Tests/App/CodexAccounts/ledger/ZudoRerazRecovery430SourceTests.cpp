// The source test of recovery records, the digest of their source, the
// undispatched owned refresh and the family predicates.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tessory::testing::ledger {
namespace {

// Checks which source a recovery record must carry for its mode, how that source is digested, and
// what the mode, stage and queue predicates answer. A table row names a mode and one edit; the
// parameterized test builds a sound record of that mode, applies the edit, and compares both the
// validity answer and the digest call with the row. The plain tests below it recompute digests by
// hand or walk small truth tables. Each test builds its own records, so no state passes from one
// test to another.
struct SourceCase {
    const char* name;
    Mode mode;
    // Changes the record in place. The rows write it as a lambda taking auto&, which lets one
    // table hold edits of quite different source types.
    std::function<void(ZudoRerazRecovery430&)> edit;
    // Used twice by the test: as the expected answer of hasValidSource, and negated as whether
    // sourceProofDigest must fail.
    bool valid;
};

// GoogleTest prints a parameter through this operator when a case fails. It has to sit in the same
// namespace as SourceCase to be found; without it the failure would show the raw bytes of the row.
std::ostream& operator<<(std::ostream& stream, const SourceCase& row) { return stream << row.name; }

// A row that expects false should break one rule and leave the rest of the record sound. Where two
// fields are tied together, the edit therefore moves both, or the row would pass because of the
// wrong rule.
const SourceCase kSourceCases[] = {
    {"desktop source", Mode::refresh, [](auto&) {}, true},
    {"desktop source missing", Mode::refresh, [](auto& r) { r.source.reset(); }, false},
    {"desktop source of another owner", Mode::refresh, [](auto& r) { r.source->owner = "tessory.mac"; }, false},
    {"desktop source of another channel", Mode::refresh, [](auto& r) { r.source->channel = "tessory.mac"; }, false},
    {"desktop source beside a local source", Mode::refresh,
     [](auto& r) {
         // The desktop source stays in place, and the added local source is filled with the
         // suite's own owner, namespace and operation. The row is thus about having two sources at
         // once, not about a mismatch inside one of them.
         r.localSource = app::ZudoRerazLocalRebindSource{kOwner, kOwner, kNamespace, kOperation};
     },
     false},
    {"refresh with a local revocation time", Mode::refresh,
     [](auto& r) { r.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt}; }, false},
    {"development source beside a sound local source", Mode::localOAuthRebind,
     [](auto& r) { r.dev2LocalInitialSource = app::Dev2LocalInitialBindingSource{}; }, false},
    {"local source of another namespace", Mode::localOAuthRebind, [](auto& r) { r.localSource->namespace_ = "other"; },
     false},
    {"local source of another operation", Mode::localOAuthRebind,
     [](auto& r) { r.localSource->operationID = uuid(0x999); }, false},
    {"local rebind beside a desktop source", Mode::localOAuthRebind, [](auto& r) { r.source = updateSource(); }, false},
    {"owned refresh", Mode::localOwnedRefresh, [](auto&) {}, true},
    {"owned refresh for another binding", Mode::localOwnedRefresh,
     [](auto& r) { r.localOwnedRefreshSource->bindingID = kOldBinding; }, false},
    {"owned refresh rooted in itself", Mode::localOwnedRefresh,
     [](auto& r) {
         // The ancestor entry is moved along with the root: the old key goes, the operation's own
         // identifier comes in with the same digest. The map keeps its size and still lists the
         // root, which leaves the self-reference as the thing refused.
         auto& source = *r.localOwnedRefreshSource;
         source.ancestorDigests.erase(source.rootID.uuidString());
         source.rootID = kOperation;
         source.ancestorDigests[kOperation.uuidString()] = source.rootDigest;
     },
     false},
    {"owned refresh parented by itself", Mode::localOwnedRefresh,
     [](auto& r) {
         // Same move as for the root, done for the parent, so that the parent is still found among
         // the ancestors with its digest.
         auto& source = *r.localOwnedRefreshSource;
         source.ancestorDigests.erase(source.parentID.uuidString());
         source.parentID = kOperation;
         source.ancestorDigests[kOperation.uuidString()] = source.parentDigest;
     },
     false},
    {"owned refresh from another credential", Mode::localOwnedRefresh,
     [](auto& r) { r.localOwnedRefreshSource->expectedCredentialDigest = std::string(64, 'f'); }, false},
    {"owned refresh with a short root digest", Mode::localOwnedRefresh,
     [](auto& r) {
         // A digest of 63 characters is one short of the 64 used in the other rows. The ancestor
         // entry gets the same short text, because otherwise the row would fail on a root that
         // differs from its ancestor.
         auto& source = *r.localOwnedRefreshSource;
         source.rootDigest = std::string(63, '1');
         source.ancestorDigests[source.rootID.uuidString()] = source.rootDigest;
     },
     false},
    {"owned refresh with 128 ancestors", Mode::localOwnedRefresh,
     [](auto& r) {
         // The record already lists its root and its parent, so 126 more entries make 126 + 2 =
         // 128, the largest count accepted.
         for (int i = 0; i < 126; ++i) r.localOwnedRefreshSource->ancestorDigests[uuid(0x3000 + i).uuidString()] = "";
     },
     true},
    {"owned refresh with 129 ancestors", Mode::localOwnedRefresh,
     [](auto& r) {
         // One more than the row above: 127 + 2 = 129 entries, the first count refused.
         for (int i = 0; i < 127; ++i) r.localOwnedRefreshSource->ancestorDigests[uuid(0x3000 + i).uuidString()] = "";
     },
     false},
    {"owned refresh without its root among the ancestors", Mode::localOwnedRefresh,
     [](auto& r) { r.localOwnedRefreshSource->ancestorDigests.erase(uuid(0x401).uuidString()); }, false},
    {"owned refresh whose parent ancestor differs", Mode::localOwnedRefresh,
     [](auto& r) { r.localOwnedRefreshSource->ancestorDigests[uuid(0x402).uuidString()] = std::string(64, '3'); },
     false},
    {"owned refresh with an ancestor that is no UUID", Mode::localOwnedRefresh,
     [](auto& r) { r.localOwnedRefreshSource->ancestorDigests["ancestor"] = std::string(64, '4'); }, false},
    {"owned refresh with ancestors in lower case", Mode::localOwnedRefresh,
     [](auto& r) { r.localOwnedRefreshSource->ancestorDigests[uuid(0x403).lowercaseString()] = ""; }, true},
    {"cached import", Mode::cachedCLIImport, [](auto&) {}, true},
    {"cached import for another workspace", Mode::cachedCLIImport,
     [](auto& r) { r.cachedCLISource->workspaceID = "acct-other"; }, false},
    {"cached import of another credential", Mode::cachedCLIImport,
     [](auto& r) { r.cachedCLISource->credentialDigest = std::string(64, 'e'); }, false},
    {"cached import with an upper-case address", Mode::cachedCLIImport,
     [](auto& r) { r.cachedCLISource->email = "Ada@example.com"; }, false},
    {"cached import with a padded address", Mode::cachedCLIImport,
     [](auto& r) { r.cachedCLISource->email = " ada@example.com"; }, false},
    {"cached import with an address the tokens do not show", Mode::cachedCLIImport,
     [](auto& r) { r.cachedCLISource->email = "eve@example.com"; }, false},
    {"cached import whose account has no refresh time", Mode::cachedCLIImport,
     [](auto& r) { r.proposed.sourceLastRefreshAt.reset(); }, false},
    {"cached import captured 90 s after observation", Mode::cachedCLIImport,
     [](auto& r) { r.cachedCLISource->capturedAt = platform::SwiftDate{kPreparedAt + 60}; }, true},
    {"cached import captured 90.5 s after observation", Mode::cachedCLIImport,
     [](auto& r) { r.cachedCLISource->capturedAt = platform::SwiftDate{kPreparedAt + 60.5}; }, false},
    {"cached import captured before observation", Mode::cachedCLIImport,
     [](auto& r) { r.cachedCLISource->capturedAt = platform::SwiftDate{kPreparedAt - 31}; }, false},
    {"cached import observed at no finite time", Mode::cachedCLIImport,
     [](auto& r) {
         // Comparisons with NaN are false, so a check that merely rejects times outside a range
         // would let this one through. The row holds the code to an explicit test for finite
         // times.
         r.cachedCLISource->metadataObservedAt = platform::SwiftDate{std::numeric_limits<double>::quiet_NaN()};
     },
     false},
    {"cached import refreshed 60 s after capture", Mode::cachedCLIImport,
     [](auto& r) {
         // The capture lies 20 s before kPreparedAt, so a refresh at +40 comes 60 s after it,
         // which is still accepted. The row below uses +41, which makes 61 s and is refused.
         r.cachedCLISource->lastRefreshAt = platform::SwiftDate{kPreparedAt + 40};
         // The proposed account repeats the refresh time of the source, so the two must move
         // together. The limit on the time is then what the row measures.
         r.proposed.sourceLastRefreshAt = r.cachedCLISource->lastRefreshAt;
     },
     true},
    {"cached import refreshed 61 s after capture", Mode::cachedCLIImport,
     [](auto& r) {
         r.cachedCLISource->lastRefreshAt = platform::SwiftDate{kPreparedAt + 41};
         // Kept equal to the source here as well, so that the refusal comes from the 61 s and not
         // from two times that disagree.
         r.proposed.sourceLastRefreshAt = r.cachedCLISource->lastRefreshAt;
     },
     false},
    {"external sync beside an owned origin", Mode::externalCurrentAccessSync,
     [](auto& r) {
         // The mode's own source is left untouched; the row shows that an owned origin may not
         // accompany an external sync.
         r.ownedOAuthOrigin = app::ZudoRerazOwnedOAuthOrigin{"tessory.pkce-owned-rebind.v1", kOperation, ""};
     },
     false},
};

// Adds nothing to the GoogleTest base; it gives the suite its name and hands the current row to
// the test through GetParam.
class RecoverySource : public ::testing::TestWithParam<SourceCase> {};

// Ties two methods together: sourceProofDigest must fail for exactly the records that
// hasValidSource turns down, so a caller can never obtain a proof for an unsound source.
TEST_P(RecoverySource, IsValidExactlyWhenItsModeFindsItsSource) {
    auto pending = validRecoveryImport(GetParam().mode);
    // A reference into pending, not a copy, so pending has to outlive it.
    auto& recovery = *pending.recovery430;
    GetParam().edit(recovery);
    EXPECT_EQ(recovery.hasValidSource(), GetParam().valid);
    // The digest itself is discarded; what counts is whether the call throws. errorOf turns the
    // exception into a value the test can inspect.
    const auto error = errorOf<app::ZudoRerazError>([&] { (void)recovery.sourceProofDigest(); });
    EXPECT_EQ(error.has_value(), !GetParam().valid);
    // Valid rows yield no error, so the kind of error is looked at only when there is one.
    if (error) {
        EXPECT_EQ(error->errorCase(), app::ZudoRerazErrorCase::secureStorage);
    }
}

INSTANTIATE_TEST_SUITE_P(EverySourceRule, RecoverySource, ::testing::ValuesIn(kSourceCases));

// Builds the expected digest apart from sourceProofDigest: canonical JSON first, then SHA-256 as
// hex. A change to either step in the ledger code shows up as a mismatch.
std::string digestOf(const nlohmann::json& value) { return platform::sha256Hex(platform::canonicalJson(value)); }

TEST(RecoverySourceProof, DigestsTheSourceOfItsMode) {
    const auto refresh = validRecoveryImport(Mode::refresh).recovery430;
    EXPECT_EQ(refresh->sourceProofDigest(), digestOf(refresh->source->encodeJson()));

    const auto local = validRecoveryImport(Mode::localOAuthRebind).recovery430;
    EXPECT_EQ(local->sourceProofDigest(), digestOf(local->localSource->toJson()));

    // The owned rebind proves the pair, so its proof differs from the local source's.
    const auto owned = validRecoveryImport(Mode::localOAuthOwnedRebind).recovery430;
    // The pair is an array of two hex digests, not of the two sources, and is digested once more.
    // Arrays keep their order, so local source first and origin second is part of the proof.
    const auto pair =
        nlohmann::json::array({digestOf(owned->localSource->toJson()), digestOf(owned->ownedOAuthOrigin->toJson())});
    EXPECT_EQ(owned->sourceProofDigest(), digestOf(pair));
    // Guards against a proof that silently leaves out the origin.
    EXPECT_NE(owned->sourceProofDigest(), digestOf(owned->localSource->toJson()));

    const auto cached = validRecoveryImport(Mode::cachedCLIImport).recovery430;
    EXPECT_EQ(cached->sourceProofDigest(), digestOf(cached->cachedCLISource->toJson()));
}

TEST(RecoveryFamilies, SortModesIntoTheirFamilies) {
    struct Row {
        Mode mode;
        bool localRebind, rebind, rotation, ownedFamily;
    };
    // The families overlap: localOAuthOwnedRebind is a local rebind, a rebind and owned at once,
    // while localOwnedRefresh is a rotation in the owned family but no rebind. A new mode needs
    // its own row here.
    const Row rows[] = {
        {Mode::currentAccessUpdate, false, false, false, false},
        {Mode::receivedRecovery, false, false, false, false},
        {Mode::hostSync, false, false, false, false},
        {Mode::accessHandoff, false, false, false, false},
        {Mode::refresh, false, false, true, false},
        {Mode::targetedOAuthRebind, false, true, false, false},
        {Mode::localOAuthRebind, true, true, false, false},
        {Mode::localOAuthOwnedRebind, true, true, false, true},
        {Mode::localOwnedRefresh, false, false, true, true},
        {Mode::cachedCLIImport, false, false, false, false},
        {Mode::externalCurrentAccessSync, false, false, false, false},
    };
    for (const auto& row : rows) {
        // Apart from the mode the record stays as constructed, which shows that these four
        // predicates need no source or stage.
        ZudoRerazRecovery430 recovery;
        recovery.mode = row.mode;
        SCOPED_TRACE(platform::toRaw(row.mode));
        EXPECT_EQ(recovery.isLocalRebind(), row.localRebind);
        EXPECT_EQ(recovery.isRebind(), row.rebind);
        EXPECT_EQ(recovery.isRotation(), row.rotation);
        EXPECT_EQ(recovery.isLocalOwnedFamily(), row.ownedFamily);
    }
}

// Walks one record through the conditions: unconfirmed queue gives false, confirmed gives true,
// and taking the origin away gives false again.
TEST(RecoveryFamilies, ConfirmedLocalRootNeedsOriginAndConfirmedQueue) {
    auto owned = *validRecoveryImport(Mode::localOAuthOwnedRebind).recovery430;
    EXPECT_FALSE(owned.hasConfirmedLocalRoot());
    owned.queueRebind->confirmed = true;
    EXPECT_TRUE(owned.hasConfirmedLocalRoot());
    owned.ownedOAuthOrigin.reset();
    EXPECT_FALSE(owned.hasConfirmedLocalRoot());

    // The counterpart in the other local mode: the queue is confirmed and an origin is present,
    // and the answer is still false.
    auto local = *validRecoveryImport(Mode::localOAuthRebind).recovery430;
    local.queueRebind->confirmed = true;
    local.ownedOAuthOrigin = app::ZudoRerazOwnedOAuthOrigin{};
    EXPECT_FALSE(local.hasConfirmedLocalRoot());
}

TEST(RecoveryFamilies, RotationsStopProtectingOnceSettled) {
    struct Row {
        Mode mode;
        Stage stage;
        bool dispatched;
        bool protects;
    };
    // For refresh at prepared the dispatch time decides: false without it, true with it. At
    // committed the answer is false even with the time, whereas localOwnedRefresh at verified
    // protects without one.
    const Row rows[] = {
        {Mode::accessHandoff, Stage::committed, false, true}, {Mode::refresh, Stage::prepared, false, false},
        {Mode::refresh, Stage::prepared, true, true},         {Mode::refresh, Stage::revoked, false, false},
        {Mode::refresh, Stage::committed, true, false},       {Mode::localOwnedRefresh, Stage::verified, false, true},
    };
    for (const auto& row : rows) {
        ZudoRerazRecovery430 recovery;
        recovery.mode = row.mode;
        recovery.stage = row.stage;
        // Left unset otherwise, since the presence of the time is what tells the two prepared rows
        // apart.
        if (row.dispatched) recovery.dispatchArmedAt = platform::SwiftDate{kPreparedAt};
        EXPECT_EQ(recovery.protectsTessoryRefresh(), row.protects)
            << platform::toRaw(row.mode) << " " << platform::toRaw(row.stage);
    }
}

TEST(RecoveryUndispatchedTerminal, OnlyAWithdrawnOwnedRefreshThatChangedNothing) {
    auto pending = validRecoveryImport(Mode::localOwnedRefresh);
    auto& recovery = *pending.recovery430;
    recovery.stage = Stage::revoked;
    // Puts the proposed account back to the expected one, so that the record describes no change.
    // The base record for this mode proposes something different.
    recovery.proposed = recovery.expected;
    EXPECT_TRUE(recovery.isUndispatchedTerminal(pending));

    // The copies below are taken after the edits above, so each starts from a record that answers
    // true and spoils one condition. Each is asked with its own pending import, not with the
    // original.
    auto received = pending;
    received.phase = ZudoRerazPendingImport::Phase::received;
    EXPECT_FALSE(received.recovery430->isUndispatchedTerminal(received));

    auto changed = pending;
    changed.recovery430->proposed.name = "Other";
    EXPECT_FALSE(changed.recovery430->isUndispatchedTerminal(changed));

    auto dispatched = pending;
    // Once a dispatch time exists the refresh may have gone out, so being revoked with unchanged
    // accounts is no longer enough.
    dispatched.recovery430->dispatchArmedAt = platform::SwiftDate{kPreparedAt};
    EXPECT_FALSE(dispatched.recovery430->isUndispatchedTerminal(dispatched));

    auto notRevoked = pending;
    notRevoked.recovery430->stage = Stage::prepared;
    EXPECT_FALSE(notRevoked.recovery430->isUndispatchedTerminal(notRevoked));
}

} // namespace
} // namespace tessory::testing::ledger
