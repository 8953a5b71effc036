// The clipboard service over a fixture pasteboard, a real history store and
// real queues: what the page and the tile see after each user action, and
// what the gates refuse.

#include "ClipboardHistory/service/ClipboardService.hpp"

#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace tessory::clipboard {
namespace {

using namespace std::chrono_literals;

class ClipboardServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<storage::ClipboardHistoryStore>(
            folder.path() / "Clipboard" / "v1",
            std::make_shared<ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                     "tessory.test.clipboard.encryption.v1"),
            INT64_MAX);
        preferences = std::make_unique<platform::UserDefaults>(folder.path() / "defaults", "tessory.test");
        make();
    }
    void TearDown() override {
        // The service is stopped and waited for, as at the application's
        // end, so no job outlives it; then it goes, and the queues after it.
        std::atomic<bool> ended{false};
        if (!onMain([&] { return service->prepareForTermination([&] { ended = true; }); })) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
            EXPECT_TRUE(ended.load());
        }
        onMain([&] {
            service.reset();
            return true;
        });
        mainQueueOwner.reset();
        storeQueueOwner.reset();
        noticesOwner.reset();
        metadataOwner.reset();
        metadataDeadlineOwner.reset();
        readOwner.reset();
        readDeadlineOwner.reset();
    }

    void make() {
        onMain([&] {
            ClipboardService::Closures closures;
            closures.canInteract = [this] { return interacting.load(); };
            closures.sensitiveInteraction = [this] { return sensitive.load(); };
            closures.canPreviewHome = [] { return true; };
            service = std::make_unique<ClipboardService>(
                ClipboardService::Collaborators{pasteboard, *store, *preferences, clock,
                                                {mainQueue, storeQueue, notices, metadata, metadataDeadline, read,
                                                 readDeadline}},
                closures);
            return true;
        });
    }

    bool onMain(const std::function<bool()>& body) {
        std::promise<bool> done;
        mainQueue.async([&] { done.set_value(body()); });
        return done.get_future().get();
    }
    // Ticks the service until `done` holds on the main queue (a bounded wait on real queues).
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!onMain([&] {
            service->tick();
            return done();
        })) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    const ClipboardService::State& state() { return service->state(); }
    void started() {
        ASSERT_TRUE(onMain([&] {
            service->prepareStorage();
            return true;
        }));
        ASSERT_TRUE(until([&] { return state().initialized && !state().busy; }));
        ASSERT_TRUE(onMain([&] {
            service->openList(true);
            return true;
        }));
        ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().busy; }));
    }

    tessory::testing::TemporaryDirectory folder{"clipboard-service"};
    platform::SystemClock clock;
    platform::PasteboardFixture pasteboard;
    std::unique_ptr<platform::ThreadSerialWorkQueue> mainQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.main");
    platform::ThreadSerialWorkQueue& mainQueue = *mainQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> storeQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.store");
    platform::ThreadSerialWorkQueue& storeQueue = *storeQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> noticesOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.notices");
    platform::ThreadSerialWorkQueue& notices = *noticesOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> metadataOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.meta");
    platform::ThreadSerialWorkQueue& metadata = *metadataOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> metadataDeadlineOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.metadead");
    platform::ThreadSerialWorkQueue& metadataDeadline = *metadataDeadlineOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> readOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.read");
    platform::ThreadSerialWorkQueue& read = *readOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> readDeadlineOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.readdead");
    platform::ThreadSerialWorkQueue& readDeadline = *readDeadlineOwner;
    std::unique_ptr<storage::ClipboardHistoryStore> store;
    std::unique_ptr<platform::UserDefaults> preferences;
    std::atomic<bool> interacting{true};
    std::atomic<bool> sensitive{false};
    std::unique_ptr<ClipboardService> service;
};

TEST_F(ClipboardServiceTest, AFirstStartPreparesAndWaitsForTheUserBeforeCapturing) {
    EXPECT_FALSE(state().initialized);
    EXPECT_FALSE(state().automaticRequested);
    EXPECT_EQ(service->status(), "正在准备文字历史");
    EXPECT_EQ(service->permissionStatus(), "系统权限未获取");
    started();
    EXPECT_EQ(preferences->boolean(ClipboardService::kInitializedKey), true);
    EXPECT_EQ(state().savedItemCount, 0);
    EXPECT_EQ(service->status(), "自动保存已暂停");
    // Copies elsewhere are not captured while the user has not turned capture on.
    pasteboard.offerText("not yet");
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_EQ(state().savedItemCount, 0);
    EXPECT_EQ(service->permissionStatus(), "手动读取时由系统询问");
}

TEST_F(ClipboardServiceTest, SavingSearchingAndEditingTheHistory) {
    started();
    pasteboard.offerText("Hello clipboard");
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
    EXPECT_EQ(state().savedItemCount, 1);
    ASSERT_EQ(state().items.size(), 1u);
    const auto id = state().items[0].id;
    // The home tile lists it too, ready to be clicked.
    ASSERT_TRUE(until([&] { return state().homeAvailable && state().homeItems.size() == 1 && !state().busy; }));
    const auto tile = service->homeTile(product::ProductLanguage::simplifiedChinese);
    ASSERT_EQ(tile.rows.size(), 1u);
    EXPECT_EQ(tile.rows[0].text, "Hello clipboard");
    EXPECT_TRUE(tile.rowsEnabled);

    onMain([&] {
        service->search("HELLO", std::nullopt, false, false);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().searching; }));
    EXPECT_EQ(state().totalMatches, 1);

    onMain([&] {
        service->setFavorite(id, true);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().busy && !state().items.empty() && state().items[0].favorite; }));

    // Copy back: the full text in one write, and not captured again.
    ASSERT_TRUE(onMain([&] { return service->copy(id); }));
    ASSERT_TRUE(until([&] { return state().notice == "已复制" && !state().busy; }));
    EXPECT_EQ(pasteboard.content().at("UTF8_STRING"), "Hello clipboard");

    onMain([&] {
        service->deleteItem(id);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().busy && state().items.empty(); }));
    EXPECT_EQ(state().savedItemCount, 0);
}

TEST_F(ClipboardServiceTest, RefusedCopiesAndSavesShowTheirReasons) {
    started();
    const struct {
        std::map<std::string, std::string> content;
        std::string notice;
    } cases[] = {
        {{{"UTF8_STRING", "pw"}, {"x-kde-passwordManagerHint", "secret"}}, "敏感或临时内容已跳过"},
        {{{"UTF8_STRING", std::string(1'048'577, 'a')}}, "内容超过 1 MiB，未保存"},
        {{{"image/png", "png"}}, "未取得可保存的文字或链接"},
    };
    for (const auto& [content, notice] : cases) {
        // A read's job may still be ending after its answer: a save starts only on a free reader.
        ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
        pasteboard.offer(content);
        onMain([&] {
            service->saveCurrent();
            return true;
        });
        EXPECT_TRUE(until([&] { return state().notice == notice && !state().busy; })) << notice;
    }
    EXPECT_EQ(state().savedItemCount, 0);
}

TEST_F(ClipboardServiceTest, AutomaticCaptureRunsOnceTheUserTurnsItOn) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    EXPECT_EQ(preferences->boolean(ClipboardService::kAutomaticRequestedKey), true);
    ASSERT_TRUE(until([&] { return service->permissionStatus() == "系统允许读取"; }));
    // A baseline first, then the copy.
    ASSERT_TRUE(until([&] { return state().automaticEffective; }));
    pasteboard.offerText("captured automatically");
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1; })) << "skipped " << state().skippedEvents;
    // Turned off: nothing more is taken.
    onMain([&] {
        service->setAutomaticRequested(false);
        return true;
    });
    pasteboard.offerText("after off");
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_EQ(state().savedItemCount, 1);
}

TEST_F(ClipboardServiceTest, GatesRefuseWorkOutsideTheForeground) {
    started();
    pasteboard.offerText("while sensitive");
    sensitive = true;
    EXPECT_FALSE(onMain([&] {
        service->contextChanged();
        service->saveCurrent();
        return state().busy;
    }));
    EXPECT_FALSE(state().previewsAvailable);
    sensitive = false;
    interacting = false;
    EXPECT_FALSE(onMain([&] {
        service->saveCurrent();
        return state().busy;
    }));
}

TEST_F(ClipboardServiceTest, AnInstallationSuspendsAndTerminationClosesTheStore) {
    started();
    ASSERT_TRUE(until([&] { return !service->updateInstallationBlockReason(); }));
    ASSERT_TRUE(onMain([&] { return service->acquireInstallationLease(); }));
    EXPECT_EQ(service->status(), "更新期间暂停");
    EXPECT_FALSE(store->isOpen());
    EXPECT_FALSE(onMain([&] {
        service->saveCurrent();
        return state().busy;
    }));
    onMain([&] {
        service->releaseInstallationLease();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().initialized && !state().busy && store->isOpen(); }));

    std::atomic<bool> completed{false};
    const bool atOnce = onMain([&] { return service->prepareForTermination([&] { completed = true; }); });
    ASSERT_TRUE(atOnce || until([&] { return completed.load(); }));
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(service->updateInstallationBlockReason(), "clipboardSessionUnavailable");
}

} // namespace
} // namespace tessory::clipboard
