#pragma once
// WorkspaceDailyNews: the one object that runs the daily digest.
//
// It holds the preferences and the last edition (read from the defaults at
// creation), runs a once-a-minute schedule that starts at most one automatic
// refresh a calendar day from the chosen hour on, performs refreshes (feeds,
// then one summarising request, then the edition), allows one summarising
// request an hour across restarts (the attempt time is written through and
// read back before the request goes out), keeps the user's key in the
// keychain, tests the connection, and reports progress as statuses.
//
// Threads: every member is used on the main thread (the runtime's main
// executor). Network reads and parsing run on the runtime's workers inside
// the calling task. Overlap is refused by flags, never queued: a refresh
// refuses while `busy` or while a connection check runs; a check and the key
// operations refuse while either runs.
// Lifetime: made by create() and owned by a shared_ptr; tasks hold it weakly
// and stop touching it once it is gone. Destruction cancels the schedule and
// every task started through spawn().
// The key never reaches a status, an error text or the defaults.

#include "NewsDigest/controller/WorkspaceNewsSchedule.hpp"
#include "NewsDigest/keychain/WorkspaceNewsKeychain.hpp"
#include "NewsDigest/model/WorkspaceNewsEdition.hpp"
#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessory::app {

class WorkspaceDailyNews : public std::enable_shared_from_this<WorkspaceDailyNews> {
public:
    static constexpr std::string_view kLastAttemptKey = "workspace.daily-news.last-api-attempt.v1";
    static constexpr auto kSchedulePeriod = std::chrono::seconds(60);

    enum class Status { idle, checking, ready, missingKey, unavailable, noArticles, storage, throttled };

    // Blocking collaborators, run on a worker with the task's stop token.
    using MakeCandidates = std::function<std::vector<WorkspaceNewsArticle>(
        const WorkspaceNewsPreferences&, platform::WallTime, std::stop_token)>;
    using MakeSummaries = std::function<std::vector<WorkspaceNewsArticle>(
        const std::vector<WorkspaceNewsArticle>&, const WorkspaceNewsPreferences&,
        const platform::KeychainSecretBytes&, std::stop_token)>;
    using ReadProjectKey = std::function<std::optional<platform::KeychainSecretBytes>()>;

    struct Dependencies {
        std::shared_ptr<platform::UserDefaults> defaults;
        platform::TaskRuntime runtime;
        // Requires: the clock and the keychain outlive the controller.
        const platform::Clock* clock = nullptr;
        platform::Keychain* keychain = nullptr;
        std::shared_ptr<const WorkspaceNewsCalendar> calendar;
        std::shared_ptr<const WorkspaceNewsNetwork> network;
        // Empty: the network's and the key store's own.
        MakeCandidates makeCandidates;
        MakeSummaries makeSummaries;
        ReadProjectKey readProjectKey;
    };

    static std::shared_ptr<WorkspaceDailyNews> create(Dependencies dependencies);
    ~WorkspaceDailyNews();
    WorkspaceDailyNews(const WorkspaceDailyNews&) = delete;
    WorkspaceDailyNews& operator=(const WorkspaceDailyNews&) = delete;

    const WorkspaceNewsPreferences& preferences() const noexcept { return preferences_; }
    const std::optional<WorkspaceNewsEdition>& edition() const noexcept { return edition_; }
    bool busy() const noexcept { return busy_; }
    Status status() const noexcept { return status_; }
    Status connectionStatus() const noexcept { return connectionStatus_; }
    bool hasKey() const noexcept { return hasKey_; }
    platform::UserDefaults& defaults() const noexcept { return *defaults_; }
    const platform::TaskRuntime& runtime() const noexcept { return runtime_; }

    // Called after every change of an observed field.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    // Publishes preferences the caller has stored already (the settings
    // view's write); the controller never writes them itself.
    void setPreferences(WorkspaceNewsPreferences preferences);

    // Starts the schedule loop unless it runs; the first check comes at once.
    void startSchedule();
    bool scheduleRunning() const noexcept { return static_cast<bool>(schedule_); }

    platform::Task<> refreshIfDue();
    platform::Task<> refresh();
    platform::Task<> checkConnection();

    // Starts one of the tasks above as a detached task of the controller's:
    // the controller's destruction cancels it (a transfer in flight stops).
    platform::DetachedTask spawn(platform::Task<> task);

    void checkKeyPresence();
    // The text as typed; dropped while a refresh or a check runs.
    void saveKey(std::string_view typedKey);
    void removeKey();

private:
    explicit WorkspaceDailyNews(Dependencies dependencies);

    static platform::Task<> scheduleLoop(std::weak_ptr<WorkspaceDailyNews> weak);
    static platform::Task<> refreshIfDueTask(std::weak_ptr<WorkspaceDailyNews> weak);
    static platform::Task<> refreshTask(std::weak_ptr<WorkspaceDailyNews> weak);
    static platform::Task<> checkConnectionTask(std::weak_ptr<WorkspaceDailyNews> weak);

    std::optional<platform::SwiftDate> lastAttempt() const;
    // Throws WorkspaceNewsFailure(storage) unless the date is on disk.
    void recordAttempt(platform::WallTime now);
    void changed() const;

    std::shared_ptr<platform::UserDefaults> defaults_;
    platform::TaskRuntime runtime_;
    const platform::Clock& clock_;
    platform::Keychain& keychain_;
    std::shared_ptr<const WorkspaceNewsCalendar> calendar_;
    std::shared_ptr<const WorkspaceNewsNetwork> network_;
    MakeCandidates makeCandidates_;
    MakeSummaries makeSummaries_;
    ReadProjectKey readProjectKey_;

    std::stop_source stop_;
    std::optional<platform::DetachedTask> schedule_;
    std::optional<platform::WallTime> lastAutomaticCheck_;
    WorkspaceNewsPreferences preferences_;
    std::optional<WorkspaceNewsEdition> edition_;
    bool busy_ = false;
    Status status_ = Status::idle;
    Status connectionStatus_ = Status::idle;
    bool hasKey_ = false;
    std::function<void()> observer_;
};

// The status a failure of a refresh, a check or a key operation ends in.
WorkspaceDailyNews::Status workspaceNewsStatusFor(WorkspaceNewsError error) noexcept;

// The settings view's write of the preferences: refused (false) while a
// refresh runs; otherwise the record clamped, stored whole under its key,
// then published.
bool writeWorkspaceNewsPreferences(WorkspaceDailyNews& news, WorkspaceNewsPreferences changed);

} // namespace tessory::app

namespace tessory::platform {
template <>
struct RawValueTable<app::WorkspaceDailyNews::Status> {
    using Status = app::WorkspaceDailyNews::Status;
    static constexpr std::array<std::pair<Status, std::string_view>, 8> entries{{
        {Status::idle, "idle"},
        {Status::checking, "checking"},
        {Status::ready, "ready"},
        {Status::missingKey, "missingKey"},
        {Status::unavailable, "unavailable"},
        {Status::noArticles, "noArticles"},
        {Status::storage, "storage"},
        {Status::throttled, "throttled"},
    }};
};
} // namespace tessory::platform
