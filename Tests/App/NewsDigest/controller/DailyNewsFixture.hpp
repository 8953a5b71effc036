/*
 * Puts the time, threads, disk, keychain and news sources of a controller in the test's hands, so
 * that work runs only when the test drives it. A refresh goes through the injected makeCandidates
 * and makeSummaries, which count the call and hand over to scripts a test may replace, while a
 * connection check goes through the network class to an HTTP client with a fixed status. The
 * folder, keychain, counters and scripts belong to the fixture and not to the controller, which is
 * how a restarted controller finds what the last one stored.
 */
#pragma once
// A daily news controller on a manual runtime: manual clock, executor,
// scheduler and workers, defaults in a private folder, an in-memory keychain,
// a calendar in UTC, and scripted feeds and model in place of the network.

#include "NewsDigest/controller/WorkspaceDailyNews.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <exception>
#include <functional>
#include <memory>

namespace tessory::testing {

// An HTTP client that answers every request with the same status.
class FixedStatusHttp final : public platform::HttpClient {
public:
    // Reads status at the time of the call, so a test can switch from 200 to 401 between two
    // checks. The body stays empty, and a request without the header leaves an empty string in
    // lastAuthorization rather than the previous value.
    platform::HttpResponse perform(const platform::HttpRequest& request, std::stop_token) override {
        ++calls;
        lastAuthorization = request.headers.value("Authorization").value_or("");
        platform::HttpResponse response;
        response.status = status;
        response.url = request.url;
        return response;
    }
    int status = 200;
    int calls = 0;
    std::string lastAuthorization;
};

// 2025-03-02 07:59:00 UTC.
inline const platform::WallTime kMorning{std::chrono::seconds(1'740'902'340)};

inline constexpr std::string_view kTestKey = "sk-proj-TESTKEYtestkey0123456789";

struct DailyNewsFixture {
    using Status = app::WorkspaceDailyNews::Status;

    TemporaryDirectory folder{"tessory-daily-news"};
    platform::ManualTaskRuntime rt;
    platform::KeychainMemoryBackend keychain;
    std::shared_ptr<FixedStatusHttp> http = std::make_shared<FixedStatusHttp>();
    std::shared_ptr<app::WorkspaceNewsNetwork> network = std::make_shared<app::WorkspaceNewsNetwork>(http);

    // What the scripted feeds and model do; counted calls.
    std::function<std::vector<app::WorkspaceNewsArticle>()> candidates = [] {
        return std::vector<app::WorkspaceNewsArticle>{
            {"Moon", app::WorkspaceNewsPreferences::Source::nasa, platform::SwiftDate{762'000'000},
             "https://www.nasa.gov/moon", "Feed text"}};
    };
    std::function<std::vector<app::WorkspaceNewsArticle>(std::vector<app::WorkspaceNewsArticle>)> summaries =
        [](std::vector<app::WorkspaceNewsArticle> articles) {
            for (auto& article : articles) article.summary = "One sentence.";
            return articles;
        };
    int candidateCalls = 0;
    std::string keySeen; // the key the model was given last
    int summaryCalls = 0;

    // Declared last and so destroyed first: the controller is given the addresses of the clock and
    // the keychain and lambdas that capture this fixture, so those must outlive it.
    std::shared_ptr<app::WorkspaceDailyNews> news;

    DailyNewsFixture() {
        rt.clock.setWall(kMorning);
        news = make();
    }

    // Gives a new object over the same folder and name each time, so recordedAttempt() judges what
    // was stored and not what the controller holds in memory.
    std::shared_ptr<platform::UserDefaults> defaults() const {
        return std::make_shared<platform::UserDefaults>(folder.path(), "tessory.news-test");
    }

    // A controller as a fresh start of the application makes it.
    std::shared_ptr<app::WorkspaceDailyNews> make() {
        app::WorkspaceDailyNews::Dependencies dependencies{
            .defaults = defaults(),
            .runtime = rt.runtime,
            .clock = &rt.clock,
            .keychain = &keychain,
            .calendar = std::make_shared<app::WorkspaceNewsFixedOffsetCalendar>(std::chrono::seconds(0)),
            .network = network,
            .makeCandidates =
                [this](const app::WorkspaceNewsPreferences&, platform::WallTime, std::stop_token) {
                    ++candidateCalls;
                    return candidates();
                },
            .makeSummaries =
                [this](const std::vector<app::WorkspaceNewsArticle>& articles, const app::WorkspaceNewsPreferences&,
                       const platform::KeychainSecretBytes& key, std::stop_token) {
                    // Counted before the script runs, so a summary that throws still counts as a
                    // request.
                    ++summaryCalls;
                    keySeen = std::string(key.view());
                    return summaries(articles);
                },
            .readProjectKey = {},
        };
        return app::WorkspaceDailyNews::create(std::move(dependencies));
    }

    void restart() { news = make(); }

    void run(platform::Task<> task) {
        platform::spawnDetached(rt.runtime, std::move(task));
        rt.runUntilIdle();
    }
    void refresh() { run(news->refresh()); }

    // A failed ASSERT_TRUE returns from this helper only; the calling test goes on with its next
    // line.
    void storeKey() {
        news->saveKey(kTestKey);
        ASSERT_TRUE(news->hasKey());
    }

    void turnOn(std::int64_t hour = 8) {
        auto preferences = news->preferences();
        preferences.showsNews = true;
        preferences.hour = hour;
        ASSERT_TRUE(app::writeWorkspaceNewsPreferences(*news, preferences));
    }

    std::optional<platform::SwiftDate> recordedAttempt() const {
        return defaults()->date(app::WorkspaceDailyNews::kLastAttemptKey);
    }

    // Counts from kMorning and not from the present time: at(2h) is 09:59 whatever was set before.
    void at(std::chrono::seconds sinceMorning) { rt.clock.setWall(kMorning + sinceMorning); }
};

} // namespace tessory::testing
