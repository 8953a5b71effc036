// The pasteboard body reader on a manual clock and manual queues: what one
// read answers, and when.

#include "ClipboardHistory/capture/ClipboardManualReader.hpp"

#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tessory::clipboard {
namespace {

using Rejection = ClipboardCaptureRejectionCode;
using Cancellation = ClipboardReadPermit::Cancellation;

// Drives reads by hand: a request queues its work, and the helper read() runs the queues until the
// answer has arrived. Permits and reader share one manual clock, so advancing it ends a permit at
// an exact moment. The pasteboard fixture counts text fetches, which lets a test tell a refusal
// made before the text was touched from one made later. The drain callback is counted apart from
// the answers, because a read refused as occupied is answered without a drain.
class ClipboardManualReaderTest : public ::testing::Test {
protected:
    ClipboardManualReaderTest() {
        reader.setOnDrain([this] { ++drains; });
    }

    // Starts one read and runs both queues until it is answered.
    std::optional<ClipboardReadResult> read(const ClipboardReadPermitPointer& permit,
                                            std::optional<std::int64_t> expected = std::nullopt,
                                            ClipboardManualReader::Admission admission = {}) {
        std::optional<ClipboardReadResult> result;
        reader.read(permit, expected, std::move(admission), [&](ClipboardReadResult answer) {
            // The result is still empty at the first answer, so a second one fails here instead of
            // silently replacing it.
            EXPECT_FALSE(result) << "answered twice";
            result = std::move(answer);
        });
        // The read queue goes first, so a read that can finish does so before any deadline work
        // gets its turn.
        readQueue.runUntilIdle();
        deadlineQueue.runUntilIdle();
        return result;
    }
    std::optional<ClipboardReadResult> read() { return read(ClipboardReadPermit::make(clock)); }

    platform::ManualClock clock;
    platform::ManualSerialWorkQueue readQueue{clock};
    platform::ManualSerialWorkQueue deadlineQueue{clock};
    platform::PasteboardFixture pasteboard;
    // Built from the members above, so it stays declared after them: they are constructed before
    // it and destroyed after it.
    ClipboardManualReader reader{pasteboard, clock, readQueue, deadlineQueue};
    int drains = 0;
};

// The type of expected picks the alternative to look for. No answer, another alternative and
// another value all give false, so a single EXPECT_TRUE covers all three.
template <class Alternative>
bool holds(const std::optional<ClipboardReadResult>& result, const Alternative& expected) {
    if (!result) return false;
    const auto* value = std::get_if<Alternative>(&*result);
    return value != nullptr && *value == expected;
}

TEST_F(ClipboardManualReaderTest, WhatThePasteboardOffersDecidesTheAnswer) {
    const std::string url = "https://example.org/a";
    // Each row fills exactly one of text and rejection, and the loop relies on it: with no text it
    // dereferences rejection unchecked. Plain text wins over a URL offered beside it, a
    // text/x-moz-url body is cut at its first line, so "\nTitle" is dropped, and text that comes
    // with a uri-list is refused. The last two rows stand on either side of the size limit:
    // 1,048,576 bytes are answered, one more is tooLarge.
    const struct {
        std::map<std::string, std::string> content;
        std::optional<std::string> text;
        std::optional<Rejection> rejection;
    } cases[] = {
        {{{"UTF8_STRING", "plain"}, {"text/x-moz-url", url}}, "plain", std::nullopt},
        {{{"text/x-moz-url", url + "\nTitle"}}, url, std::nullopt},
        {{{"text/plain", "old style"}}, "old style", std::nullopt},
        {{{"UTF8_STRING", "pw"}, {"x-kde-passwordManagerHint", "secret"}}, std::nullopt, Rejection::sensitive},
        {{{"UTF8_STRING", "pw"}, {"org.nspasteboard.ConcealedType", ""}}, std::nullopt, Rejection::sensitive},
        {{{"UTF8_STRING", "file:///etc"}, {"text/uri-list", "file:///etc"}}, std::nullopt, Rejection::unsupported},
        {{{"image/png", "\x89PNG"}}, std::nullopt, Rejection::unsupported},
        {{}, std::nullopt, Rejection::unsupported},
        // Bytes that are not UTF-8 are no text.
        {{{"UTF8_STRING", "a\xFF"}}, std::nullopt, Rejection::unsupported},
        {{{"UTF8_STRING", std::string(1'048'576, 'a')}}, std::string(1'048'576, 'a'), std::nullopt},
        {{{"UTF8_STRING", std::string(1'048'577, 'a')}}, std::nullopt, Rejection::tooLarge},
    };
    for (const auto& [content, text, rejection] : cases) {
        pasteboard.offer(content);
        const auto result = read();
        ASSERT_TRUE(result);
        if (text) {
            const auto* snapshot = std::get_if<ClipboardReadSnapshot>(&*result);
            ASSERT_NE(snapshot, nullptr) << content.begin()->first;
            EXPECT_EQ(snapshot->text, *text);
            // The snapshot carries a change count from each end of the read; equal counts mean the
            // text belongs to a single pasteboard state.
            EXPECT_EQ(snapshot->before, snapshot->after);
            EXPECT_EQ(snapshot->before, pasteboard.changeCount());
        } else {
            // The row without content has no first key to print, so begin() must not be
            // dereferenced for it.
            EXPECT_TRUE(holds(result, *rejection)) << (content.empty() ? "" : content.begin()->first);
        }
    }
}

TEST_F(ClipboardManualReaderTest, AnExpectedCountThatMovedIsChangedBeforeAnythingIsRead) {
    pasteboard.offerText("copied");
    EXPECT_TRUE(holds(read(ClipboardReadPermit::make(clock), pasteboard.changeCount() - 1), Rejection::changed));
    EXPECT_EQ(pasteboard.textReads(), 0u);
    // The same call with the current count succeeds, which shows that the mismatch alone caused
    // the refusal.
    EXPECT_TRUE(std::holds_alternative<ClipboardReadSnapshot>(
        *read(ClipboardReadPermit::make(clock), pasteboard.changeCount())));
}

TEST_F(ClipboardManualReaderTest, APermitThatEndedBeforeTheReadStartedIsTimedOutWithoutReading) {
    pasteboard.offerText("copied");
    // Made before the clock moves, so the six seconds outlast it. The other permit is made after
    // the move and still has its whole lifetime, so cancel is the one thing that ends it.
    auto expired = ClipboardReadPermit::make(clock);
    clock.advance(std::chrono::seconds(6));
    auto cancelled = ClipboardReadPermit::make(clock);
    cancelled->cancel(Cancellation::privacy);
    for (const auto& permit : {expired, cancelled}) {
        // Both endings give the same answer; the reason can be told apart only by asking the
        // permit.
        EXPECT_TRUE(holds(read(permit), ClipboardBodyFailure::timedOut));
    }
    EXPECT_EQ(pasteboard.textReads(), 0u);
    // The privacy reason stands; the deadline did not replace it.
    EXPECT_EQ(cancelled->cancellation(), Cancellation::privacy);
    // A read refused for its permit still drains. If the first had left the reader occupied, the
    // second would have been answered occupied instead of timedOut.
    EXPECT_EQ(drains, 2);
}

TEST_F(ClipboardManualReaderTest, AnAdmissionThatTurnsFalseRevokesTheRead) {
    pasteboard.offerText("copied");
    int asked = 0;
    // True at the first gate, false from the second on, after the types were read.
    EXPECT_TRUE(holds(read(ClipboardReadPermit::make(clock), std::nullopt, [&] { return ++asked == 1; }),
                      ClipboardBodyFailure::revoked));
    // No text was fetched, so the second question is asked before the body is read, not after.
    EXPECT_EQ(pasteboard.textReads(), 0u);
    EXPECT_FALSE(reader.occupied());
}

TEST_F(ClipboardManualReaderTest, APermitIsActiveAtItsExpiryAndKeepsItsFirstCancellation) {
    auto permit = ClipboardReadPermit::make(clock);
    // The expiry itself is inclusive: at exactly kLifetime the permit is active, one nanosecond
    // later it is not.
    clock.advance(ClipboardReadPermit::kLifetime);
    EXPECT_TRUE(permit->isActive());
    clock.advance(std::chrono::nanoseconds(1));
    EXPECT_FALSE(permit->isActive());

    auto cancelled = ClipboardReadPermit::make(clock);
    cancelled->cancel(Cancellation::privacy);
    // A later cancel changes nothing, so a deadline that fires after a privacy cancel cannot hide
    // the reason.
    cancelled->cancel(Cancellation::deadline);
    EXPECT_EQ(cancelled->cancellation(), Cancellation::privacy);
    EXPECT_FALSE(cancelled->isActive());
}

TEST_F(ClipboardManualReaderTest, ASecondReadWhileOneIsQueuedIsOccupiedAtOnce) {
    pasteboard.offerText("copied");
    std::optional<ClipboardReadResult> first;
    // Calls the reader directly, because the helper would run the queues and finish this read
    // before the second could meet it.
    reader.read(ClipboardReadPermit::make(clock), std::nullopt, {}, [&](auto result) { first = std::move(result); });
    EXPECT_TRUE(reader.occupied());
    std::optional<ClipboardReadResult> second;
    reader.read(ClipboardReadPermit::make(clock), std::nullopt, {}, [&](auto result) { second = std::move(result); });
    // Checked before any queue runs, so the refusal must have been delivered inside the call to
    // read.
    EXPECT_TRUE(holds(second, ClipboardBodyFailure::occupied));
    readQueue.runUntilIdle();
    EXPECT_TRUE(first && std::holds_alternative<ClipboardReadSnapshot>(*first));
    EXPECT_FALSE(reader.occupied());
    // Two requests but one drain: the refused read never took the reader, so it has nothing to
    // release.
    EXPECT_EQ(drains, 1);
}

} // namespace
} // namespace tessory::clipboard
