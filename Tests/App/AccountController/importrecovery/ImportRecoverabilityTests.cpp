// Which interrupted imports the user's recovery takes up again: only those
// whose received account can replace the saved account of their seat without
// losing anything, and never a cancelled, refused or foreign record.

#include "AccountController/importrecovery/ImportRecoverability.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using namespace ledger;
using Phase = ZudoRerazPendingImport::Phase;

// A saved account of the seat and the controller's identities.
struct Controller {
    std::set<platform::Uuid> erased;
    std::map<std::string, ZudoRerazAccount> accounts;
    std::string owner = kOwner;
    std::string namespace_ = kNamespace;

    Controller() {
        const auto saved = expectedAccount();
        accounts.emplace(saved.seatID(), saved);
    }
    app::ImportRecoveryContext context() const { return {erased, accounts, owner, namespace_}; }
};

// An import whose answer arrived with fresh tokens for the saved account.
ZudoRerazPendingImport receivedImport(int number) {
    auto record = firstGenerationImport(number);
    record.phase = Phase::received;
    record.freshIdentity = true;
    auto received = expectedAccount();
    received.refreshToken = "rt_received";
    record.received = received;
    return record;
}

// A token rotation whose answer was recorded and that validates.
ZudoRerazPendingImport answeredRotation() {
    auto record = validRecoveryImport(Mode::refresh);
    auto& recovery = *record.recovery430;
    recovery.proposed.queueBindingID = recovery.expected.queueBindingID;
    recovery.operation.targetBindingID = *recovery.expected.queueBindingID;
    recovery.stage = Stage::responseReceived;
    recovery.dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
    recovery.responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
    recovery.latestRefreshKnown = true;
    recovery.returnedFields = {"access_token", "refresh_token"};
    record.phase = Phase::received;
    record.received = recovery.proposed;
    return record;
}

struct Case {
    const char* name;
    std::function<ZudoRerazPendingImport()> record;
    std::function<void(Controller&)> controller;
    bool recoverable;
};

TEST(ImportRecoverabilityTests, OnlyRecordsThatCanSafelyReplaceTheirSavedAccountAreTakenUp) {
    const auto plain = [](std::function<void(ZudoRerazPendingImport&)> change) {
        return [change] {
            auto record = receivedImport(1);
            change(record);
            return record;
        };
    };
    const auto rotation = [](std::function<void(ZudoRerazPendingImport&)> change) {
        return [change] {
            auto record = answeredRotation();
            change(record);
            return record;
        };
    };
    const auto same = [](Controller&) {};
    const auto none = [](ZudoRerazPendingImport&) {};

    const Case cases[] = {
        {"received with a fresh identity", plain(none), same, true},
        {"verified", plain([](auto& r) { r.phase = Phase::verified; }), same, true},
        {"no fresh identity", plain([](auto& r) { r.freshIdentity = false; }), same, false},
        {"cancelled", plain([](auto& r) { r.cancelled = true; }), same, false},
        {"malformed", plain([](auto& r) { r.malformed = true; }), same, false},
        {"identity rejected", plain([](auto& r) { r.identityRejected = true; }), same, false},
        {"duplicate session", plain([](auto& r) { r.duplicateSession = true; }), same, false},
        {"pool removal requested", plain([](auto& r) { r.poolRemovalRequested = true; }), same, false},
        {"pool removal explicitly false", plain([](auto& r) { r.poolRemovalRequested = false; }), same, true},
        {"awaiting correlation", plain([](auto& r) { r.correlationPending = true; }), same, false},
        {"prepared", plain([](auto& r) { r.phase = Phase::prepared; }), same, false},
        {"request unknown", plain([](auto& r) { r.phase = Phase::requestUnknown; }), same, false},
        {"committed", plain([](auto& r) { r.phase = Phase::committed; }), same, false},
        {"nothing received", plain([](auto& r) { r.received.reset(); }), same, false},
        {"received under another binding", plain([](auto& r) { r.received->queueBindingID = kNewBinding; }), same,
         false},
        {"received for another user", plain([](auto& r) { r.received->userID = "user-other"; }), same, false},
        {"candidate differs from the saved account", plain([](auto& r) { r.candidate.plan = "pro"; }), same, false},
        {"erased in this process", plain(none), [](Controller& c) { c.erased.insert(receivedImport(1).id); }, false},
        {"seat not saved", plain(none), [](Controller& c) { c.accounts.clear(); }, false},
        {"saved account without binding", plain([](auto& r) { r.candidate.queueBindingID.reset(); }),
         [](Controller& c) { c.accounts.begin()->second.queueBindingID.reset(); }, false},
        {"held-source replacement", plain([](auto& r) {
             r.replacement = app::ZudoRerazReplacementReceipt{"heldSourceReplacement", kOwner, operation(r.candidate),
                                                              std::nullopt};
         }),
         same, false},
        {"answered rotation", rotation(none), same, true},
        {"rotation not known latest", rotation([](auto& r) { r.recovery430->latestRefreshKnown.reset(); }), same,
         false},
        {"rotation without returned fields", rotation([](auto& r) { r.recovery430->returnedFields.clear(); }), same,
         false},
        {"rotation only dispatched", rotation([](auto& r) {
             r.recovery430->stage = Stage::dispatchArmed;
             r.recovery430->responseReceivedAt.reset();
         }),
         same, false},
        {"rotation of another owner", rotation(none), [](Controller& c) { c.owner = "tessory.mac"; }, false},
        {"rotation of another namespace", rotation(none), [](Controller& c) { c.namespace_ = "second"; }, false},
        {"rotation that does not validate", rotation([](auto& r) { r.recovery430->returnedFields = {"password"}; }),
         same, false},
    };
    for (const auto& test : cases) {
        Controller controller;
        test.controller(controller);
        const auto record = test.record();
        EXPECT_EQ(app::isRecoverableImport(record, false, controller.context()), test.recoverable) << test.name;
        EXPECT_EQ(app::isRecoverableImport(record, true, controller.context()), test.recoverable)
            << test.name << " (cancelled included)";
    }
}

TEST(ImportRecoverabilityTests, TheRotationFixtureValidates) {
    const auto record = answeredRotation();
    EXPECT_TRUE(record.recovery430->validates(record));
}

TEST(ImportRecoverabilityTests, SelectionAndDurabilityListsAreSortedByIdentifierText) {
    Controller controller;
    std::map<platform::Uuid, ZudoRerazPendingImport> records;
    for (int number : {3, 1, 2}) {
        auto record = receivedImport(number);
        records.emplace(record.id, record);
    }
    auto refused = receivedImport(4);
    refused.cancelled = true;
    records.emplace(refused.id, refused);
    const auto ids = app::recoverableImportIDs(records, false, controller.context());
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_TRUE(ids[0].uuidString() < ids[1].uuidString() && ids[1].uuidString() < ids[2].uuidString());

    auto rotation = answeredRotation();
    records.emplace(rotation.id, rotation);
    const std::set<platform::Uuid> nondurable{rotation.id, receivedImport(1).id, uuid(0xEEE)};
    EXPECT_EQ(app::recoveriesToMakeDurable(nondurable, records, {}), std::vector<platform::Uuid>{rotation.id})
        << "records without recovery and records no longer held are skipped";
    EXPECT_TRUE(app::recoveriesToMakeDurable(nondurable, records, {rotation.id}).empty()) << "erased";
}

} // namespace
} // namespace tessory::testing
