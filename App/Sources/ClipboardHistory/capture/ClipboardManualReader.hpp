#pragma once
// The one way the clipboard history reads the pasteboard's text.
//
// A read runs as one job on the read queue and its caller is answered
// exactly once through its completion: with the read's result, or with
// timedOut at the permit's expiry when the pasteboard has not answered by
// then (the deadline job runs on a queue of its own, so a read stuck in
// another client cannot hold it back). The stuck read is left to finish; its
// permit is cancelled with `deadline`, so its next gate ends it and its late
// result is dropped. Until it has drained, every new read is answered
// occupied at once, and onDrain runs once when it ends.
//
// The body read checks the permit and the caller's admission before each
// step, reads only the types and one text (plain text first, then a URL),
// never more than 1 MiB of it (more is tooLarge), and returns a snapshot only
// when the change count did not move during the read.

// Thread-safe; completions and onDrain run on the reader's queues.

#include "ClipboardHistory/capture/ClipboardReadPermit.hpp"
#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"
#include "TessoryPlatform/pasteboard/Pasteboard.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tessory::clipboard {

enum class ClipboardBodyFailure { timedOut, occupied, revoked };

struct ClipboardReadSnapshot {
    std::string text;
    std::int64_t before = 0;
    std::int64_t after = 0;
};

using ClipboardCaptureRejectionCode = foundation::ClipboardCaptureRejection::Case;
using ClipboardReadResult = std::variant<ClipboardReadSnapshot, ClipboardBodyFailure, ClipboardCaptureRejectionCode>;

class ClipboardManualReader {
public:
    using Admission = std::function<bool()>;
    using Completion = std::function<void(ClipboardReadResult)>;

    // Requires: the pasteboard, the clock and both queues outlive the reader
    // and every read it started.
    ClipboardManualReader(platform::Pasteboard& pasteboard, const platform::Clock& clock,
                          platform::SerialWorkQueue& readQueue, platform::SerialWorkQueue& deadlineQueue);
    ~ClipboardManualReader();
    ClipboardManualReader(const ClipboardManualReader&) = delete;
    ClipboardManualReader& operator=(const ClipboardManualReader&) = delete;

    // `expectedCount`: the change count the caller expects (none: any).
    void read(ClipboardReadPermitPointer permit, std::optional<std::int64_t> expectedCount, Admission admission,
              Completion completion);

    // True from the admission of a read until its job has finished, even
    // when its caller was answered long before.
    bool occupied() const;
    // Runs on the read queue after each read's job, once occupied is false again.
    void setOnDrain(std::function<void()> onDrain);

private:
    struct State;

    platform::Pasteboard& pasteboard_;
    platform::SerialWorkQueue& readQueue_;
    platform::SerialWorkQueue& deadlineQueue_;
    std::shared_ptr<State> state_;
};

} // namespace tessory::clipboard
