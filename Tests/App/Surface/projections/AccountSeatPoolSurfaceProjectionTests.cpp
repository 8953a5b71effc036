// The seat pool's picture: which seats count and in what order, the cap of
// eight, the activity and plan texts, when a stored status is trusted, and
// which seats may be proposed as preferred.

#include "Surface/projections/AccountSeatPoolSurfaceProjection.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Seat = AccountSeatRegistryFacts::Seat;
using Outcome = AccountSeatStatusReading::Outcome;
using AccountSeatPoolSurfaceProjectionStatus = AccountSeatSurfaceStatus;
using Plan = storage::ChatGPTAccountSeatPlan;

// Both texts are taken by value and moved into the seat. The kind "chatgpt" and the trailing true
// are what make it count: the first test changes one of them at a time, and each changed seat
// drops out of the picture.
Seat chatgpt(std::string id, std::string label) { return {std::move(id), std::move(label), "chatgpt", true}; }

// An age of 10 seconds lies well inside the 300 second limit pinned by the status table below, so
// a test that uses this reading gets a trusted status and can look at something else.
AccountSeatStatusReading verified(Plan plan = Plan::plus) { return {Outcome::loaded, true, 10, plan}; }

TEST(AccountSeatPoolSurfaceProjectionTests, OnlyRegisteredChatGPTSeatsCountInLabelThenIdentifierOrder) {
    AccountSeatRegistryFacts registry;
    // Two seats share the label Work, so the label alone cannot order them. The identifier breaks
    // the tie: s-1 comes before s-3 although it was registered after it, and s-2 leads because
    // Home sorts before Work.
    registry.seats = {chatgpt("s-3", "Work"), chatgpt("s-1", "Work"), chatgpt("s-2", "Home"),
                      {"s-4", "Retired", "chatgpt", false}, {"s-5", "Other", "codex", true}};
    const auto projection = AccountSeatPool::project(registry, [](const Seat&) { return verified(); });
    // This has to be an ASSERT, since the lines below index into the items and would read out of
    // range if a seat were missing.
    ASSERT_EQ(projection.items.size(), 3u);
    EXPECT_EQ(projection.items[0].displayLabel, "Home");
    EXPECT_EQ(projection.items[1].preferenceSelectionTarget->seatID, "s-1");
    EXPECT_EQ(projection.items[2].preferenceSelectionTarget->seatID, "s-3");
    // The item's id is its place in the shown order, counted from one. It is not the seat's
    // identifier, which here is s-3 only by coincidence of the number.
    EXPECT_EQ(projection.items[2].id, 3);
    // The count is taken after filtering: five entries are in the registry, but the unregistered
    // one and the codex one are left out.
    EXPECT_EQ(projection.registeredSeatCount, 3);
    EXPECT_EQ(projection.overflowCount, 0);
    EXPECT_EQ(projection.sourceLabel, "Tessory Seat Registry · 本机只读");
    EXPECT_TRUE(projection.futureTaskPreferenceSelectionEnabled);
    EXPECT_TRUE(projection.readOnly);
    EXPECT_FALSE(projection.liveAccountReadPerformed || projection.switchingEnabled ||
                 projection.automaticQuotaRotationEnabled || projection.mutationEnabled);
}

TEST(AccountSeatPoolSurfaceProjectionTests, EightAreShownAndTheRestCounted) {
    AccountSeatRegistryFacts registry;
    // One digit per label keeps text order equal to number order, so L0 to L7 are shown and L8 and
    // L9 make up the overflow of 10 - 8 = 2.
    for (int index = 0; index < 10; ++index) registry.seats.push_back(chatgpt("s-" + std::to_string(index), "L" + std::to_string(index)));
    int reads = 0;
    const auto projection = AccountSeatPool::project(registry, [&](const Seat&) {
        ++reads;
        return verified();
    });
    EXPECT_EQ(projection.items.size(), 8u);
    EXPECT_EQ(projection.items.back().id, 8);
    EXPECT_EQ(projection.overflowCount, 2);
    EXPECT_EQ(reads, 8) << "seats not shown are not read";

    // The reader would answer verified for any seat, so the disabled selection comes from having
    // no seat at all and not from an untrusted status.
    const auto empty = AccountSeatPool::project({}, [](const Seat&) { return verified(); });
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.registeredSeatCount, 0);
    EXPECT_FALSE(empty.futureTaskPreferenceSelectionEnabled);
}

TEST(AccountSeatPoolSurfaceProjectionTests, ActivityTexts) {
    // Being preferred outranks bindings: the four bound tasks do not appear in the text.
    EXPECT_EQ(AccountSeatPool::activityLabel(true, 4), "新任务首选");
    EXPECT_EQ(AccountSeatPool::activityLabel(false, 3), "已绑定 3 个任务");
    // Only the text stops at 999. The projected boundTaskCount further down keeps the full 1500,
    // so the number must not be read back from the label.
    EXPECT_EQ(AccountSeatPool::activityLabel(false, 1500), "已绑定 999 个任务");
    EXPECT_EQ(AccountSeatPool::activityLabel(false, 0), "未激活");

    AccountSeatRegistryFacts registry;
    registry.seats = {chatgpt("s-1", "A")};
    // The list holds one entry per bound task, so repeating the same seat 1500 times is what gives
    // that seat a count of 1500.
    registry.taskBindingSeatIDs.assign(1500, "s-1");
    registry.preferredSeatID = "s-1";
    const auto projection = AccountSeatPool::project(registry, [](const Seat&) { return verified(); });
    EXPECT_EQ(projection.items[0].boundTaskCount, 1500);
    EXPECT_EQ(projection.items[0].activityLabel, "新任务首选");
    EXPECT_FALSE(projection.items[0].preferenceSelectionTarget) << "already preferred";
    // The pool's only seat is already preferred, which leaves no item with a target, so the
    // pool-wide flag is off as well.
    EXPECT_FALSE(projection.futureTaskPreferenceSelectionEnabled);
}

TEST(AccountSeatPoolSurfaceProjectionTests, StoredStatusIsTrustedOnlyWhenVerifiedAndFresh) {
    struct Row {
        const char* name;
        AccountSeatStatusReading reading;
        AccountSeatPoolSurfaceProjectionStatus status;
        std::string plan;
    };
    // The age limit includes 300 itself. The rows for -1 and NaN matter because a lone test for
    // "age > 300" is false for both and would let them pass as fresh; the age has to be shown to
    // lie inside the range.
    const Row rows[] = {
        {"verified, 300 s old", {Outcome::loaded, true, 300, Plan::pro}, AccountSeatPoolSurfaceProjectionStatus::verified, "Pro"},
        {"verified, 301 s old", {Outcome::loaded, true, 301, Plan::pro}, AccountSeatPoolSurfaceProjectionStatus::awaitingAuthoritativeRead, "套餐待复核"},
        {"verified, from the future", {Outcome::loaded, true, -1, Plan::pro}, AccountSeatPoolSurfaceProjectionStatus::awaitingAuthoritativeRead,
         "套餐待复核"},
        {"verified, not a number", {Outcome::loaded, true, std::nan(""), Plan::pro}, AccountSeatPoolSurfaceProjectionStatus::awaitingAuthoritativeRead,
         "套餐待复核"},
        {"not verified", {Outcome::loaded, false, 0, Plan::pro}, AccountSeatPoolSurfaceProjectionStatus::awaitingAuthoritativeRead, "套餐待复核"},
        {"verified, unknown plan", {Outcome::loaded, true, 0, Plan::unknown}, AccountSeatPoolSurfaceProjectionStatus::verified, "套餐待确认"},
        {"nothing stored", {Outcome::unavailable}, AccountSeatPoolSurfaceProjectionStatus::awaitingAuthoritativeRead, "套餐待复核"},
        {"needs recovery", {Outcome::recoveryRequired}, AccountSeatPoolSurfaceProjectionStatus::recoveryRequired, "套餐不可用"},
        {"future format", {Outcome::futureUnsupported}, AccountSeatPoolSurfaceProjectionStatus::recoveryRequired, "套餐不可用"},
        {"storage cannot open", {Outcome::storageUnavailable}, AccountSeatPoolSurfaceProjectionStatus::unavailable, "套餐不可用"},
    };
    for (const auto& row : rows) {
        AccountSeatRegistryFacts registry;
        registry.seats = {chatgpt("s-1", "A")};
        const auto projection = AccountSeatPool::project(registry, [&](const Seat&) { return row.reading; });
        const auto& item = projection.items.at(0);
        EXPECT_EQ(item.status, row.status) << row.name;
        EXPECT_EQ(item.planLabel, row.plan) << row.name;
        // No preferred seat is set in this registry, so the target depends on the status alone. A
        // verified reading with an unknown plan still yields one: the plan text plays no part in
        // the choice.
        EXPECT_EQ(item.preferenceSelectionTarget.has_value(), row.status == AccountSeatPoolSurfaceProjectionStatus::verified) << row.name;
    }
    // A verified plan reads as the plan's own safe label, every plan.
    for (const auto plan : {Plan::free, Plan::plus, Plan::pro, Plan::team, Plan::business, Plan::enterprise, Plan::edu,
                            Plan::unknown}) {
        const auto [status, label] = AccountSeatPool::status(verified(plan));
        EXPECT_EQ(status, AccountSeatPoolSurfaceProjectionStatus::verified);
        EXPECT_EQ(label, storage::safeDisplayLabel(plan));
    }
    // The loop compares against safeDisplayLabel itself, so a changed label there would go
    // unnoticed. This fixed text ties one plan to its actual wording.
    EXPECT_EQ(AccountSeatPool::status(verified(Plan::edu)).second, "Edu");
}

TEST(AccountSeatPoolSurfaceProjectionTests, ProductionUnavailableShowsNothing) {
    const auto unavailable = AccountSeatPoolSurfaceProjection::productionUnavailable();
    EXPECT_TRUE(unavailable.items.empty());
    EXPECT_EQ(unavailable.sourceLabel, "Tessory Seat Registry · 不可用");
    EXPECT_TRUE(unavailable.readOnly);
    EXPECT_FALSE(unavailable.futureTaskPreferenceSelectionEnabled);
}

} // namespace
} // namespace tessory::app
