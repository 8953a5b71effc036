#pragma once
// Automatic capture: on each tick, one metadata sample of the pasteboard
// (never its content); a new change count, seen while automatic capture is
// allowed, becomes an event; the event's text is read under an automatic
// capture lease and a 5 s permit, checked against the capture policy and
// appended to the history, unless the pasteboard or the context moved on
// meanwhile.
//
// Guarantees:
// - nothing is read for what was copied while capture was off, nor for the
//   application's own copy back (recordOwnWrite), nor while the capture
//   epoch of the baseline was replaced (a new baseline is taken instead);
// - one sample and one capture at a time; a tick while a sample runs does
//   nothing, one while a capture runs samples: a good sample observes no
//   event beside it, one that finds no current state cancels it;
// - while other work of the service runs (Clash), a sample observes nothing
//   and takes no baseline, so a copy made meanwhile over a standing baseline
//   is neither lost nor counted as skipped: the first sample after that work
//   captures it; a baseline still to take waits for that sample;
// - an item carries the time its change was observed;
// - content is read only by a capture a sample started, never when the
//   pasteboard's owner changes: of several copies between two samples, the
//   one the later sample finds is the one saved;
// - the store is opened without creating it: a capture never starts a history.
// Threads: tick(), recordOwnWrite() and the outcome listener run on the main
// queue; the sample and the read on their lanes; the store calls on the
// store queue. The collaborators must outlive the capture and its work.

#include "ClipboardHistory/authority/ClipboardCaptureAuthority.hpp"
#include "ClipboardHistory/capture/ClipboardAutomaticCaptureState.hpp"
#include "ClipboardHistory/capture/ClipboardManualReader.hpp"
#include "ClipboardHistory/metadata/ClipboardMetadataLane.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tessory::clipboard {

struct ClipboardCaptureOutcome {
    enum class Kind { saved, rejected, readFailed, storeFailed, stale };
    Kind kind = Kind::stale;
    std::optional<foundation::ClipboardHistoryItem> item;
    std::optional<ClipboardCaptureRejectionCode> rejection;
    std::optional<ClipboardBodyFailure> bodyFailure;
    std::optional<storage::ClipboardHistoryStoreError::Case> storeFailure;
    // Whether a saved item's event still described the pasteboard, under a
    // grant that still held, when the store answered: a reset, a missed
    // reading or the stop meanwhile leaves the row saved but says nothing of
    // automatic saving now.
    bool current = true;
    // Whether the store opened for it, whatever came of the append.
    bool storeOpened = false;
    // A saved item's grant, for the reads that follow its row.
    std::function<bool()> permitted;
};

// What one privacy sample found: no usable reading, a reading that took a
// new baseline, or one observed against the baseline (or, beside other
// work, left for the next).
enum class ClipboardSampleReading { unavailable, baselined, observed };

class ClipboardAutomaticCapture {
public:
    struct Collaborators {
        ClipboardCaptureAuthority& authority;
        ClipboardMetadataLane& lane;
        ClipboardManualReader& reader;
        storage::ClipboardHistoryStore& store;
        const platform::Clock& clock;
        platform::SerialWorkQueue& mainQueue;
        platform::SerialWorkQueue& storeQueue;
    };
    using EnvironmentAllowed = std::function<bool()>;
    // Whether other work of the service (a storage operation, the reader, a
    // search) is in flight: a sample then observes nothing.
    using Clash = std::function<bool()>;
    using Listener = std::function<void(const ClipboardCaptureOutcome&)>;
    using SampleListener = std::function<void(ClipboardSampleReading)>;

    ClipboardAutomaticCapture(Collaborators collaborators, EnvironmentAllowed environmentAllowed, Clash clash,
                              Listener listener);
    ~ClipboardAutomaticCapture();
    ClipboardAutomaticCapture(const ClipboardAutomaticCapture&) = delete;
    ClipboardAutomaticCapture& operator=(const ClipboardAutomaticCapture&) = delete;

    void tick();
    // Runs on the main queue after each sample.
    void setSampleListener(SampleListener listener);
    // Runs on the main queue once a sample is over and what it started
    // (a capture) holds its work, unless the sample was taken again at once.
    void setSampleEndListener(std::function<void()> listener);
    // Runs on the main queue when a capture holds its permit, before its
    // read starts; the listener's outcome ends it.
    void setStartListener(std::function<void()> listener);
    // Runs on the main queue once the store has opened for a capture still
    // current, just before its row is handed to the store.
    void setAppendListener(std::function<void()> listener);
    void recordOwnWrite(const platform::PasteboardWrite& write);
    // Forgets the baseline and cancels a capture in flight (its permit).
    void reset();

    bool busy() const;
    // The capture epoch the baseline was taken in; none without a baseline.
    std::optional<platform::Uuid> baselineCaptureEpoch() const;
    const ClipboardAutomaticCaptureState& state() const noexcept;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace tessory::clipboard
