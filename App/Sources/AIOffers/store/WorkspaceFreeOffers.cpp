/*
 * Holds the current offers in memory and the user's follows, marks, provider alerts and reminded
 * deadlines in the user defaults. Construction restores what was stored; refresh then runs one
 * detached task at a time, which reads the website catalogue, or the public directory when no
 * website is set up. The directory also steps in when the website fails and no website snapshot is
 * held. New results replace offers_ as a whole, and the observer is told when a refresh starts and
 * ends and when a choice is written.
 */
#include "AIOffers/store/WorkspaceFreeOffers.hpp"

#include "AIOffers/routes/FreeOfferNotificationRoute.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>

namespace tessory::app {

using Store = WorkspaceFreeOffers;
using platform::CancellationError;
using platform::Task;
using platform::UserDefaultsValue;

namespace {

constexpr double kFutureSkewSeconds = 60;
constexpr double kFallbackSpacingSeconds = 60;
constexpr double kDirectoryFreshSeconds = 86'400;
constexpr std::size_t kOpenRouterPrefixLength = 11; // "openrouter:"

double seconds(OfferInstant instant) noexcept { return instant.secondsSinceReferenceDate; }

} // namespace

// The closures share one configuration, so copying a Website into a task is cheap. The clock is
// held by reference and has to outlive the copies, including one inside a running task.
Store::Website Store::Website::of(WebsiteFreeOffersConfiguration configuration, const platform::Clock& clock) {
    auto shared = std::make_shared<const WebsiteFreeOffersConfiguration>(std::move(configuration));
    Website website;
    website.load = [shared, &clock] { return shared->load(clock); };
    website.refresh = [shared, &clock](const std::optional<Snapshot>& previous, std::stop_token stop) {
        return shared->reader.refresh(previous, clock, std::move(stop));
    };
    website.save = [shared](const Snapshot& snapshot) { shared->save(snapshot); };
    return website;
}

std::shared_ptr<Store> Store::create(Dependencies dependencies) {
    // The store has to be owned by a shared_ptr: refresh passes weak_from_this to its task, which
    // would otherwise find no store.
    return std::shared_ptr<Store>(new Store(std::move(dependencies)));
}

Store::WorkspaceFreeOffers(Dependencies dependencies)
    : defaults_(std::move(dependencies.defaults)),
      runtime_(dependencies.runtime),
      clock_(*dependencies.clock),
      readDirectory_(std::move(dependencies.readDirectory)),
      website_(std::move(dependencies.website)),
      locale_(std::move(dependencies.locale)),
      seed_(PublishedFreeOffer::seed()) {
    // Reads clock_, website_, locale_ and seed_, so it can run only once the list above has set
    // them.
    restore();
}

// A running task is asked to stop but not waited for; it holds a weak pointer and ends when it
// finds the store gone.
Store::~WorkspaceFreeOffers() { stop_.request_stop(); }

void Store::restore() {
    const auto now = platform::swiftDate(clock_.wallNow());
    if (const auto data = defaults_->data(kDirectoryKey); data && data->size() <= kMaximumStoredDirectoryBytes) {
        try {
            auto stored = PublicFreeOfferSnapshot::decoded(*data);
            if (stored.models.size() <= kMaximumStoredModels && seconds(stored.checkedAt) <= seconds(now) + kFutureSkewSeconds) {
                snapshot_ = std::move(stored);
            }
        } catch (const std::exception&) {
            // A stored value that does not decode is dropped.
        }
    }
    if (website_) {
        try {
            websiteSnapshot_ = website_->load();
        } catch (const std::exception&) {
            websiteSnapshot_.reset();
        }
        // With a website set up, checkedAt_ speaks for the website alone: if its snapshot does not
        // load, it stays empty even when a directory snapshot was restored.
        if (websiteSnapshot_) checkedAt_ = websiteSnapshot_->checkedAt;
    } else if (snapshot_) {
        checkedAt_ = snapshot_->checkedAt;
    }
    offers_ = std::make_shared<const std::vector<PublishedFreeOffer>>(
        websiteSnapshot_ ? PublishedFreeOffer::fromWebsite(*websiteSnapshot_, locale_) : seedWithCards());

    const auto firstEntries = [&](std::string_view key, bool checkIDs) {
        std::set<std::string> values;
        const auto stored = defaults_->stringArray(key);
        if (!stored) return values;
        // The limit counts entries looked at, not entries kept, so rejected identifiers use up
        // places as well.
        for (std::size_t index = 0; index < stored->size() && index < kMaximumChoices; ++index) {
            const auto& id = (*stored)[index];
            if (!checkIDs || FreeOfferNotificationRoute::make(FreeOfferNotificationRoute::category, id)) {
                values.insert(id);
            }
        }
        return values;
    };
    marked_ = firstEntries(kMarkedKey, false);
    followed_ = firstEntries(kFollowedKey, true);
    if (const auto stored = defaults_->stringArray(kProviderAlertsKey)) {
        for (const auto& raw : *stored) {
            if (const auto provider = platform::fromRaw<Provider>(raw)) providerAlerts_.insert(*provider);
        }
    }
    if (const auto stored = defaults_->dictionary(kNotifiedDeadlinesKey)) {
        for (const auto& [id, value] : *stored) {
            if (const auto date = value.asDate()) notifiedDeadlines_.emplace(id, *date);
        }
    }
}

std::vector<PublishedFreeOffer> Store::cardsOf(const PublicFreeOfferSnapshot& snapshot) const {
    std::vector<PublishedFreeOffer> cards;
    for (const auto& model : snapshot.models) {
        // A model that yields no card is left out, so there may be fewer cards than models.
        if (auto card = PublishedFreeOffer::fromCatalog(model, snapshot.checkedAt)) cards.push_back(std::move(*card));
    }
    return cards;
}

std::vector<PublishedFreeOffer> Store::seedWithCards() const {
    auto offers = seed_;
    if (snapshot_) {
        auto cards = cardsOf(*snapshot_);
        offers.insert(offers.end(), std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
    }
    return offers;
}

void Store::changed() const {
    if (observer_) observer_();
}

void Store::refresh() {
    // A call during a running refresh is dropped, not queued; the flag is cleared at the end of
    // refreshTask.
    if (refreshRunning_) return;
    refreshRunning_ = true;
    lastAttempt_ = clock_.continuous();
    refreshing_ = true;
    refreshFailed_ = false;
    changed();
    platform::spawnDetached(runtime_, refreshTask(weak_from_this()), stop_);
}

// Holds a strong pointer only between suspensions and drops it before waiting, so the store can be
// destroyed while a worker reads or saves. After a wait it locks again and stops if the store is
// gone. What the worker needs is copied out beforehand.
Task<> Store::refreshTask(std::weak_ptr<Store> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    if (!self->website_) {
        self.reset();
        bool failed = false;
        try {
            co_await refreshDirect(weak, true);
        } catch (const CancellationError&) {
        } catch (const std::exception&) {
            failed = true;
        }
        self = weak.lock();
        if (!self) co_return;
        if (failed) self->refreshFailed_ = true;
    } else {
        auto website = *self->website_;
        auto previous = self->websiteSnapshot_;
        self.reset();
        bool cancelled = false;
        bool failed = false;
        try {
            auto reading = [website, previous](std::stop_token stop) { return website.refresh(previous, std::move(stop)); };
            auto awaiting = platform::onWorker(std::move(reading));
            auto result = co_await awaiting;
            // A refresh cancelled during the download ends here, before anything is saved.
            co_await platform::checkCancellation();
            // Saved before it is published: if the save fails, the held snapshot stays as it was,
            // and the next refresh compares against the same catalogue again.
            auto saving = [website, snapshot = result.snapshot] {
                website.save(snapshot);
                return true;
            };
            auto saved = platform::onWorker(std::move(saving));
            co_await saved;
            co_await platform::checkCancellation();
            self = weak.lock();
            if (!self) co_return;
            self->websiteSnapshot_ = result.snapshot;
            self->offers_ = std::make_shared<const std::vector<PublishedFreeOffer>>(
                PublishedFreeOffer::fromWebsite(result.snapshot, self->locale_));
            self->checkedAt_ = result.snapshot.checkedAt;
            self->refreshedThisRun_ = true;
            // Called after offers_ is replaced, so a handler that looks into the store finds the
            // new list.
            if (!result.events.empty() && self->onWebsiteEvents_) self->onWebsiteEvents_(result.events);
            self.reset();
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed) {
            self = weak.lock();
            if (!self) co_return;
            self->refreshFailed_ = true;
            // The directory is a substitute only while no website snapshot is held; otherwise
            // refreshDirect would replace the website's offers with the seed and the directory's
            // cards.
            const bool fallBack = !self->websiteSnapshot_;
            self.reset();
            if (fallBack) {
                try {
                    // The website's failure is already recorded, so the outcome of this second
                    // attempt does not alter refreshFailed_.
                    co_await refreshDirect(weak, false);
                } catch (const CancellationError&) {
                } catch (const std::exception&) {
                }
            }
        }
        (void)cancelled;
    }
    self = weak.lock();
    if (!self) co_return;
    // Success, failure and cancellation all arrive here while the store exists; without this reset
    // no later refresh could start.
    self->refreshRunning_ = false;
    self->refreshing_ = false;
    self->changed();
}

// Reads the directory and rebuilds offers_ from the seed and its cards. allowAlerts is true when
// the directory is the main source and false when it stands in for the website; in the second case
// reads are spaced out, checkedAt_ is left alone and no new offers are announced.
Task<> Store::refreshDirect(std::weak_ptr<Store> weak, bool allowAlerts) {
    auto self = weak.lock();
    if (!self) co_return;
    auto previous = self->snapshot_;
    const auto now = platform::swiftDate(self->clock_.wallNow());
    // With a snapshot checked at 1000, a fallback at 1059 returns without reading and one at 1060
    // reads.
    if (!allowAlerts && previous && seconds(now) - seconds(previous->checkedAt) < kFallbackSpacingSeconds) co_return;
    auto read = self->readDirectory_;
    self.reset();
    auto reading = [read, previous](std::stop_token stop) { return read(previous, std::move(stop)); };
    auto awaiting = platform::onWorker(std::move(reading));
    auto fetched = co_await awaiting;
    co_await platform::checkCancellation();
    self = weak.lock();
    if (!self) co_return;
    auto cards = self->cardsOf(fetched);
    self->snapshot_ = fetched;
    auto offers = self->seed_;
    // Copied, not moved, because the search for new offers below still needs the cards.
    offers.insert(offers.end(), cards.begin(), cards.end());
    self->offers_ = std::make_shared<const std::vector<PublishedFreeOffer>>(std::move(offers));
    if (allowAlerts) self->checkedAt_ = fetched.checkedAt;
    try {
        const auto encoded = fetched.encoded();
        // An encoding over the limit is not stored, as restore would ignore it; the snapshot then
        // lives in memory only.
        if (encoded.size() <= kMaximumStoredDirectoryBytes) {
            self->defaults_->set(kDirectoryKey, UserDefaultsValue::data(platform::toBytes(encoded)));
        }
    } catch (const std::exception&) {
        // Kept in memory only.
    }
    // Without a previous snapshot nothing is announced, since every card would look new. The
    // handler is called even when the list of new cards is empty.
    if (allowAlerts && previous && self->onNewOffers_) {
        std::set<std::string> previousIDs;
        for (const auto& model : previous->models) previousIDs.insert(model.id);
        std::vector<PublishedFreeOffer> fresh;
        for (auto& card : cards) {
            // Card identifiers carry the prefix and model identifiers do not:
            // "openrouter:a/b:free" is looked up as "a/b:free".
            if (!previousIDs.contains(card.id.substr(kOpenRouterPrefixLength))) fresh.push_back(std::move(card));
        }
        self->onNewOffers_(fresh);
    }
}

void Store::writeSet(std::string_view key, const std::set<std::string>& values) {
    defaults_->set(key, UserDefaultsValue::stringArray(std::vector<std::string>(values.begin(), values.end())));
    changed();
}

void Store::follow(const std::string& id, bool enabled) {
    if (enabled) {
        // Only an offer in the present list can be followed, and not beyond the limit. Unfollowing
        // has no such condition, so a follow whose offer has gone can still be removed.
        const bool known = std::any_of(offers_->begin(), offers_->end(), [&](const auto& offer) { return offer.id == id; });
        if (followed_.size() >= kMaximumChoices || !known) return;
        followed_.insert(id);
    } else {
        followed_.erase(id);
    }
    writeSet(kFollowedKey, followed_);
}

void Store::setProviderAlerts(Provider provider, bool enabled) {
    if (enabled) {
        providerAlerts_.insert(provider);
    } else {
        providerAlerts_.erase(provider);
    }
    std::vector<std::string> raws;
    for (const auto chosen : providerAlerts_) raws.emplace_back(platform::toRaw(chosen));
    // Sorted by name, so the stored order does not depend on the order of the enumeration.
    std::sort(raws.begin(), raws.end());
    defaults_->set(kProviderAlertsKey, UserDefaultsValue::stringArray(raws));
    changed();
}

void Store::mark(const std::string& id, bool claimed) {
    // Setting and clearing both need the offer to be present and to track claims; for any other
    // identifier nothing is written.
    const auto tracked = std::find_if(offers_->begin(), offers_->end(),
                                      [&](const auto& offer) { return offer.id == id && offer.tracksClaim(); });
    if (tracked == offers_->end()) return;
    if (claimed) {
        if (marked_.size() >= kMaximumChoices) return;
        marked_.insert(id);
    } else {
        marked_.erase(id);
    }
    writeSet(kMarkedKey, marked_);
}

std::vector<std::string> Store::unavailableFollows() const {
    std::set<std::string> present;
    for (const auto& offer : *offers_) present.insert(offer.id);
    std::vector<std::string> missing;
    for (const auto& id : followed_) {
        if (!present.contains(id)) missing.push_back(id);
    }
    return missing;
}

std::optional<OfferInstant> Store::deadlineOf(const PublishedFreeOffer& offer) {
    // The review date goes first when there is one, even if an end date is also known.
    return offer.reviewFrom ? offer.reviewFrom : offer.endsAt;
}

// Collects reminders that are due but records nothing: an offer comes back on the next call until
// acknowledgeDeadline notes its deadline, the user marks it or the deadline passes.
std::vector<PublishedFreeOffer> Store::pendingDeadlineReminders(OfferInstant now) const {
    using Status = PublishedFreeOffer::Status;
    std::vector<PublishedFreeOffer> due;
    for (const auto& offer : *offers_) {
        if (offer.websiteEvidenceRequiresReview) continue;
        const auto status = offer.status(now);
        if (status == Status::ended || status == Status::removed) continue;
        // When a website is set up, the built-in seed alone gives no reminders, and an offer has
        // to be plainly listed.
        if (website_ && (!websiteSnapshot_ || status != Status::listed)) continue;
        const auto deadline = deadlineOf(offer);
        if (!deadline) continue;
        if (!followed_.contains(offer.id) || marked_.contains(offer.id)) continue;
        // The date is compared, not just the identifier: an offer reminded for day 10 is reminded
        // again once its deadline moves to day 12.
        if (const auto notified = notifiedDeadlines_.find(offer.id);
            notified != notifiedDeadlines_.end() && notified->second == *deadline) {
            continue;
        }
        // A deadline exactly at the far edge of the window counts; one that is reached this
        // instant does not.
        const double ahead = seconds(*deadline) - seconds(now);
        if (ahead > 0 && ahead <= kDeadlineWindowSeconds) due.push_back(offer);
    }
    return due;
}

void Store::acknowledgeDeadline(const PublishedFreeOffer& offer) {
    const auto deadline = deadlineOf(offer);
    if (!deadline) return;
    std::set<std::string> present;
    for (const auto& current : *offers_) present.insert(current.id);
    // Entries of offers no longer in the list are dropped here, which keeps the stored dictionary
    // from growing. This offer is added afterwards, so its own entry survives.
    std::erase_if(notifiedDeadlines_, [&](const auto& entry) { return !present.contains(entry.first); });
    notifiedDeadlines_.insert_or_assign(offer.id, *deadline);
    UserDefaultsValue::Dictionary stored;
    for (const auto& [id, date] : notifiedDeadlines_) stored.emplace(id, UserDefaultsValue::date(date));
    defaults_->set(kNotifiedDeadlinesKey, UserDefaultsValue::dictionary(std::move(stored)));
}

// An empty provider choice means all providers for added and restored offers, and a followed offer
// passes whatever the choice is. Changes and withdrawals concern followers only.
bool Store::acceptsWebsiteAlert(const PublishedOfferEvent& event) const {
    const bool follows = followed_.contains(event.offer.id);
    switch (event.kind) {
    case PublishedOfferEvent::Kind::added:
    case PublishedOfferEvent::Kind::restored:
        return providerAlerts_.empty() || providerAlerts_.contains(providerOf(event.offer.sourceId)) || follows;
    case PublishedOfferEvent::Kind::changed:
    case PublishedOfferEvent::Kind::withdrawn: return follows;
    }
    return false;
}

std::vector<Store::SourceCheck> Store::sourceChecks(OfferInstant now) const {
    using State = SourceCheck::State;
    using Review = PublishedOfferSource::ReviewStatus;
    std::vector<SourceCheck> checks;
    if (!websiteSnapshot_) {
        if (!snapshot_) return checks;
        // A directory snapshot 86,399 s old is current, and one 86,400 s old is stale.
        const bool current = seconds(now) - seconds(snapshot_->checkedAt) < kDirectoryFreshSeconds;
        checks.push_back({Provider::openRouter, current ? State::current : State::stale, snapshot_->checkedAt});
        return checks;
    }
    for (const auto& source : websiteSnapshot_->catalog.sources) {
        const auto* observation = websiteSnapshot_->status[source.id];
        SourceCheck check;
        check.provider = providerOf(source.id);
        check.verifiedAt = observation && observation->lastSuccessAt ? observation->lastSuccessAt : source.lastVerifiedAt;
        // Tested first, so a failure shows even when an earlier success is still within its time.
        if ((observation && observation->failed) || source.reviewStatus == Review::fetchFailed) {
            check.state = State::failed;
        } else if (!check.verifiedAt && !source.reviewStatus) {
            check.state = State::notChecked;
        } else if (source.health == PublishedOfferSource::Health::fresh && check.verifiedAt &&
                   seconds(now) - seconds(*check.verifiedAt) < static_cast<double>(source.ttlSeconds)) {
            // Reached only within the time to live: verified at 1000 with ttlSeconds 3600, a
            // source gets here up to 4599 and is stale at 4600, the same edge that freshUntil
            // gives.
            if (!source.reviewStatus || *source.reviewStatus == Review::offerVerified) {
                check.state = State::current;
            } else if (*source.reviewStatus == Review::monitoringOnly) {
                check.state = State::monitoring;
            } else {
                check.state = State::needsReview;
            }
        } else if (source.health == PublishedOfferSource::Health::unavailable && source.reviewStatus == Review::reviewRequired) {
            // An unavailable source that waits for review is shown as such, not as merely stale.
            check.state = State::needsReview;
        } else {
            check.state = State::stale;
        }
        checks.push_back(check);
    }
    return checks;
}

} // namespace tessory::app
