/*
 * Chooses what a slot presents by combining an accepted catalogue in memory with snapshots and
 * media files in the cache. A load takes a new generation, refreshes the catalogue if needed,
 * picks a campaign, obtains its poster and optional video, and records a snapshot; when it cannot
 * finish, fallback answers from earlier snapshots. Preparing the other slots reuses the same
 * download step but only joins the current generation. One mutex guards the shared state and is
 * opened around downloads and the catalogue callback, so generation and stop token are checked
 * again after each such gap.
 */
#include "Promotions/store/WorkspaceAdvertisementStore.hpp"

#include "Promotions/media/WorkspaceAdvertisementMedia.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app {

WorkspaceAdvertisementMediaRefused::WorkspaceAdvertisementMediaRefused()
    : std::runtime_error("the downloaded file is not the asset, or not of the slot's shape") {}

namespace {

using Catalog = WorkspaceAdvertisementCatalog;
using Presentation = WorkspaceAdvertisementStore::Presentation;

std::set<std::string> idsOf(const std::vector<Catalog::Campaign>& campaigns) {
    std::set<std::string> ids;
    for (const auto& campaign : campaigns) ids.insert(campaign.id);
    return ids;
}

// Order counts as well as content, because the rotation index refers to positions in this list.
bool sameCampaignList(const Catalog& a, const Catalog& b) {
    if (a.campaigns.size() != b.campaigns.size()) return false;
    for (std::size_t index = 0; index < a.campaigns.size(); ++index) {
        if (a.campaigns[index].id != b.campaigns[index].id) return false;
    }
    return true;
}

// The index modulo the count, never negative.
std::size_t positionIn(std::int64_t index, std::size_t count) {
    // The count must not be zero, which currentCampaign ensures. With 3 campaigns, index 5 gives 2
    // and index -1 gives (-1 + 3) % 3 = 2.
    const auto size = static_cast<std::int64_t>(count);
    return static_cast<std::size_t>(((index % size) + size) % size);
}

} // namespace

WorkspaceAdvertisementStore::WorkspaceAdvertisementStore(std::filesystem::path directory, AdvertisementFetch fetch,
                                                         const platform::Clock& clock)
    : fetch_(std::move(fetch)), clock_(clock), cache_(std::move(directory)) {}

Presentation WorkspaceAdvertisementStore::cached(AdvertisementSlot slot, bool animate) const {
    std::lock_guard lock(mutex_);
    return fallback(slot, animate);
}

// Must be called with the mutex held, and must not lock it itself since std::mutex is not
// recursive.
Presentation WorkspaceAdvertisementStore::fallback(AdvertisementSlot slot, bool animate) const {
    const auto allowed = cache_.allowedCampaigns();
    // An empty authority list hides the slot at once, whereas a missing list goes on and matches
    // no candidate below.
    if (allowed && allowed->empty()) return Presentation::hidden();
    std::vector<WorkspaceAdvertisementSnapshot> candidates;
    // The current snapshot comes before the previous one, so it wins wherever both would do.
    for (const bool previous : {false, true}) {
        if (auto snapshot = cache_.snapshot(slot, previous)) candidates.push_back(std::move(*snapshot));
    }
    std::optional<Presentation> best;
    bool someAllowed = false;
    for (const auto& candidate : candidates) {
        if (!allowed || !allowed->contains(candidate.campaignID)) continue;
        someAllowed = true;
        const auto poster = cache_.existing(candidate.poster, slot);
        if (!poster) continue;
        if (!animate) return Presentation::media(candidate.campaignID, *poster, std::nullopt);
        // A candidate that names no video is complete with its poster, but a poster already found
        // in a newer snapshot goes first.
        if (!candidate.video) return best ? *best : Presentation::media(candidate.campaignID, *poster, std::nullopt);
        if (const auto video = cache_.existing(candidate.video, slot)) {
            return Presentation::media(candidate.campaignID, *poster, *video);
        }
        // The poster is only remembered, because the previous snapshot may still have its video.
        // If the current video file is gone and the previous one exists, the previous campaign is
        // shown playing.
        if (!best) best = Presentation::media(candidate.campaignID, *poster, std::nullopt);
    }
    if (best) return *best;
    // The bundled promotion stands in when there is no snapshot or when an allowed one has no
    // usable poster. Snapshots that exist but are all disallowed lead to hidden.
    return candidates.empty() || someAllowed ? Presentation::bundled() : Presentation::hidden();
}

// Reads loadGeneration_, so the caller must hold the mutex.
bool WorkspaceAdvertisementStore::isCurrent(std::int64_t generation, const std::stop_token& stop) const {
    return !stop.stop_requested() && generation == loadGeneration_;
}

void WorkspaceAdvertisementStore::checkCurrent(std::int64_t generation, const std::stop_token& stop) const {
    if (!isCurrent(generation, stop)) throw platform::CancellationError();
}

// Enters and leaves with the lock held, also when it throws, but opens it while downloading.
// Callers must therefore pass an asset that does not live in catalog_, which another load may
// replace meanwhile.
std::filesystem::path WorkspaceAdvertisementStore::materialize(Lock& lock, const Catalog::Asset& asset,
                                                               AdvertisementSlot slot, std::int64_t generation,
                                                               const std::stop_token& stop) {
    if (auto path = cache_.existing(asset, slot)) return *path;
    platform::Bytes bytes;
    lock.unlock();
    try {
        bytes = fetch_("/ads/v1/" + asset.path, asset.contentType, asset.bytes, stop);
    } catch (...) {
        // Relocking before the rethrow lets the callers' handlers read the cache straight away.
        lock.lock();
        throw;
    }
    lock.lock();
    checkCurrent(generation, stop);
    const bool video = asset.contentType == "video/mp4";
    const auto refused = [] { return WorkspaceAdvertisementMediaRefused(); };
    // Length and digest are compared before the bytes are parsed as a picture or movie.
    if (!asset.matches(bytes)) throw refused();
    if (video) {
        // The boxes are read from the verified bytes in memory; a file that
        // cannot be read is refused like one that does not fit.
        if (!WorkspaceAdvertisementMedia::validMovie(bytes, slot)) throw refused();
    } else if (!WorkspaceAdvertisementMedia::validPoster(bytes, slot)) {
        throw refused();
    }
    // The generation cannot have changed since the lock was retaken, but the stop token may have
    // been signalled during verification.
    checkCurrent(generation, stop);
    return cache_.storeMedia(asset, slot, bytes);
}

// Returns a copy, which stays valid when the lock is opened later. The index may grow past the
// list and is wrapped only here, over the eligible campaigns.
std::optional<Catalog::Campaign> WorkspaceAdvertisementStore::currentCampaign() const {
    if (!catalog_) return std::nullopt;
    const auto eligible = WorkspaceAdvertisementCache::eligibleCampaigns(catalog_->campaigns);
    if (eligible.empty()) return std::nullopt;
    return eligible[positionIn(currentCampaignIndex_, eligible.size())];
}

Presentation WorkspaceAdvertisementStore::load(const LoadRequest& request, std::stop_token stop) {
    Lock lock(mutex_);
    // Taking a number makes every older load and preparation stale at its next check.
    const std::int64_t generation = ++loadGeneration_;
    Presentation answer = Presentation::bundled();
    try {
        answer = loadLocked(lock, request, generation, stop);
    } catch (...) {
        // Locking a unique_lock that already owns its mutex throws, hence the test.
        if (!lock.owns_lock()) lock.lock();
        answer = fallback(request.slot, request.animate);
    }
    // A superseded load must not prune: the newer one may have stored a file that no snapshot
    // names yet, since media is stored before the snapshot is saved.
    if (generation == loadGeneration_) cache_.pruneUnreferencedMedia();
    return answer;
}

Presentation WorkspaceAdvertisementStore::loadLocked(Lock& lock, const LoadRequest& request, std::int64_t generation,
                                                     std::stop_token stop) {
    const auto slot = request.slot;
    const auto fallbackAnswer = [&] { return fallback(slot, request.animate); };
    // Without an accepted catalogue checkedAt_ is empty and nothing is fresh. An age of exactly
    // 120 seconds already counts as stale.
    const bool fresh = checkedAt_ && clock_.continuous() - *checkedAt_ < kFreshness;
    if (request.revalidate || !fresh) {
        platform::Bytes body;
        lock.unlock();
        try {
            body = fetch_(kCatalogPath, "application/json", Catalog::kMaximumDocumentBytes, stop);
        } catch (...) {
            lock.lock();
            // A failed fetch leaves catalog_, checkedAt_ and the index untouched, so a failure
            // does not count as a check and the next load that is not fresh asks again.
            return fallbackAnswer();
        }
        lock.lock();
        if (!isCurrent(generation, stop)) return fallbackAnswer();
        // The limit is tested again because fetch_ is a supplied function that need not enforce
        // it.
        if (body.size() > Catalog::kMaximumDocumentBytes) return fallbackAnswer();
        Catalog next;
        try {
            next = Catalog::decode(body);
        } catch (const std::exception&) {
            return fallbackAnswer();
        }
        if (!next.isValid()) return fallbackAnswer();
        try {
            // Written before the members change, so a failed write leaves the store on its former
            // catalogue, index and check time.
            cache_.saveAuthority(next);
        } catch (const std::exception&) {
            return fallbackAnswer();
        }
        if (catalog_ && catalog_->revision == next.revision && sameCampaignList(*catalog_, next)) {
            if (request.advanceCampaign) ++currentCampaignIndex_;
        } else {
            // A changed catalogue starts at its first eligible campaign that the former one did
            // not list, whatever advanceCampaign says. With A and B known and A, C, B eligible,
            // the index becomes 1; with no former catalogue it stays 0.
            const auto known = catalog_ ? idsOf(catalog_->campaigns) : std::set<std::string>{};
            const auto eligible = WorkspaceAdvertisementCache::eligibleCampaigns(next.campaigns);
            currentCampaignIndex_ = 0;
            if (!known.empty()) {
                for (std::size_t index = 0; index < eligible.size(); ++index) {
                    if (!known.contains(eligible[index].id)) {
                        currentCampaignIndex_ = static_cast<std::int64_t>(index);
                        break;
                    }
                }
            }
        }
        catalog_ = std::move(next);
        // Set together with catalog_, so a fresh check time implies that a catalogue is present.
        checkedAt_ = clock_.continuous();
    } else {
        if (request.advanceCampaign) ++currentCampaignIndex_;
        if (!catalog_) return fallbackAnswer();
    }

    if (request.onAcceptedCatalog) {
        // The ids are collected before unlocking, as catalog_ may be replaced once the lock is
        // open.
        const auto ids = idsOf(WorkspaceAdvertisementCache::eligibleCampaigns(catalog_->campaigns));
        lock.unlock();
        try {
            request.onAcceptedCatalog(ids);
        } catch (...) {
            lock.lock();
            // The exception ends this load, and load answers with the fallback.
            throw;
        }
        lock.lock();
        if (!isCurrent(generation, stop)) return fallbackAnswer();
    }

    const auto campaign = currentCampaign();
    // No eligible campaign means nothing is shown; earlier snapshots are not consulted.
    if (!campaign) return Presentation::hidden();
    const auto variant = campaign->variant(slot);
    if (!variant) return fallbackAnswer();
    // Copied now so that the snapshot saved below carries the revision its campaign came from,
    // even though the lock is opened in between.
    const std::string revision = catalog_->revision;

    // The poster is required: a failure here leaves loadLocked and ends in the fallback. The video
    // below is optional.
    const auto poster = materialize(lock, variant->poster, slot, generation, stop);
    std::optional<std::filesystem::path> video;
    if (request.animate && variant->video) {
        try {
            video = materialize(lock, *variant->video, slot, generation, stop);
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            video.reset();
        }
        // The handler above also swallows a cancellation, so it has to be detected here.
        if (!isCurrent(generation, stop)) return fallbackAnswer();
        if (!video) {
            // An earlier snapshot that still plays its video goes on showing.
            auto earlier = fallback(slot, true);
            // Returning before the save keeps the snapshot with the playable video on record.
            if (earlier.kind == Presentation::Kind::media && earlier.video) return earlier;
        }
    }
    if (!isCurrent(generation, stop)) return fallbackAnswer();
    // The video is named even if it was not requested or could not be fetched; fallback looks for
    // the file and settles for the poster when it is absent.
    cache_.save({revision, campaign->id, variant->poster, variant->video}, slot);
    return Presentation::media(campaign->id, poster, video);
}

void WorkspaceAdvertisementStore::prepareOtherSlots(AdvertisementSlot except, bool animate, std::stop_token stop) {
    Lock lock(mutex_);
    // Reads the generation without raising it: a new load interrupts this work, but this work
    // never interrupts a load.
    const std::int64_t generation = loadGeneration_;
    const auto campaign = currentCampaign();
    if (!campaign) return;
    const std::string revision = catalog_->revision;
    const auto shown = cache_.snapshot(except, false);
    // Proceeds only when the excluded slot's current snapshot already belongs to this campaign and
    // revision.
    if (!shown || shown->revision != revision || shown->campaignID != campaign->id) return;
    // animate is part of the key because a preparation without videos does not satisfy a later one
    // that wants them.
    const Prefetch memo{revision, campaign->id, animate};
    if (prefetched_ == memo) return;

    bool ready = true;
    for (const auto slot : platform::allCases<AdvertisementSlot>()) {
        if (slot == except) continue;
        std::optional<Presentation> result;
        const auto variant = campaign->variant(slot);
        try {
            checkCurrent(generation, stop);
            if (!variant) {
                result = fallback(slot, animate);
            } else {
                const auto poster = materialize(lock, variant->poster, slot, generation, stop);
                std::optional<std::filesystem::path> video;
                bool substituted = false;
                if (animate && variant->video) {
                    try {
                        video = materialize(lock, *variant->video, slot, generation, stop);
                    } catch (...) {
                        if (!lock.owns_lock()) lock.lock();
                        video.reset();
                    }
                    checkCurrent(generation, stop);
                    if (!video) {
                        auto earlier = fallback(slot, true);
                        if (earlier.kind == Presentation::Kind::media && earlier.video) {
                            result = std::move(earlier);
                            substituted = true;
                        }
                    }
                }
                if (!substituted) {
                    checkCurrent(generation, stop);
                    cache_.save({revision, campaign->id, variant->poster, variant->video}, slot);
                    result = Presentation::media(campaign->id, poster, video);
                }
            }
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            if (isCurrent(generation, stop)) {
                ready = false;
                // One slot's failure does not keep the others from being prepared, but it prevents
                // the memo.
                continue;
            }
            // With the generation unchanged only the stop token ended the work, so pruning is
            // still this call's to do; after a newer load it is not.
            if (generation == loadGeneration_) cache_.pruneUnreferencedMedia();
            return;
        }
        const auto current = cache_.snapshot(slot, false);
        const bool wantsVideo = animate && variant && variant->video;
        const bool resultLacksVideo = result && result->kind == Presentation::Kind::media && !result->video;
        // If the poster was saved but the wanted video failed, the slot counts as not ready, and a
        // later call tries again instead of stopping at the memo.
        if (!current || current->revision != revision || current->campaignID != campaign->id ||
            (wantsVideo && resultLacksVideo)) {
            ready = false;
        }
    }
    if (ready) prefetched_ = memo;
    if (generation == loadGeneration_) cache_.pruneUnreferencedMedia();
}

} // namespace tessory::app
