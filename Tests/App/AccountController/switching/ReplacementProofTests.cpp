// The proof of a held replacement and its receipt: every trace agreeing
// passes; each single disagreement refuses with replacementRequired (a
// stored operation that is not JSON with its own decoding error), and a
// refused receipt is never handed to the unlink protection.

#include "AccountController/switching/ReplacementProof.hpp"

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "App/AccountController/support/PreferencesFixture.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace tessory::testing {
namespace {

using namespace ledger;
using platform::UserDefaultsValue;
using Code = storage::DesktopSwitchError::Case;

ZudoRerazAccount replacedAccount() {
    auto account = proposedAccount();
    account.desktopOwnershipBindingID = kNewBinding;
    account.requiresGrantVerification = false;
    return account;
}

struct ProofSetup {
    ProofSetup() {
        const auto account = replacedAccount();
        seat = account.seatID();
        accounts.emplace(seat, account);
        delegated.insert(seat);
        bindings.emplace(seat, kNewBinding);

        receipt.version = 1;
        receipt.id = kOperation;
        receipt.candidate = account;
        receipt.received = account;
        receipt.freshIdentity = true;
        receipt.phase = ZudoRerazPendingImport::Phase::committed;
        receipt.replacement = app::ZudoRerazReplacementReceipt{std::string(app::ZudoRerazReplacementReceipt::kMode),
                                                               kOwner, op, handoff.qualifiedGrantDigest};
        pending.emplace(kOperation, receipt);

        auto& defaults = *preferences.defaults();
        defaults.set(app::kReplacementHandoffKey, UserDefaultsValue::data(platform::toBytes(handoff.encoded())));
        defaults.set(app::kReplacementOperationKey, UserDefaultsValue::data(platform::toBytes(op.encodeJson().dump())));
        defaults.set(app::kPendingSeatKey, UserDefaultsValue::string(seat));
        defaults.set(app::kPendingBindingKey, UserDefaultsValue::string(kNewBinding.uuidString()));
    }

    app::ReplacementHandoff prove() {
        const app::ReplacementProofFacts facts{
            .pendingImportsLoaded = loaded,
            .restored = restored,
            .preferences = *preferences.defaults(),
            .owner = kOwner,
            .accounts = accounts,
            .delegatedSeats = delegated,
            .bindingIDs = bindings,
            .pendingImports = pending,
        };
        return app::proveReplacementHandoff(facts, op);
    }

    std::optional<ZudoRerazPendingImport> qualify() {
        return app::qualifyReplacementReceipt(pending, kOwner, op, handoff,
                                              [this](const platform::Uuid& id) { protectedIDs.push_back(id); });
    }

    platform::UserDefaults& defaults() { return *preferences.defaults(); }

    storage::DesktopReplacementOperation op{kOperation, kNewBinding, replacedAccount().accountID,
                                            replacedAccount().userID};
    app::ReplacementHandoff handoff{kOwner, op, replacedAccount().loginGrant().replacementDigest()};
    std::string seat;
    bool loaded = true;
    bool restored = true;
    std::map<app::SeatID, ZudoRerazAccount> accounts;
    std::set<app::SeatID> delegated;
    std::map<app::SeatID, platform::Uuid> bindings;
    std::map<platform::Uuid, ZudoRerazPendingImport> pending;
    ZudoRerazPendingImport receipt;
    PreferencesFixture preferences;
    std::vector<platform::Uuid> protectedIDs;
};

class ReplacementProof : public ::testing::Test, public ProofSetup {};

Code switchErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const storage::DesktopSwitchError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no DesktopSwitchError";
    return Code::busy;
}

TEST_F(ReplacementProof, AgreeingTracesProveTheStoredHandoff) { EXPECT_EQ(prove(), handoff); }

TEST_F(ReplacementProof, EachDisagreeingTraceRequiresTheReplacement) {
    using Change = std::function<void(ProofSetup&)>;
    const std::vector<std::pair<const char*, Change>> rows{
        {"imports not loaded", [](auto& t) { t.loaded = false; }},
        {"accounts not restored", [](auto& t) { t.restored = false; }},
        {"handoff missing", [](auto& t) { t.defaults().removeObject(app::kReplacementHandoffKey); }},
        {"handoff not decodable",
         [](auto& t) {
             t.defaults().set(app::kReplacementHandoffKey, UserDefaultsValue::data(platform::toBytes("{")));
         }},
        {"handoff of another installation",
         [](auto& t) {
             auto other = t.handoff;
             other.owner = "tessory.mac.beta";
             t.defaults().set(app::kReplacementHandoffKey, UserDefaultsValue::data(platform::toBytes(other.encoded())));
         }},
        {"handoff of another operation",
         [](auto& t) {
             auto other = t.handoff;
             other.operation.id = uuid(0x999);
             t.defaults().set(app::kReplacementHandoffKey, UserDefaultsValue::data(platform::toBytes(other.encoded())));
         }},
        {"operation marker missing", [](auto& t) { t.defaults().removeObject(app::kReplacementOperationKey); }},
        {"operation marker of another binding",
         [](auto& t) {
             auto other = t.op;
             other.targetBindingID = kOldBinding;
             t.defaults().set(app::kReplacementOperationKey,
                              UserDefaultsValue::data(platform::toBytes(other.encodeJson().dump())));
         }},
        {"no saved account", [](auto& t) { t.accounts.clear(); }},
        {"queue binding differs", [](auto& t) { t.accounts.begin()->second.queueBindingID = kOldBinding; }},
        {"ownership binding absent", [](auto& t) { t.accounts.begin()->second.desktopOwnershipBindingID.reset(); }},
        {"verification flag absent", [](auto& t) { t.accounts.begin()->second.requiresGrantVerification.reset(); }},
        {"verification required", [](auto& t) { t.accounts.begin()->second.requiresGrantVerification = true; }},
        {"login not the qualified one", [](auto& t) { t.accounts.begin()->second.refreshToken = "rt_other"; }},
        {"seat not delegated", [](auto& t) { t.delegated.clear(); }},
        {"delegated under another binding", [](auto& t) { t.bindings.begin()->second = kOldBinding; }},
        {"pending seat missing", [](auto& t) { t.defaults().removeObject(app::kPendingSeatKey); }},
        {"pending binding missing", [](auto& t) { t.defaults().removeObject(app::kPendingBindingKey); }},
        {"pending binding of another handover",
         [](auto& t) {
             t.defaults().set(app::kPendingBindingKey, UserDefaultsValue::string(kOldBinding.uuidString()));
         }},
        {"ledger record awaiting correlation", [](auto& t) { t.pending.at(kOperation).correlationPending = true; }},
    };
    for (const auto& [name, change] : rows) {
        ProofSetup t;
        change(t);
        EXPECT_EQ(switchErrorOf([&] { t.prove(); }), Code::replacementRequired) << name;
    }
}

TEST_F(ReplacementProof, AStoredOperationThatIsNotJSONFailsWithItsDecodingError) {
    defaults().set(app::kReplacementOperationKey, UserDefaultsValue::data(platform::toBytes("not json")));
    try {
        prove();
        ADD_FAILURE() << "the proof passed";
    } catch (const storage::DesktopSwitchError&) {
        ADD_FAILURE() << "the decoding error was converted";
    } catch (...) {}
}

TEST_F(ReplacementProof, WithoutALedgerRecordTheProofPassesAndThereIsNoReceipt) {
    pending.clear();
    EXPECT_EQ(prove(), handoff);
    EXPECT_FALSE(qualify());
    EXPECT_TRUE(protectedIDs.empty());
}

TEST_F(ReplacementProof, AQualifiedReceiptIsProtectedBeforeItIsReturned) {
    const auto qualified = qualify();
    ASSERT_TRUE(qualified);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*qualified, receipt));
    EXPECT_EQ(protectedIDs, std::vector<platform::Uuid>{kOperation});
}

TEST_F(ReplacementProof, AReceiptQualifiesOnlyAsTheCommittedReceiptOfTheQualifiedLogin) {
    using Change = std::function<void(ZudoRerazPendingImport&)>;
    const std::vector<std::pair<const char*, Change>> rows{
        {"no receipt", [](auto& r) { r.replacement.reset(); }},
        {"receipt of another owner", [](auto& r) { r.replacement->owner = "tessory.mac.beta"; }},
        {"receipt of another operation", [](auto& r) { r.replacement->operation.targetBindingID = kOldBinding; }},
        {"phase verified", [](auto& r) { r.phase = ZudoRerazPendingImport::Phase::verified; }},
        {"awaiting correlation", [](auto& r) { r.correlationPending = true; }},
        {"cancelled", [](auto& r) { r.cancelled = true; }},
        {"identity rejected", [](auto& r) { r.identityRejected = true; }},
        {"malformed", [](auto& r) { r.malformed = true; }},
        {"duplicate session", [](auto& r) { r.duplicateSession = true; }},
        {"identity not fresh", [](auto& r) { r.freshIdentity = false; }},
        {"removal requested", [](auto& r) { r.poolRemovalRequested = true; }},
        {"receipt digest missing", [](auto& r) { r.replacement->qualifiedGrantDigest.reset(); }},
        {"receipt digest differs", [](auto& r) { r.replacement->qualifiedGrantDigest = std::string(64, 'e'); }},
        {"nothing received", [](auto& r) { r.received.reset(); }},
        {"received another login", [](auto& r) { r.received->refreshToken = "rt_other"; }},
    };
    for (const auto& [name, change] : rows) {
        ProofSetup t;
        change(t.pending.at(kOperation));
        EXPECT_EQ(switchErrorOf([&] { t.qualify(); }), Code::replacementRequired) << name;
        EXPECT_TRUE(t.protectedIDs.empty()) << name;
    }
}

} // namespace
} // namespace tessory::testing
