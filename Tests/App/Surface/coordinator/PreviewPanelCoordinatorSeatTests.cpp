// The coordinator's seat pool refresh and preferred-seat preparation, with
// their file work on a manual worker pool, and the pickers' notices.

#include "App/Surface/support/SurfaceFakes.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::app {
namespace {

// Everything except the label is fixed, so comparing a picture with pictureWith("Seat 1") comes
// down to which read produced it.
AccountSeatPoolSurfaceProjection pictureWith(const std::string& label) {
    AccountSeatPoolSurfaceProjection picture;
    picture.sourceLabel = "Tessory Seat Registry · 本机只读";
    picture.registeredSeatCount = 1;
    AccountSeatSurfaceItem item;
    item.id = 1;
    item.displayLabel = label;
    picture.items.push_back(item);
    return picture;
}

// Each read puts its running number in the label: the first gives "Seat 1", the second "Seat 2". A
// test can tell from the picture alone whether a read's result reached the model.
struct CountingReader final : AccountSeatPoolSurfaceReading {
    mutable int reads = 0;
    AccountSeatPoolSurfaceProjection read() const override {
        ++reads;
        return pictureWith("Seat " + std::to_string(reads));
    }
};

struct ScriptedSelector final : AccountSeatPreferenceSelecting {
    std::optional<AccountSeatPreferencePreparation> answer; // none: the preparation throws
    mutable std::vector<std::string> prepared;
    AccountSeatPreferencePreparation prepare(const std::string& seatID) const override {
        // The seat is recorded before the throw, so a failed preparation still shows up as an
        // attempt.
        prepared.push_back(seatID);
        if (!answer) throw std::runtime_error("registry unreadable");
        return *answer;
    }
};

class PreviewPanelCoordinatorSeatTests : public ::testing::Test, protected testing::CoordinatorWorld {
protected:
    std::shared_ptr<CountingReader> reader = std::make_shared<CountingReader>();
    std::shared_ptr<ScriptedSelector> selector = std::make_shared<ScriptedSelector>();

    // The doubles are set before the coordinator is made. A test that swaps them has to call
    // makeCoordinator() again, as the one without a reader or selector does.
    void SetUp() override {
        seatReader = reader;
        seatSelector = selector;
        makeCoordinator();
    }

    // Worker jobs can post to the main executor and main jobs can start worker jobs, so both are
    // drained in rounds until a round runs nothing. The sum makes both run in each round,
    // whichever operand is evaluated first; a short-circuiting || could skip one.
    void settle() {
        while (workers.runAll() + executor.runAll() > 0) {}
    }
};

TEST_F(PreviewPanelCoordinatorSeatTests, ARefreshReadsOffTheMainThreadAndReplacesThePictureWhole) {
    EXPECT_EQ(coordinator->surfaceModel().accountSeats(), AccountSeatPoolSurfaceProjection::productionUnavailable());
    coordinator->refreshAccountSeatProjection();
    EXPECT_EQ(reader->reads, 0) << "nothing is read on the calling thread";
    workers.runAll();
    EXPECT_EQ(coordinator->surfaceModel().accountSeats(), AccountSeatPoolSurfaceProjection::productionUnavailable())
        << "the model changes only back on the main thread";
    executor.runAll();
    EXPECT_EQ(coordinator->surfaceModel().accountSeats(), pictureWith("Seat 1"));

    // The second read has finished and its result is waiting on the executor when the coordinator
    // is destroyed, so the late delivery has to cope with its target being gone.
    coordinator->refreshAccountSeatProjection();
    workers.runAll();
    coordinator.reset();
    EXPECT_NO_FATAL_FAILURE(executor.runAll()) << "a read that comes back after the coordinator is dropped";
}

TEST_F(PreviewPanelCoordinatorSeatTests, APreparationEndsInANoticeOrAFreshPicture) {
    const std::string notice = "账号确认将在本面板内完成；当前可用入口尚未接通。";
    const struct {
        const char* name;
        std::optional<AccountSeatPreferencePreparation> answer;
        bool noticeShown;
        int reads;
    } cases[] = {
        {"needs confirmation", AccountSeatPreferencePreparation::confirmationRequired, true, 0},
        {"already preferred", AccountSeatPreferencePreparation::alreadyPreferred, false, 1},
        {"preparation failed", std::nullopt, false, 1},
    };
    for (const auto& entry : cases) {
        makeCoordinator();
        // Reader and selector are shared by the rows, so their records are cleared for each new
        // coordinator.
        reader->reads = 0;
        selector->prepared.clear();
        selector->answer = entry.answer;
        coordinator->requestPreferredAccountSeatSelection({"seat-b"});
        EXPECT_TRUE(coordinator->accountSeatPreferenceInteractionInFlight()) << entry.name;
        // This request arrives while the first is in flight. It is dropped, not queued: after
        // settling, only "seat-b" has been prepared.
        coordinator->requestPreferredAccountSeatSelection({"seat-c"});
        settle();
        EXPECT_EQ(selector->prepared, std::vector<std::string>{"seat-b"}) << entry.name << ": one at a time";
        EXPECT_FALSE(coordinator->accountSeatPreferenceInteractionInFlight()) << entry.name;
        EXPECT_EQ(coordinator->surfaceModel().productNotice() == notice, entry.noticeShown) << entry.name;
        // A failed preparation refreshes the picture just as an already preferred seat does; only
        // the confirmation case skips the read.
        EXPECT_EQ(reader->reads, entry.reads) << entry.name;
    }
}

TEST_F(PreviewPanelCoordinatorSeatTests, WithoutAReaderOrSelectorNothingIsAttempted) {
    seatReader = nullptr;
    seatSelector = nullptr;
    makeCoordinator();
    coordinator->refreshAccountSeatProjection();
    coordinator->requestPreferredAccountSeatSelection({"seat-a"});
    // Checked before any worker runs, so zero means that no job was even posted.
    EXPECT_EQ(workers.pendingCount(), 0u);
    EXPECT_FALSE(coordinator->accountSeatPreferenceInteractionInFlight());
}

// No executor is run here: each notice is set within the call, and the second replaces the first.
TEST_F(PreviewPanelCoordinatorSeatTests, PickersAreNotOfferedAndSaySo) {
    coordinator->chooseCollaborationProject();
    EXPECT_EQ(coordinator->surfaceModel().productNotice(), "项目选择将在本面板内提供；当前可用入口尚未接通。");
    coordinator->chooseStorageFolder();
    EXPECT_EQ(coordinator->surfaceModel().productNotice(), "存储位置选择将在本面板内提供；当前可用入口尚未接通。");
}

} // namespace
} // namespace tessory::app
