/*
 * Turns published documents into a Snapshot and a list of events, and moves that Snapshot to and
 * from disk. A refresh settles the catalogue first: it tries the change set on the catalogue held,
 * then asks for the full one to confirm or replace the result. The status document follows, and
 * both together decide which events are still worth reporting. Downloads pass through read, and
 * encodedSnapshot and decodedSnapshot give the file form that saveSnapshot and loadSnapshot share.
 */
#include "AIOffers/reader/LocalPublishedOfferReader.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

#ifndef TESSORY_OFFERS_ORIGIN
#define TESSORY_OFFERS_ORIGIN ""
#endif

namespace tessory::app {

using Reader = LocalPublishedOfferReader;
using Snapshot = Reader::Snapshot;

namespace {

constexpr std::string_view kDocumentFolder = "/ai-offers/v1/";
constexpr double kFutureSkewSeconds = 60;

void refuse() { refuseOfferDocument(); }

OfferInstant currentInstant(const platform::Clock& clock) { return platform::swiftDate(clock.wallNow()); }

bool isLowerHex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

Reader::LocalPublishedOfferReader(std::string origin, std::shared_ptr<platform::HttpClient> http,
                                  OfferFetchTimeouts timeouts)
    : origin_(std::move(origin)), http_(std::move(http)), timeouts_(timeouts) {}

std::optional<Reader> Reader::loopback(const std::string& origin, std::shared_ptr<platform::HttpClient> http) {
    const auto parts = platform::UrlComponents::parse(origin);
    if (!parts || parts->scheme != "http" || parts->host != "127.0.0.1") return std::nullopt;
    // At most five characters, all digits by the next check, keep std::stoi from throwing: the
    // largest input, "99999", converts and then fails the range test.
    if (!parts->port || parts->port->empty() || parts->port->size() > 5) return std::nullopt;
    if (!std::all_of(parts->port->begin(), parts->port->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int port = std::stoi(*parts->port);
    if (port < 1024 || port > 65535) return std::nullopt;
    if (parts->user || parts->password || parts->query || parts->fragment) return std::nullopt;
    if (!parts->path.empty() && parts->path != "/") return std::nullopt;
    return Reader(origin, std::move(http), kDefaultTimeouts);
}

const std::string& Reader::officialOrigin() {
    static const std::string origin = TESSORY_OFFERS_ORIGIN;
    return origin;
}

Reader Reader::officialWebsite(std::shared_ptr<platform::HttpClient> http) {
    return Reader(officialOrigin(), std::move(http), kDefaultTimeouts);
}

Reader Reader::website(std::string httpsOrigin, std::shared_ptr<platform::HttpClient> http, OfferFetchTimeouts timeouts) {
    return Reader(std::move(httpsOrigin), std::move(http), timeouts);
}

std::optional<std::string> Reader::validETag(const std::optional<std::string>& tag) {
    // 64 digits and two quotes make 66. The length test comes first, so the iterators below stay
    // in bounds; a weak tag, which starts with W/, fails on its first character.
    if (!tag || tag->size() != 66 || tag->front() != '"' || tag->back() != '"') return std::nullopt;
    if (!std::all_of(tag->begin() + 1, tag->end() - 1, isLowerHex)) return std::nullopt;
    return tag;
}

// With the name "changes.json" and after 7 the address ends in
// "/ai-offers/v1/changes.json?after=7". One trailing slash of the origin is dropped, because the
// folder brings its own.
OfferFetchAnswer Reader::read(std::string_view name, std::optional<std::int64_t> after,
                              const std::optional<std::string>& etag, std::stop_token stop) const {
    std::string base = origin_;
    if (base.ends_with('/')) base.pop_back();
    std::string url = base + std::string(kDocumentFolder) + std::string(name);
    if (after) url += "?after=" + std::to_string(*after);
    OfferFetchRequest request{url, etag, PublishedOfferCatalog::maxBodyBytes, timeouts_};
    auto answer = fetchOfferDocument(*http_, request, stop, refuse);
    // A malformed tag is dropped and the body kept: the cost is one unconditional read later. A
    // not-modified answer keeps its tag as received, since no caller uses it.
    if (!answer.notModified) answer.etag = validETag(answer.etag);
    return answer;
}

std::pair<PublishedOfferCatalog, std::optional<std::string>> Reader::readFull(OfferInstant now,
                                                                            std::stop_token stop) const {
    auto answer = read("catalog.json", std::nullopt, std::nullopt, stop);
    // No tag was sent, so "not modified" refers to nothing this call holds and cannot stand in for
    // a body.
    if (answer.notModified) refuseOfferDocument();
    auto catalog = PublishedOfferCatalog::decode<PublishedOfferCatalog>(answer.body);
    catalog.validate(now);
    return {std::move(catalog), std::move(answer.etag)};
}

std::optional<std::pair<PublishedOfferCatalog, std::optional<std::vector<std::string>>>>
Reader::advanceCatalog(const PublishedOfferCatalog& catalog, OfferInstant now, std::stop_token stop) const {
    const auto answer = read("changes.json", catalog.revision, std::nullopt, stop);
    if (answer.notModified) refuseOfferDocument();
    const auto delta = PublishedOfferCatalog::decode<PublishedOfferDelta>(answer.body);
    auto next = catalog.applying(delta, now);
    if (!next) return std::nullopt;
    auto identifiers = delta.notificationIds;
    // The published origin always means what it sends: no list is an empty list.
    if (!identifiers && origin_.starts_with("https:")) identifiers.emplace();
    return std::make_pair(std::move(*next), std::move(identifiers));
}

// Finds the catalogue to keep by one of three routes. With no previous snapshot or no usable
// change set it reads the full catalogue; when the revision has not moved it revalidates by tag;
// when it has, it checks the patched catalogue against the full one. Events come only from that
// last route, and only when the two match.
Reader::Current Reader::currentCatalog(const std::optional<Snapshot>& previous, OfferInstant now,
                                       std::stop_token stop) const {
    if (!previous) {
        auto [catalog, etag] = readFull(now, stop);
        return {std::move(catalog), std::move(etag), {}};
    }
    std::optional<std::pair<PublishedOfferCatalog, std::optional<std::vector<std::string>>>> advanced;
    try {
        advanced = advanceCatalog(previous->catalog, now, stop);
    } catch (const platform::CancellationError&) {
        // Rethrown ahead of the general handler, which would answer a cancelled refresh with
        // another download.
        throw;
    } catch (const std::exception&) {
        // A stop can surface as some other error, such as a broken transfer, so the token is asked
        // before the failure is taken for a bad change set.
        if (stop.stop_requested()) throw platform::CancellationError();
        advanced.reset();
    }
    if (!advanced) {
        auto [catalog, etag] = readFull(now, stop);
        return {std::move(catalog), std::move(etag), {}};
    }
    auto& [applied, identifiers] = *advanced;
    // Holding revision 12 and still at 12 after the change set, the reader sends the held tag.
    // "Not modified" keeps the held catalogue and tag; a body replaces both, without events.
    if (previous->catalog.revision >= applied.revision) {
        auto answer = read("catalog.json", std::nullopt, previous->catalogETag, stop);
        if (answer.notModified) return {previous->catalog, previous->catalogETag, {}};
        auto catalog = PublishedOfferCatalog::decode<PublishedOfferCatalog>(answer.body);
        catalog.validate(now);
        return {std::move(catalog), std::move(answer.etag), {}};
    }
    auto [full, etag] = readFull(now, stop);
    if (applied.matches(full)) {
        // Computed before applied is moved into the result, and against the catalogue as it stood
        // before this refresh.
        auto events = applied.events(previous->catalog, identifiers);
        return {std::move(applied), std::move(etag), std::move(events)};
    }
    return {std::move(full), std::move(etag), {}};
}

Reader::Refresh Reader::refresh(const std::optional<Snapshot>& previousSnapshot, const platform::Clock& clock,
                                std::stop_token stop) const {
    std::optional<Snapshot> previous;
    // A snapshot from another origin counts as none: its revision, tag and status time mean
    // nothing for this one.
    if (previousSnapshot && previousSnapshot->origin == origin_) previous = previousSnapshot;
    // Taken before the downloads and stored as checkedAt, so the recorded time is the start of the
    // refresh, not its end.
    const auto now = currentInstant(clock);
    auto current = currentCatalog(previous, now, stop);

    const auto statusAnswer = read("status.json", std::nullopt, std::nullopt, stop);
    if (statusAnswer.notModified) refuseOfferDocument();
    auto status = PublishedOfferCatalog::decode<PublishedOfferStatus>(statusAnswer.body);
    status.validate(currentInstant(clock));
    // The status may stand still but not go back: with 500 held, 500 passes and 499 ends the whole
    // refresh, catalogue included.
    if (previous && status.observedAt.secondsSinceReferenceDate < previous->status.observedAt.secondsSinceReferenceDate) {
        refuseOfferDocument();
    }

    Refresh result{Snapshot{origin_, std::move(current.catalog), std::move(status), now, std::move(current.etag)}, {}};
    const auto t = currentInstant(clock);
    const auto later = [&](const std::optional<OfferInstant>& instant) {
        return instant && instant->secondsSinceReferenceDate > t.secondsSinceReferenceDate;
    };
    for (auto& event : current.events) {
        const auto& offer = event.offer;
        // A withdrawal is reported as it is, because the offer need not be current any more. Other
        // kinds must still be listed, not await review, come from a source that is fresh by the
        // new catalogue and status, and have no deadline that has been reached. An absent deadline
        // passes, an absent freshness limit does not.
        const bool kept =
            event.kind == PublishedOfferEvent::Kind::withdrawn ||
            (offer.availability == PublishedOfferRecord::Availability::listed &&
             offer.evidenceLevel != PublishedOfferRecord::Evidence::reviewRequired &&
             later(result.snapshot.freshUntil(offer.sourceId)) &&
             (!offer.validity.endsAt() || later(offer.validity.endsAt())) &&
             (!offer.validity.startsDeadlineReviewAt() || later(offer.validity.startsDeadlineReviewAt())));
        if (kept) result.events.push_back(std::move(event));
    }
    return result;
}

// Freshness is the last success plus the source's time to live: success at 1000 with ttlSeconds
// 3600 gives 4600. The result may already lie in the past, so callers compare it with their own
// clock reading.
std::optional<OfferInstant> Snapshot::freshUntil(PublishedOfferSourceID source) const {
    const auto* entry = catalog.source(source);
    if (!entry || entry->health != PublishedOfferSource::Health::fresh) return std::nullopt;
    if (entry->reviewStatus && *entry->reviewStatus != PublishedOfferSource::ReviewStatus::offerVerified) {
        return std::nullopt;
    }
    const auto* observation = status[source];
    // A failure in the status outweighs a success time that would still be in range.
    if (observation && observation->failed) return std::nullopt;
    std::optional<OfferInstant> base = observation ? observation->lastSuccessAt : std::nullopt;
    if (!base) base = entry->lastVerifiedAt;
    if (!base) return std::nullopt;
    return offerInstantAdding(*base, static_cast<double>(entry->ttlSeconds));
}

std::string Reader::encodedSnapshot(const Snapshot& snapshot) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["origin"] = snapshot.origin;
    out["catalog"] = snapshot.catalog.encoded();
    out["status"] = snapshot.status.encoded();
    out["checkedAt"] = offerInstantJson(snapshot.checkedAt);
    if (snapshot.catalogETag) out["catalogETag"] = *snapshot.catalogETag;
    return platform::canonicalJson(out, {.keyOrder = platform::JsonKeyOrder::asGiven});
}

Snapshot Reader::decodedSnapshot(platform::ByteView bytes) {
    platform::StrictJsonOptions options;
    options.maximumBytes = kMaximumSnapshotBytes;
    const auto tree = platform::parseStrictJson(platform::asText(bytes), options);
    auto object = platform::JsonValueReader(tree).object();
    Snapshot snapshot;
    snapshot.origin = object.required("origin").readString();
    snapshot.catalog =
        PublishedOfferCatalog::decodeValue(object.required("catalog"), OfferInstantForm::referenceSeconds);
    snapshot.status = PublishedOfferStatus::decode(object.required("status"), OfferInstantForm::referenceSeconds);
    snapshot.checkedAt = object.required("checkedAt").readSwiftDate();
    if (const auto tag = object.optional("catalogETag")) snapshot.catalogETag = tag->readString();
    return snapshot;
}

Snapshot Reader::loadSnapshot(const std::filesystem::path& file, OfferInstant now) const {
    // The folder is opened once and the file is then looked up relative to that descriptor, so
    // renaming the folder in between cannot redirect the read.
    const platform::UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) throw platform::FileSystemError("open", errno);
    platform::BoundedReadOptions options;
    options.maximumBytes = kMaximumSnapshotBytes;
    options.minimumBytes = 1;
    std::optional<platform::FileContents> contents;
    try {
        contents = platform::readRegularFileAt(folder.get(), file.filename().string(), options);
    } catch (const platform::FileCheckError&) {
        // A link, a FIFO, an empty or oversized file: not a snapshot of ours.
        refuseOfferDocument();
    }
    // No contents means no such file; it is raised as ENOENT so that callers see a missing file as
    // a file-system error, not a refusal.
    if (!contents) throw platform::FileSystemError("open", ENOENT);
    auto snapshot = decodedSnapshot(contents->bytes);
    if (snapshot.origin != origin_) refuseOfferDocument();
    // With now at 1000, a snapshot dated 1060 loads and one dated 1061 is refused.
    if (snapshot.checkedAt.secondsSinceReferenceDate > now.secondsSinceReferenceDate + kFutureSkewSeconds) {
        refuseOfferDocument();
    }
    if (snapshot.catalogETag && validETag(snapshot.catalogETag) != snapshot.catalogETag) refuseOfferDocument();
    snapshot.catalog.validate(now);
    snapshot.status.validate(now);
    return snapshot;
}

void Reader::saveSnapshot(const Snapshot& snapshot, const std::filesystem::path& file) const {
    if (snapshot.origin != origin_) refuseOfferDocument();
    const auto bytes = encodedSnapshot(snapshot);
    // Tested before the write, so an oversized snapshot leaves the present file in place.
    if (bytes.size() > kMaximumSnapshotBytes) refuseOfferDocument();
    // The next start reads it back; a lost folder flush only costs a refresh.
    platform::writeFileAtomically(file, platform::asBytes(bytes), platform::FolderFlush::ignoreFailure);
}

} // namespace tessory::app
