/*
 * Runs each read as a job on one queue and races it against a deadline job on another; both hold
 * the same Handoff, and whichever takes the completion first answers the caller. The shared State
 * admits one read at a time and stays occupied until the read job ends, not until the caller is
 * answered. The job goes through bodyRead, which checks permission and the expected change count,
 * and then contentRead, which chooses one text and confirms that the count stood still.
 */
#include "ClipboardHistory/capture/ClipboardManualReader.hpp"

#include <algorithm>
#include <set>

namespace tessory::clipboard {

using foundation::ClipboardCapturePolicy;
using foundation::ClipboardCaptureRejection;
using Rejection = ClipboardCaptureRejectionCode;

// Held by shared pointer and captured by the read job, which can therefore still clear the flag
// after the reader object itself is gone.
struct ClipboardManualReader::State {
    mutable std::mutex mutex; // guards occupied and onDrain
    bool occupied = false;
    std::function<void()> onDrain;
};

namespace {

// The one-shot hand-off between the deadline and the read job: whoever takes
// the completion first answers the caller.
struct Handoff {
    std::mutex mutex;
    ClipboardManualReader::Completion completion;

    ClipboardManualReader::Completion take() {
        std::lock_guard lock(mutex);
        // The exchange leaves an empty function behind, so the side that comes second gets nothing
        // to call.
        return std::exchange(completion, nullptr);
    }
};

ClipboardReadResult bodyRead(platform::Pasteboard& pasteboard, const ClipboardReadPermit& permit,
                             std::optional<std::int64_t> expectedCount,
                             const ClipboardManualReader::Admission& admission);
ClipboardReadResult contentRead(platform::PasteboardContent& content, std::int64_t before,
                                const std::function<bool()>& gate);

} // namespace

ClipboardManualReader::ClipboardManualReader(platform::Pasteboard& pasteboard, const platform::Clock&,
                                             platform::SerialWorkQueue& readQueue,
                                             platform::SerialWorkQueue& deadlineQueue)
    : pasteboard_(pasteboard), readQueue_(readQueue), deadlineQueue_(deadlineQueue), state_(std::make_shared<State>()) {}

ClipboardManualReader::~ClipboardManualReader() = default;

bool ClipboardManualReader::occupied() const {
    std::lock_guard lock(state_->mutex);
    return state_->occupied;
}

void ClipboardManualReader::setOnDrain(std::function<void()> onDrain) {
    std::lock_guard lock(state_->mutex);
    state_->onDrain = std::move(onDrain);
}

void ClipboardManualReader::read(ClipboardReadPermitPointer permit, std::optional<std::int64_t> expectedCount,
                                 Admission admission, Completion completion) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->occupied) {
            completion(ClipboardBodyFailure::occupied);
            return;
        }
        state_->occupied = true;
    }
    auto handoff = std::make_shared<Handoff>();
    handoff->completion = std::move(completion);
    // A permit already past its expiry has zero remaining, which makes this job due at once.
    deadlineQueue_.asyncAfter(permit->remaining(), [handoff, permit] {
        // The completion's lock is held while the permit's is taken, never the other way round.
        std::unique_lock lock(handoff->mutex);
        auto completion = std::exchange(handoff->completion, nullptr);
        if (!completion) return;
        // Cancelled before the caller hears timedOut, so by then the read can pass no further
        // gate. The completion runs after the unlock, outside the hand-off's lock.
        permit->cancel(ClipboardReadPermit::Cancellation::deadline);
        lock.unlock();
        completion(ClipboardBodyFailure::timedOut);
    });

    readQueue_.async([&pasteboard = pasteboard_, state = state_, handoff, permit, expectedCount,
                      admission = std::move(admission)] {
        // A job that starts after the permit ended never touches the pasteboard, but it still goes
        // on to clear the flag and run the drain listener.
        if (permit->isActive()) {
            auto result = bodyRead(pasteboard, *permit, expectedCount, admission);
            // The caller is answered while occupied is still true, so a new read started inside
            // this completion is refused; the drain listener is the first point told that the
            // reader is free.
            if (auto completion = handoff->take()) completion(std::move(result));
        } else if (auto completion = handoff->take()) {
            completion(ClipboardBodyFailure::timedOut);
        }
        std::function<void()> onDrain;
        {
            std::lock_guard lock(state->mutex);
            state->occupied = false;
            // Copied under the lock and called outside it, so the listener can call occupied(),
            // read() or setOnDrain() without locking the same mutex twice.
            onDrain = state->onDrain;
        }
        if (onDrain) onDrain();
    });
}

namespace {

// The present owner's content, read through the pasteboard.
class LiveClipboardContent final : public platform::PasteboardContent {
public:
    explicit LiveClipboardContent(platform::Pasteboard& pasteboard) : pasteboard_(pasteboard) {}
    std::vector<std::string> types() override { return pasteboard_.types(); }
    platform::PasteboardText text(std::string_view type, std::size_t limitBytes) override {
        return pasteboard_.text(type, limitBytes);
    }
    std::int64_t answeredChangeCount() override { return pasteboard_.changeCount(); }

private:
    platform::Pasteboard& pasteboard_;
};

ClipboardReadResult bodyRead(platform::Pasteboard& pasteboard, const ClipboardReadPermit& permit,
                             std::optional<std::int64_t> expectedCount,
                             const ClipboardManualReader::Admission& admission) {
    // An empty admission counts as granted. The permit is asked first, so admission is not called
    // once the permit is inactive.
    const auto gate = [&] { return permit.isActive() && (!admission || admission()); };
    if (!gate()) return ClipboardBodyFailure::revoked;
    try {
        const auto before = pasteboard.changeCount();
        // With 12 expected and 13 found, the read ends here, before types or text are asked for.
        if (expectedCount && *expectedCount != before) return Rejection::changed;
        LiveClipboardContent content(pasteboard);
        return contentRead(content, before, gate);
    } catch (const platform::PasteboardError&) {
        // The owner did not answer or went away: nothing readable was offered.
        return Rejection::unsupported;
    }
}

// The types and one text of `content`, offered at change count `before`;
// changed when a later owner may have answered. Throws PasteboardError.
ClipboardReadResult contentRead(platform::PasteboardContent& content, std::int64_t before,
                                const std::function<bool()>& gate) {
    std::set<std::string, std::less<>> types;
    for (auto& type : content.types()) types.insert(std::move(type));
    try {
        // Judged on the type names alone, so a set the policy refuses is rejected before any text
        // is fetched.
        ClipboardCapturePolicy::validateTypes(types);
    } catch (const ClipboardCaptureRejection& rejection) {
        return rejection.errorCase();
    }
    if (!gate()) return ClipboardBodyFailure::revoked;

    std::optional<std::string> text;
    std::vector<std::string_view> order(ClipboardCapturePolicy::kPlainTextTypes.begin(),
                                        ClipboardCapturePolicy::kPlainTextTypes.end());
    // The URL type goes last, so it is used only when no plain text type yielded a text.
    order.push_back(ClipboardCapturePolicy::kURLType);
    for (const auto type : order) {
        if (!types.contains(type)) continue;
        auto offered = content.text(type, ClipboardCapturePolicy::kMaximumTextBytes);
        // Too large ends the whole read, while a type that yields no text only passes the turn to
        // the next one in the order.
        if (offered.status == platform::PasteboardText::Status::tooLarge) return Rejection::tooLarge;
        if (offered.status != platform::PasteboardText::Status::text) continue;
        // A URL offered without plain text beside it: its first line is the address.
        if (type == ClipboardCapturePolicy::kURLType) {
            if (offered.text.find('\0') != std::string::npos) continue;
            // find gives npos when there is no newline, and erase would throw on that; the minimum
            // turns it into the end of the string, where nothing is removed. "address\ntitle"
            // becomes "address".
            offered.text.erase(std::min(offered.text.find('\n'), offered.text.size()));
        }
        text = std::move(offered.text);
        break;
    }
    if (!text) return Rejection::unsupported;

    // Asked after the text has been fetched: if the count was 12 before and is 13 now, the text
    // may be a later owner's and is dropped. When the permission has gone as well, revoked is
    // reported rather than changed.
    const auto after = content.answeredChangeCount();
    if (!gate()) return ClipboardBodyFailure::revoked;
    if (after != before) return Rejection::changed;
    return ClipboardReadSnapshot{std::move(*text), before, after};
}

} // namespace

} // namespace tessory::clipboard
