#include "ClipboardHistory/automatic/ClipboardAutomaticCapture.hpp"

namespace tessory::clipboard {

using Kind = ClipboardCaptureOutcome::Kind;
using Scope = ClipboardCaptureAuthority::Scope;
using storage::ClipboardHistoryStoreError;

namespace {

ClipboardCaptureOutcome outcomeOf(Kind kind) {
    ClipboardCaptureOutcome outcome;
    outcome.kind = kind;
    return outcome;
}
ClipboardCaptureOutcome rejected(ClipboardCaptureRejectionCode code) {
    auto outcome = outcomeOf(Kind::rejected);
    outcome.rejection = code;
    return outcome;
}
ClipboardCaptureOutcome readFailed(ClipboardBodyFailure failure) {
    auto outcome = outcomeOf(Kind::readFailed);
    outcome.bodyFailure = failure;
    return outcome;
}
ClipboardCaptureOutcome storeFailed(ClipboardHistoryStoreError::Case code) {
    auto outcome = outcomeOf(Kind::storeFailed);
    outcome.storeFailure = code;
    return outcome;
}

// Runs one call of the store: saved when it returns, else what it threw.
template <class Call>
ClipboardCaptureOutcome storeCall(Call&& call) {
    try {
        call();
        return outcomeOf(Kind::saved);
    } catch (const ClipboardHistoryStoreError& error) {
        return storeFailed(error.errorCase());
    } catch (const foundation::ClipboardCaptureRejection& rejection) {
        return rejected(rejection.errorCase());
    } catch (const std::exception&) {
        return storeFailed(ClipboardHistoryStoreError::Case::unavailable);
    }
}

} // namespace

// Main-queue state; jobs on other queues hold it weakly and hop back.
struct ClipboardAutomaticCapture::Shared : std::enable_shared_from_this<Shared> {
    Shared(Collaborators collaborators, EnvironmentAllowed environmentAllowed, Clash clash, Listener listener)
        : c(collaborators), environmentAllowed(std::move(environmentAllowed)), clash(std::move(clash)),
          listener(std::move(listener)) {}

    Collaborators c;
    EnvironmentAllowed environmentAllowed;
    Clash clash;
    Listener listener;
    SampleListener sampleListener;
    std::function<void()> sampleEndListener;
    std::function<void()> startListener;
    std::function<void()> appendListener;
    ClipboardAutomaticCaptureState state;
    std::optional<platform::Uuid> baselineCaptureEpoch;
    bool sampling = false;
    ClipboardReadPermitPointer permit; // of the capture in flight

    bool eligible() {
        return environmentAllowed() && permitsAutomaticRead(c.authority.readPermission());
    }

    bool overtaken(const ClipboardAutomaticCaptureState::Event& event) const {
        return !state.isCurrent(event) ||
            (permit && permit->cancellation() == ClipboardReadPermit::Cancellation::privacy);
    }

    void hop(std::function<void(Shared&)> step) {
        c.mainQueue.async([weak = weak_from_this(), step = std::move(step)] {
            if (auto self = weak.lock()) step(*self);
        });
    }

    void finish(ClipboardCaptureOutcome outcome) {
        permit.reset();
        if (listener) listener(outcome);
    }

    // A capture in flight does not stop the sampling: a reading that finds
    // no current state meanwhile ends it.
    void tick() {
        if (sampling) return;
        c.authority.expireIfNeeded();
        sampling = true;
        c.lane.sample([weak = weak_from_this()](const ClipboardMetadataResult& result) {
            if (auto self = weak.lock()) self->hop([result](Shared& shared) { shared.sampled(result); });
        });
    }

    // The end of every sample is told, after the capture it started holds
    // its permit: work waiting for the service to rest goes on at once, not
    // at the lane's drain, which may come before this answer.
    void sampled(const ClipboardMetadataResult& result) {
        sampling = false;
        actOn(result);
        if (!sampling && sampleEndListener) sampleEndListener();
    }

    void actOn(const ClipboardMetadataResult& result) {
        const auto* completed = std::get_if<ClipboardMetadataCompleted>(&result);
        // An answer that waited on a held-up main thread while the lane kept a
        // newer reading current is no failure: its count is too old to act on,
        // so the state is read again at once and nothing is forgotten. So is
        // one that automatic capture being turned off or paused meanwhile
        // overtook: that is no missed reading of the clipboard.
        if (completed != nullptr && completed->receipt && !c.authority.holdsContextOf(*completed->receipt) &&
            (c.authority.isOvertaken(*completed->receipt) ||
             c.authority.isCaptureWithdrawnSince(*completed->receipt))) {
            return tick();
        }
        if (completed == nullptr || !completed->receipt || !c.authority.holdsContextOf(*completed->receipt)) {
            if (permit) permit->cancel(ClipboardReadPermit::Cancellation::privacy);
            state.pause();
            baselineCaptureEpoch.reset();
            if (sampleListener) sampleListener(ClipboardSampleReading::unavailable);
            return;
        }
        const bool allowed = eligible();
        // While a capture or the service's own work holds the store, the reader
        // or a search, the reading acts on nothing, not even a new baseline: a
        // change stays ahead of a standing baseline and is captured by the
        // first sample after that work, and a baseline still to take is taken
        // by that sample.
        if (allowed && (permit || (clash && clash()))) {
            if (sampleListener) sampleListener(ClipboardSampleReading::observed);
            return;
        }
        auto reading = ClipboardSampleReading::observed;
        // A sample while capture is not allowed forgets the count it saw, so
        // the first allowed one after it sets a new baseline even in the same
        // capture epoch, and says so: what limited capture before is gone.
        if (baselineCaptureEpoch != completed->receipt->captureEpoch || (allowed && !state.lastCount())) {
            state.pause();
            baselineCaptureEpoch = completed->receipt->captureEpoch;
            reading = ClipboardSampleReading::baselined;
        }
        const auto event = state.observe(completed->metadata.changeCount, allowed, c.clock.wallNow());
        if (sampleListener) sampleListener(reading);
        if (event && !permit) capture(*event);
    }

    void capture(const ClipboardAutomaticCaptureState::Event& event) {
        // Refused a lease, the capture never began: there is no outcome to tell.
        const auto lease = c.authority.lease(Scope::automaticCapture, 5);
        if (!lease) return;
        permit = ClipboardReadPermit::make(c.clock);
        if (startListener) startListener();
        auto admission = [&lane = c.lane, &authority = c.authority, lease = *lease, permit = permit] {
            return permit->isActive() && lane.admit(lease) && permit->isActive() && authority.isCurrent(lease, true);
        };
        auto permitted = [&authority = c.authority, lease = *lease, permit = permit] {
            return permit->isActive() && authority.isCurrent(lease, false);
        };
        c.reader.read(permit, event.changeCount, admission,
                      [weak = weak_from_this(), event, admission, permitted](ClipboardReadResult result) {
                          if (auto self = weak.lock()) {
                              self->hop([event, admission, permitted, result = std::move(result)](Shared& shared) {
                                  shared.read(event, admission, permitted, result);
                              });
                          }
                      });
    }

    void read(const ClipboardAutomaticCaptureState::Event& event, const std::function<bool()>& admission,
              const std::function<bool()>& permitted, const ClipboardReadResult& result) {
        // A reset cancels the permit, and the reader then answers as if the
        // read timed out, lost its grant or found nothing it could keep: that
        // read was overtaken, not failed or refused, and loses nothing. So is
        // one answered once capture is no longer allowed (paused, turned off,
        // a sensitive page) before the reset that follows has run.
        if (!std::holds_alternative<ClipboardReadSnapshot>(result) && (overtaken(event) || !eligible())) {
            return finish(outcomeOf(Kind::stale));
        }
        if (const auto* failure = std::get_if<ClipboardBodyFailure>(&result)) {
            return finish(readFailed(*failure));
        }
        if (const auto* rejection = std::get_if<ClipboardCaptureRejectionCode>(&result)) {
            return finish(rejected(*rejection));
        }
        // Only what still describes the pasteboard, in a context that still
        // allows it, is kept or refused: an overtaken capture loses nothing.
        if (!state.isCurrent(event) || !eligible() || !permitted()) return finish(outcomeOf(Kind::stale));
        const auto& snapshot = std::get<ClipboardReadSnapshot>(result);
        try {
            foundation::ClipboardCapturePolicy::validateStableSnapshot(snapshot.before, snapshot.after);
            foundation::ClipboardCapturePolicy::validateText(snapshot.text);
        } catch (const foundation::ClipboardCaptureRejection& rejection) {
            return finish(rejected(rejection.errorCase()));
        }
        c.storeQueue.async([weak = weak_from_this(), &store = c.store, &main = c.mainQueue, event, text = snapshot.text,
                            admission, permitted]() mutable {
            auto outcome = storeCall([&] { store.open(false, admission, permitted); });
            main.async([weak, event, text = std::move(text), admission, permitted, outcome]() mutable {
                if (auto self = weak.lock()) self->opened(event, std::move(text), admission, permitted, outcome);
            });
        });
    }

    // The store opened, or failed to: the row is appended only while the
    // event still describes the pasteboard under a grant that holds, and the
    // service hears of it first, so it drops its count before the history changes.
    void opened(const ClipboardAutomaticCaptureState::Event& event, std::string text,
                const std::function<bool()>& admission, const std::function<bool()>& permitted,
                ClipboardCaptureOutcome outcome) {
        if (outcome.kind != Kind::saved) return answered(event, permitted, std::move(outcome));
        if (overtaken(event) || !eligible() || !permitted()) {
            auto stale = outcomeOf(Kind::stale);
            stale.storeOpened = true;
            return finish(stale);
        }
        if (appendListener) appendListener();
        c.storeQueue.async([weak = weak_from_this(), &store = c.store, &main = c.mainQueue, event, text = std::move(text),
                            observedAt = std::chrono::time_point_cast<platform::SystemTime::duration>(event.observedAt),
                            admission, permitted] {
            std::optional<foundation::ClipboardHistoryItem> item;
            // The item's time is when the copy was seen, not when it was stored.
            auto outcome = storeCall([&] { item = store.append(text, observedAt, admission, permitted); });
            outcome.item = std::move(item);
            outcome.storeOpened = true;
            main.async([weak, outcome, event, permitted]() mutable {
                if (auto self = weak.lock()) self->answered(event, permitted, std::move(outcome));
            });
        });
    }

    // The store's answer, on the main queue.
    void answered(const ClipboardAutomaticCaptureState::Event& event, const std::function<bool()>& permitted,
                  ClipboardCaptureOutcome outcome) {
        outcome.current = state.isCurrent(event) && permitted();
        if (outcome.kind == Kind::saved) outcome.permitted = permitted;
        // A reset, a pause or a newer copy during the store's work cancels
        // its permit and the store gives up: overtaken, not failed. Whether
        // the store opened is still told.
        if (outcome.kind != Kind::saved && (!outcome.current || overtaken(event))) {
            const auto storeOpened = outcome.storeOpened;
            outcome = outcomeOf(Kind::stale);
            outcome.storeOpened = storeOpened;
        }
        finish(std::move(outcome));
    }
};

ClipboardAutomaticCapture::ClipboardAutomaticCapture(Collaborators collaborators,
                                                     EnvironmentAllowed environmentAllowed, Clash clash,
                                                     Listener listener)
    : shared_(std::make_shared<Shared>(collaborators, std::move(environmentAllowed), std::move(clash),
                                       std::move(listener))) {}

ClipboardAutomaticCapture::~ClipboardAutomaticCapture() {
    if (shared_->permit) shared_->permit->cancel(ClipboardReadPermit::Cancellation::privacy);
}

void ClipboardAutomaticCapture::tick() { shared_->tick(); }

void ClipboardAutomaticCapture::setSampleListener(SampleListener listener) {
    shared_->sampleListener = std::move(listener);
}

void ClipboardAutomaticCapture::setSampleEndListener(std::function<void()> listener) {
    shared_->sampleEndListener = std::move(listener);
}

void ClipboardAutomaticCapture::setStartListener(std::function<void()> listener) {
    shared_->startListener = std::move(listener);
}

void ClipboardAutomaticCapture::setAppendListener(std::function<void()> listener) {
    shared_->appendListener = std::move(listener);
}

void ClipboardAutomaticCapture::recordOwnWrite(const platform::PasteboardWrite& write) {
    shared_->state.recordOwnWrite(write.preparedChangeCount, write.observedChangeCount, write.written);
}

void ClipboardAutomaticCapture::reset() {
    if (shared_->permit) shared_->permit->cancel(ClipboardReadPermit::Cancellation::privacy);
    shared_->state = ClipboardAutomaticCaptureState();
    shared_->baselineCaptureEpoch.reset();
}

std::optional<platform::Uuid> ClipboardAutomaticCapture::baselineCaptureEpoch() const {
    return shared_->baselineCaptureEpoch;
}

bool ClipboardAutomaticCapture::busy() const { return shared_->sampling || shared_->permit != nullptr; }

const ClipboardAutomaticCaptureState& ClipboardAutomaticCapture::state() const noexcept { return shared_->state; }

} // namespace tessory::clipboard
