// The clipboard service over a fixture pasteboard, a real history store and
// real queues: what the page and the tile see after each user action, and
// what the gates refuse.

#include "ClipboardHistory/service/ClipboardService.hpp"

#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"
#include "TestSupport/DiagnosticSegments.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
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
                                                 readDeadline},
                                                diagnostics},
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
    // A new service that records into a started diagnostics log; its folder.
    std::filesystem::path recordDiagnostics() {
        const auto root = folder.path() / "ProductDiagnostics-v1";
        diagnostics = storage::ProductDiagnostics::create(1024, 1 << 20);
        storage::DiagnosticEnvironment environment;
        environment.appVersion.components = {1, 2, 3};
        environment.appBuild.components = {42};
        environment.channel = storage::DiagnosticEnvironment::Channel::fixture;
        environment.operatingSystem.components = {6, 1, 0};
        diagnostics->start(root, environment);
        onMain([&] {
            service.reset();
            return true;
        });
        make();
        return root;
    }
    // Copies each text elsewhere and saves it, one after the other.
    void saveEach(std::initializer_list<const char*> texts) {
        for (const auto* text : texts) {
            pasteboard.offerText(text);
            ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
            onMain([&] {
                service->saveCurrent();
                return true;
            });
            ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
        }
    }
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
    std::shared_ptr<storage::ProductDiagnostics> diagnostics;
    std::unique_ptr<ClipboardService> service;
};

// Every clipboard event recorded, as "operation/outcome/failure", in order.
std::vector<std::string> clipboardEvents(storage::ProductDiagnostics& recorder, const std::filesystem::path& root) {
    recorder.flush();
    std::vector<std::string> events;
    for (const auto& event : tessory::testing::recordedDiagnosticEvents(root)) {
        if (event.at("module") != "clipboard") continue;
        events.push_back(event.at("operation").get<std::string>() + "/" + event.at("outcome").get<std::string>() +
                         "/" + event.at("failure").get<std::string>());
    }
    return events;
}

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

TEST_F(ClipboardServiceTest, AFailedCaptureNamesItsLimitationUntilACaptureSucceeds) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective; }));
    pasteboard.offer({{"UTF8_STRING", "pw"}, {"x-kde-passwordManagerHint", "secret"}});
    ASSERT_TRUE(until([&] { return state().skippedEvents == 1; }));
    EXPECT_EQ(state().automaticLimitation, "敏感或临时内容已跳过");
    EXPECT_EQ(service->status(), "敏感或临时内容已跳过");
    EXPECT_FALSE(state().automaticStorageBlocked);

    pasteboard.offerText("a later copy");
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1; }));
    EXPECT_EQ(state().automaticLimitation, std::nullopt);
    EXPECT_EQ(service->status(), "自动保存已开启");
    EXPECT_EQ(state().skippedEvents, 1);
}

TEST_F(ClipboardServiceTest, AStoreThatCannotOpenBlocksCaptureUntilTheUserRetries) {
    // The history's folder reached through a link is refused, and never replaced.
    const auto elsewhere = folder.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder.path() / "Clipboard");
    onMain([&] {
        service->prepareStorage();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticStorageBlocked && !state().busy; }));
    EXPECT_FALSE(state().initialized);
    EXPECT_EQ(state().notice, "操作未完成；已有记录保留");
    EXPECT_EQ(service->status(), "操作未完成；已有记录保留");
    // The tick does not try again by itself.
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_TRUE(state().automaticStorageBlocked);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    std::filesystem::remove(folder.path() / "Clipboard");
    interacting = false;
    onMain([&] {
        service->retryStorage(); // outside the foreground: nothing
        return true;
    });
    EXPECT_TRUE(state().automaticStorageBlocked);
    interacting = true;
    onMain([&] {
        service->retryStorage();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().initialized && !state().busy; }));
    EXPECT_FALSE(state().automaticStorageBlocked);
}

TEST_F(ClipboardServiceTest, TheDiagnosticsLogGetsOutcomesAndNeverContent) {
    const auto root = recordDiagnostics();
    started();
    pasteboard.offerText("never in the log");
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
    pasteboard.offer({{"image/png", "png"}});
    ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "未取得可保存的文字或链接" && !state().busy; }));
    onMain([&] {
        service->setAutomaticRequested(true);
        service->setAutomaticRequested(true); // the same value again records nothing
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective; }));

    const auto events = clipboardEvents(*diagnostics, root);
    const auto count = [&](const std::string& event) { return std::count(events.begin(), events.end(), event); };
    EXPECT_GE(count("storage/succeeded/none"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(count("save/succeeded/none"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(count("save/skipped/unsupported"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(count("preference/succeeded/none"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(count("capture/succeeded/none"), 1) << ::testing::PrintToString(events); // reading now allowed
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(bytes.find("never in the log"), std::string::npos) << entry.path();
    }
}

TEST_F(ClipboardServiceTest, TypingSettlesIntoOneSearchAndASearchDuringWorkRunsAfterIt) {
    const auto root = recordDiagnostics();
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"alpha one", "beta two", "alpha three"}));
    onMain([&] {
        for (const auto* typed : {"a", "al", "alp", "alph", "alpha"}) service->search(typed, std::nullopt, false, false);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().searching && state().items.size() == 2; }));
    const auto searches = [&] {
        const auto events = clipboardEvents(*diagnostics, root);
        return std::count(events.begin(), events.end(), "search/succeeded/none");
    };
    EXPECT_EQ(searches(), 1);

    // A search asked for while a save runs is kept and runs once the save ends.
    pasteboard.offerText("beta four");
    onMain([&] {
        service->saveCurrent();
        service->search("beta", std::nullopt, false, false);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().busy && !state().searching && state().items.size() == 2; }));
    for (const auto& item : state().items) EXPECT_NE(item.preview.find("beta"), std::string::npos) << item.preview;
    EXPECT_EQ(searches(), 2);
}

// Favourites only narrows a search to the favourites that match, with a
// query and without one; turned off, every match is back.
TEST_F(ClipboardServiceTest, AFavouritesOnlySearchListsOnlyTheMatchingFavourites) {
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"alpha one", "alpha two", "beta three"}));
    ASSERT_TRUE(until([&] { return state().items.size() == 3; }));
    const auto idOf = [&](const std::string& text) {
        for (const auto& item : state().items)
            if (item.preview == text) return item.id;
        ADD_FAILURE() << text << " is not listed";
        return platform::Uuid();
    };
    const auto favourites = {idOf("alpha two"), idOf("beta three")};
    for (const auto& id : favourites) {
        onMain([&] {
            service->setFavorite(id, true);
            return true;
        });
        ASSERT_TRUE(until([&] { return !state().busy; }));
    }
    const auto searchFor = [&](const std::string& query, bool favoritesOnly) {
        onMain([&] {
            service->search(query, std::nullopt, favoritesOnly, false);
            return true;
        });
        EXPECT_TRUE(until([&] { return !state().searching && !state().busy; }));
        std::vector<std::string> listed;
        for (const auto& item : state().items) listed.push_back(item.preview);
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    using Listed = std::vector<std::string>;
    EXPECT_EQ(searchFor("alpha", true), (Listed{"alpha two"}));
    EXPECT_EQ(state().totalMatches, 1);
    EXPECT_EQ(searchFor("", true), (Listed{"alpha two", "beta three"}));
    EXPECT_EQ(searchFor("gamma", true), Listed{});
    EXPECT_EQ(searchFor("alpha", false), (Listed{"alpha one", "alpha two"}));
    EXPECT_EQ(state().totalMatches, 2);
}

TEST(ClipboardServiceDiagnostics, FailuresAreClassifiedForTheLog) {
    using Outcome = storage::DiagnosticOutcome;
    using Failure = storage::DiagnosticFailure;
    using Store = storage::ClipboardHistoryStoreError;
    using Rejection = foundation::ClipboardCaptureRejection;
    const struct {
        std::exception_ptr error;
        bool mutationAttempted;
        Outcome outcome;
        Failure failure;
    } cases[] = {
        {std::make_exception_ptr(Rejection(Rejection::Case::empty)), false, Outcome::skipped, Failure::unsupported},
        {std::make_exception_ptr(Rejection(Rejection::Case::tooLarge)), false, Outcome::rejected, Failure::capacity},
        {std::make_exception_ptr(Rejection(Rejection::Case::sensitive)), false, Outcome::rejected,
         Failure::permission},
        {std::make_exception_ptr(Rejection(Rejection::Case::changed)), false, Outcome::skipped,
         Failure::sourceChanged},
        {std::make_exception_ptr(Rejection(Rejection::Case::paused)), false, Outcome::cancelled, Failure::cancelled},
        {std::make_exception_ptr(ClipboardBodyReadError(ClipboardBodyFailure::timedOut)), false, Outcome::failed,
         Failure::timeout},
        {std::make_exception_ptr(ClipboardBodyReadError(ClipboardBodyFailure::occupied)), false, Outcome::skipped,
         Failure::busy},
        {std::make_exception_ptr(ClipboardBodyReadError(ClipboardBodyFailure::revoked)), false, Outcome::cancelled,
         Failure::permission},
        {std::make_exception_ptr(Store(Store::Case::unavailable)), false, Outcome::unavailable, Failure::storage},
        {std::make_exception_ptr(Store(Store::Case::unsafePath)), false, Outcome::rejected, Failure::unsafeStorage},
        {std::make_exception_ptr(Store(Store::Case::incompatibleSchema)), false, Outcome::unavailable,
         Failure::unsupported},
        {std::make_exception_ptr(Store(Store::Case::missingItem)), false, Outcome::skipped, Failure::invalidResponse},
        {std::make_exception_ptr(Store(Store::Case::keyUnavailable)), false, Outcome::unavailable,
         Failure::permission},
        {std::make_exception_ptr(Store(Store::Case::expired)), false, Outcome::cancelled, Failure::cancelled},
        {std::make_exception_ptr(Store(Store::Case::expired)), true, Outcome::unknown, Failure::storage},
        {std::make_exception_ptr(std::runtime_error("other")), false, Outcome::failed, Failure::storage},
    };
    for (const auto& [error, mutationAttempted, outcome, failure] : cases) {
        const auto [gotOutcome, gotFailure] = ClipboardService::diagnosticReadFailure(error, mutationAttempted);
        EXPECT_EQ(storage::toRaw(gotOutcome), storage::toRaw(outcome));
        EXPECT_EQ(storage::toRaw(gotFailure), storage::toRaw(failure));
    }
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
