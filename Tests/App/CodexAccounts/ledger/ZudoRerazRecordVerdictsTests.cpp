// The verdicts a pass keeps on record bytes: each is the record's own answer,
// a verdict is never handed for other bytes, and a ledger read that reuses
// them still refuses a record that changed since it was decided.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/ledger/ZudoRerazCachedFailurePolicy.hpp"
#include "CodexAccounts/ledger/ZudoRerazExpectedRecords.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/ledger/ZudoRerazRecordVerdicts.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing::ledger {
namespace {

using app::ZudoRerazCachedFailurePolicy;
using app::ZudoRerazRecordVerdicts;

// A cached import that failed before anything was sent.
ZudoRerazPendingImport cachedFailure() {
    auto pending = validRecoveryImport(Mode::cachedCLIImport);
    pending.cancelled = true;
    pending.received = pending.candidate;
    pending.recovery430->stage = Stage::revoked;
    return pending;
}

// Still decodable, no longer supported: the source's e-mail address is not the login's.
ZudoRerazPendingImport unsupported(ZudoRerazPendingImport record) {
    record.recovery430->cachedCLISource->email = "Ada@example.com";
    return record;
}

struct Variant {
    const char* name;
    std::function<ZudoRerazPendingImport()> make;
};

const Variant kVariants[] = {
    {"cached failure", [] { return cachedFailure(); }},
    {"cached failure no longer supported", [] { return unsupported(cachedFailure()); }},
    {"unknown version",
     [] {
         auto record = cachedFailure();
         record.version = 9;
         return record;
     }},
    {"not cancelled",
     [] {
         auto record = cachedFailure();
         record.cancelled = false;
         return record;
     }},
    {"first generation", [] { return firstGenerationImport(3); }},
};

TEST(RecordVerdicts, AnswerWhatTheRecordItselfAnswers) {
    ZudoRerazRecordVerdicts verdicts;
    for (const auto& variant : kVariants) {
        const auto record = variant.make();
        const auto bytes = record.canonicalBytes();
        // Asked twice: the second answer comes from the first.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(verdicts.supported(record, bytes), record.supportedVersion()) << variant.name;
            EXPECT_EQ(verdicts.digest(record, bytes), record.digest()) << variant.name;
            for (const auto& namespace_ : {kNamespace, std::string("other")}) {
                EXPECT_EQ(verdicts.cachedFailureKey(record, bytes, kOwner, namespace_),
                          ZudoRerazCachedFailurePolicy::key(record, kOwner, namespace_))
                    << variant.name << " in " << namespace_;
            }
        }
    }
    EXPECT_EQ(verdicts.size(), std::size(kVariants));
}

TEST(RecordVerdicts, NeverHandAVerdictForOtherBytes) {
    ZudoRerazRecordVerdicts verdicts;
    const auto record = cachedFailure();
    const auto changed = unsupported(record);
    ASSERT_EQ(record.id, changed.id);
    ASSERT_TRUE(record.supportedVersion());

    EXPECT_TRUE(verdicts.supported(record, record.canonicalBytes()));
    EXPECT_TRUE(verdicts.cachedFailureKey(record, record.canonicalBytes(), kOwner, kNamespace).has_value());
    // The same identifier in other bytes is decided afresh, and the first stays.
    EXPECT_FALSE(verdicts.supported(changed, changed.canonicalBytes()));
    EXPECT_FALSE(verdicts.cachedFailureKey(changed, changed.canonicalBytes(), kOwner, kNamespace).has_value());
    EXPECT_NE(verdicts.digest(changed, changed.canonicalBytes()), verdicts.digest(record, record.canonicalBytes()));
    EXPECT_TRUE(verdicts.supported(record, record.canonicalBytes()));
    EXPECT_EQ(verdicts.size(), 2u);
}

template <class Operation>
bool failsWithSecureStorageZudoRerazRecordVerdicts(Operation&& operation) {
    const auto error = errorOf<app::ZudoRerazError>(std::forward<Operation>(operation));
    return error && error->errorCase() == app::ZudoRerazErrorCase::secureStorage;
}

// One pass reads the keychain ledger twice with the same verdicts; between the
// reads the record changes to bytes that are no longer supported.
TEST(RecordVerdicts, ALedgerReadRefusesARecordThatChangedSinceItWasDecided) {
    const auto record = cachedFailure();
    const auto changed = unsupported(record);
    struct Case {
        const char* name;
        // What memory expects at the second read.
        ZudoRerazPendingImport expected;
    };
    const Case cases[] = {
        {"memory still expects the first bytes", record},
        {"memory expects the changed bytes too", changed},
    };
    for (const auto& c : cases) {
        auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
        app::ZudoRerazImportStore store(keychain);
        store.save(record);
        ZudoRerazRecordVerdicts verdicts;

        const std::vector first{record};
        app::ZudoRerazExpectedRecords firstBytes(first);
        firstBytes.decideWith(verdicts);
        const auto read = store.loadExpecting(firstBytes);
        ASSERT_EQ(read.size(), 1u) << c.name;
        EXPECT_TRUE(read.front().asExpected()) << c.name;

        ASSERT_EQ(keychain->update({store.service(), record.id.uuidString(), std::nullopt},
                                   {platform::KeychainSecretBytes(changed.canonicalBytes()), {}, {}}),
                  platform::KeychainStatus::success);
        const std::vector second{c.expected};
        app::ZudoRerazExpectedRecords secondBytes(second);
        secondBytes.decideWith(verdicts);
        EXPECT_TRUE(failsWithSecureStorageZudoRerazRecordVerdicts([&] { (void)store.loadExpecting(secondBytes); })) << c.name;
        EXPECT_TRUE(failsWithSecureStorageZudoRerazRecordVerdicts([&] { (void)store.load(); })) << c.name;
    }
}

} // namespace
} // namespace tessory::testing::ledger
