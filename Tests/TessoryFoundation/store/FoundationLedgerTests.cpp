// Ledger appends, keys, streams and receipts; the snapshot's replay and its
// storage as a record.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonTokenizer.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using FoundationLedgerError = FoundationValidationError;

// The text is hashed as raw bytes, so equal text gives an equal digest; the tests use that to make
// two entries count as the same content or as different content.
IntegrityMetadata digestOf(const std::string& text) { return FoundationIntegrity::digest(platform::asBytes(text)); }

// The defaults make a first event of a stream. An empty key stands for "key-" plus the identifier,
// so event("e1", 1) called twice gives the same key and digest, which the ledger takes as a
// duplicate. Tests pass "" for the key when they only want to reach a later argument. The one time
// given is used for both occurrence and observation.
FoundationEvent event(const std::string& id, std::uint64_t sequence, std::optional<std::string> parent = std::nullopt,
                      const std::string& key = "", const std::string& content = "c", double at = 100,
                      std::optional<std::string> stream = std::nullopt, const std::string& task = "task-1") {
    // Without a stream argument the event gets std::nullopt and its constructor derives the stream
    // from the task. Both identifiers and the key are checked while the arguments are built, so a
    // bad text throws before the event exists.
    return FoundationEvent(DomainID<EventDomain>(id), DomainID<ProjectDomain>("project-1"), DomainID<TaskDomain>(task),
                           sequence,
                           stream ? std::optional(FoundationEventStreamID::validating(*stream)) : std::nullopt,
                           parent ? std::optional(DomainID<EventDomain>(*parent)) : std::nullopt, millis(at),
                           millis(at), IdempotencyKey::validating(key.empty() ? "key-" + id : key), digestOf(content),
                           FoundationComponent::collaboration);
}

// The default time of 200 lies after the default event time of 100, so a plain receipt can answer
// a plain event. The bound flag chooses the key form: with a binding the receipt gets the hashed
// explicit key, without one the readable colon-joined key.
FoundationReceipt receipt(const std::string& id, const std::string& eventID, const std::string& result = "r",
                          bool bound = true, double at = 200, const std::string& task = "task-1") {
    return FoundationReceipt(
        DomainID<ReceiptDomain>(id), DomainID<TaskDomain>(task), DomainID<ConversationWorkerDomain>("worker-1"),
        DomainID<RunDomain>("run-1"), DomainID<AttemptDomain>("attempt-1"), DomainID<LeaseDomain>("lease-1"),
        DomainID<EventDomain>(eventID), digestOf(result), millis(at), millis(at),
        bound ? std::optional(FoundationCanonicalReceiptBinding(1, digestOf("binding"))) : std::nullopt);
}

TEST(IdempotencyKeyTests, KeyAndStreamRules) {
    // The list covers the empty text, one character over the limit of 512, inner, leading and
    // trailing white space, both slashes and a character outside ASCII.
    for (const std::string& bad :
         std::vector<std::string>{"", std::string(513, 'a'), "a b", "a\tb", "a/b", "a\\b", "caf\u00E9", " a", "a "}) {
        // The error carries the refused text itself, so comparing whole errors also checks which
        // value was refused.
        EXPECT_EQ(errorOf<FoundationLedgerError>([&] { IdempotencyKey::validating(bad); }), FoundationLedgerError::invalidIdentifier(bad)) << bad;
    }
    // The longest accepted key, made of the last printable ASCII character, so both the length
    // limit and the upper end of the character range are met at once.
    EXPECT_NO_THROW(IdempotencyKey::validating(std::string(512, '~')));
    // Stream identifiers have their own, shorter limit: 192 characters pass and 193 do not.
    EXPECT_NO_THROW(FoundationEventStreamID::validating(std::string(192, 's')));
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { FoundationEventStreamID::validating(std::string(193, 's')); }),
              FoundationLedgerError::invalidIdentifier(std::string(193, 's')));
}

TEST(FoundationLedgerTests, EventConstructionAndStreams) {
    // Sequences start at 1, and the event's constructor enforces that before any ledger is
    // involved. The error names the expected value first and the found one second.
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { event("e0", 0); }), FoundationLedgerError::invalidSequence(1, 0));
    // An event without a stream falls into one named after its task, with the prefix
    // "legacy-task:", so it still has a place in per-stream ordering.
    EXPECT_EQ(event("e1", 1).streamID().rawValue(), "legacy-task:task-1");

    FoundationLedger ledger;
    const auto first = ledger.append(event("e1", 1));
    EXPECT_EQ(first.kind, LedgerAppendResult<FoundationEvent>::Kind::appended);
    // Repeating an append is not an error: the ledger reports a duplicate and keeps its single
    // entry, so a caller may retry.
    const auto again = ledger.append(event("e1", 1));
    EXPECT_EQ(again.kind, LedgerAppendResult<FoundationEvent>::Kind::duplicate);
    EXPECT_EQ(ledger.events().size(), 1u);
    // Sequence 7 would be a gap here, since the stream's next number is 2. That it is still a
    // duplicate shows the key is looked up before the sequence is checked.
    EXPECT_EQ(ledger.append(event("other-id", 7, std::nullopt, "key-e1")).kind,
              LedgerAppendResult<FoundationEvent>::Kind::duplicate)
        << "same key and digest is a duplicate whatever else differs";

    // A full copy, so that each refusal can be compared with the complete earlier state and not
    // just with an entry count.
    const auto before = ledger;
    // In order: a known key with other content, a skipped number, a missing parent, a parent that
    // is not the stream's last event, a time before the parent's 100, and a used identifier. The
    // last one has a fresh key and a valid first place in another stream, so only the identifier,
    // which is unique across streams, can refuse it.
    const struct {
        FoundationEvent candidate;
        FoundationLedgerError expected;
    } refusals[] = {
        {event("x", 1, std::nullopt, "key-e1", "other content"), FoundationLedgerError::duplicateConflict()},
        {event("e2", 3, "e1"), FoundationLedgerError::invalidSequence(2, 3)},
        {event("e2", 2), FoundationLedgerError::parentMismatch()},
        {event("e2", 2, "e9"), FoundationLedgerError::parentMismatch()},
        {event("e2", 2, "e1", "", "c", 50), FoundationLedgerError::invalidTimestampOrder()},
        {event("e1", 1, std::nullopt, "fresh-key", "c", 100, "stream-b"), FoundationLedgerError::duplicateConflict()},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(errorOf<FoundationLedgerError>([&] { ledger.append(r.candidate); }), r.expected);
        EXPECT_EQ(ledger, before) << "a refused append leaves the ledger as it was";
    }
    // The same ledger still takes the right next event after six refusals: sequence 2, with the
    // stream's last event e1 as parent.
    EXPECT_EQ(ledger.append(event("e2", 2, "e1")).kind, LedgerAppendResult<FoundationEvent>::Kind::appended);
    EXPECT_EQ(ledger.append(event("b1", 1, std::nullopt, "", "c", 100, "stream-b")).kind,
              LedgerAppendResult<FoundationEvent>::Kind::appended)
        << "another stream of the same task starts at 1";
}

TEST(FoundationLedgerTests, ReceiptsAnswerEarlierEventsOfTheirTask) {
    FoundationLedger ledger;
    // On an empty ledger the receipt names an event that does not exist yet, so the event must be
    // appended before its receipt.
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { ledger.append(receipt("r1", "e1")); }), FoundationLedgerError::parentMismatch());
    ledger.append(event("e1", 1));
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { ledger.append(receipt("r1", "e1", "r", true, 200, "task-2")); }),
              FoundationLedgerError::parentMismatch());
    // A receipt at 50 for an event at 100 is reported as a parent mismatch, not as a timestamp
    // error; events that precede their parent get invalidTimestampOrder instead.
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { ledger.append(receipt("r1", "e1", "r", true, 50)); }), FoundationLedgerError::parentMismatch());
    EXPECT_EQ(ledger.append(receipt("r1", "e1")).kind, LedgerAppendResult<FoundationReceipt>::Kind::appended);

    // The receipt identifier is no part of the key, so r2 meets the key already stored for r1.
    const auto duplicate = ledger.append(receipt("r2", "e1"));
    EXPECT_EQ(duplicate.kind, LedgerAppendResult<FoundationReceipt>::Kind::duplicate)
        << "receipts that differ only in their identifier share the explicit key";
    // A duplicate hands back the entry already in the ledger, not the candidate, so the caller
    // learns the identifier that was kept.
    EXPECT_EQ(duplicate.entry.receiptID().rawValue(), "r1");
    // The key of an unbound receipt leaves out the event: receipts for e1 and e2 with the same
    // worker, run, attempt, lease and result share one key. The explicit form does include the
    // event.
    EXPECT_EQ(receipt("a", "e1", "r", false).idempotencyKey(), receipt("b", "e2", "r", false).idempotencyKey());
    EXPECT_EQ(receipt("a", "e1", "r", false).idempotencyKey().rawValue(),
              "receipt:task-1:worker-1:run-1:attempt-1:lease-1:" + digestOf("r").digest());
    // Another result gives another key, so the key lookup finds nothing and the check on the
    // identifier is the one that refuses.
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { ledger.append(receipt("r1", "e1", "other result")); }), FoundationLedgerError::duplicateConflict())
        << "a receipt identifier is used once";
    // Version 1 is accepted throughout these tests; version 2 is refused when the binding is
    // constructed, before a receipt can hold it.
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { FoundationCanonicalReceiptBinding(2, digestOf("x")); }),
              FoundationLedgerError::unsupportedSchemaVersion(2));
}

// Rebuilds the hashed key by hand, so any change to the labels, their order or their framing shows
// up here. Such a change would give receipts other keys than the stored ones, and decoding
// compares the two.
TEST(FoundationLedgerTests, ExplicitReceiptKeyBytes) {
    const auto r = receipt("r1", "e1");
    std::string material;
    // Each label and value is preceded by its length, so neighbouring texts cannot run together:
    // the task pair becomes "4:task6:task-1". Without the lengths, different splits of the same
    // characters would hash alike.
    const auto pair = [&](const std::string& label, const std::string& value) {
        material += std::to_string(label.size()) + ":" + label + std::to_string(value.size()) + ":" + value;
    };
    // The first pair carries a fixed domain text with a version, which keeps this hash apart from
    // hashes made over similar fields for another use.
    pair("domain", "tessory.foundation.receipt.explicit.v1");
    pair("task", "task-1");
    pair("worker", "worker-1");
    pair("run", "run-1");
    pair("attempt", "attempt-1");
    pair("lease", "lease-1");
    pair("event", "e1");
    pair("result", digestOf("r").digest());
    // The schema number enters as decimal text, framed like the other values, so its pair is
    // "13:bindingSchema1:1".
    pair("bindingSchema", "1");
    pair("bindingDigest", digestOf("binding").digest());
    EXPECT_EQ(r.idempotencyKey().rawValue(), "receipt-explicit-v1:" + platform::sha256Hex(material));
    // The prefix "receipt-explicit-v1:" has 20 characters and the SHA-256 hex text 64, together
    // 84, well within the key limit of 512.
    EXPECT_EQ(r.idempotencyKey().rawValue().size(), 84u);
}

// A receipt's key follows from its other fields, so the decoder computes it again and treats the
// stored one as a claim to compare.
TEST(FoundationLedgerTests, ReceiptDecodingComparesTheStoredKey) {
    const auto encoded = encodeJson(receipt("r1", "e1"));
    auto replaced = encoded;
    // This text is a well-formed key, so it passes the format check and fails only because it
    // differs from the computed key.
    replaced["idempotencyKey"] = "some-other-valid-key";
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { decodeJson<FoundationReceipt>(JsonValueReader(replaced)); }),
              FoundationLedgerError::duplicateConflict());
    // The space makes the key malformed, and the error changes to invalidIdentifier: the format is
    // checked before the comparison.
    replaced["idempotencyKey"] = "bad key";
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { decodeJson<FoundationReceipt>(JsonValueReader(replaced)); }),
              FoundationLedgerError::invalidIdentifier("bad key"));
    EXPECT_EQ(decodeJson<FoundationReceipt>(JsonValueReader(encoded)), receipt("r1", "e1"));

    auto withoutStream = encodeJson(event("e1", 1));
    // The stream is optional in the stored form. When it is absent the decoder falls back to the
    // same task-derived stream the constructor uses.
    withoutStream.erase("streamID");
    EXPECT_EQ(decodeJson<FoundationEvent>(JsonValueReader(withoutStream)).streamID().rawValue(), "legacy-task:task-1");
}

TEST(FoundationLedgerSnapshotTests, ReplayRules) {
    // Building a ledger straight from lists checks nothing about their order, which is how this
    // gap can exist at all. The check happens in validating, which expects sequence 1 first and
    // finds 2.
    const FoundationLedger gap({event("e2", 2)}, {});
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { FoundationLedgerSnapshot::validating(gap); }), FoundationLedgerError::invalidSequence(1, 2));

    // A snapshot keeps its entries as given, repeats included, while the replay skips the repeat.
    // The two counts therefore differ: 2 stored, 1 replayed.
    const FoundationLedger repeated({event("e1", 1), event("e1", 1)}, {});
    const auto snapshot = FoundationLedgerSnapshot::validating(repeated);
    EXPECT_EQ(snapshot.events().size(), 2u);
    EXPECT_EQ(snapshot.replay().events().size(), 1u);

    // e2 carries the same time as its parent e1, so equal times are allowed; only an earlier time
    // is refused.
    const FoundationLedger receiptForLast({event("e1", 1), event("e2", 2, "e1")}, {receipt("r1", "e2")});
    EXPECT_NO_THROW(FoundationLedgerSnapshot::validating(receiptForLast));
}

// A stored ledger is trusted after a check that builds no ledger; it must
// refuse exactly what the appends refuse, with the same error, and pass what
// they pass (duplicates skipped).
TEST(FoundationLedgerSnapshotTests, TheReplayCheckRefusesWhatTheAppendsRefuse) {
    // One ledger as plain lists with its expected outcome; std::nullopt means it must be accepted.
    // The name is printed when an expectation fails.
    struct Case {
        const char* name;
        std::vector<FoundationEvent> events;
        std::vector<FoundationReceipt> receipts;
        std::optional<FoundationLedgerError> expected;
    };
    // Each refused row departs from a valid ledger in one respect, so the expected error can be
    // tied to one rule. For example, the row with a receipt before its event puts the event at 300
    // and leaves the receipt at its default of 200.
    const std::vector<Case> cases = {
        {"sound, with repeats", {event("e1", 1), event("e1", 1), event("e2", 2, "e1", "", "c", 101)},
         {receipt("r1", "e2"), receipt("r1", "e2"), receipt("r2", "e1", "x", false)}, std::nullopt},
        {"streams of one task", {event("e1", 1), event("s1", 1, std::nullopt, "", "c", 100, "stream-2")}, {},
         std::nullopt},
        {"sequence gap", {event("e1", 1), event("e3", 3, "e1")}, {}, FoundationLedgerError::invalidSequence(2, 3)},
        {"first with a parent", {event("e1", 1, "e0")}, {}, FoundationLedgerError::parentMismatch()},
        {"wrong parent", {event("e1", 1), event("e2", 2, "e9")}, {}, FoundationLedgerError::parentMismatch()},
        {"earlier than its parent", {event("e1", 1, std::nullopt, "", "c", 100), event("e2", 2, "e1", "", "c", 99)},
         {}, FoundationLedgerError::invalidTimestampOrder()},
        {"key reused for other content", {event("e1", 1), event("e2", 2, "e1", "key-e1", "d")}, {},
         FoundationLedgerError::duplicateConflict()},
        {"event identifier reused",
         {event("e1", 1), event("e1", 1, std::nullopt, "key-other", "c", 100, "stream-2")}, {},
         FoundationLedgerError::duplicateConflict()},
        {"receipt for no event", {event("e1", 1)}, {receipt("r1", "e9")}, FoundationLedgerError::parentMismatch()},
        {"receipt of another task", {event("e1", 1)}, {receipt("r1", "e1", "r", true, 200, "task-2")},
         FoundationLedgerError::parentMismatch()},
        {"receipt before its event", {event("e1", 1, std::nullopt, "", "c", 300)}, {receipt("r1", "e1")},
         FoundationLedgerError::parentMismatch()},
        {"receipt key reused for another result", {event("e1", 1)}, {receipt("r1", "e1"), receipt("r1", "e1", "s")},
         FoundationLedgerError::duplicateConflict()},
        {"receipt identifier reused", {event("e1", 1)}, {receipt("r1", "e1"), receipt("r1", "e1", "s", false)},
         FoundationLedgerError::duplicateConflict()},
    };
    // Thousands of entries in ten streams, where lookups meet many others:
    // a repeat of the first event's key, and of its identifier, is still found.
    std::vector<FoundationEvent> many;
    // Index modulo 10 picks the stream and index / 10 + 1 the sequence, and the parent is the
    // event ten places back. Index 25 gives e25 in stream s5 with sequence 3 and parent e15. The
    // first ten events open their streams and so have no parent.
    for (int index = 0; index < 3000; ++index) {
        const auto id = "e" + std::to_string(index);
        const auto stream = "s" + std::to_string(index % 10);
        many.push_back(event(id, static_cast<std::uint64_t>(index / 10 + 1),
                             index < 10 ? std::nullopt : std::optional("e" + std::to_string(index - 10)), "", "c", 100,
                             stream));
    }
    std::vector<FoundationReceipt> manyReceipts;
    // One receipt for every third event, 1000 in all. They share a result but name different
    // events, so their explicit keys differ and none is a duplicate.
    for (int index = 0; index < 3000; index += 3) manyReceipts.push_back(receipt("r" + std::to_string(index), "e" + std::to_string(index)));
    auto keyRepeated = many;
    // The event opens a new stream with a valid sequence and no parent, so nothing but the reused
    // key, now with other content, can cause the refusal.
    keyRepeated.push_back(event("e-last", 1, std::nullopt, "key-e0", "d", 100, "s-new"));
    auto idRepeated = many;
    // Here the key is new and the identifier is the old one, which leaves the identifier lookup as
    // the only check that can refuse it.
    idRepeated.push_back(event("e0", 1, std::nullopt, "key-new", "c", 100, "s-new"));
    auto receiptRepeated = manyReceipts;
    // A different event and result give r0 a new key, so this must be caught by the receipt
    // identifier alone.
    receiptRepeated.push_back(receipt("r0", "e1", "other"));
    const std::vector<Case> large = {
        {"thousands, sound", many, manyReceipts, std::nullopt},
        {"thousands, a key reused", keyRepeated, {}, FoundationLedgerError::duplicateConflict()},
        {"thousands, an identifier reused", idRepeated, {}, FoundationLedgerError::duplicateConflict()},
        {"thousands, a receipt identifier reused", many, receiptRepeated, FoundationLedgerError::duplicateConflict()},
    };
    // The small cases go through both ways, the one that builds a ledger and the one that does
    // not, and each is held to the same expected error. This is what keeps the two in step when a
    // rule changes.
    for (const auto& c : cases) {
        const auto replayed =
            errorOf<FoundationLedgerError>([&] { (void)FoundationLedger::replaying(c.events, c.receipts); });
        const auto checked =
            errorOf<FoundationLedgerError>([&] { FoundationLedger::checkReplay(c.events, c.receipts); });
        EXPECT_EQ(replayed, c.expected) << c.name;
        EXPECT_EQ(checked, c.expected) << c.name;
    }
    // The large cases run only the check without a ledger, since it is that check's lookups they
    // are meant to load.
    for (const auto& c : large) {
        EXPECT_EQ(errorOf<FoundationLedgerError>([&] { FoundationLedger::checkReplay(c.events, c.receipts); }),
                  c.expected)
            << c.name;
    }
}

// The ledger is written entry by entry rather than as one tree: the bytes
// must be the tree's canonical bytes exactly (digests and files written by
// older builds depend on them), also for an empty ledger and for entries
// with and without their optional members.
TEST(FoundationLedgerSnapshotTests, EntryByEntryBytesAreTheCanonicalBytesOfTheTree) {
    // The rows differ in what the writer has to handle: no entries, a parent present or absent, a
    // receipt with and without a binding, whole and fractional times. In the longest row each
    // quote in the key is escaped to two bytes, so 512 characters take 1024 bytes in the output.
    const std::vector<FoundationLedger> ledgers = {
        FoundationLedger{},
        FoundationLedger({event("e1", 1, std::nullopt, "key.e1:a", "c", 100.5), event("e2", 2, "e1", "", "c", 101)},
                         {receipt("r1", "e2")}),
        FoundationLedger({event("e1", 1)}, {receipt("r2", "e1", "r", false, 250.25)}),
        // Texts the writer escapes, and every text at its longest.
        FoundationLedger({event("e1", 1, std::nullopt, "k\"ey~!", "c", -1.5, "s\"1:a")}, {}),
        FoundationLedger({event(std::string(128, 'e'), 1, std::nullopt, std::string(512, '"'), "c", 1e-7,
                                std::string(192, '"'), std::string(128, 't'))},
                         {}),
    };
    for (const auto& ledger : ledgers) {
        const auto snapshot = FoundationLedgerSnapshot::validating(ledger);
        // The left side is the direct writer, the right side builds the JSON tree first and then
        // writes that. Both are turned into text so that a failure prints something readable.
        EXPECT_EQ(platform::toString(canonicalPayloadBytes(snapshot)),
                  platform::toString(canonicalBytes(encodeJson(snapshot))))
            << ledger.events().size();
    }
    // A time the writer cannot write is refused as the tree's writer refuses it.
    const auto unwritable =
        FoundationLedgerSnapshot::validating(FoundationLedger({event("e1", 1, std::nullopt, "", "c", INFINITY)}, {}));
    // An infinite time passes the ledger's own rules, so validating accepts it and the refusal has
    // to come from the writers. Both must raise the same error case.
    for (const auto& refused : {errorOf<platform::CanonicalJsonError>([&] { canonicalPayloadBytes(unwritable); }),
                                errorOf<platform::CanonicalJsonError>([&] { canonicalBytes(encodeJson(unwritable)); })}) {
        // Stops here when nothing was thrown, because the next line dereferences the optional.
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->errorCase(), platform::CanonicalJsonError::Case::nonFiniteNumber);
    }
}

// The written form is read back without a tree; it must give what the tree's
// decoder gives, and leave every other form to that decoder.
TEST(FoundationLedgerSnapshotTests, TheWrittenFormReadsAsTheTreeReadsIt) {
    // The reader stops once the snapshot is complete, so text left over after it has to be checked
    // separately; any remainder turns the result into std::nullopt.
    const auto read = [](const std::string& text) {
        platform::JsonTokenizer tokens(text);
        auto snapshot = FoundationLedgerSnapshot::readWrittenForm(tokens);
        if (snapshot && !tokens.atEnd()) snapshot.reset();
        return snapshot;
    };
    const FoundationLedger ledger({event("e1", 1, std::nullopt, "key.e1:a", "c", 100.5), event("e2", 2, "e1", "", "c", 101)},
                                  {receipt("r1", "e2"), receipt("r2", "e1", "x", false, 250.25)});
    const auto snapshot = FoundationLedgerSnapshot::validating(ledger);
    const auto written = platform::toString(canonicalPayloadBytes(snapshot));
    const auto fast = read(written);
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(*fast, snapshot);
    // Reading gives equal content but not the standing of a checked ledger: the flag stays false
    // until a replay has been done.
    EXPECT_FALSE(fast->replayed()) << "a decoded snapshot is replayed before it is trusted";
    EXPECT_EQ(read("{\"events\":[],\"receipts\":[]}")->events().size(), 0u);

    // Changes the first occurrence only, in a fresh copy of the written text, so each variant
    // holds one edit. The searched text must occur in what was written.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        auto text = written;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each is valid JSON of the same or a refused ledger, but not what the writer writes.
    for (const auto& other : std::vector<std::string>{
             nlohmann::json::parse(written).dump(1),
             replaced("\"sequence\":2", "\"sequence\":2.0"),
             replaced("\"sequence\":2", "\"sequence\":0"),
             replaced("\"owner\":\"", "\"owner\":\"x"),
             replaced(",\"receipts\":[", ",\"extra\":1,\"receipts\":["),
             replaced("{\"attemptID\"", "{\"attemptID\":\"a\",\"attemptID\""),
         }) {
        // The reader answers with an empty optional and does not throw, even where the value is
        // invalid, such as sequence 0 or an unknown owner. Deciding on the error is left to the
        // tree's decoder.
        EXPECT_FALSE(read(other).has_value()) << other;
    }
    // An escape or an exponent reads as the tree's reader reads it.
    EXPECT_EQ(read(replaced("\"observedAt\":101", "\"observedAt\":1.01e2")), snapshot);
    const auto escaped = replaced("\"eventID\":\"e1\"", "\"eventID\":\"\\u00651\"");
    EXPECT_EQ(read(escaped), snapshot);
    EXPECT_EQ(decodeJson<FoundationLedgerSnapshot>(JsonValueReader(platform::parseStrictJson(escaped))), snapshot);
}

// The test framework builds a new fixture for each test, so no records carry over. The directory
// is declared before the store because the store is given its path, and it is destroyed after the
// store for the same reason.
class LedgerStoreTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    LocalFilePersistenceStore store{directory.path()};
    DomainID<RecordDomain> recordID{"ledger"};
    // The file the store keeps for this record identifier; tests read and overwrite it directly to
    // get past the store.
    std::filesystem::path primary = directory / "records" / "ledger.json";
};

TEST_F(LedgerStoreTests, SaveAndLoadThroughTheStore) {
    FoundationLedger ledger;
    ledger.append(event("e1", 1));
    ledger.append(receipt("r1", "e1"));
    const auto snapshot = FoundationLedgerSnapshot::validating(ledger);

    // Revisions start at 1. The two refused saves leave nothing in the way of the later first save
    // of revision 1.
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { store.saveLedger(snapshot, recordID, 0, std::nullopt, millis(1), millis(1)); }),
              FoundationLedgerError::invalidRevision());
    // The last two arguments are the creation and the update time; an update at 1000 for a record
    // created at 2000 is refused.
    EXPECT_EQ(
        errorOf<FoundationLedgerError>([&] { store.saveLedger(snapshot, recordID, 1, std::nullopt, millis(2000), millis(1000)); }),
        FoundationLedgerError::invalidTimestampOrder());
    store.saveLedger(snapshot, recordID, 1, std::nullopt, millis(1), millis(1));
    const auto outcome = store.loadLedger(recordID);
    ASSERT_NE(outcome.loaded(), nullptr);
    EXPECT_EQ(outcome.loaded()->payload(), snapshot);
    // saveLedger makes the source record identifier from the revision, so revision 1 gives
    // "ledger-snapshot-r1".
    EXPECT_EQ(outcome.loaded()->provenance().sourceRecordID(), "ledger-snapshot-r1");
}

// The bytes of a stored ledger are what files already on disk hold and what
// their digests cover: a fixed ledger is written exactly so, escapes,
// fractions of a millisecond, both stream forms and both receipt key forms
// included, and reads back as itself.
TEST_F(LedgerStoreTests, TheWrittenRecordKeepsItsBytes) {
    FoundationLedger ledger;
    // The first of the two times is the occurrence and the second the observation. A whole number
    // such as 1700000000123.0 is written without a fraction, while the observation keeps its .5.
    ledger.append(FoundationEvent(DomainID<EventDomain>("e1"), DomainID<ProjectDomain>("p-1"), DomainID<TaskDomain>("t.1"),
                                  1, std::nullopt, std::nullopt, millis(1700000000123.0), millis(1700000000123.5),
                                  IdempotencyKey::validating("k\"ey~!:1"), digestOf("c1"),
                                  FoundationComponent::collaboration));
    // 1e15 + 0.5 can be held exactly by a double, whose steps at that size are 0.125, so the half
    // must survive writing and reading.
    ledger.append(FoundationEvent(DomainID<EventDomain>("e2"), DomainID<ProjectDomain>("p-1"), DomainID<TaskDomain>("t.1"),
                                  2, std::nullopt, DomainID<EventDomain>("e1"), millis(1700000000124.25),
                                  millis(1e15 + 0.5), IdempotencyKey::validating("key-2"), digestOf("c2"),
                                  FoundationComponent::runtime));
    // Starts another stream, so its sequence is 1 again and it has no parent. Its stream name
    // holds a quote and braces, which must not confuse a reader that works on the text.
    ledger.append(FoundationEvent(DomainID<EventDomain>("E:3_x"), DomainID<ProjectDomain>("p-2"), DomainID<TaskDomain>("T9"),
                                  1, FoundationEventStreamID::validating("s\"1:a{}"), std::nullopt, millis(-2.5), millis(0),
                                  IdempotencyKey::validating(std::string(40, '~')), digestOf("c3"),
                                  FoundationComponent::hostArtifact));
    // This receipt has a binding and gets the hashed key. Its time of 1e15 + 1 lies after both
    // times of e2, as the ledger requires of an answer.
    ledger.append(FoundationReceipt(DomainID<ReceiptDomain>("r1"), DomainID<TaskDomain>("t.1"),
                                    DomainID<ConversationWorkerDomain>("w-1"), DomainID<RunDomain>("run-1"),
                                    DomainID<AttemptDomain>("a-1"), DomainID<LeaseDomain>("l-1"), DomainID<EventDomain>("e2"),
                                    digestOf("res"), millis(1e15 + 1), millis(1e15 + 1),
                                    FoundationCanonicalReceiptBinding(1, digestOf("b"))));
    // Without a binding this receipt gets the readable key, and its binding member is absent from
    // the bytes. The small time 3e-5 is written in exponent form as 3e-05.
    ledger.append(FoundationReceipt(DomainID<ReceiptDomain>("r2"), DomainID<TaskDomain>("T9"),
                                    DomainID<ConversationWorkerDomain>("w-2"), DomainID<RunDomain>("run-2"),
                                    DomainID<AttemptDomain>("a-2"), DomainID<LeaseDomain>("l-2"),
                                    DomainID<EventDomain>("E:3_x"), digestOf("res2"), millis(3e-5), millis(0.125),
                                    std::nullopt));
    const auto snapshot = FoundationLedgerSnapshot::validating(ledger);
    store.saveLedger(snapshot, recordID, 1, std::nullopt, millis(1700000000000.0), millis(1700000000001.75));
    // Adjacent raw strings join into one text. They are cut at a fixed width, in places inside a
    // word or a digest, so edit them only as one continuous string. Members are in alphabetical
    // order, optional members without a value are left out, and the text has no final newline.
    const std::string expected =
        R"({"createdAt":1700000000000,"integrity":{"algorithm":"sha256","digest":"dc0376aefc980ac5f9f7f18bf0bd9)"
        R"(0965460bcf7df44bde41d50577d9cd45962"},"payload":{"events":[{"contentDigest":{"algorithm":"sha256","d)"
        R"(igest":"d0f631ca1ddba8db3bcfcb9e057cdc98d0379f1bee00e75a545147a27dadd982"},"eventID":"e1","idempoten)"
        R"(cyKey":"k\"ey~!:1","observedAt":1700000000123.5,"occurredAt":1700000000123,"owner":"collaboration",")"
        R"(projectID":"p-1","sequence":1,"streamID":"legacy-task:t.1","taskID":"t.1"},{"contentDigest":{"algori)"
        R"(thm":"sha256","digest":"9c0abe51c6e6655d81de2d044d4fb194931f058c0426c67c7285d8f5657ed64a"},"directPa)"
        R"(rentEventID":"e1","eventID":"e2","idempotencyKey":"key-2","observedAt":1000000000000000.5,"occurredA)"
        R"(t":1700000000124.25,"owner":"runtime","projectID":"p-1","sequence":2,"streamID":"legacy-task:t.1","t)"
        R"(askID":"t.1"},{"contentDigest":{"algorithm":"sha256","digest":"7c1c97df17c066924822b0af09a6525155496)"
        R"(2c61e23329aed04cd19020dc3b8"},"eventID":"E:3_x","idempotencyKey":"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)"
        R"(~~~~~~","observedAt":0,"occurredAt":-2.5,"owner":"host_artifact","projectID":"p-2","sequence":1,"str)"
        R"(eamID":"s\"1:a{}","taskID":"T9"}],"receipts":[{"attemptID":"a-1","canonicalBinding":{"digest":{"algo)"
        R"(rithm":"sha256","digest":"3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d"},"schema)"
        R"(Version":1},"conversationWorkerID":"w-1","eventID":"e2","idempotencyKey":"receipt-explicit-v1:d0ba67)"
        R"(7bc3c4e9e4263ce0cd263828dbf8d3b1dff6e78bde088a25180c2ff99a","leaseID":"l-1","observedAt":10000000000)"
        R"(00001,"occurredAt":1000000000000001,"receiptID":"r1","resultDigest":{"algorithm":"sha256","digest":")"
        R"(6eeb55f76600d4ad08be72ad3ac13d969330e73d7ad53031557dab443eba22db"},"runID":"run-1","taskID":"t.1"},{)"
        R"("attemptID":"a-2","conversationWorkerID":"w-2","eventID":"E:3_x","idempotencyKey":"receipt:T9:w-2:ru)"
        R"(n-2:a-2:l-2:1db7efd18753fbf05290b5e5f8d9f2c10e3682963453fd488cb70e728a5cde8e","leaseID":"l-2","obser)"
        R"(vedAt":0.125,"occurredAt":3e-05,"receiptID":"r2","resultDigest":{"algorithm":"sha256","digest":"1db7)"
        R"(efd18753fbf05290b5e5f8d9f2c10e3682963453fd488cb70e728a5cde8e"},"runID":"run-2","taskID":"T9"}]},"per)"
        R"(sistenceFormatVersion":1,"provenance":{"producer":"foundation","sourceRecordID":"ledger-snapshot-r1")"
        R"(},"recordID":"ledger","revision":1,"schemaVersion":{"major":1,"minor":0},"updatedAt":1700000000001.7)"
        R"(5})";
    EXPECT_EQ(readFixtureFile(primary), expected);
    // A second store on the same directory has not written these bytes itself, so the load depends
    // on the file alone.
    LocalFilePersistenceStore fresh{directory.path()};
    const auto outcome = fresh.loadLedger(recordID);
    ASSERT_NE(outcome.loaded(), nullptr);
    EXPECT_EQ(outcome.loaded()->payload(), snapshot);
}

// A record in another writer's spacing takes the general path and loads the
// same; damage found by either path is the same outcome.
TEST_F(LedgerStoreTests, AnyFormOfTheRecordLoadsAsTheGeneralPathDecides) {
    FoundationLedger ledger;
    ledger.append(event("e1", 1));
    ledger.append(event("e2", 2, "e1"));
    ledger.append(receipt("r1", "e2"));
    const auto snapshot = FoundationLedgerSnapshot::validating(ledger);
    store.saveLedger(snapshot, recordID, 1, std::nullopt, millis(1), millis(1));
    const auto written = readFixtureFile(primary);

    // Parsing and dumping with an indent changes only the white space. The stored digest was made
    // over the compact payload, so the load can succeed only if the digest is compared with the
    // canonical form.
    writeFixtureFile(primary, nlohmann::json::parse(written).dump(2));
    LocalFilePersistenceStore fresh{directory.path()};
    const auto outcome = fresh.loadLedger(recordID);
    ASSERT_NE(outcome.loaded(), nullptr);
    EXPECT_EQ(outcome.loaded()->payload(), snapshot);
    EXPECT_EQ(outcome.loaded()->revision(), 1u);

    // Each edit is made to the intact text, not on top of the one before. The changed record
    // identifier lies outside the payload, so the payload's digest still holds and the mismatch
    // with the requested record must be noticed by itself.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\"sequence\":2", "\"sequence\":3"}, // breaks the digest and the replay
             {"\"taskID\":\"task-1\"}", "\"taskID\":\"task-2\"}"},
             {"\"recordID\":\"ledger\"", "\"recordID\":\"other\""},
         }) {
        auto text = written;
        text.replace(text.find(from), from.size(), to);
        writeFixtureFile(primary, text);
        LocalFilePersistenceStore again{directory.path()};
        // Damage is an outcome to inspect, not an exception: as returns a pointer that is null
        // when the outcome is of another kind.
        EXPECT_NE(again.loadLedger(recordID).as<DurableReadOutcome<FoundationLedgerSnapshot>::RecoveryRequired>(),
                  nullptr)
            << to;
    }
}

// An entry that breaks its own type's rules is refused when read, also when
// the record's digest was made over the damaged bytes (as a writer with other
// rules would make it): the written form's reader checks every value as the
// decoder does.
TEST_F(LedgerStoreTests, AnEntryThatBreaksItsRulesIsRefusedEvenUnderASoundDigest) {
    FoundationLedger ledger;
    ledger.append(event("e1", 1, std::nullopt, "key-1", "c", 100));
    ledger.append(event("e2", 2, "e1", "key-2", "c", 101));
    ledger.append(receipt("r1", "e2"));
    store.saveLedger(FoundationLedgerSnapshot::validating(ledger), recordID, 1, std::nullopt, millis(1), millis(1));
    const auto written = readFixtureFile(primary);
    // The first hex digit of the content digest is looked up, not written out, so that the edit
    // below can find it together with the member around it.
    const auto contentDigit = digestOf("c").digest().substr(0, 1);
    // Neither g nor x is a hex digit, so the damaged digest keeps its length of 64 and fails on
    // its characters alone.
    const auto badDigit = std::string(1, contentDigit == "a" ? 'g' : 'x');

    // The digest of a damaged payload, so that only the entries' own rules can refuse it.
    const auto withItsOwnDigest = [](std::string text) {
        // The searched text "payload": has 10 characters, so adding 10 lands on the first byte of
        // the payload. It ends just before the comma that leads to the next member.
        const auto payloadStart = text.find("\"payload\":") + 10;
        const auto payloadEnd = text.find(",\"persistenceFormatVersion\"");
        // The record's own digest comes first in the text, because "integrity" sorts before
        // "payload"; the digests inside the entries are not touched.
        const auto digestAt = text.find("\"digest\":\"") + 10;
        text.replace(digestAt, 64,
                     platform::sha256Hex(platform::asBytes(text.substr(payloadStart, payloadEnd - payloadStart))));
        return text;
    };
    // Checks the helper itself: on an undamaged record it must produce the digest the store wrote.
    // Otherwise the refusals below could come from a wrong digest and prove nothing about the
    // entries.
    ASSERT_EQ(withItsOwnDigest(written), written);

    // Each edit breaks one rule of a single entry, among them a leading hyphen, an identifier of
    // 129 characters where 128 is the limit, and an owner in the wrong case. In the last one the
    // observation at 99 precedes the occurrence at 100.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\"eventID\":\"e1\"", "\"eventID\":\"-e1\""},
             {"\"eventID\":\"e1\"", "\"eventID\":\"" + std::string(129, 'e') + "\""},
             {"\"projectID\":\"project-1\"", "\"projectID\":\"project 1\""},
             {"\"idempotencyKey\":\"key-1\"", "\"idempotencyKey\":\"key 1\""},
             {"\"streamID\":\"legacy-task:task-1\"", "\"streamID\":\"legacy/task\""},
             {"\"contentDigest\":{\"algorithm\":\"sha256\",\"digest\":\"" + contentDigit,
              "\"contentDigest\":{\"algorithm\":\"sha256\",\"digest\":\"" + badDigit},
             {"\"sequence\":1", "\"sequence\":0"},
             {"\"owner\":\"collaboration\"", "\"owner\":\"Collaboration\""},
             {"\"observedAt\":100", "\"observedAt\":99"},
         }) {
        auto text = written;
        text.replace(text.find(from), from.size(), to);
        writeFixtureFile(primary, withItsOwnDigest(text));
        LocalFilePersistenceStore again{directory.path()};
        EXPECT_NE(again.loadLedger(recordID).as<DurableReadOutcome<FoundationLedgerSnapshot>::RecoveryRequired>(),
                  nullptr)
            << to;
    }
}

TEST_F(LedgerStoreTests, ARuleBreakingSnapshotIsNeverWrittenNorTrusted) {
    // Decoding does not replay, so a stored snapshot can hold a broken ledger.
    nlohmann::json payload{{"events", nlohmann::json::array({encodeJson(event("e1", 1))})},
                           {"receipts", nlohmann::json::array({encodeJson(receipt("r1", "e9"))})}};
    const auto snapshot = decodeJson<FoundationLedgerSnapshot>(JsonValueReader(payload));
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { snapshot.replay(); }), FoundationLedgerError::parentMismatch());
    // saveLedger replays before it writes, so the error comes from the ledger rules and no file is
    // left behind.
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { store.saveLedger(snapshot, recordID, 1, std::nullopt, millis(1), millis(1)); }),
              FoundationLedgerError::parentMismatch());
    EXPECT_FALSE(testing::entryExists(primary));

    // The general save takes a finished envelope and does not replay, which makes it the way to
    // get this ledger onto disk. The digest is computed from the same payload, so the integrity
    // check passes.
    const PersistenceEnvelope<FoundationLedgerSnapshot> envelope(
        recordID, 1, millis(1), millis(1), RecordProvenance(FoundationComponent::foundation, "ledger-snapshot-r1"),
        FoundationIntegrity::payloadDigest(snapshot), snapshot);
    store.save(envelope, std::nullopt);
    // A ledger that breaks the rules surfaces as an exception, unlike damaged bytes, which come
    // back as a recovery outcome.
    EXPECT_EQ(errorOf<FoundationLedgerError>([&] { store.loadLedger(recordID); }), FoundationLedgerError::parentMismatch());

    auto text = readFixtureFile(primary);
    // The searched text is 28 characters long, the version digit included, so the replacement
    // keeps the length of the record.
    text.replace(text.find("\"persistenceFormatVersion\":1"), 28, "\"persistenceFormatVersion\":0");
    writeFixtureFile(primary, text);
    // The payload still breaks the rules, yet the outcome is a migration and not an exception: the
    // format version is judged before the ledger is replayed.
    EXPECT_NE(store.loadLedger(recordID).as<DurableReadOutcome<FoundationLedgerSnapshot>::MigrationRequired>(),
              nullptr);
}

// A load skips the replay only for the very bytes this store wrote from a
// replayed snapshot or replayed itself: a rule-breaking ledger with a sound
// digest, written after them by this store's general save or by another
// store, is replayed and refused.
TEST_F(LedgerStoreTests, ALoadTrustsWithoutReplayOnlyTheBytesItKnowsReplayed) {
    FoundationLedger ledger;
    ledger.append(event("e1", 1));
    ledger.append(receipt("r1", "e1"));
    const auto sound = FoundationLedgerSnapshot::validating(ledger);
    nlohmann::json payload{{"events", nlohmann::json::array({encodeJson(event("e1", 1))})},
                           {"receipts", nlohmann::json::array({encodeJson(receipt("r1", "e9"))})}};
    const auto broken = decodeJson<FoundationLedgerSnapshot>(JsonValueReader(payload));
    // Revision 2, because it is to replace the sound record at revision 1. Its digest matches its
    // payload, so only a replay can tell it from a good one.
    const PersistenceEnvelope<FoundationLedgerSnapshot> brokenEnvelope(
        recordID, 2, millis(1), millis(1), RecordProvenance(FoundationComponent::foundation, "ledger-snapshot-r2"),
        FoundationIntegrity::payloadDigest(broken), broken);

    for (const bool byThisStore : {true, false}) {
        // Each round has its own directory and stores, so what a store remembers from the first
        // round cannot affect the second.
        TemporaryDirectory root;
        LocalFilePersistenceStore reader{root.path()};
        reader.saveLedger(sound, recordID, 1, std::nullopt, millis(1), millis(1));
        // Two loads before the swap, so the reader has had its chance to remember the sound bytes
        // and to use that on the second load.
        ASSERT_NE(reader.loadLedger(recordID).loaded(), nullptr);
        ASSERT_NE(reader.loadLedger(recordID).loaded(), nullptr);
        LocalFilePersistenceStore other{root.path()};
        (byThisStore ? reader : other).save(brokenEnvelope, 1);
        // The second load matters as much as the first: a replay that failed must not leave the
        // bytes marked as replayed.
        for (int load = 0; load < 2; ++load) {
            EXPECT_EQ(errorOf<FoundationLedgerError>([&] { reader.loadLedger(recordID); }),
                      FoundationLedgerError::parentMismatch())
                << (byThisStore ? "this store" : "another store") << ", load " << load;
        }
    }
}

} // namespace
} // namespace tessory::foundation
