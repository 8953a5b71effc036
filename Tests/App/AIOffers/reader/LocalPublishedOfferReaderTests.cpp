// The catalogue reader against a local HTTPS server under the maker's name:
// which requests a refresh makes, revalidation with the entity tag, events
// only when the change set agrees with the full catalogue, the refusals of
// the head and the body, time-outs and cancellation.

#include "AIOffers/reader/LocalPublishedOfferReader.hpp"

#include "AIOffersTestSupport.hpp"
#include "reader/OfferReaderTestSupport.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tessory::app {
namespace {

using Json = nlohmann::json;
using testing::catalogJson;
using testing::offerJson;
using testing::OfferServer;
using testing::statusJson;
using testing::strongTag;
using testing::TestHttpReply;

// GoogleTest builds a new fixture for each test, so stored answers and the request log do not
// carry over. The manual clock stands at kOfferNow, which makes the checkedAt values exact.
struct ReaderTest : ::testing::Test {
    OfferServer fixture;
    platform::ManualClock clock{platform::wallTime(testing::kOfferNow)};

    // Each call builds a new reader with a new client, so whatever one refresh knows of an earlier
    // one comes through the snapshot passed in. The empty stop token can never be triggered.
    LocalPublishedOfferReader::Refresh refresh(const std::optional<LocalPublishedOfferReader::Snapshot>& previous = {}) {
        return fixture.reader().refresh(previous, clock, {});
    }

    // A snapshot at revision 7 with the fixture catalogue and tag "a…a".
    LocalPublishedOfferReader::Snapshot previousSnapshot() {
        LocalPublishedOfferReader::Snapshot snapshot;
        // The origin holds the port the server got at run time. With any other origin the reader
        // leaves the snapshot aside and asks for no change set, so a test with a second server
        // must replace this field.
        snapshot.origin = fixture.origin();
        snapshot.catalog = testing::decodeDocument(catalogJson());
        snapshot.status = testing::decodeDocument<PublishedOfferStatus>(statusJson());
        snapshot.checkedAt = testing::offerInstant("2025-05-31T23:30:00Z");
        snapshot.catalogETag = strongTag('a');
        return snapshot;
    }

    // Collects the full targets in the order the server logged them. The query is part of a
    // target, so "?after=7" is compared along with the path.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& request : fixture.server.requests()) out.push_back(request.target);
        return out;
    }
};

// Counts only PublishedOfferCatalogFailure as a refusal. An exception of an unrelated type leaves
// the helper and fails the test, so a broken connection does not pass for a refusal.
bool refusedLocalPublishedOfferReader(const std::function<void()>& call) {
    try {
        call();
    } catch (const PublishedOfferCatalogFailure&) {
        return true;
    }
    return false;
}

TEST_F(ReaderTest, AFirstRefreshReadsTheCatalogueAndTheStatusAndKeepsOnlyAStrongTag) {
    // The first tag is 64 lowercase characters in quotes and is kept. The second has the weak
    // prefix, and the third has the right length but ends in a capital letter. Both are dropped
    // from the snapshot while the refresh itself still succeeds.
    for (const auto& [tag, kept] : std::vector<std::pair<std::string, bool>>{
             {strongTag('b'), true}, {"W/" + strongTag('b'), false}, {"\"" + std::string(63, 'b') + "B\"", false}}) {
        // A server for each case keeps the request log down to the two requests of that case.
        OfferServer server;
        server.answer("catalog.json", catalogJson().dump(), tag);
        server.answer("status.json", statusJson().dump());
        const auto result = server.reader().refresh(std::nullopt, clock, {});
        std::vector<std::string> targets;
        for (const auto& request : server.server.requests()) {
            targets.push_back(request.target);
            EXPECT_EQ(request.header("Accept"), "application/json");
            // Without a previous snapshot there is no tag to send, so the request must be
            // unconditional.
            EXPECT_FALSE(request.header("If-None-Match"));
        }
        EXPECT_EQ(targets, (std::vector<std::string>{"/ai-offers/v1/catalog.json", "/ai-offers/v1/status.json"}));
        // A first catalogue has nothing to be compared with, so its offers are not announced as
        // new.
        EXPECT_TRUE(result.events.empty());
        EXPECT_EQ(result.snapshot.catalog.revision, 7);
        EXPECT_EQ(result.snapshot.checkedAt, testing::kOfferNow);
        EXPECT_EQ(result.snapshot.catalogETag.has_value(), kept) << tag;
    }
}

TEST_F(ReaderTest, AChangeSetThatStaysRevalidatesWithTheTagAndA304KeepsWhatWasHeld) {
    // The change set ends at revision 7, the revision already held, so there is nothing to apply.
    // The reader still asks for the catalogue, now with the held tag.
    auto stay = testing::deltaJson(7);
    stay["publishedAt"] = "2025-05-31T00:00:00Z";
    fixture.answer("changes.json", stay.dump());
    // The 304 is tied to the tag in If-None-Match, and no other answer is set for this path. A
    // refresh that forgot to send the tag could not pass.
    fixture.server.onHeader("/ai-offers/v1/catalog.json", "If-None-Match", strongTag('a'),
                            TestHttpReply::text(304, ""));
    fixture.answer("status.json", statusJson().dump());
    const auto previous = previousSnapshot();
    const auto result = refresh(previous);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/ai-offers/v1/changes.json?after=7", "/ai-offers/v1/catalog.json",
                                                  "/ai-offers/v1/status.json"}));
    // A 304 carries no document, so both the catalogue and its tag must be carried over from the
    // previous snapshot.
    EXPECT_EQ(result.snapshot.catalog, previous.catalog);
    EXPECT_EQ(result.snapshot.catalogETag, previous.catalogETag);
    EXPECT_TRUE(result.events.empty());
}

TEST_F(ReaderTest, EventsComeOnlyWhenTheAppliedCatalogueMatchesTheFullOne) {
    // The change set leads from the held revision 7 to 8 and adds one offer. Applying it must give
    // the same revision and offers as the full catalogue below before an event may come out.
    auto delta = testing::deltaJson(8);
    delta["upserts"] = {offerJson("new-offer")};
    auto full = catalogJson();
    full["revision"] = 8;
    full["publishedAt"] = "2025-05-31T06:00:00Z";
    full["offers"] = {offerJson("new-offer"), offerJson()}; // the publisher's order, not ours

    // From the published origin a change set without notification ids
    // announces nothing; the second answer names the new offer.
    fixture.answer("changes.json", delta.dump());
    delta["notificationIds"] = {"tencent:new-offer"};
    // The two answers for this path are served in turn, one for each refresh, while the single
    // catalogue and status answers below serve both.
    fixture.answer("changes.json", delta.dump());
    fixture.answer("catalog.json", full.dump(), strongTag('c'));
    fixture.answer("status.json", statusJson().dump());
    EXPECT_TRUE(refresh(previousSnapshot()).events.empty());

    // Starts again from revision 7 rather than from the first result, so the same step from 7 to 8
    // is taken and only the notification ids differ.
    auto result = refresh(previousSnapshot());
    ASSERT_EQ(result.events.size(), 1U);
    EXPECT_EQ(result.events[0].kind, PublishedOfferEvent::Kind::added);
    EXPECT_EQ(result.events[0].offer.id, "tencent:new-offer");
    // The new offer stands first, as in the full catalogue. The snapshot keeps the publisher's
    // order, and the event above shows that a different order does not count as a mismatch.
    EXPECT_EQ(result.snapshot.catalog.offers[0].id, "tencent:new-offer");
    EXPECT_EQ(result.snapshot.catalogETag, strongTag('c'));

    // The full catalogue is already at revision 9: it is taken, with no events.
    OfferServer ahead;
    // The change set still ends at 8 and still names the new offer, so the missing event comes
    // from the mismatch with revision 9 and not from missing ids.
    full["revision"] = 9;
    ahead.answer("changes.json", delta.dump());
    ahead.answer("catalog.json", full.dump());
    ahead.answer("status.json", statusJson().dump());
    auto previous = previousSnapshot();
    // With the first server's origin the snapshot would be ignored, and the events would be empty
    // for the wrong reason.
    previous.origin = ahead.origin();
    result = ahead.reader().refresh(previous, clock, {});
    EXPECT_TRUE(result.events.empty());
    EXPECT_EQ(result.snapshot.catalog.revision, 9);
}

TEST_F(ReaderTest, AFailedChangeSetFallsBackToTheFullCatalogue) {
    // Three ways to fail: an error status, a body that is not JSON, and a well-formed change set
    // at revision 6, behind the held 7. None of them may fail the refresh, since the full
    // catalogue can replace the change set.
    for (const auto& reply : {TestHttpReply::text(404, "{}"), TestHttpReply::text(200, "{not json")
                                                                   .withHeader("Content-Type", "application/json"),
                              TestHttpReply::text(200, testing::deltaJson(6).dump())
                                  .withHeader("Content-Type", "application/json")}) {
        OfferServer server;
        server.server.on("/ai-offers/v1/changes.json", reply);
        server.answer("catalog.json", catalogJson().dump());
        server.answer("status.json", statusJson().dump());
        auto previous = previousSnapshot();
        previous.origin = server.origin();
        const auto result = server.reader().refresh(previous, clock, {});
        EXPECT_TRUE(result.events.empty());
        // Change set, catalogue and status make three. The change set was therefore tried, and it
        // was not asked for again after it failed.
        EXPECT_EQ(server.server.requests().size(), 3U);
    }
}

TEST_F(ReaderTest, TheEventFilterDropsStaleSourcesButKeepsWithdrawals) {
    auto before = catalogJson();
    // Both offers must already be held, so that the upserts count as a change and a withdrawal and
    // not as additions.
    before["offers"] = {offerJson("kept"), offerJson("gone")};
    auto changedOffer = offerJson("kept", 'b');
    changedOffer["terms"] = "New terms";
    auto withdrawnOffer = offerJson("gone", 'b');
    withdrawnOffer["listingStatus"] = "withdrawn";
    withdrawnOffer["availability"] = "withdrawn";
    auto delta = testing::deltaJson(8);
    delta["upserts"] = {changedOffer, withdrawnOffer};
    delta["notificationIds"] = {"tencent:kept", "tencent:gone"};
    auto full = catalogJson();
    full["revision"] = 8;
    full["publishedAt"] = "2025-05-31T06:00:00Z";
    full["offers"] = {withdrawnOffer, changedOffer};
    for (const bool sourceFailed : {false, true}) {
        OfferServer server;
        auto status = statusJson();
        // A failed source makes the changed terms doubtful, so that event is dropped. The
        // withdrawal is still announced, because the user should not go on relying on an offer
        // that is gone.
        status["sources"]["tencent"]["failed"] = sourceFailed;
        server.answer("changes.json", delta.dump());
        server.answer("catalog.json", full.dump());
        server.answer("status.json", status.dump());
        auto previous = previousSnapshot();
        previous.origin = server.origin();
        previous.catalog = testing::decodeDocument(before);
        const auto result = server.reader().refresh(previous, clock, {});
        std::vector<PublishedOfferEvent::Kind> kinds;
        for (const auto& event : result.events) kinds.push_back(event.kind);
        // The withdrawal comes first although the upserts and the notification ids both name the
        // changed offer first. This matches the order of the full catalogue.
        const std::vector<PublishedOfferEvent::Kind> expected =
            sourceFailed ? std::vector{PublishedOfferEvent::Kind::withdrawn}
                         : std::vector{PublishedOfferEvent::Kind::withdrawn, PublishedOfferEvent::Kind::changed};
        EXPECT_EQ(kinds, expected) << sourceFailed;
    }
}

TEST_F(ReaderTest, AnOlderStatusOrAForeignSnapshotIsNotTrusted) {
    auto older = statusJson();
    // This status is older than the one in the previous snapshot. Accepting it would move the
    // snapshot back in time, so the whole refresh is refused although the catalogue is valid.
    older["observedAt"] = "2025-05-31T22:59:59Z";
    fixture.answer("changes.json", testing::deltaJson(8).dump());
    fixture.answer("catalog.json", catalogJson().dump());
    fixture.answer("status.json", older.dump());
    EXPECT_TRUE(refusedLocalPublishedOfferReader([&] { refresh(previousSnapshot()); }));

    OfferServer foreign;
    foreign.answer("catalog.json", catalogJson().dump());
    foreign.answer("status.json", older.dump());
    // The same old status is accepted here, because a snapshot from another origin gives nothing
    // to compare it with. The two requests below confirm that no change set was asked for.
    const auto result = foreign.reader().refresh(previousSnapshot(), clock, {}); // origin differs
    EXPECT_TRUE(result.events.empty());
    EXPECT_EQ(foreign.server.requests().size(), 2U);
}

TEST_F(ReaderTest, TheHeadAndTheBodyAreRefusedBeforeTheyAreTrusted) {
    const auto document = catalogJson().dump();
    // Trailing spaces are valid JSON whitespace, so the text still parses and only its size
    // decides the case. The size must not be below that of the document, or the unsigned
    // subtraction wraps round.
    const auto padded = [&](std::size_t size) { return document + std::string(size - document.size(), ' '); };
    const std::size_t cap = PublishedOfferCatalog::maxBodyBytes;
    struct Case {
        const char* name;
        TestHttpReply reply;
        bool accepted;
    };
    auto json = [](TestHttpReply reply) { return reply.withHeader("Content-Type", "application/json"); };
    auto streamed = [&](std::size_t size) {
        auto reply = json(TestHttpReply::text(200, padded(size)));
        // Without a declared length the head does not tell the size, so the cap has to hold while
        // the bytes arrive.
        reply.declareContentLength = false;
        return reply;
    };
    // The cap is inclusive: cap bytes pass and cap + 1 are refused, declared or streamed. The 404
    // and the wrong content types carry a valid document, so the head alone is the reason to
    // refuse them. A 304 is refused because nothing is held that it could confirm.
    std::vector<Case> cases{
        {"exactly the cap, declared", json(TestHttpReply::text(200, padded(cap))), true},
        {"exactly the cap, streamed", streamed(cap), true},
        {"one byte more, declared", json(TestHttpReply::text(200, padded(cap + 1))), false},
        {"one byte more, streamed", streamed(cap + 1), false},
        {"plain text", TestHttpReply::text(200, document).withHeader("Content-Type", "text/plain"), false},
        {"no content type", TestHttpReply::text(200, document), false},
        {"a redirect", TestHttpReply::redirect(302, fixture.origin() + "/elsewhere"), false},
        {"a 304 to an unconditional request", TestHttpReply::text(304, ""), false},
        {"not found", json(TestHttpReply::text(404, document)), false},
    };
    for (auto& testCase : cases) {
        OfferServer server;
        server.server.on("/ai-offers/v1/catalog.json", testCase.reply);
        // The redirect target serves a good catalogue. A client that followed the redirect would
        // therefore succeed, and the case would fail both here and in the path check below.
        server.server.on("/elsewhere", json(TestHttpReply::text(200, document)));
        server.answer("status.json", statusJson().dump());
        const bool wasRefused = refusedLocalPublishedOfferReader([&] { server.reader().refresh(std::nullopt, clock, {}); });
        EXPECT_EQ(!wasRefused, testCase.accepted) << testCase.name;
        for (const auto& request : server.server.requests()) EXPECT_NE(request.path, "/elsewhere") << testCase.name;
    }
}

TEST_F(ReaderTest, ASlowBodyTimesOutAndAStopEndsTheRefresh) {
    auto slow = TestHttpReply::text(200, catalogJson().dump()).withHeader("Content-Type", "application/json");
    // The reply starts and then stalls, so the time-out has to cover reading the body and not just
    // connecting.
    slow.stallingAfter(10);
    fixture.server.on("/ai-offers/v1/catalog.json", slow);
    // Both limits are far below the 5 and 8 seconds of the fixture's defaults, which keeps the
    // wait under a second or so.
    const auto reader = fixture.reader({std::chrono::milliseconds(300), std::chrono::milliseconds(600)});
    try {
        reader.refresh(std::nullopt, clock, {});
        ADD_FAILURE() << "no time-out";
    } catch (const platform::HttpTransportError& error) {
        // A time-out keeps its transport error type and is not turned into a catalogue refusal, so
        // a caller can tell a slow server from a bad answer.
        EXPECT_EQ(error.errorCase(), platform::HttpTransportErrorKind::timedOut);
    }

    std::stop_source stop;
    // The stop is requested before the refresh begins. The server would still stall, so a reader
    // that ignored the token would end with a time-out instead of CancellationError.
    stop.request_stop();
    EXPECT_THROW(fixture.reader().refresh(std::nullopt, clock, stop.get_token()), platform::CancellationError);
}

TEST_F(ReaderTest, AStopDuringTheChangeSetEndsTheRefreshInsteadOfFallingBack) {
    auto held = TestHttpReply::text(200, testing::deltaJson(8).dump()).withHeader("Content-Type", "application/json");
    // Nothing in this test releases the reply, so the refresh is still waiting for the change set
    // when the stop arrives.
    held.heldUntil("never");
    fixture.server.on("/ai-offers/v1/changes.json", held);
    fixture.answer("catalog.json", catalogJson().dump());
    fixture.answer("status.json", statusJson().dump());
    std::stop_source stop;
    // A plain bool is enough: the thread writes it, and the test reads it only after join().
    bool cancelled = false;
    const auto reader = fixture.reader();
    const auto previous = previousSnapshot();
    std::thread refreshing([&] {
        // An exception leaving a thread function would end the process. Other errors are therefore
        // swallowed, and cancelled stays false for the check below to report.
        try {
            reader.refresh(previous, clock, stop.get_token());
        } catch (const platform::CancellationError&) {
            cancelled = true;
        } catch (const std::exception&) {
        }
    });
    // Waits until the change set request has reached the server. A stop sent earlier could end the
    // refresh before any request and miss the case under test.
    ASSERT_TRUE(fixture.server.waitForRequests(1));
    stop.request_stop();
    refreshing.join();
    EXPECT_TRUE(cancelled);
    // Other failures of the change set lead on to the catalogue, which has an answer ready here. A
    // stop must not, so the log ends after one request.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/ai-offers/v1/changes.json?after=7"}));
}

TEST(LocalPublishedOfferReaderOriginTests, OnlyAPlainLoopbackOriginMakesALocalReader) {
    // Ports 1024 to 65535 pass at both ends, while 80, 65536 and a missing port do not. The host
    // must be the numeric address, so even localhost is refused. A bare trailing slash is allowed,
    // but a path, query, fragment or user name is not.
    const std::vector<std::pair<const char*, bool>> cases{
        {"http://127.0.0.1:8080", true},   {"http://127.0.0.1:8080/", true},  {"http://127.0.0.1:1024", true},
        {"http://127.0.0.1:65535", true},  {"http://127.0.0.1:80", false},    {"http://127.0.0.1:65536", false},
        {"http://localhost:8080", false},  {"https://127.0.0.1:8080", false}, {"http://127.0.0.1", false},
        {"http://127.0.0.1:8080/x", false}, {"http://127.0.0.1:8080/?a=1", false},
        {"http://127.0.0.1:8080/#f", false}, {"http://u@127.0.0.1:8080", false}, {"http://127.0.0.1:", false},
    };
    for (const auto& [origin, accepted] : cases) {
        // Only the origin is judged here and nothing is fetched, so no client is needed.
        EXPECT_EQ(LocalPublishedOfferReader::loopback(origin, nullptr).has_value(), accepted) << origin;
    }
}

TEST(LocalPublishedOfferReaderOriginTests, ALoopbackReaderReadsAPlainServerAndPassesAbsentNotificationIds) {
    testing::TestHttpsServer server(testing::TestHttpsServer::Options{.tls = false, .extraDnsNames = {}});
    const auto origin = "http://127.0.0.1:" + std::to_string(server.port());
    // Default client options are enough: plain HTTP needs no certificate bundle, and a numeric
    // address needs no name override.
    const auto reader = *LocalPublishedOfferReader::loopback(origin, std::make_shared<platform::HttpCurlClient>());
    auto delta = testing::deltaJson(8);
    delta["upserts"] = {offerJson("new-offer")};
    auto full = catalogJson();
    full["revision"] = 8;
    full["publishedAt"] = "2025-05-31T06:00:00Z";
    full["offers"] = {offerJson(), offerJson("new-offer")};
    const auto json = [](const std::string& body) {
        return TestHttpReply::text(200, body).withHeader("Content-Type", "application/json");
    };
    server.on("/ai-offers/v1/changes.json", json(delta.dump()));
    server.on("/ai-offers/v1/catalog.json", json(full.dump()));
    server.on("/ai-offers/v1/status.json", json(statusJson().dump()));
    LocalPublishedOfferReader::Snapshot previous;
    previous.origin = origin;
    previous.catalog = testing::decodeDocument(catalogJson());
    previous.status = testing::decodeDocument<PublishedOfferStatus>(statusJson());
    platform::ManualClock clock{platform::wallTime(testing::kOfferNow)};
    // Without "notificationIds" a local origin considers every offer.
    EXPECT_EQ(reader.refresh(previous, clock, {}).events.size(), 1U);
}

} // namespace
} // namespace tessory::app
