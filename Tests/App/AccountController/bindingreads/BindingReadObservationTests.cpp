// Binding reads: a report counts only under the seat's current subject, a
// verified read replaces earlier observations, a connection failure sets the
// workspace retry date, and a late report of an older refresh or of replaced
// credentials is dropped.

#include "AccountController/bindingreads/BindingReadObservation.hpp"

#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using app::BindingReadSubject;
using app::ZudoRerazAccount;
using app::ZudoRerazReadFailure;
using Kind = ZudoRerazReadFailure::Kind;

platform::Uuid binding(std::uint8_t last) {
    platform::Uuid::Storage bytes{};
    bytes[15] = last;
    return platform::Uuid(bytes);
}

ZudoRerazAccount savedAccountBindingReadObservation() {
    ZudoRerazAccount account = TestLogin().account();
    account.queueBindingID = binding(1);
    return account;
}

// The controller's catalogue: one saved account at epoch 3 in "primary".
struct Catalog {
    bool enabled = true;
    bool restored = true;
    bool loaded = true;
    std::string updateNamespace = "primary";
    ZudoRerazAccount account = savedAccountBindingReadObservation();
    std::string seat = account.seatID();
    std::map<app::SeatID, ZudoRerazAccount> accounts{{seat, account}};
    std::map<app::SeatID, std::uint64_t> epochs{{seat, 3}};
    std::set<platform::Uuid> erased;

    bool isCurrent(const BindingReadSubject& subject) const {
        const app::BindingReadCatalog catalog{enabled, restored, loaded, updateNamespace, accounts, epochs, erased};
        return app::bindingReadSubjectIsCurrent(catalog, subject, seat);
    }
};

TEST(BindingReadSubjectIsCurrent, AnyChangeSinceTheReadStartedMakesItStale) {
    struct Case {
        std::string name;
        std::function<void(Catalog&, BindingReadSubject&)> change;
        bool current;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](Catalog&, BindingReadSubject&) {}, true},
        {"disabled", [](Catalog& c, BindingReadSubject&) { c.enabled = false; }, false},
        {"not restored", [](Catalog& c, BindingReadSubject&) { c.restored = false; }, false},
        {"not loaded", [](Catalog& c, BindingReadSubject&) { c.loaded = false; }, false},
        {"namespace changed", [](Catalog& c, BindingReadSubject&) { c.updateNamespace = "other"; }, false},
        {"account removed", [](Catalog& c, BindingReadSubject&) { c.accounts.clear(); }, false},
        {"epoch moved", [](Catalog& c, BindingReadSubject&) { c.epochs[c.seat] = 4; }, false},
        {"no epoch entry reads as 0",
         [](Catalog& c, BindingReadSubject& s) {
             c.epochs.clear();
             s.epoch = 0;
         },
         true},
        {"binding erased", [](Catalog& c, BindingReadSubject&) { c.erased.insert(binding(1)); }, false},
        {"rebound", [](Catalog& c, BindingReadSubject&) { c.accounts[c.seat].queueBindingID = binding(2); }, false},
        {"tokens replaced", [](Catalog& c, BindingReadSubject&) { c.accounts[c.seat].refreshToken = "rt_replaced"; },
         false},
        {"display name changed is still current",
         [](Catalog& c, BindingReadSubject&) { c.accounts[c.seat].name = "Another name"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Catalog catalog;
        BindingReadSubject subject = app::bindingReadSubject(catalog.account, "primary", 3);
        c.change(catalog, subject);
        EXPECT_EQ(catalog.isCurrent(subject), c.current);
    }
}

TEST(WorkspaceReadRetryDeadline, OnlyTransientReadFailuresSetOne) {
    const platform::WallTime now(std::chrono::seconds(1'800'000'000));
    struct Case {
        std::string name;
        std::exception_ptr error;
        std::optional<platform::WallTime> deadline;
    };
    const std::vector<Case> cases = {
        {"rate limited", std::make_exception_ptr(ZudoRerazReadFailure(Kind::rateLimited)), now + 15s},
        {"rate limited, retry in 60 s",
         std::make_exception_ptr(ZudoRerazReadFailure(Kind::rateLimited, 429, now + 60s)), now + 60s},
        {"retry date sooner than 15 s",
         std::make_exception_ptr(ZudoRerazReadFailure(Kind::serverFailure, 503, now + 2s)), now + 15s},
        {"offline", std::make_exception_ptr(ZudoRerazReadFailure(Kind::offline)), now + 15s},
        {"timeout", std::make_exception_ptr(ZudoRerazReadFailure(Kind::timeout)), now + 15s},
        {"transport", std::make_exception_ptr(ZudoRerazReadFailure(Kind::transportFailure)), now + 15s},
        {"access rejected", std::make_exception_ptr(ZudoRerazReadFailure(Kind::accessRejected, 401, now + 60s)),
         std::nullopt},
        {"invalid response", std::make_exception_ptr(ZudoRerazReadFailure(Kind::invalidResponse)), std::nullopt},
        {"another error", std::make_exception_ptr(std::runtime_error("x")), std::nullopt},
        {"no error", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::workspaceReadRetryDeadline(c.error, now), c.deadline);
    }
}

struct Record {
    app::BindingReadHealthFields health;
    app::ZudoRerazSurfaceState state;
    std::map<app::SeatID, platform::WallTime> deadlines;
    app::BindingReadRecord record{health, state, deadlines};
    platform::WallTime now = platform::WallTime(std::chrono::seconds(1'800'000'000));
    BindingReadSubject subject{"primary", 3, binding(1), "witness"};
};

TEST(BindingReadRecord, AVerifiedReadClearsAnEarlierConnectionFailureAndItsRetryDate) {
    Record r;
    ASSERT_TRUE(app::recordConnectionReadFailure(r.record, std::make_exception_ptr(ZudoRerazReadFailure(Kind::offline)),
                                                 r.subject, "s", false, r.now));
    EXPECT_TRUE(r.state.connectionFailedSeatIDs.contains("s"));
    EXPECT_EQ(r.deadlines.at("s"), r.now + 15s);
    EXPECT_EQ(r.health.connectionFailureSubjects.at("s"), r.subject);

    // Not verified: the failure stays.
    app::recordBindingRead(r.record, r.subject, "s", false);
    EXPECT_TRUE(r.state.connectionFailedSeatIDs.contains("s"));

    app::recordBindingRead(r.record, r.subject, "s", true);
    EXPECT_FALSE(r.state.connectionFailedSeatIDs.contains("s"));
    EXPECT_TRUE(r.state.healthyBindingSeatIDs.contains("s"));
    EXPECT_EQ(r.health.healthyBindingSubjects.at("s"), r.subject);
    EXPECT_FALSE(r.health.connectionFailureSubjects.contains("s"));
    EXPECT_FALSE(r.deadlines.contains("s"));

    // Not verified later: only the healthy mark goes.
    app::recordBindingRead(r.record, r.subject, "s", false);
    EXPECT_FALSE(r.state.healthyBindingSeatIDs.contains("s"));
    EXPECT_FALSE(r.health.healthyBindingSubjects.contains("s"));
}

TEST(BindingReadRecord, AFailureTheStateDoesNotCountOnlyRemovesTheHealthyMark) {
    Record r;
    app::recordBindingRead(r.record, r.subject, "s", true);
    r.deadlines["s"] = r.now + 40s;
    EXPECT_FALSE(app::recordConnectionReadFailure(r.record, std::make_exception_ptr(std::runtime_error("x")), r.subject,
                                                  "s", true, r.now));
    EXPECT_FALSE(r.state.healthyBindingSeatIDs.contains("s"));
    EXPECT_FALSE(r.health.healthyBindingSubjects.contains("s"));
    EXPECT_FALSE(r.state.connectionFailedSeatIDs.contains("s"));
    EXPECT_EQ(r.deadlines.at("s"), r.now + 40s);
}

TEST(BindingReadRecord, ACountedNonTransientFailureRemovesTheRetryDate) {
    Record r;
    r.deadlines["s"] = r.now + 40s;
    EXPECT_TRUE(app::recordConnectionReadFailure(
        r.record, std::make_exception_ptr(ZudoRerazReadFailure(Kind::accessRejected)), r.subject, "s", false, r.now));
    EXPECT_TRUE(r.state.connectionFailedSeatIDs.contains("s"));
    EXPECT_FALSE(r.deadlines.contains("s"));
}

TEST(BindingReadRecord, InvalidationTouchesOnlyTheSameSubjectOfTheCurrentRefresh) {
    const platform::Uuid current = platform::Uuid::random();
    const platform::Uuid older = platform::Uuid::random();
    Record r;
    app::recordBindingRead(r.record, r.subject, "healthy", true);
    ASSERT_TRUE(app::recordConnectionReadFailure(r.record, std::make_exception_ptr(ZudoRerazReadFailure(Kind::timeout)),
                                                 r.subject, "failed", false, r.now));

    app::invalidateBindingRead(r.record, r.subject, "healthy", older, current);
    app::invalidateBindingRead(r.record, r.subject, "failed", older, current);
    EXPECT_TRUE(r.state.healthyBindingSeatIDs.contains("healthy"));
    EXPECT_TRUE(r.state.connectionFailedSeatIDs.contains("failed"));

    BindingReadSubject newer = r.subject;
    newer.epoch = 4;
    app::invalidateBindingRead(r.record, newer, "healthy", current, current);
    app::invalidateBindingRead(r.record, newer, "failed", current, current);
    EXPECT_TRUE(r.state.healthyBindingSeatIDs.contains("healthy"));
    EXPECT_TRUE(r.state.connectionFailedSeatIDs.contains("failed"));

    app::invalidateBindingRead(r.record, r.subject, "healthy", current, current);
    app::invalidateBindingRead(r.record, r.subject, "failed", current, current);
    EXPECT_FALSE(r.state.healthyBindingSeatIDs.contains("healthy"));
    EXPECT_FALSE(r.health.healthyBindingSubjects.contains("healthy"));
    EXPECT_FALSE(r.state.connectionFailedSeatIDs.contains("failed"));
    EXPECT_FALSE(r.health.connectionFailureSubjects.contains("failed"));
}

TEST(BindingReadRecord, ClearingForgetsEverythingOfTheSeatOnly) {
    Record r;
    app::recordBindingRead(r.record, r.subject, "a", true);
    ASSERT_TRUE(app::recordConnectionReadFailure(r.record, std::make_exception_ptr(ZudoRerazReadFailure(Kind::timeout)),
                                                 r.subject, "b", false, r.now));
    app::clearBindingReadObservation(r.record, "b");
    EXPECT_FALSE(r.state.connectionFailedSeatIDs.contains("b"));
    EXPECT_FALSE(r.deadlines.contains("b"));
    EXPECT_FALSE(r.health.connectionFailureSubjects.contains("b"));
    EXPECT_TRUE(r.state.healthyBindingSeatIDs.contains("a"));
}

} // namespace
} // namespace tessory::testing
