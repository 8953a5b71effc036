// The stored form of the cached card facts: golden bytes, and which stored
// values are refused whole (size, decoding, schema, entry count), at and just
// past each bound.

#include "AccountController/core/DisplayCacheRecords.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessory::testing {
namespace {

using app::DisplayCache;
using app::DisplaySnapshot;
using app::StoredDisplayCache;
using DisplayCacheRecordsKind = StoredDisplayCache::Kind;

// Pins the stored text of the display cache from both sides: snapshots are encoded and compared
// with literal bytes, and literal or assembled texts are read back. The sample builders and the
// golden strings describe the same values, so they have to change together. entryText and
// recordText assemble records whose schema, entry count and size can be set separately, which lets
// the tests stand exactly on a bound or just past it. The reader answers with a kind and an
// optional cache, and a refused record yields no cache at all.
const platform::Uuid kBinding = *platform::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// Facts such as the name and email stay unset, so the golden text shows that absent members are
// left out, while the stale mark is written even when it is false.
DisplaySnapshot sampleSnapshot() {
    DisplaySnapshot snapshot;
    snapshot.namespace_ = "primary";
    snapshot.bindingID = kBinding;
    snapshot.epoch = 3;
    snapshot.facts.id = "5e1f";
    snapshot.facts.membership = "plus";
    snapshot.facts.remainingQuota = "42%";
    // A quarter second is exact in binary, so the number has one short decimal form and the byte
    // comparison does not depend on rounding.
    snapshot.facts.quotaObservedAt = platform::SwiftDate{700'000'000.25};
    snapshot.facts.quotaWindow = "primary";
    return snapshot;
}

// Written with the coder's defaults: the cache's, the snapshot's and the
// facts' members in their declared order, not sorted.
const std::string kSampleBytes =
    R"({"schema":2,"entries":[{"namespace":"primary","bindingID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","epoch":3,)"
    R"("facts":{"id":"5e1f","membership":"plus","remainingQuota":"42%","quotaObservedAt":700000000.25,)"
    R"("quotaWindow":"primary","quotaIsStale":false}}]})";

// The same cache as an earlier writer stored it, every object's keys sorted.
const std::string kSortedSampleBytes =
    R"({"entries":[{"bindingID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","epoch":3,)"
    R"("facts":{"id":"5e1f","membership":"plus","quotaIsStale":false,"quotaObservedAt":700000000.25,)"
    R"("quotaWindow":"primary","remainingQuota":"42%"},"namespace":"primary"}],"schema":2})";

// Every member of the facts present.
DisplaySnapshot fullSnapshot() {
    // Building on the sample keeps the namespace, binding and epoch equal, so the two golden texts
    // differ only inside the facts.
    DisplaySnapshot snapshot = sampleSnapshot();
    snapshot.facts.name = "Ada";
    snapshot.facts.email = "ada@example.com";
    snapshot.facts.quotaRefreshCount = 2;
    // A whole number of seconds is stored without a decimal part: this one appears as 700003600,
    // next to 700000000.25 for the quota's time.
    snapshot.facts.resetsAt = platform::SwiftDate{700'003'600};
    snapshot.facts.profileObservedAt = platform::SwiftDate{699'999'000};
    snapshot.facts.membershipObservedAt = platform::SwiftDate{699'999'500};
    snapshot.facts.quotaIsStale = true;
    return snapshot;
}

// The order of keys here is part of what is checked, since whole strings are compared: one moved
// key fails the test. It does not follow the order of the assignments above.
const std::string kFullBytes =
    R"({"schema":2,"entries":[{"namespace":"primary","bindingID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","epoch":3,)"
    R"("facts":{"id":"5e1f","name":"Ada","email":"ada@example.com","membership":"plus","remainingQuota":"42%",)"
    R"("quotaRefreshCount":2,"resetsAt":700003600,"profileObservedAt":699999000,"membershipObservedAt":699999500,)"
    R"("quotaObservedAt":700000000.25,"quotaWindow":"primary","quotaIsStale":true}}]})";

// One entry as stored text, with the seat given and padding to reach a size.
std::string entryText(const std::string& seat, const std::string& padding = "") {
    // The reader ignores the "pad" key, so its length changes the size of the record without
    // changing what is read.
    return R"({"namespace":"primary","bindingID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","epoch":0,)"
           R"("facts":{"id":")" +
        seat + R"(","quotaIsStale":false},"pad":")" + padding + R"("})";
}

// A totalBytes of zero, or one no larger than the unpadded text, leaves the text as it is. Padding
// needs at least one entry, because it goes into the first entry's "pad" value.
std::string recordText(int schema, int entries, std::size_t totalBytes = 0) {
    std::string body;
    for (int index = 0; index < entries; ++index) {
        if (index > 0) body += ",";
        body += entryText("seat-" + std::to_string(index));
    }
    std::string text = R"({"schema":)" + std::to_string(schema) + R"(,"entries":[)" + body + "]}";
    if (totalBytes > text.size()) {
        // Pads the first entry's ignored key to reach the exact size.
        const std::string marker = R"("pad":")";
        // Each x takes one byte and needs no escaping, so the size comes out exactly: a text of
        // 300 bytes with a total of 1000 gets 700 of them.
        text.insert(text.find(marker) + marker.size(), std::string(totalBytes - text.size(), 'x'));
    }
    return text;
}

TEST(DisplayCacheForm, WritesTheGoldenBytesAndReadsThemBack) {
    struct Case {
        std::string name;
        DisplaySnapshot snapshot;
        std::string bytes;
    };
    for (const Case& entry : {Case{"the sample", sampleSnapshot(), kSampleBytes},
                              Case{"every member of the facts", fullSnapshot(), kFullBytes}}) {
        SCOPED_TRACE(entry.name);
        // Only the snapshots are passed in; the schema number 2 in the golden text is added by the
        // encoder.
        const auto bytes = app::encodeDisplayCache({entry.snapshot});
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, entry.bytes);
        // Reads the literal text and not the encoder's output, so a mistake made alike in writing
        // and reading cannot hide.
        const StoredDisplayCache read = app::readStoredDisplayCache(std::string_view(entry.bytes));
        ASSERT_EQ(read.kind, DisplayCacheRecordsKind::accepted);
        EXPECT_EQ(read.cache, (DisplayCache{2, {entry.snapshot}}));
    }
    // A cache an earlier writer stored with sorted keys still reads.
    const StoredDisplayCache sorted = app::readStoredDisplayCache(std::string_view(kSortedSampleBytes));
    // The result has to equal the sample itself, so reading may not depend on the order of keys.
    ASSERT_EQ(sorted.kind, DisplayCacheRecordsKind::accepted);
    EXPECT_EQ(sorted.cache, (DisplayCache{2, {sampleSnapshot()}}));
}

TEST(DisplayCacheForm, LeavesOutAnAbsentBindingAndReadsAMissingOrNullOneAsAbsent) {
    DisplaySnapshot snapshot = sampleSnapshot();
    snapshot.bindingID.reset();
    // The key is missing altogether, not written as null.
    EXPECT_EQ(app::encodeDisplayCache({snapshot})->find("bindingID"), std::string::npos);
    for (const std::string binding : {"", R"("bindingID":null,)"}) {
        // This record carries schema 1. Together with the refused schemas 0 and 3, it shows that
        // the reader takes 1 and 2 while the encoder writes 2.
        const std::string text = R"({"schema":1,"entries":[{)" + binding +
            R"("namespace":"n","epoch":9,"facts":{"id":"s","quotaIsStale":true}}]})";
        const auto read = app::readStoredDisplayCache(std::string_view(text));
        ASSERT_EQ(read.kind, DisplayCacheRecordsKind::accepted) << text;
        EXPECT_EQ(read.cache->entries.at(0).bindingID, std::nullopt);
        EXPECT_EQ(read.cache->entries.at(0).epoch, 9u);
    }
}

TEST(DisplayCacheForm, RefusesToEncodeWhatCannotBeStored) {
    DisplaySnapshot snapshot = sampleSnapshot();
    // The byte 0xFF never occurs in valid UTF-8, so this name cannot be stored as JSON text. The
    // encoder answers with an empty optional instead of throwing.
    snapshot.facts.name = std::string("\xff");
    EXPECT_EQ(app::encodeDisplayCache({snapshot}), std::nullopt);

    DisplaySnapshot large = sampleSnapshot();
    // This one value is already as long as the whole limit, so the keys around it push the record
    // past it.
    large.facts.quotaWindow = std::string(DisplayCache::kMaximumBytes, 'w');
    EXPECT_EQ(app::encodeDisplayCache({large}), std::nullopt);
}

TEST(DisplayCacheForm, AcceptsExactlyTheBounds) {
    // Both limits are met at once, 128 entries and the full byte count, so each of them is
    // inclusive.
    const std::string text = recordText(2, 128, DisplayCache::kMaximumBytes);
    // Checks the helper first: had the entries alone been longer than the limit, no padding would
    // have been added and the size would not match.
    ASSERT_EQ(text.size(), DisplayCache::kMaximumBytes);
    const auto read = app::readStoredDisplayCache(std::string_view(text));
    ASSERT_EQ(read.kind, DisplayCacheRecordsKind::accepted);
    EXPECT_EQ(read.cache->entries.size(), 128u);
}

TEST(DisplayCacheForm, NothingStoredIsAbsentNotRefused) {
    // Absent is a kind of its own, so a caller can tell a first start from a record that was
    // turned down.
    EXPECT_EQ(app::readStoredDisplayCache(std::nullopt).kind, DisplayCacheRecordsKind::absent);
}

struct Refused {
    const char* name;
    std::string text;
};

class RefusedDisplayCache : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedDisplayCache, RestoresNothing) {
    const auto read = app::readStoredDisplayCache(std::string_view(GetParam().text));
    EXPECT_EQ(read.kind, DisplayCacheRecordsKind::refused);
    // The kind alone is not enough: no partly read cache may come along with a refusal.
    EXPECT_EQ(read.cache, std::nullopt);
}

// Several rows sit right beside an accepted value: 129 entries against 128, and one byte past the
// limit. "badBinding" is refused although a missing or null binding is read as absent, and
// "oneGoodOneBad" shows that a single bad entry discards the good one before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDisplayCache,
    ::testing::Values(
        Refused{"schema3", recordText(3, 1)}, Refused{"schema0", recordText(0, 1)},
        Refused{"entries129", recordText(2, 129)},
        Refused{"oneBytePastTheLimit", recordText(2, 1, DisplayCache::kMaximumBytes + 1)},
        Refused{"noSchema", R"({"entries":[]})"}, Refused{"noEntries", R"({"schema":2})"},
        Refused{"schemaAsText", R"({"schema":"2","entries":[]})"},
        Refused{"schemaAsDouble", R"({"schema":2.5,"entries":[]})"},
        Refused{"entryWithoutNamespace",
                R"({"schema":2,"entries":[{"epoch":0,"facts":{"id":"s","quotaIsStale":false}}]})"},
        Refused{"entryWithoutEpoch",
                R"({"schema":2,"entries":[{"namespace":"n","facts":{"id":"s","quotaIsStale":false}}]})"},
        Refused{"entryWithoutFacts", R"({"schema":2,"entries":[{"namespace":"n","epoch":0}]})"},
        Refused{"negativeEpoch",
                R"({"schema":2,"entries":[{"namespace":"n","epoch":-1,"facts":{"id":"s","quotaIsStale":false}}]})"},
        Refused{"badBinding",
                R"({"schema":2,"entries":[{"namespace":"n","bindingID":"x","epoch":0,)"
                R"("facts":{"id":"s","quotaIsStale":false}}]})"},
        Refused{"factsWithoutStaleMark", R"({"schema":2,"entries":[{"namespace":"n","epoch":0,"facts":{"id":"s"}}]})"},
        Refused{"oneGoodOneBad", R"({"schema":2,"entries":[)" + entryText("a") + R"(,{"namespace":"n"}]})"},
        Refused{"notJson", "schema=2"}, Refused{"array", "[]"}, Refused{"empty", ""}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::testing
