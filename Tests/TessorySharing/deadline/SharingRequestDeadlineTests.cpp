/*
 * Pins down when a deadline made from a service's check time and end time is accepted, and what
 * ends it afterwards. Two clock stamps, one before the request and one at the answer, frame the
 * instant of sending, and the window is laid onto the continuous clock from there. The tests make
 * these stamps by hand, so the continuous and the wall clock can be moved together or apart.
 * Results are compared as error cases, so a refusal of the wrong kind fails too.
 */
#include "TessorySharing/deadline/SharingRequestDeadline.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

namespace tessory::sharing {
namespace {

using namespace std::chrono_literals;
using Case = SharingErrorCase;

// Both clocks start together at wall second 1000, continuous second 50.
SharingClockStamp at(std::chrono::milliseconds continuous, double wallShift = 0) {
    // An offset of 1500ms gives wall second 1001.5 and continuous second 51.5; a wallShift of 2
    // then moves the wall side alone, to 1003.5.
    const double seconds = std::chrono::duration<double>(continuous).count();
    return {platform::SwiftDate{1000 + seconds + wallShift}, 50s + continuous};
}

// Gives nullopt when no SharingError came out, so a row can state success and refusal in one
// field.
std::optional<Case> caseOfDeadline(const std::function<void()>& operation) {
    const auto error = tessory::testing::errorOf<SharingError>(operation);
    return error ? std::optional<Case>(error->errorCase()) : std::nullopt;
}

// The milliseconds belong to the accepted form: the same instant without .000 is the malformed row
// below.
constexpr std::string_view kChecked = "2030-01-01T00:00:00.000Z";

TEST(SharingRequestDeadlineTest, TheWindowAndTheInstantsMustBePossible) {
    struct Row {
        const char* name;
        std::string_view checkedAt;
        std::string_view notAfter;
        std::chrono::milliseconds sent;
        std::chrono::milliseconds now;
        std::optional<Case> expected;
    };
    // Seven days exactly are allowed and one millisecond more is not. The row with "x" also has a
    // sending later than its answer, yet expects invalidData, so the texts are read before the
    // instants are compared.
    const Row rows[] = {
        {"seven days", kChecked, "2030-01-08T00:00:00.000Z", 0ms, 0ms, std::nullopt},
        {"seven days and a millisecond", kChecked, "2030-01-08T00:00:00.001Z", 0ms, 0ms, Case::invalidBinding},
        {"no window", kChecked, kChecked, 0ms, 0ms, Case::invalidBinding},
        {"an end before the check", kChecked, "2029-12-31T23:59:59.000Z", 0ms, 0ms, Case::invalidBinding},
        {"sent before the start", kChecked, "2030-01-01T00:01:00.000Z", -1ms, 0ms, Case::invalidBinding},
        {"sent after the answer", kChecked, "2030-01-01T00:01:00.000Z", 2ms, 1ms, Case::invalidBinding},
        {"a malformed check", "2030-01-01T00:00:00Z", "2030-01-01T00:01:00.000Z", 0ms, 0ms, Case::invalidData},
        {"a malformed check whatever the instants", "x", "2030-01-01T00:01:00.000Z", 2ms, 1ms, Case::invalidData},
        {"answered after the window", kChecked, "2030-01-01T00:00:01.000Z", 0ms, 1000ms, Case::expired},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(caseOfDeadline([&] {
                      SharingRequestDeadline(row.checkedAt, row.notAfter, 50s + row.sent, at(0ms), at(row.now));
                  }),
                  row.expected);
    }
}

TEST(SharingRequestDeadlineTest, TheWindowCountsFromTheSendingAndEndsForGood) {
    // 60 seconds of window, 5 of them in flight: 55 left once the answer is here.
    SharingRequestDeadline deadline(kChecked, "2030-01-01T00:01:00.000Z", 50s + 1000ms, at(0ms), at(6000ms));
    // The sending at 51s plus 60s of window gives 111s; counting from the answer at 56s would give
    // 116s.
    EXPECT_EQ(deadline.deadline(), 50s + 61000ms);
    EXPECT_EQ(caseOfDeadline([&] { deadline.validate(at(60999ms)); }), std::nullopt);
    EXPECT_EQ(caseOfDeadline([&] { deadline.validate(at(61000ms)); }), Case::expired);
    // One second would lie inside the window, but the deadline has already been found expired and
    // does not come back.
    EXPECT_EQ(caseOfDeadline([&] { deadline.validate(at(1000ms)); }), Case::expired);
}

TEST(SharingRequestDeadlineTest, AWallClockMovedByMoreThanTwoSecondsEndsTheDeadline) {
    SharingRequestDeadline deadline(kChecked, "2030-01-01T00:10:00.000Z", 50s, at(0ms), at(0ms));
    EXPECT_EQ(caseOfDeadline([&] { deadline.validate(at(1000ms, 2)); }), std::nullopt);
    EXPECT_EQ(caseOfDeadline([&] { deadline.validate(at(1000ms, -2)); }), std::nullopt);
    // The wall reads 1005 where the continuous clock implies 1002; the shifts of exactly 2 above
    // were still tolerated.
    EXPECT_EQ(caseOfDeadline([&] { deadline.validate(at(2000ms, 3)); }), Case::expired);
    // The clocks agree again here, and the deadline stays ended.
    EXPECT_EQ(caseOfDeadline([&] { deadline.validate(at(3000ms)); }), Case::expired);

    SharingRequestDeadline backwards(kChecked, "2030-01-01T00:10:00.000Z", 50s, at(0ms), at(0ms));
    // One millisecond before the answer's stamp: a continuous clock that runs back ends the
    // deadline, however much window is left.
    EXPECT_EQ(caseOfDeadline([&] { backwards.validate(at(-1ms)); }), Case::expired);

    SharingRequestDeadline finished(kChecked, "2030-01-01T00:10:00.000Z", 50s, at(0ms), at(0ms));
    finished.finish();
    // Finishing twice must do no harm.
    finished.finish();
    EXPECT_EQ(caseOfDeadline([&] { finished.validate(at(1ms)); }), Case::expired);
}

TEST(SharingRequestDeadlineTest, TheStampReadsBothClocks) {
    const auto first = SharingClockStamp::now();
    const auto second = SharingClockStamp::now();
    // Two quick readings may fall on the same tick, so equality is allowed.
    EXPECT_LE(first.continuous, second.continuous);
    EXPECT_GT(first.wall.unixSeconds(), 1.7e9);
}

} // namespace
} // namespace tessory::sharing
