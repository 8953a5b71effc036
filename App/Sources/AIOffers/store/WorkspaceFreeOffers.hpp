#pragma once
// WorkspaceFreeOffers: the store behind the free offers page. It holds the
// offers shown and the user's choices about them (follows, claimed marks,
// providers whose new offers raise alerts, deadlines already announced),
// restores them from the defaults at creation, and refreshes the offers from
// the maker's catalogue when one is configured, with OpenRouter's directory
// as the only source without one and as the fallback while no catalogue
// snapshot is held.
//
// Threads: every member is used on the main thread (the runtime's main
// executor); the catalogue reader, its snapshot file and the directory run on
// workers inside the refresh task. One refresh at a time: a call while one
// runs is dropped, not queued.
// Lifetime: made by create() and owned by a shared_ptr; the refresh task and
// the callbacks handed out hold it weakly. Destruction cancels the refresh.
// Bounds: 200 followed and 200 marked ids; the stored directory snapshot is at
// most 262,144 bytes and 2,000 models. Refused user operations change nothing.

#include "AIOffers/model/PublishedFreeOffer.hpp"
#include "AIOffers/openrouter/PublicFreeOfferDirectory.hpp"
#include "AIOffers/reader/WebsiteFreeOffersConfiguration.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

class WorkspaceFreeOffers : public std::enable_shared_from_this<WorkspaceFreeOffers> {
public:
    static constexpr std::string_view kDirectoryKey = "ai.freeOffers.publicDirectory.v1";
    static constexpr std::string_view kMarkedKey = "ai.freeOffers.userMarked.v1";
    static constexpr std::string_view kFollowedKey = "ai.freeOffers.followed.v1";
    static constexpr std::string_view kProviderAlertsKey = "ai.freeOffers.providerAlerts.v1";
    static constexpr std::string_view kNotifiedDeadlinesKey = "ai.freeOffers.notifiedDeadlines.v1";
    static constexpr std::size_t kMaximumChoices = 200;
    static constexpr std::size_t kMaximumStoredDirectoryBytes = 262'144;
    static constexpr std::size_t kMaximumStoredModels = 2'000;
    static constexpr double kDeadlineWindowSeconds = 259'200;

    using Snapshot = LocalPublishedOfferReader::Snapshot;
    using Provider = PublishedFreeOffer::Provider;

    struct SourceCheck {
        enum class State { current, monitoring, needsReview, stale, failed, notChecked };
        Provider provider = Provider::tencent;
        State state = State::notChecked;
        std::optional<OfferInstant> verifiedAt;
        friend bool operator==(const SourceCheck&, const SourceCheck&) = default;
    };

    // The catalogue's blocking side, run on workers: the snapshot file and
    // the reader. Tests give their own.
    struct Website {
        std::function<Snapshot()> load;
        std::function<LocalPublishedOfferReader::Refresh(const std::optional<Snapshot>&, std::stop_token)> refresh;
        std::function<void(const Snapshot&)> save;

        // The configuration's reader and file at the clock's time.
        // Requires: the clock outlives the store.
        static Website of(WebsiteFreeOffersConfiguration configuration, const platform::Clock& clock);
    };

    using ReadDirectory =
        std::function<PublicFreeOfferSnapshot(const std::optional<PublicFreeOfferSnapshot>&, std::stop_token)>;

    struct Dependencies {
        std::shared_ptr<platform::UserDefaults> defaults;
        platform::TaskRuntime runtime;
        // Requires: the clock outlives the store.
        const platform::Clock* clock = nullptr;
        ReadDirectory readDirectory;
        std::optional<Website> website;
        // The number format of amounts; empty: the process's.
        std::string locale;
    };

    static std::shared_ptr<WorkspaceFreeOffers> create(Dependencies dependencies);
    ~WorkspaceFreeOffers();
    WorkspaceFreeOffers(const WorkspaceFreeOffers&) = delete;
    WorkspaceFreeOffers& operator=(const WorkspaceFreeOffers&) = delete;

    const std::vector<PublishedFreeOffer>& offers() const noexcept { return *offers_; }
    // The same offers, kept alive for a holder of pointers into them: a
    // refresh replaces the whole list and never changes one in place.
    std::shared_ptr<const std::vector<PublishedFreeOffer>> sharedOffers() const noexcept { return offers_; }
    const std::optional<OfferInstant>& checkedAt() const noexcept { return checkedAt_; }
    bool refreshing() const noexcept { return refreshing_; }
    bool refreshFailed() const noexcept { return refreshFailed_; }
    bool refreshedThisRun() const noexcept { return refreshedThisRun_; }
    const std::set<std::string>& marked() const noexcept { return marked_; }
    const std::set<std::string>& followed() const noexcept { return followed_; }
    const std::set<Provider>& providerAlerts() const noexcept { return providerAlerts_; }
    const std::map<std::string, OfferInstant>& notifiedDeadlines() const noexcept { return notifiedDeadlines_; }
    bool hasWebsite() const noexcept { return website_.has_value(); }
    const std::optional<PublicFreeOfferSnapshot>& snapshot() const noexcept { return snapshot_; }
    const std::optional<Snapshot>& websiteSnapshot() const noexcept { return websiteSnapshot_; }
    // Continuous-clock time of the last refresh's start.
    const std::optional<std::chrono::nanoseconds>& lastAttempt() const noexcept { return lastAttempt_; }

    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    void setOnNewOffers(std::function<void(const std::vector<PublishedFreeOffer>&)> callback) {
        onNewOffers_ = std::move(callback);
    }
    void setOnWebsiteEvents(std::function<void(const std::vector<PublishedOfferEvent>&)> callback) {
        onWebsiteEvents_ = std::move(callback);
    }

    // Starts a refresh unless one runs.
    void refresh();
    void follow(const std::string& id, bool enabled);
    void setProviderAlerts(Provider provider, bool enabled);
    void mark(const std::string& id, bool claimed);

    std::vector<std::string> unavailableFollows() const;
    std::vector<PublishedFreeOffer> pendingDeadlineReminders(OfferInstant now) const;
    void acknowledgeDeadline(const PublishedFreeOffer& offer);
    bool acceptsWebsiteAlert(const PublishedOfferEvent& event) const;
    std::vector<SourceCheck> sourceChecks(OfferInstant now) const;

    // The deadline a reminder is about: the review start, else the end.
    static std::optional<OfferInstant> deadlineOf(const PublishedFreeOffer& offer);

private:
    explicit WorkspaceFreeOffers(Dependencies dependencies);

    void restore();
    std::vector<PublishedFreeOffer> cardsOf(const PublicFreeOfferSnapshot& snapshot) const;
    std::vector<PublishedFreeOffer> seedWithCards() const;
    void writeSet(std::string_view key, const std::set<std::string>& values);
    void changed() const;

    static platform::Task<> refreshTask(std::weak_ptr<WorkspaceFreeOffers> weak);
    // Throws what the directory throws; a cancellation as CancellationError.
    static platform::Task<> refreshDirect(std::weak_ptr<WorkspaceFreeOffers> weak, bool allowAlerts);

    std::shared_ptr<platform::UserDefaults> defaults_;
    platform::TaskRuntime runtime_;
    const platform::Clock& clock_;
    ReadDirectory readDirectory_;
    std::optional<Website> website_;
    std::string locale_;
    std::vector<PublishedFreeOffer> seed_;

    std::optional<PublicFreeOfferSnapshot> snapshot_;
    std::optional<Snapshot> websiteSnapshot_;
    std::stop_source stop_;
    bool refreshRunning_ = false;
    std::optional<std::chrono::nanoseconds> lastAttempt_;
    std::shared_ptr<const std::vector<PublishedFreeOffer>> offers_;
    std::optional<OfferInstant> checkedAt_;
    bool refreshing_ = false;
    bool refreshFailed_ = false;
    bool refreshedThisRun_ = false;
    std::set<std::string> marked_;
    std::set<std::string> followed_;
    std::set<Provider> providerAlerts_;
    std::map<std::string, OfferInstant> notifiedDeadlines_;
    std::function<void()> observer_;
    std::function<void(const std::vector<PublishedFreeOffer>&)> onNewOffers_;
    std::function<void(const std::vector<PublishedOfferEvent>&)> onWebsiteEvents_;
};

} // namespace tessory::app
