// Which finished handoffs leave the ledger after a switch, over ledgers made
// from the record one real switch over the command-line host leaves: copies
// of it under other identifiers are earlier handoffs, and the cases change
// what refers to what, what is in use, and what is finished.

#include "App/AccountController/whole/WholeSwitchFixture.hpp"
#include "AccountController/switching/HandoffRetirement.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using app::ZudoRerazPendingImport;
using Stage = app::ZudoRerazRecovery430::Stage;
using Mode = app::ZudoRerazRecovery430::Mode;

// The finished handoff record of one real switch.
const ZudoRerazPendingImport& switchedRecord() {
    static const ZudoRerazPendingImport record = [] {
        WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
        answerReadsFor(world, world.target);
        world.start();
        if (!world.runUntil([&] { return world.controller->state().phase == app::ZudoRerazSurfaceState::Phase::idle; }))
            throw std::runtime_error("the first refresh did not end");
        world.controller->switchDesktopAccount(world.target.seatID());
        if (!world.runUntilIdle()) throw std::runtime_error("the switch did not end");
        const auto records = world.harness.imports->load();
        if (records.size() != 1) throw std::runtime_error("one record expected");
        return records.front();
    }();
    return record;
}

app::LedgerOwnership ownershipOf(const ZudoRerazPendingImport& record) {
    return {record.recovery430->owner, record.recovery430->namespace_};
}

// The switch's record as the handoff numbered `number`.
ZudoRerazPendingImport handoff(int number) {
    auto record = switchedRecord();
    const auto id = platform::Uuid::parse("00000000-0000-4000-8000-" + std::string(11, '0') + std::to_string(number));
    record.id = *id;
    record.recovery430->operation.id = *id;
    record.recovery430->accessVerified->operationID = *id;
    record.recovery430->referencedRecords.clear();
    return record;
}

void refer(ZudoRerazPendingImport& from, const ZudoRerazPendingImport& to) {
    from.recovery430->referencedRecords.insert_or_assign(to.id.uuidString(), app::ZudoRerazProtectedValue::digest(to));
}

struct RetirementCase {
    const char* name;
    // Handoffs 1 and 2 are earlier ones, 3 is the one just acknowledged.
    std::function<void(std::vector<ZudoRerazPendingImport>&, std::set<platform::Uuid>& busy)> shape;
    std::vector<int> retired;
    // The handoffs rewritten, with what they still reference.
    std::map<int, std::vector<int>> rewritten;
};

platform::Uuid idOf(int number) { return handoff(number).id; }

TEST(HandoffRetirementTests, OnlyFinishedHandoffsNothingElseNeedsLeaveTheLedger) {
    ASSERT_TRUE(app::finishedHandoff(switchedRecord(), ownershipOf(switchedRecord())));
    ASSERT_TRUE(app::finishedHandoff(handoff(1), ownershipOf(switchedRecord())));
    const auto at = [](std::vector<ZudoRerazPendingImport>& ledger, int number) -> ZudoRerazPendingImport& {
        for (auto& record : ledger)
            if (record.id == idOf(number)) return record;
        throw std::runtime_error("no handoff " + std::to_string(number));
    };
    const std::vector<RetirementCase> cases{
        {"only the last one", [](auto& ledger, auto&) { ledger.erase(ledger.begin(), ledger.begin() + 2); }, {}, {}},
        {"earlier ones without references", [](auto&, auto&) {}, {1, 2}, {}},
        {"the last one, still in use, refers to the one before",
         [&](auto& ledger, auto& busy) {
             refer(at(ledger, 3), at(ledger, 2));
             busy.insert(idOf(3));
         },
         {1, 2},
         {{3, {}}}},
        {"a chain of references is history",
         [&](auto& ledger, auto&) {
             refer(at(ledger, 2), at(ledger, 1));
             refer(at(ledger, 3), at(ledger, 2));
         },
         {1, 2},
         {{3, {}}}},
        {"one in use stays, and what refers to it is not rewritten",
         [&](auto& ledger, auto& busy) {
             refer(at(ledger, 3), at(ledger, 2));
             busy.insert(idOf(2));
         },
         {1},
         {}},
        {"one in use keeps what it refers to",
         [&](auto& ledger, auto& busy) {
             refer(at(ledger, 2), at(ledger, 1));
             busy.insert(idOf(2));
         },
         {},
         {}},
        {"a cancelled one is not finished",
         [&](auto& ledger, auto&) { at(ledger, 1).cancelled = true; },
         {2},
         {}},
        {"one stopped before its launch is not finished",
         [&](auto& ledger, auto&) { at(ledger, 1).recovery430->stage = Stage::launchUnknown; },
         {2},
         {}},
        {"another owner's is not finished",
         [&](auto& ledger, auto&) { at(ledger, 1).recovery430->owner = "someone-else"; },
         {2},
         {}},
        {"a record of another kind referring to one keeps it",
         [&](auto& ledger, auto&) {
             auto& other = at(ledger, 2);
             other.recovery430->mode = Mode::hostSync;
             refer(other, at(ledger, 1));
         },
         {},
         {}},
        {"a last one whose digest another record pins keeps what it refers to",
         [&](auto& ledger, auto&) {
             auto& pinning = at(ledger, 2);
             pinning.recovery430->mode = Mode::hostSync;
             refer(at(ledger, 3), at(ledger, 1));
             refer(pinning, at(ledger, 3));
         },
         {},
         {}},
        {"an unfinished authorization update keeps them all",
         [&](auto& ledger, auto&) {
             at(ledger, 2).authorizationUpdate.emplace().stage = app::ZudoRerazAuthorizationUpdate::Stage::prepared;
         },
         {},
         {}},
        {"a ledger with one identifier twice is left alone",
         [&](auto& ledger, auto&) { ledger.push_back(at(ledger, 1)); },
         {},
         {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::vector<ZudoRerazPendingImport> ledger{handoff(1), handoff(2), handoff(3)};
        std::set<platform::Uuid> busy;
        entry.shape(ledger, busy);
        const auto retirement = app::handoffRetirement(
            ledger, {}, {.ownership = ownershipOf(switchedRecord()), .kept = idOf(3), .busy = busy});
        std::vector<platform::Uuid> retired;
        for (const int number : entry.retired) retired.push_back(idOf(number));
        EXPECT_EQ(retirement.retired, retired);
        std::map<int, std::vector<int>> rewritten;
        for (const auto& record : retirement.rewritten) {
            int written = 0;
            for (int number = 1; number <= 3; ++number)
                if (record.id == idOf(number)) written = number;
            auto& references = rewritten[written];
            for (const auto& [text, digest] : record.recovery430->referencedRecords)
                for (int number = 1; number <= 3; ++number)
                    if (text == idOf(number).uuidString()) references.push_back(number);
        }
        EXPECT_EQ(rewritten, entry.rewritten);
    }
}

} // namespace
} // namespace tessory::testing
